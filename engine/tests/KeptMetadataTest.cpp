// What an output keeps of its source besides sound and picture: a song's tags and cover in every
// container of songs, a phone clip's capture date and place, a film's chapters and subtitle
// tracks (moved by a trim), and nothing of it when the record says so. Judged by ffprobe.

#include "KeptMetadata.h"
#include "EngineTestSupport.h"
#include "QtPrinters.h"
#include "TestMedia.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace enginetest;
using namespace engine;

namespace {

// ---- fixtures

const QString kTitle = QStringLiteral("晨帆之歌（第一部）");
// Double quotes, an ampersand and single quotes test that escaping survives each tag format. Being
// ASCII, it is the one text tag SongTags expects in every container, the RIFF INFO cases included.
const QString kArtist = QStringLiteral("The \"Quoted\" Band & 'Friends'"); // ASCII only
// Over a thousand bytes: past any length a tag format might count in one byte.
const QString kAlbum = QString(400, QChar(0x957F)) + QStringLiteral(" album \"end\"");

// Arguments without blanks of their own, written as one line.
QStringList words(const char* line) {
    // Splits on single spaces and drops the empty pieces, so runs of blanks are harmless. An
    // argument that has blanks of its own, such as kArtist or kAlbum, must be appended as a
    // separate list item instead, as song() does.
    return QString::fromUtf8(line).split(u' ', Qt::SkipEmptyParts);
}

// The lavfi colour source would run for a second; -frames:v 1 keeps a single 64x64 red picture for
// the PNG.
QString coverPicture() {
    return clip("cover.png",
                {"-f", "lavfi", "-i", "color=c=red:size=64x64:duration=1", "-frames:v", "1"});
}

// An MP3 as music libraries hold them: ID3v2.3 tags and a PNG cover.
QString song() {
    // Input 0 is the sine sound and input 1 is the PNG. Copying the PNG with the attached_pic
    // disposition makes it a cover stream, not a picture track. Genre goes through words() because
    // it has no blanks, while title, artist and album are appended whole.
    return clip("song.mp3",
                words("-f lavfi -i sine=frequency=440:sample_rate=44100:duration=1")
                    << "-i" << coverPicture()
                    << words("-map 0 -map 1 -c:a libmp3lame -c:v copy -disposition:v attached_pic "
                             "-id3v2_version 3 -metadata genre=Pop")
                    << "-metadata"
                    << "title=" + kTitle << "-metadata"
                    << "artist=" + kArtist << "-metadata"
                    << "album=" + kAlbum);
}

// A phone's clip: its capture date, a title and the place (ISO 6709) in a QuickTime file, the
// sound's language.
QString phoneClip() {
    // Three seconds of mpeg4 picture and AAC sound in a .mov. The creation_time given here is what
    // ClipDate expects back, moved on by the trim in its trimmed cases.
    return clip("phone.mov",
                words("-f lavfi -i testsrc2=size=160x120:rate=25:duration=3 -f lavfi "
                      "-i sine=sample_rate=44100:duration=3 -c:v mpeg4 -c:a aac "
                      "-metadata title=海边日落 -metadata creation_time=2024-05-01T10:20:30Z "
                      "-metadata location=+31.2304+121.4737/ -metadata:s:a:0 language=chi"));
}

// A film: three chapters with titles, a Chinese subtitle track (the default one) and an English
// one, an English sound track. One key picture, so a trim reads the lines before its start.
QString film() {
    // FFMETADATA chapters in milliseconds: 0–600, 600–1300 and 1300–2000, covering the 2 s clip.
    // Its file-level title becomes the film's title through -map_metadata 4.
    const QString chapters = writeFile(
        "chapters.txt", ";FFMETADATA1\ntitle=电影\n"
                        "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=600\ntitle=第一章\n"
                        "[CHAPTER]\nTIMEBASE=1/1000\nSTART=600\nEND=1300\ntitle=第二章\n"
                        "[CHAPTER]\nTIMEBASE=1/1000\nSTART=1300\nEND=2000\ntitle=第三章\n");
    // Two cues, 0.2–0.9 s and 1.0–1.8 s. TrimmedFilmMovesChaptersAndLines traces these times
    // through a trim.
    const QString chinese = writeFile("chi.srt", "1\n00:00:00,200 --> 00:00:00,900\n你好\n\n"
                                                 "2\n00:00:01,000 --> 00:00:01,800\n再见\n");
    // A single cue, 0.3–1.5 s, in the second subtitle track.
    const QString english = writeFile("eng.srt", "1\n00:00:00,300 --> 00:00:01,500\nHello\n");
    // Inputs 0 to 4 are the picture, the sound, the Chinese SRT, the English SRT and the chapters
    // file. -g 100 exceeds the clip's 50 frames (2 s at 25 fps). -disposition:s:1 0 leaves only
    // the Chinese track marked default.
    return clip("film.mkv",
                words("-f lavfi -i testsrc2=size=160x120:rate=25:duration=2 -f lavfi "
                      "-i sine=sample_rate=44100:duration=2")
                    << "-i" << chinese << "-i" << english << "-i" << chapters
                    << words("-map 0 -map 1 -map 2 -map 3 -map_metadata 4 -map_chapters 4 "
                             "-c:v mpeg4 -g 100 -c:a flac -c:s srt -metadata:s:a:0 language=eng "
                             "-metadata:s:s:0 language=chi -metadata:s:s:0 title=简体中文 "
                             "-disposition:s:0 default -metadata:s:s:1 language=eng "
                             "-disposition:s:1 0"));
}

// ---- ffprobe's view

struct Report {
    // ffprobe's "format" section, whose "tags" hold the file-level tags.
    QJsonObject format;
    // Both arrays are empty when ffprobe's JSON lacks the section, for example a file with no
    // chapters.
    QJsonArray streams, chapters;

    // A tag of the file, whatever the case of its name; empty when absent. Ogg keeps the file's
    // tags in its sound stream's header.
    QString tag(const QString& key) const {
        // The file-level tags are searched first.
        const QString value = tagOf(format, key);
        const auto audio = streamsOf(QStringLiteral("audio"));
        const bool ogg = format.value(QStringLiteral("format_name")).toString() == "ogg";
        // Falls back to the first sound stream's tags only when the file-level value is empty and
        // format_name is exactly "ogg". For any other container a missing tag stays empty.
        return value.isEmpty() && ogg && !audio.empty() ? tagOf(audio[0], key) : value;
    }
    // Keys are compared without case, so "title" finds "TITLE" or "Title". The first match wins.
    // The result is empty when there is no tags object or no such key.
    static QString tagOf(const QJsonObject& o, const QString& key) {
        const QJsonObject tags = o.value(QStringLiteral("tags")).toObject();
        for (auto it = tags.begin(); it != tags.end(); ++it) {
            if (it.key().compare(key, Qt::CaseInsensitive) == 0)
                return it.value().toString();
        }
        return {};
    }
    // Keeps ffprobe's stream order, so element 0 is the first stream of that codec_type.
    std::vector<QJsonObject> streamsOf(const QString& type) const {
        std::vector<QJsonObject> found;
        for (const QJsonValue& v : streams) {
            if (v.toObject().value(QStringLiteral("codec_type")).toString() == type)
                found.push_back(v.toObject());
        }
        return found;
    }
    // True if any stream, of whatever type, has disposition attached_pic set to 1.
    bool hasCover() const {
        for (const QJsonValue& v : streams) {
            const QJsonObject disposition =
                v.toObject().value(QStringLiteral("disposition")).toObject();
            if (disposition.value(QStringLiteral("attached_pic")).toInt() == 1)
                return true;
        }
        return false;
    }
};

// status starts at -1, so the check below fails unless runProgram sets it to 0.
Report report(const QString& path) {
    int status = -1;
    const QString json = testmedia::runProgram(
        QStringLiteral("ffprobe"),
        {"-v", "error", "-of", "json", "-show_format", "-show_streams", "-show_chapters", path},
        &status);
    // EXPECT, not ASSERT: a failed probe still yields a report, here an empty one, and the
    // caller's checks then report their own failures.
    EXPECT_EQ(status, 0) << path.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(json.toUtf8()).object();
    return {o.value(QStringLiteral("format")).toObject(),
            o.value(QStringLiteral("streams")).toArray(),
            o.value(QStringLiteral("chapters")).toArray()};
}

double seconds(const QJsonObject& o, const char* key) {
    return o.value(QLatin1String(key)).toString().toDouble();
}

// The text lines of a file's subtitle stream as the ffmpeg program reads them, "start end text".
QStringList subtitleLines(const QString& path, int stream) {
    // ffmpeg converts the Nth subtitle stream ("0:s:N") to SRT on standard output.
    const QString srt = testmedia::runProgram(
        QStringLiteral("ffmpeg"), {"-v", "error", "-i", path, "-map",
                                   QStringLiteral("0:s:%1").arg(stream), "-f", "srt", "-"});
    QStringList lines;
    // Blank lines separate cues. In each cue, parts[1] is "start --> end" and parts[2] is the
    // first text line, so an entry reads like "00:00:00,200 --> 00:00:00,900 你好". Cues with fewer
    // than three lines and any further text lines are dropped.
    const QStringList blocks = srt.split(QStringLiteral("\n\n"), Qt::SkipEmptyParts);
    for (const QString& b : blocks) {
        const QStringList parts = b.trimmed().split(u'\n');
        if (parts.size() >= 3)
            lines << parts[1] + QLatin1Char(' ') + parts[2];
    }
    return lines;
}

// A fatal ASSERT inside this void helper only returns from the helper. The calling test carries
// on, and its later checks then show the fallout.
void converts(const QString& input, const QString& output, const TInputOptions& in,
              const TOutputOptions& o) {
    const auto t = convert(input, output, in, o);
    ASSERT_TRUE(t.has_value()) << output.toStdString();
    ASSERT_TRUE(t->Finished) << t->ExceptionMsg.toStdString();
}

// ---- a song's tags and cover in every container kind

struct SongCase {
    // Becomes the test name's suffix through PrintTo and the name generator below.
    const char* name;
    // Output file name; its extension picks the container.
    const char* file;
    const char* audioCodec; // empty: the container's own
    // Whether the output must have an attached picture. False cases also check that no cover
    // appears.
    bool cover;
    bool asciiOnly; // RIFF INFO: the Chinese title and album are left out, not garbled
};

// Makes gtest print a case as its name rather than its bytes.
void PrintTo(const SongCase& c, std::ostream* os) {
    *os << c.name;
}

class SongTags : public ::testing::TestWithParam<SongCase> {};

TEST_P(SongTags, TagsAndCoverSurvive) {
    const SongCase& k = GetParam();
    // One output per case file name, so the cases do not overwrite each other.
    const QString out = workDir() + QStringLiteral("/song-") + QLatin1String(k.file);
    TOutputOptions o;
    o.AudioCodec = QString::fromLatin1(k.audioCodec);
    // Default input options: the whole song, untrimmed.
    converts(song(), out, {}, o);
    const Report r = report(out);
    EXPECT_EQ(r.tag("artist"), kArtist);
    EXPECT_EQ(r.tag("genre"), QStringLiteral("Pop"));
    // RIFF INFO cases expect title and album to be absent entirely.
    if (k.asciiOnly) {
        EXPECT_EQ(r.tag("title"), QString());
        EXPECT_EQ(r.tag("album"), QString());
    } else {
        EXPECT_EQ(r.tag("title"), kTitle);
        EXPECT_EQ(r.tag("album"), kAlbum);
    }
    EXPECT_EQ(r.hasCover(), k.cover);
    // Exactly one sound stream, so the cover has not turned into extra sound.
    EXPECT_EQ(r.streamsOf(QStringLiteral("audio")).size(), 1u);
    // The old encoder's name is not the new file's.
    EXPECT_FALSE(r.tag("encoder").contains(QStringLiteral("LAME")))
        << r.tag("encoder").toStdString();
}

// Test names come out as mp3_id3v2, wav_riff_info and so on. The Ogg, Opus, ASF, WAV and AVI cases
// expect no cover.
INSTANTIATE_TEST_SUITE_P(
    Containers, SongTags,
    ::testing::Values(SongCase{"mp3_id3v2", "a.mp3", "", true, false},
                      SongCase{"flac_vorbis_comments", "a.flac", "", true, false},
                      SongCase{"ogg_vorbis_comments", "a.ogg", "libvorbis", false, false},
                      SongCase{"opus", "a.opus", "libopus", false, false},
                      SongCase{"m4a_atoms", "a.m4a", "aac", true, false},
                      SongCase{"matroska_attachment", "a.mka", "libvorbis", true, false},
                      SongCase{"asf", "a.wma", "wmav2", false, false},
                      SongCase{"wav_riff_info", "a.wav", "", false, true},
                      SongCase{"avi_riff_info", "a.avi", "libmp3lame", false, true}),
    [](const ::testing::TestParamInfo<SongCase>& i) { return std::string(i.param.name); });

// FileInfoText is checked for "Title: " and "Artist: " lines holding the song's tags.
TEST(KeptMetadata, DescriptionNamesTitleAndArtist) {
    TAVProbe probe;
    ASSERT_TRUE(probe.LoadFile(song())) << probe.LastErrMsg().toStdString();
    const QString text = probe.FileInfoText();
    EXPECT_TRUE(text.contains(QStringLiteral("Title: ") + kTitle)) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Artist: ") + kArtist)) << text.toStdString();
    // A file without them says nothing of either.
    ASSERT_TRUE(probe.LoadFile(audioOnlyClip()));
    EXPECT_FALSE(probe.FileInfoText().contains(QStringLiteral("Title:")));
}

// A cover of noise (about 140 kB, as photographs are) counts against a size target: the sound
// takes what it leaves, and the file still fits.
TEST(KeptMetadata, SizeTargetMakesRoomForTheCover) {
    // Random noise compresses badly as PNG, which keeps the cover large.
    const QString noise =
        clip("noise.png", words("-f lavfi -i nullsrc=size=320x320,geq=random(1)*255:128:128 "
                                "-frames:v 1"));
    // Ten seconds of sine, so the size target is spread over 10 s of sound.
    const QString input =
        clip("noise-song.mp3",
             words("-f lavfi -i sine=frequency=440:sample_rate=44100:duration=10")
                 << "-i" << noise
                 << words("-map 0 -map 1 -c:a libmp3lame -c:v copy -disposition:v attached_pic"));
    TOutputOptions o;
    o.RateMode = rmTargetSize;
    // 400,000 bytes over 10 s is 320,000 bits/s, the top rate in the list below. Spending it all
    // on sound would already fill the target, so the file fits only if the cover's bytes are set
    // aside first.
    o.TargetSize = 400'000;
    o.AudioBitrate = 128000;
    // The MP3 format's list.
    o.AudioBitrates = {16000,  24000,  32000,  40000,  48000,  56000,  64000,  80000, 96000,
                       112000, 128000, 144000, 160000, 192000, 224000, 256000, 320000};
    const QString out = workDir() + QStringLiteral("/sized-noise-song.mp3");
    converts(input, out, {}, o);
    // The whole file, cover included, must stay within the target.
    EXPECT_LE(QFileInfo(out).size(), 400'000);
    EXPECT_TRUE(report(out).hasCover());
}

TEST(KeptMetadata, NothingOfItWhenTheRecordSaysSo) {
    TOutputOptions o;
    o.KeepMetadata = false;
    const QString mp3 = workDir() + QStringLiteral("/bare.mp3");
    converts(song(), mp3, {}, o);
    Report r = report(mp3);
    EXPECT_EQ(r.tag("title"), QString());
    EXPECT_EQ(r.tag("artist"), QString());
    EXPECT_FALSE(r.hasCover());

    // o still has KeepMetadata false; only the video codec is added for the film.
    o.VideoCodec = QStringLiteral("mpeg4");
    const QString mkv = workDir() + QStringLiteral("/bare.mkv");
    converts(film(), mkv, {}, o);
    r = report(mkv);
    EXPECT_EQ(r.tag("title"), QString());
    EXPECT_TRUE(r.chapters.isEmpty());
    EXPECT_TRUE(r.streamsOf(QStringLiteral("subtitle")).empty());
    // at(0) throws if the output has no sound stream, and gtest reports that instead of reading
    // past the end.
    EXPECT_EQ(Report::tagOf(r.streamsOf(QStringLiteral("audio")).at(0), QStringLiteral("language")),
              QString());
}

// ---- a phone clip's capture date and place

struct ClipCase {
    const char* name;
    const char* file;
    // Becomes TInputOptions::TimeStart, in microseconds.
    int64_t startUs; // a trimmed row starts here
    // Compared as a prefix, since ffprobe may append fractions or a zone.
    const char* creationTime;
};

void PrintTo(const ClipCase& c, std::ostream* os) {
    *os << c.name;
}

class ClipDate : public ::testing::TestWithParam<ClipCase> {};

TEST_P(ClipDate, DateTitleAndPlaceKept) {
    const ClipCase& k = GetParam();
    const QString out = workDir() + QStringLiteral("/phone-") + QLatin1String(k.file);
    TInputOptions in;
    // A non-zero start trims the clip, and the capture date must move forward by the same amount.
    in.TimeStart = k.startUs;
    TOutputOptions o;
    o.VideoCodec = QStringLiteral("mpeg4");
    o.AudioCodec = QStringLiteral("aac");
    converts(phoneClip(), out, in, o);
    const Report r = report(out);
    EXPECT_EQ(r.tag("title"), QStringLiteral("海边日落"));
    EXPECT_EQ(r.tag("location"), QStringLiteral("+31.2304+121.4737/"));
    EXPECT_TRUE(r.tag("creation_time").startsWith(QLatin1String(k.creationTime)))
        << r.tag("creation_time").toStdString();
    const auto audio = r.streamsOf(QStringLiteral("audio"));
    ASSERT_EQ(audio.size(), 1u);
    // The sound track's language tag survives too.
    EXPECT_EQ(Report::tagOf(audio[0], QStringLiteral("language")), QStringLiteral("chi"));
}

// Trimmed cases: 10:20:30 plus 2,000,000 µs gives 10:20:32. Plus 2,500,000 µs gives 10:20:32.5 in
// Matroska.
INSTANTIATE_TEST_SUITE_P(
    Containers, ClipDate,
    ::testing::Values(ClipCase{"mp4", "a.mp4", 0, "2024-05-01T10:20:30"},
                      ClipCase{"mov", "a.mov", 0, "2024-05-01T10:20:30"},
                      ClipCase{"matroska", "a.mkv", 0, "2024-05-01T10:20:30"},
                      // MP4 keeps whole seconds.
                      ClipCase{"mp4_trimmed", "b.mp4", 2'000'000, "2024-05-01T10:20:32"},
                      ClipCase{"matroska_trimmed", "b.mkv", 2'500'000, "2024-05-01T10:20:32.5"}),
    [](const ::testing::TestParamInfo<ClipCase>& i) { return std::string(i.param.name); });

// ---- a film's chapters and subtitle tracks

TEST(KeptMetadata, FilmKeepsChaptersAndSubtitleTracks) {
    struct Target {
        const char* file;
        // The codec_name ffprobe should report for the first subtitle track: SRT stays subrip in
        // Matroska and becomes mov_text in MP4.
        const char* subtitleCodec;
    };
    for (const Target& t : {Target{"film.mkv", "subrip"}, Target{"film.mp4", "mov_text"}}) {
        // Labels each failure with the output file it came from.
        SCOPED_TRACE(t.file);
        const QString out = workDir() + QStringLiteral("/out-") + QLatin1String(t.file);
        TOutputOptions o;
        o.VideoCodec = QStringLiteral("mpeg4");
        o.AudioCodec = QStringLiteral("aac");
        converts(film(), out, {}, o);
        const Report r = report(out);
        EXPECT_EQ(r.tag("title"), QStringLiteral("电影"));
        // ASSERT before indexing, so a missing chapter cannot index past the array.
        ASSERT_EQ(r.chapters.size(), 3);
        const QStringList titles{QStringLiteral("第一章"), QStringLiteral("第二章"),
                                 QStringLiteral("第三章")};
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(Report::tagOf(r.chapters[i].toObject(), QStringLiteral("title")), titles[i]);
        // The second chapter starts at START=600 on a 1/1000 time base, that is 0.6 s.
        EXPECT_NEAR(seconds(r.chapters[1].toObject(), "start_time"), 0.6, 0.002);
        const auto subs = r.streamsOf(QStringLiteral("subtitle"));
        ASSERT_EQ(subs.size(), 2u);
        EXPECT_EQ(subs[0].value(QStringLiteral("codec_name")).toString(),
                  QLatin1String(t.subtitleCodec));
        EXPECT_EQ(Report::tagOf(subs[0], QStringLiteral("language")), QStringLiteral("chi"));
        EXPECT_EQ(Report::tagOf(subs[1], QStringLiteral("language")), QStringLiteral("eng"));
        // The Chinese track keeps its default mark.
        EXPECT_EQ(subs[0]
                      .value(QStringLiteral("disposition"))
                      .toObject()
                      .value(QStringLiteral("default"))
                      .toInt(),
                  1);
        // The joined lines must contain "你好" exactly once, neither lost nor duplicated.
        EXPECT_EQ(subtitleLines(out, 0).join(u'|').count(QStringLiteral("你好")), 1);
        EXPECT_EQ(
            Report::tagOf(r.streamsOf(QStringLiteral("audio")).at(0), QStringLiteral("language")),
            QStringLiteral("eng"));
    }
    // In Matroska the track keeps its title too.
    const Report mkv = report(workDir() + QStringLiteral("/out-film.mkv"));
    // Reads the Matroska file written in the loop's first pass.
    EXPECT_EQ(
        Report::tagOf(mkv.streamsOf(QStringLiteral("subtitle")).at(0), QStringLiteral("title")),
        QStringLiteral("简体中文"));
}

TEST(KeptMetadata, TrimmedFilmMovesChaptersAndLines) {
    // From 0.5 s for 1 s: the chapters become 0-0.1, 0.1-0.8, 0.8-1.0; "你好" (0.2-0.9) shows
    // from the start to 0.4, "再见" (1.0-1.8) from 0.5 to the end.
    TInputOptions in;
    // Start at 0.5 s; with the 1 s length below, the kept span is 0.5–1.5 s of the film.
    in.TimeStart = 500'000;
    TOutputOptions o;
    o.TimeLength = 1'000'000;
    o.VideoCodec = QStringLiteral("mpeg4");
    o.AudioCodec = QStringLiteral("aac");
    const QString out = workDir() + QStringLiteral("/trimmed-film.mkv");
    converts(film(), out, in, o);
    const Report r = report(out);
    ASSERT_EQ(r.chapters.size(), 3);
    const double starts[] = {0.0, 0.1, 0.8}, ends[] = {0.1, 0.8, 1.0};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(seconds(r.chapters[i].toObject(), "start_time"), starts[i], 0.002) << i;
        EXPECT_NEAR(seconds(r.chapters[i].toObject(), "end_time"), ends[i], 0.002) << i;
    }
    // The lines as the picture shows them: the file's own start (the encoder's delay) moves the
    // picture and the lines alike.
    const double videoStart = seconds(r.streamsOf(QStringLiteral("video")).at(0), "start_time");
    const QStringList lines = subtitleLines(out, 0);
    ASSERT_EQ(lines.size(), 2) << lines.join(u'|').toStdString();
    // Field 0 takes the first word, the cue's start. Any other value takes the third word, the
    // end, skipping "-->". The time is parsed as HH:mm:ss,zzz into seconds.
    auto at = [](const QString& line, int field) {
        const QString t = line.section(u' ', field == 0 ? 0 : 2, field == 0 ? 0 : 2);
        const QTime time = QTime::fromString(t, QStringLiteral("HH:mm:ss,zzz"));
        return time.msecsSinceStartOfDay() / 1000.0;
    };
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("你好")));
    // "你好" began at 0.2 s, before the cut at 0.5 s, so it shows from the output's start.
    EXPECT_NEAR(at(lines[0], 0) - videoStart, 0.0, 0.05);
    // 0.9 − 0.5 = 0.4 s.
    EXPECT_NEAR(at(lines[0], 1) - videoStart, 0.4, 0.05);
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("再见")));
    // 1.0 − 0.5 = 0.5 s.
    EXPECT_NEAR(at(lines[1], 0) - videoStart, 0.5, 0.05);
    // 1.8 − 0.5 would be 1.3 s, but the output is 1 s long, so only an upper bound is checked.
    EXPECT_LE(at(lines[1], 1) - videoStart, 1.05);
}

TEST(KeptMetadata, BurnedSubtitleIsNotAlsoATrack) {
    TOutputOptions o;
    o.VideoCodec = QStringLiteral("mpeg4");
    o.AudioCodec = QStringLiteral("aac");
    o.SubtitleStream = 0; // the Chinese lines are drawn on the picture
    const QString out = workDir() + QStringLiteral("/burned-film.mkv");
    converts(film(), out, {}, o);
    const auto subs = report(out).streamsOf(QStringLiteral("subtitle"));
    // Only the English track remains as a stream.
    ASSERT_EQ(subs.size(), 1u);
    EXPECT_EQ(Report::tagOf(subs[0], QStringLiteral("language")), QStringLiteral("eng"));
}

// ---- the plan, without files

const AVOutputFormat* muxer(const char* name) {
    // Looks the muxer up by short name. EXPECT rather than ASSERT, so an unknown name passes null
    // on to the caller.
    const AVOutputFormat* f = av_guess_format(name, nullptr, nullptr);
    EXPECT_NE(f, nullptr) << name;
    return f;
}

// Builds a source stream description; cover marks it as an attached picture.
SourceMetadata::Stream streamOf(int index, AVMediaType type, AVCodecID codec, bool cover = false) {
    SourceMetadata::Stream s;
    s.index = index;
    s.type = type;
    s.codec = codec;
    s.attachedPicture = cover;
    return s;
}

TEST(KeptMetadataPlan, TagsOfTheOldFileGoAndThePlaceIsNamedAsContainersKnowIt) {
    SourceMetadata src;
    src.tags = {{"title", "标题"},
                {"encoder", "Lavf58"},
                {"major_brand", "qt  "},
                {"iTunSMPB", "00000000 00000210"},
                {"TLEN", "7000"},
                {"com.apple.quicktime.location.ISO6709", "+31.2304+121.4737+004.000/"},
                {"creation_time", "2024-12-31T23:59:59.750000Z"}};
    // The span starts at 0.5 s with -1 for its length, which reads as running to the source's end,
    // as the chapter cases show.
    const KeptMetadata kept = planKeptMetadata(src, muxer("mp4"), {500'000, -1}, true, true, -1);
    // Indexed by key so each check can look a tag up directly.
    std::map<QByteArray, QByteArray> tags;
    for (const MetadataTag& t : kept.tags)
        tags[t.key] = t.value;
    EXPECT_EQ(tags.count("encoder"), 0u);
    EXPECT_EQ(tags.count("major_brand"), 0u);
    EXPECT_EQ(tags.count("iTunSMPB"), 0u);
    EXPECT_EQ(tags.count("TLEN"), 0u); // the old length: a trimmed file is shorter
    EXPECT_EQ(tags["title"], QByteArray("标题"));
    // The QuickTime ISO 6709 key comes out as "location", with its value unchanged.
    EXPECT_EQ(tags["location"], QByteArray("+31.2304+121.4737+004.000/"));
    // Half a second on: past midnight into the new year.
    EXPECT_EQ(tags["creation_time"], QByteArray("2025-01-01T00:00:00.250000Z"));
}

TEST(KeptMetadataPlan, CreationTimes) {
    // Even with no shift, the output uses a T separator, six fraction digits and a Z.
    EXPECT_EQ(shiftedCreationTime("2024-05-01T10:20:30Z", 0), "2024-05-01T10:20:30.000000Z");
    // A space separator is accepted. 90,000,001 µs is 90 s plus 1 µs, so 10:20:30 becomes
    // 10:22:00.000001.
    EXPECT_EQ(shiftedCreationTime("2024-05-01 10:20:30", 90'000'001),
              "2024-05-01T10:22:00.000001Z");
    // Unparsable or empty input gives an empty result.
    EXPECT_EQ(shiftedCreationTime("yesterday", 0), QByteArray());
    EXPECT_EQ(shiftedCreationTime("", 0), QByteArray());
}

TEST(KeptMetadataPlan, SingleByteContainersLeaveOutWhatTheyWouldGarble) {
    SourceMetadata src;
    // "标题" and "café" are not ASCII; only "Band" is.
    src.tags = {{"title", "标题"}, {"artist", "Band"}, {"comment", "café"}};
    for (const char* name : {"wav", "avi"}) {
        const KeptMetadata kept = planKeptMetadata(src, muxer(name), {}, false, true, -1);
        // Only the ASCII tag survives in WAV and AVI.
        ASSERT_EQ(kept.tags.size(), 1u) << name;
        EXPECT_EQ(kept.tags[0].key, QByteArray("artist"));
        // A single note names both dropped keys.
        ASSERT_EQ(kept.notes.size(), 1) << name;
        EXPECT_TRUE(kept.notes[0].contains(QStringLiteral("title")));
        EXPECT_TRUE(kept.notes[0].contains(QStringLiteral("comment")));
    }
    // ASF keeps all three tags, non-ASCII ones included.
    EXPECT_EQ(planKeptMetadata(src, muxer("asf"), {}, false, true, -1).tags.size(), 3u);
}

TEST(KeptMetadataPlan, ChaptersMoveWithTheSpanAndEndWithIt) {
    SourceMetadata src;
    // Chapter times are in microseconds, mirroring the film's chapters.
    src.chapters = {{0, 600'000, "一"}, {600'000, 1'300'000, "二"}, {1'300'000, 2'000'000, "三"}};
    struct Case {
        KeptSpan span;
        std::vector<std::pair<int64_t, int64_t>> expected;
    };
    // A chapter that only touches the span's end is dropped (the 0–600,000 case). The others are
    // clipped to the span and shifted to start from 0: 700,000+400,000 lies in 600,000–1,300,000
    // and becomes 0–400,000.
    const Case cases[] = {
        {{0, -1}, {{0, 600'000}, {600'000, 1'300'000}, {1'300'000, 2'000'000}}},
        {{500'000, 1'000'000}, {{0, 100'000}, {100'000, 800'000}, {800'000, 1'000'000}}},
        {{700'000, 400'000}, {{0, 400'000}}}, // inside the second chapter
        {{0, 600'000}, {{0, 600'000}}},       // ends where the second begins
        {{1'300'000, -1}, {{0, 700'000}}},    // the last one only
        {{2'500'000, -1}, {}},                // after every chapter
    };
    for (const Case& c : cases) {
        const KeptMetadata kept = planKeptMetadata(src, muxer("matroska"), c.span, true, true, -1);
        std::vector<std::pair<int64_t, int64_t>> got;
        for (const Chapter& ch : kept.chapters)
            got.emplace_back(ch.startUs, ch.endUs);
        EXPECT_EQ(got, c.expected) << c.span.startUs << "+" << c.span.durationUs;
    }
    // Containers without chapters get none.
    EXPECT_TRUE(planKeptMetadata(src, muxer("avi"), {}, true, true, -1).chapters.empty());
}

TEST(KeptMetadataPlan, CoverAndSubtitleTracksWhereTheContainerHoldsThem) {
    SourceMetadata src;
    // Stream 3 is a DVD picture subtitle and stream 5 an MJPEG cover; streams 2 and 4 are text
    // subtitles.
    src.streams = {streamOf(0, AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_H264),
                   streamOf(1, AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_AAC),
                   streamOf(2, AVMEDIA_TYPE_SUBTITLE, AV_CODEC_ID_SUBRIP),
                   streamOf(3, AVMEDIA_TYPE_SUBTITLE, AV_CODEC_ID_DVD_SUBTITLE),
                   streamOf(4, AVMEDIA_TYPE_SUBTITLE, AV_CODEC_ID_MOV_TEXT),
                   streamOf(5, AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_MJPEG, true)};
    src.videoIndex = 0;
    src.audioIndex = 1;
    struct Kept {
        int index;
        const char* encoder; // null: copied
    };
    struct Case {
        const char* muxer;
        bool video;
        // Counts among subtitle streams only: 0 is the first, stream 2, which the mov case
        // therefore drops. -1 means none.
        int burned;
        std::vector<Kept> subtitles;
        int cover;
        bool attachment;
    };
    // Matroska copies SubRip and DVD subtitles, converts mov_text to subrip and keeps the cover as
    // an attachment. MP4 and WebM drop the DVD track and convert text as needed. The cover is kept
    // only when there is no picture track (the mp4 and mp3 sound cases).
    const Case cases[] = {
        {"matroska", true, -1, {{2, nullptr}, {3, nullptr}, {4, "subrip"}}, 5, true},
        {"mp4", true, -1, {{2, "mov_text"}, {4, nullptr}}, -1, false},
        {"mov", true, 0, {{4, nullptr}}, -1, false}, // the first one is burned in
        {"webm", true, -1, {{2, "webvtt"}, {4, "webvtt"}}, -1, false},
        {"avi", true, -1, {}, -1, false},
        {"mp4", false, -1, {}, 5, false}, // a song's cover beside its sound, no subtitles
        {"mp3", false, -1, {}, 5, false},
        {"ogg", false, -1, {}, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.muxer) + (c.video ? " video" : " sound"));
        const KeptMetadata kept =
            planKeptMetadata(src, muxer(c.muxer), {}, c.video, true, c.burned);
        // ASSERT on the count before indexing into both lists.
        ASSERT_EQ(kept.subtitles.size(), c.subtitles.size());
        for (size_t i = 0; i < c.subtitles.size(); ++i) {
            EXPECT_EQ(kept.subtitles[i].inputIndex, c.subtitles[i].index);
            // EXPECT_STREQ treats two nulls as equal, so a copied track must have a null encoder.
            EXPECT_STREQ(kept.subtitles[i].encoder, c.subtitles[i].encoder);
        }
        EXPECT_EQ(kept.coverStream, c.cover);
        EXPECT_EQ(kept.coverAsAttachment, c.attachment);
    }
    // A picture subtitle that cannot go is named in the log.
    const KeptMetadata mp4 = planKeptMetadata(src, muxer("mp4"), {}, true, true, -1);
    // The dropped DVD subtitle yields exactly one note, naming its codec.
    ASSERT_EQ(mp4.notes.size(), 1);
    EXPECT_TRUE(mp4.notes[0].contains(QStringLiteral("dvd_subtitle")));
}

} // namespace
