// chenfan-cli over a short clip for every format code, each output judged by ffprobe against
// what the format's profile and default entries ask for; then every entry of the lists the
// HEVC, AV1, VP9 and Opus formats offer, each set through its flag.
#include "CliArguments.h"
#include "CliRunner.h"
#include "Formats.h"
#include "PresetChoice.h"
#include "QtPrinters.h"
#include "TestMedia.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>

namespace {

// The stream names ffprobe reports for the encoders the catalogue names.
QString probedCodecName(const QString& encoder) {
    static const QHash<QString, QString> names{
        {"libx264", "h264"},
        {"libxvid", "mpeg4"},
        {"msmpeg4", "msmpeg4v3"},
        {"libmp3lame", "mp3"},
        {"libfaac", "aac"},
        {"libvorbis", "vorbis"},
        {"libopencore_amrnb", "amr_nb"},
        {"libx265", "hevc"},
        {"libsvtav1", "av1"},
        {"libvpx-vp9", "vp9"},
        {"libopus", "opus"},
    };
    return names.value(encoder, encoder);
}

struct Container {
    const char* formatName; // ffprobe format_name
    const char* brand;      // major_brand prefix for the ISO family, else nullptr
    const char* video;      // the muxer's default encoders, as ffprobe names their streams
    const char* audio;
};

// Keyed by the extension that chooses the container (the record's FileExt, else the name's).
const Container* containerOf(const QString& ext) {
    static const QHash<QString, Container> table{
        {".flv", {"flv", nullptr, "flv1", "mp3"}},
        {".swf", {"swf", nullptr, "flv1", "mp3"}},
        {".avi", {"avi", nullptr, "mpeg4", "mp3"}},
        {".mp4", {"mov,mp4,m4a,3gp,3g2,mj2", "isom", "h264", "aac"}},
        {".mov", {"mov,mp4,m4a,3gp,3g2,mj2", "qt", "h264", "aac"}},
        {".m4a", {"mov,mp4,m4a,3gp,3g2,mj2", "M4A", nullptr, "aac"}},
        {".3gp", {"mov,mp4,m4a,3gp,3g2,mj2", "3gp", "h263", "amr_nb"}},
        {".mkv", {"matroska,webm", nullptr, "h264", "vorbis"}},
        {".mpg", {"mpeg", nullptr, "mpeg1video", "mp2"}},
        {".asf", {"asf", nullptr, "msmpeg4v3", "wmav2"}},
        {".wmv", {"asf", nullptr, "msmpeg4v3", "wmav2"}},
        {".wma", {"asf", nullptr, nullptr, "wmav2"}},
        {".rm", {"rm", nullptr, "rv10", "ac3"}},
        {".ra", {"rm", nullptr, nullptr, "ac3"}},
        {".mp3", {"mp3", nullptr, nullptr, "mp3"}},
        {".mp2", {"mp3", nullptr, nullptr, "mp2"}}, // ffprobe reads layer 2 with its mp3 demuxer
        {".wav", {"wav", nullptr, nullptr, "pcm_s16le"}},
        {".aiff", {"aiff", nullptr, nullptr, "pcm_s16be"}},
        {".aac", {"aac", nullptr, nullptr, "aac"}},
        {".ogg", {"ogg", nullptr, nullptr, "vorbis"}},
        {".ac3", {"ac3", nullptr, nullptr, "ac3"}},
        {".flac", {"flac", nullptr, nullptr, "flac"}},
        {".amr", {"amr", nullptr, nullptr, "amr_nb"}},
        {".webm", {"matroska,webm", nullptr, "vp9", "opus"}},
        {".opus", {"ogg", nullptr, nullptr, "opus"}},
    };
    const auto it = table.find(ext);
    return it == table.end() ? nullptr : &it.value();
}

double rateOf(const QString& text) {
    const QStringList parts = text.split('/');
    if (parts.size() == 2 && parts[1].toDouble() != 0)
        return parts[0].toDouble() / parts[1].toDouble();
    return text.toDouble();
}

// Opus always decodes at 48000 Hz, so ffprobe reports that rate for every Opus stream. The rate
// the encoder was given is the "input sample rate" of the OpusHead header (little-endian, 12
// bytes in), which Ogg and WebM both carry as they are.
int opusInputRate(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray head = f.read(64 * 1024);
    const qsizetype at = head.indexOf("OpusHead");
    if (at < 0 || at + 16 > head.size())
        return -1;
    const auto byte = [&](qsizetype i) { return static_cast<uint32_t>(uchar(head[at + 12 + i])); };
    return static_cast<int>(byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24);
}

// ffprobe's view of a file, asked once (each run of ffprobe costs a good tenth of a second):
// the container and its first video and audio streams.
struct Facts {
    QJsonObject format, video, audio;
};

Facts factsOf(const QString& path, bool countFrames = false) {
    const QJsonObject all = testmedia::probeJson(path, countFrames);
    Facts f;
    f.format = all.value("format").toObject();
    for (const QJsonValue& v : all.value("streams").toArray()) {
        const QJsonObject s = v.toObject();
        const QString type = s.value("codec_type").toString();
        if (type == QLatin1String("video") && f.video.isEmpty())
            f.video = s;
        else if (type == QLatin1String("audio") && f.audio.isEmpty())
            f.audio = s;
    }
    return f;
}

// A field as text, whether ffprobe wrote it as a string or a number.
QString field(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isDouble() ? QString::number(v.toDouble()) : v.toString();
}

QString sizeOf(const Facts& f) {
    return field(f.video, "width") + "*" + field(f.video, "height");
}

// The sample rate a file's audio was encoded at, as far as the file tells it.
int encodedSampleRate(const QString& path, const Facts& f) {
    if (field(f.audio, "codec_name") == QLatin1String("opus"))
        return opusInputRate(path);
    return field(f.audio, "sample_rate").toInt();
}

// The ffmpeg program decodes the whole file without a single error line.
QString decodeErrors(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("ffmpeg"),
            {"-nostdin", "-v", "error", "-xerror", "-i", path, "-f", "null", "-"});
    if (!p.waitForFinished(120000))
        return QStringLiteral("ffmpeg did not finish");
    const QString errors = QString::fromUtf8(p.readAllStandardError()).trimmed();
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("exit code %1: %2").arg(p.exitCode()).arg(errors);
    return errors;
}

// Bits per second of one stream ("v" or "a"): its packets' sizes over the file's duration.
double streamBitrate(const QString& path, const QString& stream, const Facts& f) {
    const QStringList sizes =
        testmedia::runProgram("ffprobe", {"-v", "error", "-select_streams", stream, "-show_entries",
                                          "packet=size", "-of", "csv=p=0", path})
            .split('\n', Qt::SkipEmptyParts);
    double bytes = 0;
    for (const QString& s : sizes)
        bytes += s.trimmed().toDouble();
    const double seconds = field(f.format, "duration").toDouble();
    return seconds > 0 ? bytes * 8 / seconds : 0;
}

struct CliResult {
    int exitCode = -1;
    QString printed; // standard output, trimmed: the output path
    QString errors;
};
CliResult runCli(const QStringList& args) {
    const testcli::Run r = testcli::run(args);
    return {r.exitCode, r.out.trimmed(), r.err};
}

// The formats of the category with code 30 (HEVC, AV1, VP9, Opus), in list order.
std::vector<int> newCodecFormats() {
    std::vector<int> codes;
    for (const auto& c : catalogue::categories())
        if (c.code == 30)
            for (const auto& f : c.formats)
                codes.push_back(f.code);
    return codes;
}

bool isNewCodecFormat(int code) {
    const std::vector<int> codes = newCodecFormats();
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// One second with sound. The new codecs are for larger pictures and get a 640x480 clip; the
// others keep the smaller one they always had, which keeps the run short.
class EveryFormat : public ::testing::TestWithParam<int> {
protected:
    static void SetUpTestSuite() {
        sourceDir = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(testmedia::makeAvClip(sourceDir->path() + "/small.avi", 1.0, 320, 240));
        ASSERT_TRUE(testmedia::makeAvClip(sourceDir->path() + "/large.avi", 1.0, 640, 480));
        small = factsOf(sourceDir->path() + "/small.avi");
        large = factsOf(sourceDir->path() + "/large.avi");
        ASSERT_GT(field(small.format, "duration").toDouble(), 0.5);
        ASSERT_GT(field(large.format, "duration").toDouble(), 0.5);
    }
    static void TearDownTestSuite() { sourceDir.reset(); }

    static QString sourceFor(int code) {
        return sourceDir->path() + (isNewCodecFormat(code) ? "/large.avi" : "/small.avi");
    }
    static const Facts& sourceFacts(int code) { return isNewCodecFormat(code) ? large : small; }

    static std::unique_ptr<QTemporaryDir> sourceDir;
    static Facts small, large;
};
std::unique_ptr<QTemporaryDir> EveryFormat::sourceDir;
Facts EveryFormat::small, EveryFormat::large;

TEST_P(EveryFormat, ConvertsWithTheDefaultEntries) {
    const int code = GetParam();
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    const QString source = sourceFor(code);

    // What the window would convert with: the plan of the same arguments.
    const auto args =
        cli::parseArguments({"-f", QString::number(code), "-o", out.path(), source}, out.path());
    ASSERT_TRUE(args.arguments) << args.error.toStdString();
    const auto plan = cli::planConversions(args.arguments->convert);
    ASSERT_EQ(plan.size(), 1u);
    const engine::TOutputOptions& want = plan[0].options;

    const CliResult run = runCli({"-f", QString::number(code), "-o", out.path(), source});
    const QString& printed = run.printed;
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    ASSERT_EQ(printed, plan[0].output);
    ASSERT_TRUE(QFileInfo(printed).isFile());
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden).size(), 1)
        << "no temporary file may stay behind";

    const QString ext =
        !want.FileExt.isEmpty() ? want.FileExt : "." + QFileInfo(printed).suffix().toLower();
    const Container* c = containerOf(ext);
    ASSERT_NE(c, nullptr) << ext.toStdString();
    // SWF keeps no duration (neither does the ffmpeg program's): its frames tell it.
    const bool swf = ext == QLatin1String(".swf");
    const Facts f = factsOf(printed, swf && !want.DisableVideo);
    EXPECT_EQ(field(f.format, "format_name"), c->formatName);
    if (c->brand) {
        EXPECT_TRUE(
            f.format.value("tags").toObject().value("major_brand").toString().startsWith(c->brand));
    }

    const QString video = field(f.video, "codec_name");
    if (want.DisableVideo) {
        EXPECT_TRUE(video.isEmpty()) << video.toStdString();
    } else {
        QString codec = probedCodecName(want.VideoCodec);
        if (want.TargetType == engine::ttDVD || want.TargetType == engine::ttSVCD)
            codec = "mpeg2video";
        else if (want.TargetType == engine::ttVCD)
            codec = "mpeg1video";
        else if (codec.isEmpty())
            codec = QString::fromUtf8(c->video);
        EXPECT_EQ(video, codec);
        // A tag is a container's: AVI and the ISO family write it, Matroska keeps none.
        if (!want.VideoTag.isEmpty() && QByteArray(c->formatName) != "matroska,webm") {
            EXPECT_EQ(field(f.video, "codec_tag_string"), want.VideoTag);
        }
        EXPECT_EQ(sizeOf(f), want.FrameSize.isEmpty() ? sizeOf(sourceFacts(code)) : want.FrameSize);
        const double rate = want.FrameRate.isEmpty() ? 25.0 : want.FrameRate.toDouble();
        EXPECT_NEAR(rateOf(field(f.video, "avg_frame_rate")), rate, 0.02);
        if (!want.FrameAspectRatio.isEmpty()) {
            EXPECT_EQ(field(f.video, "display_aspect_ratio"), want.FrameAspectRatio);
        }
    }

    const QString audioCodec =
        want.AudioCodec.isEmpty()
            ? (want.TargetType == engine::ttDVD      ? QStringLiteral("ac3")
               : want.TargetType != engine::ttIgnore ? QStringLiteral("mp2")
                                                     : QString::fromUtf8(c->audio))
            : probedCodecName(want.AudioCodec);
    EXPECT_EQ(field(f.audio, "codec_name"), audioCodec);
    EXPECT_EQ(encodedSampleRate(printed, f), want.AudioSampleRate);
    EXPECT_EQ(field(f.audio, "channels").toInt(), want.AudioChannels > 0 ? want.AudioChannels : 2);

    double duration = field(f.format, "duration").toDouble();
    if (duration <= 0 && !want.DisableVideo)
        duration =
            field(f.video, "nb_read_frames").toDouble() / rateOf(field(f.video, "r_frame_rate"));
    EXPECT_NEAR(duration, field(sourceFacts(code).format, "duration").toDouble(), 0.2);
    EXPECT_EQ(decodeErrors(printed), "");
}

INSTANTIATE_TEST_SUITE_P(Cli, EveryFormat, ::testing::ValuesIn(catalogue::allFormatCodes()),
                         [](const auto& p) { return "code_" + std::to_string(p.param); });

// ---- every entry of the new codecs' lists, through its flag

using catalogue::PresetKind;

struct EntryCase {
    int code;
    PresetKind kind;
    QString entry;
};

void PrintTo(const EntryCase& c, std::ostream* os) {
    *os << c.code << " " << cli::presetFlag(c.kind).toStdString() << " \"" << c.entry.toStdString()
        << "\"";
}

// Every list these formats use, each entry once, the formats that use the list taking turns,
// so every container and encoder sees a share of it. A frame size that is not made of whole
// 16*16 blocks goes to each video encoder, since that is where an encoder could refuse it or
// quietly round it; the others, the large ones among them, go to one encoder each in turn.
bool wholeBlocks(const QString& size) {
    const QStringList wh = size.split(u'*');
    return wh.size() != 2 || (wh[0].toInt() % 16 == 0 && wh[1].toInt() % 16 == 0);
}

std::vector<EntryCase> newCodecEntryCases() {
    std::vector<EntryCase> cases;
    for (PresetKind kind : catalogue::kPresetFillOrder) {
        std::vector<const char* const*> lists; // in first use, by identity
        std::map<const char* const*, std::vector<int>> usedBy;
        for (int code : newCodecFormats()) {
            const catalogue::PresetAssignment* a = catalogue::presetAssignment(code);
            const bool locked =
                a->videoListsDisabled &&
                std::find(catalogue::kVideoPresetKinds.begin(), catalogue::kVideoPresetKinds.end(),
                          kind) != catalogue::kVideoPresetKinds.end();
            if (locked)
                continue; // a single word that cannot be changed
            const char* const* list =
                a->lists[static_cast<std::size_t>(index(kind))].entries.data();
            if (!usedBy.count(list))
                lists.push_back(list);
            usedBy[list].push_back(code);
        }
        std::size_t wholeBlockTurn = 0;
        for (const char* const* list : lists) {
            const std::vector<int>& codes = usedBy[list];
            const QStringList entries = catalogue::presetEntries(codes.front(), kind);
            for (qsizetype i = 0; i < entries.size(); ++i) {
                if (kind != PresetKind::FrameSize) {
                    cases.push_back(
                        {codes[static_cast<std::size_t>(i) % codes.size()], kind, entries[i]});
                    continue;
                }
                std::vector<int> oneEach; // the first format of each video encoder
                std::set<QString> encoders;
                for (int code : codes) {
                    if (encoders.insert(QString::fromUtf8(catalogue::profileRow(code)->videoCodec))
                            .second)
                        oneEach.push_back(code);
                }
                if (!wholeBlocks(entries[i])) {
                    for (int code : oneEach)
                        cases.push_back({code, kind, entries[i]});
                } else {
                    cases.push_back({oneEach[wholeBlockTurn++ % oneEach.size()], kind, entries[i]});
                }
            }
        }
    }
    return cases;
}

class NewCodecEntry : public ::testing::TestWithParam<EntryCase> {
protected:
    static void SetUpTestSuite() {
        dir = std::make_unique<QTemporaryDir>();
        // Sizes: five frames are enough and keep 3840*2160 affordable. Bit rates: a second of a
        // picture with detail, so that the encoders need what they are given. The rest: a
        // second at a small size.
        for (PresetKind k : {PresetKind::FrameSize, PresetKind::VideoBitrate, PresetKind::Aspect}) {
            const bool frames = k == PresetKind::FrameSize, detail = k == PresetKind::VideoBitrate;
            ASSERT_TRUE(testmedia::makeAvClip(sourceFor(k), frames ? 0.2 : 1.0,
                                              frames || detail ? 640 : 160,
                                              frames || detail ? 480 : 120));
            facts[sourceFor(k)] = factsOf(sourceFor(k));
        }
    }
    static void TearDownTestSuite() { dir.reset(); }
    static const Facts& sourceFacts(PresetKind kind) { return facts[sourceFor(kind)]; }

    static QString sourceFor(PresetKind kind) {
        switch (kind) {
        case PresetKind::FrameSize:
            return dir->path() + "/frames.avi";
        case PresetKind::VideoBitrate:
            return dir->path() + "/detail.avi";
        default:
            return dir->path() + "/small.avi";
        }
    }

    static std::unique_ptr<QTemporaryDir> dir;
    static std::map<QString, Facts> facts; // by source path
};
std::unique_ptr<QTemporaryDir> NewCodecEntry::dir;
std::map<QString, Facts> NewCodecEntry::facts;

TEST_P(NewCodecEntry, ReachesTheFileAsItStands) {
    const EntryCase& c = GetParam();
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    const QString source = sourceFor(c.kind);
    const CliResult run = runCli({"-f", QString::number(c.code), cli::presetFlag(c.kind), c.entry,
                                  "-o", out.path(), source});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    const QString file = run.printed;
    ASSERT_TRUE(QFileInfo(file).isFile()) << file.toStdString();
    EXPECT_EQ(decodeErrors(file), "");
    const Facts f = factsOf(file, c.kind == PresetKind::FrameRate);
    const Facts& in = sourceFacts(c.kind);
    const double sourceDuration = field(in.format, "duration").toDouble();
    EXPECT_NEAR(field(f.format, "duration").toDouble(), sourceDuration, 0.2);

    switch (c.kind) {
    case PresetKind::FrameSize:
        EXPECT_EQ(sizeOf(f), c.entry == QStringLiteral("保持原分辨率") ? sizeOf(in) : c.entry);
        break;
    case PresetKind::VideoBitrate: {
        // Rate control over one second is loose, and an easy picture needs less than the high
        // rates; a rate the encoder never saw misses this band at one end or the other.
        const double wanted = *catalogue::kbpsToBitsPerSecond(c.entry);
        const double got = streamBitrate(file, "v", f);
        EXPECT_GT(got, wanted * 0.25) << got;
        EXPECT_LT(got, wanted * 1.5) << got;
        break;
    }
    case PresetKind::FrameRate: {
        // The NTSC family exactly; the others as whole numbers.
        static const std::map<QString, QString> exact{
            {"23.97", "24000/1001"}, {"29.97", "30000/1001"}, {"59.94", "60000/1001"}};
        const auto it = exact.find(c.entry);
        const QString rate = c.entry == QStringLiteral("保持原帧速率")
                                 ? field(in.video, "r_frame_rate")
                             : it != exact.end() ? it->second
                                                 : QString::number(c.entry.toDouble()) + "/1";
        EXPECT_EQ(field(f.video, "r_frame_rate"), rate);
        EXPECT_EQ(field(f.video, "avg_frame_rate"), rate);
        EXPECT_NEAR(field(f.video, "nb_read_frames").toDouble(), sourceDuration * rateOf(rate),
                    1.5);
        break;
    }
    case PresetKind::AudioBitrate: {
        const double wanted = *catalogue::kbpsToBitsPerSecond(c.entry);
        const double got = streamBitrate(file, "a", f);
        EXPECT_GT(got, wanted * 0.6) << got;
        EXPECT_LT(got, wanted * 1.4) << got;
        break;
    }
    case PresetKind::SampleRate:
        EXPECT_EQ(encodedSampleRate(file, f), c.entry.toInt());
        EXPECT_EQ(field(f.audio, "channels"), "2");
        break;
    case PresetKind::Aspect: {
        catalogue::Profile p;
        ASSERT_TRUE(catalogue::applyPresetText(p, c.kind, c.entry));
        const QString aspect = p.Video_FrameAspectRatio.isEmpty()
                                   ? field(in.video, "display_aspect_ratio")
                                   : p.Video_FrameAspectRatio;
        EXPECT_EQ(field(f.video, "display_aspect_ratio"), aspect);
        break;
    }
    }
}

INSTANTIATE_TEST_SUITE_P(Cli, NewCodecEntry, ::testing::ValuesIn(newCodecEntryCases()),
                         [](const ::testing::TestParamInfo<EntryCase>& p) {
                             // "3004_frame_rate_29_97": code, flag and the entry's digits.
                             QString name =
                                 QStringLiteral("%1_%2_%3")
                                     .arg(p.param.code)
                                     .arg(cli::presetFlag(p.param.kind).mid(2).replace('-', '_'))
                                     .arg(p.index);
                             QString digits;
                             for (QChar ch : p.param.entry)
                                 digits += ch.isDigit() ? ch : QChar(u'_');
                             return (name + "_" + digits).toStdString();
                         });

TEST(CliBatch, SeveralFilesAtOnceEachGetTheirOwnName) {
    QTemporaryDir dir;
    ASSERT_TRUE(testmedia::makeAvClip(dir.path() + "/clip.avi", 1.0, 160, 120));
    ASSERT_TRUE(QDir(dir.path()).mkdir("out"));
    const testcli::Run run = testcli::run({"-f", "1", "-j", "2", "-o", dir.path() + "/out",
                                           dir.path() + "/clip.avi", dir.path() + "/clip.avi"});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    QStringList printed = run.lines();
    printed.sort();
    EXPECT_EQ(printed, (QStringList{QDir::toNativeSeparators(dir.path() + "/out/clip.mp4"),
                                    QDir::toNativeSeparators(dir.path() + "/out/clip_1.mp4")}));
}

TEST(CliBatch, AFileThatIsNoMediaFailsAloneAndTheOthersConvert) {
    QTemporaryDir dir;
    ASSERT_TRUE(testmedia::makeAvClip(dir.path() + "/clip.avi", 1.0, 160, 120));
    QFile text(dir.path() + "/notes.avi");
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a video");
    text.close();
    ASSERT_TRUE(QDir(dir.path()).mkdir("out"));
    const testcli::Run run = testcli::run(
        {"-f", "1100", "-o", dir.path() + "/out", dir.path() + "/clip.avi", text.fileName()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("notes.avi"));
    EXPECT_EQ(QDir(dir.path() + "/out").entryList(QDir::Files | QDir::Hidden),
              QStringList{"clip.flv"});
}

} // namespace
