// chenfan-cli's --join and --span on real files: clips of different sizes, rates, sound layouts
// and orientations joined into one file whose flashes and beeps stay where each part had them;
// spans of one file; bad values refused with exit status 2 before anything is written.
#include "CliRunner.h"
#include "QtPrinters.h"
#include "TestMedia.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// A clip of gray pictures with a white flash of two frames at the first frame from 0.5 s on,
// and (with a sound layout) a 1 kHz beep from 0.5 s to 0.55 s in silence.
bool makeFlashClip(const QString& path, int width, int height, int rate, double seconds,
                   int sampleRate, const QString& layout) {
    // The window opens at 0.499 rather than 0.5 so that a frame stamped exactly 0.5 s is not lost
    // to rounding. It lasts two frame periods, so it lights exactly two frames. At 25 fps it ends
    // at 0.579 and covers the frames at 0.52 and 0.56 s; at 30 fps it ends near 0.566 and covers
    // 0.5 and 0.533 s.
    const QString flash = QStringLiteral("between(t,0.499,%1)").arg(0.499 + 2.0 / rate);
    // The first input is the picture source; its size, rate, length and flash window are filled
    // into the lavfi color source in that order.
    QStringList in{"-f", "lavfi", "-i",
                   QStringLiteral("color=gray:s=%1x%2:r=%3:d=%4,drawbox=c=white:t=fill:enable='%5'")
                       .arg(width)
                       .arg(height)
                       .arg(rate)
                       .arg(seconds)
                       .arg(flash)};
    QStringList out{"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"};
    // A sample rate of zero makes a clip with no sound stream at all, which is how the silent part
    // is made; the layout is then unused.
    if (sampleRate > 0) {
        in << "-f"
           << "lavfi"
           << "-i"
           << QStringLiteral(
                  "aevalsrc='if(between(t,0.5,0.55),0.8*sin(2*PI*1000*t),0)':s=%1:c=%2:d=%3")
                  .arg(sampleRate)
                  .arg(layout)
                  .arg(seconds);
        // The explicit maps take the picture from the first input and the sound from the second,
        // so the sound input never adds a picture stream.
        out << "-c:a"
            << "aac"
            << "-map"
            << "0:v"
            << "-map"
            << "1:a";
    }
    return testmedia::makeClip(path, in, out);
}

// Gray pictures of the file, 16x12, one byte a pixel.
struct Pictures {
    // Frames per second as read from ffprobe. It stays zero when the rate could not be parsed, and
    // the tests check for that before dividing by it.
    double rate = 0;
    QByteArray bytes;
    // Each picture is 16 x 12 = 192 bytes, so the count is the byte total over 192; a trailing
    // partial picture is dropped.
    int count() const { return static_cast<int>(bytes.size() / 192); }
    // The mean of a rectangle of picture `i` (columns x0..x1, rows y0..y1 of 16x12, inclusive).
    double mean(int i, int x0, int y0, int x1, int y1) const {
        // No bounds are checked: callers pass a picture index below count() and corners inside the
        // 16x12 grid with x0 <= x1 and y0 <= y1.
        double sum = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                sum += static_cast<unsigned char>(bytes[i * 192 + y * 16 + x]);
        return sum / ((x1 - x0 + 1) * (y1 - y0 + 1));
    }
    // Where the picture's middle turns white, each flash once.
    std::vector<double> flashes() const {
        std::vector<double> at;
        bool inFlash = false;
        for (int i = 0; i < count(); ++i) {
            // The 4x4 block in the centre (columns 6-9, rows 4-7) must average above 200, which
            // the gray background stays below and the white box reaches.
            const bool white = mean(i, 6, 4, 9, 7) > 200;
            // Only the first white picture of a run is recorded, so a flash two frames long gives
            // one time, not two. The time is the picture index over the rate; for example, picture
            // 13 at 25 fps is 0.52 s.
            if (white && !inFlash)
                at.push_back(i / rate);
            inFlash = white;
        }
        return at;
    }
};

Pictures picturesOf(const QString& path) {
    Pictures p;
    // ffmpeg scales every picture to 16x12 one-byte gray and writes them back to back on standard
    // output, which is the layout Pictures indexes.
    p.bytes =
        testmedia::runProgramBytes("ffmpeg", {"-v", "error", "-i", path, "-vf",
                                              "scale=16:12,format=gray", "-f", "rawvideo", "-"});
    // r_frame_rate comes as a fraction such as 25/1 or 30000/1001, split at the slash and divided
    // below; a missing or zero denominator leaves the rate at zero.
    const QStringList rate =
        testmedia::runProgram("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                          "stream=r_frame_rate", "-of", "csv=p=0", path})
            .trimmed()
            .split('/');
    if (rate.size() == 2 && rate[1].toDouble() > 0)
        p.rate = rate[0].toDouble() / rate[1].toDouble();
    return p;
}

// Where the sound turns loud, each beep once (gaps under 0.2 s belong to one beep).
std::vector<double> beepsOf(const QString& path) {
    // Samples are read mono at 8000 Hz, so sample index i lies at i / 8000 seconds.
    constexpr int kRate = 8000;
    const std::vector<float> s = testmedia::monoSamples(path, kRate);
    std::vector<double> at;
    double last = -1;
    for (size_t i = 0; i < s.size(); ++i) {
        // Only samples of magnitude 0.2 or more count as loud; the test beep peaks at 0.8 and the
        // rest of the track is silence.
        if (std::abs(s[i]) < 0.2f)
            continue;
        const double t = static_cast<double>(i) / kRate;
        // A loud sample starts a new beep only when it comes more than 0.2 s after the last loud
        // one. That way the many loud samples of one 50 ms beep, with its zero crossings between
        // them, yield a single time.
        if (last < 0 || t - last > 0.2)
            at.push_back(t);
        last = t;
    }
    return at;
}

double durationOf(const QString& path) {
    // The duration is a string in ffprobe's JSON; a missing key gives an empty string and so 0.
    return testmedia::probeJson(path)["format"].toObject()["duration"].toString().toDouble();
}

class CliJoin : public ::testing::Test {
protected:
    // The clips are made once for the whole suite in one temporary folder, and an ASSERT here ends
    // setup early with later clips unmade. The lengths are 3, 2, 2 and 1 s, so the four joined
    // come to 8 s, with parts starting at 0, 3, 5 and 7 s.
    static void SetUpTestSuite() {
        dir_ = new QTemporaryDir;
        ASSERT_TRUE(makeFlashClip(path("1-camera.mp4"), 640, 480, 25, 3, 44100, "stereo"));
        ASSERT_TRUE(makeFlashClip(path("2-hd.mp4"), 1280, 720, 30, 2, 48000, "mono"));
        // A phone's portrait clip: stored 640x360, shown turned 90 degrees clockwise.
        ASSERT_TRUE(makeFlashClip(path("stored.mp4"), 640, 360, 25, 2, 44100, "stereo"));
        // The matrix 0, 1, -1, 0 is the quarter turn described above: the copy keeps the stored
        // 640x360 pictures and adds only the display rotation.
        ASSERT_TRUE(
            testmedia::copyWithDisplayMatrix(path("stored.mp4"), path("3-phone.mp4"), 0, 1, -1, 0));
        // No sample rate means this part has no sound stream, so the joined file has no beep in
        // its last part.
        ASSERT_TRUE(makeFlashClip(path("4-silent.mp4"), 320, 240, 25, 1, 0, {}));
        // 3 s flashing at 0.5 s and 1.5 s.
        ASSERT_TRUE(testmedia::makeClip(
            path("twice.mp4"),
            {"-f", "lavfi", "-i",
             "color=gray:s=160x120:r=25:d=3,drawbox=c=white:t=fill:enable='between(t,0.499,0.579)+"
             "between(t,1.499,1.579)'",
             "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=3"},
            {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac",
             "-shortest"}));
    }
    // Deleting the QTemporaryDir removes the folder and every clip in it.
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    // The clip folder is shared by all tests, so each test starts from an empty out folder.
    // Otherwise earlier outputs would trip the "already exists" checks and the listing of written
    // files.
    void SetUp() override {
        QDir(path("out")).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(path("out")));
    }
    // Valid only between SetUpTestSuite and TearDownTestSuite, while dir_ is set.
    static QString path(const QString& name) { return dir_->path() + QLatin1Char('/') + name; }
    // In this order the chapter starts are 0, 3, 5 and 7 s, and the tests below rely on that
    // order.
    static QStringList fourClips() {
        return {path("1-camera.mp4"), path("2-hd.mp4"), path("3-phone.mp4"), path("4-silent.mp4")};
    }

    static QTemporaryDir* dir_;
};
QTemporaryDir* CliJoin::dir_ = nullptr;

TEST_F(CliJoin, ClipsOfEveryShapeJoinIntoOneFileInStep) {
    const QString joined = path("out/joined.mp4");
    // All four clips follow the output path given to --join, in the order they are to play.
    const testcli::Run run =
        testcli::run(QStringList{"-f", "1004", "--join", joined} + fourClips());
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();

    // 3 + 2 + 2 + 1 = 8 s.
    EXPECT_NEAR(durationOf(joined), 8.0, 0.1);
    const QJsonObject video = testmedia::probeJson(joined)["streams"].toArray()[0].toObject();
    // The joined frame is expected at the first part's 640x480 size, with the other parts fitted
    // into it.
    EXPECT_EQ(video["width"].toInt(), 640);
    EXPECT_EQ(video["height"].toInt(), 480);

    // ffprobe prints one line per chapter: id, time base, start, start time, end, end time, then
    // the title tag.
    const QString listed = testmedia::runProgram(
        "ffprobe", {"-v", "error", "-show_chapters", "-of", "csv=p=0", joined});
    const QStringList lines = listed.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4) << listed.toStdString();
    std::vector<double> starts;
    const QStringList titles{"1-camera.mp4", "2-hd.mp4", "3-phone.mp4", "4-silent.mp4"};
    for (int i = 0; i < 4; ++i) {
        const QStringList fields = lines[i].split(',');
        ASSERT_GE(fields.size(), 7) << lines[i].toStdString();
        // fields[3] is the start time in seconds, not the start in time-base units held in
        // fields[2].
        starts.push_back(fields[3].toDouble()); // id, time base, start, start time, end, ...
        EXPECT_EQ(fields.last(), titles[i]);
    }
    // Each chapter starts where the previous parts' lengths add up to: 3, 3 + 2 and 3 + 2 + 2 s.
    EXPECT_NEAR(starts[1], 3.0, 0.05);
    EXPECT_NEAR(starts[2], 5.0, 0.05);
    EXPECT_NEAR(starts[3], 7.0, 0.05);

    // Every part's flash where it had it; every beep with its flash; the last part silent.
    const Pictures pictures = picturesOf(joined);
    ASSERT_GT(pictures.rate, 0);
    const std::vector<double> flashes = pictures.flashes();
    // Exactly four flashes means no part lost its flash and no flash was counted twice across a
    // part boundary.
    ASSERT_EQ(flashes.size(), 4u) << run.err.toStdString();
    const std::vector<double> beeps = beepsOf(joined);
    // Three beeps, one for each part with sound; the silent fourth part must stay silent.
    ASSERT_EQ(beeps.size(), 3u);
    for (size_t i = 0; i < 4; ++i) {
        // Each flash must lie within two frame periods of its part's start plus 0.5 s, since each
        // clip flashes at 0.5 s or the first frame after it.
        EXPECT_LE(std::abs(flashes[i] - (starts[i] + 0.5)), 2 / pictures.rate + 1e-6)
            << "part " << i + 1 << " flash at " << flashes[i];
        if (i < 3) {
            // A beep more than 45 ms from its part's flash would mean sound and picture drifted
            // apart in the join.
            EXPECT_LE(std::abs(beeps[i] - flashes[i]), 0.045)
                << "part " << i + 1 << " beep at " << beeps[i] << ", flash at " << flashes[i];
        }
    }

    // Shapes kept, never stretched: the wide picture between bars above and below, the
    // upright portrait one between bars at the sides, the 4:3 ones filling the frame.
    auto at = [&](double seconds) { return static_cast<int>(seconds * pictures.rate); };
    // Each sample is taken 1.5 s or 0.8 s into its part, after the flash, where the picture is
    // plain gray. For example, with starts[1] at 3 s and a 25 fps result, `wide` is picture 112.
    const int wide = at(starts[1] + 1.5), portrait = at(starts[2] + 1.5),
              small = at(starts[3] + 0.8);
    // For the 16:9 part in a 4:3 frame, the middle of the top row must be dark (a bar) while the
    // left column near mid-height shows the gray picture.
    EXPECT_LT(pictures.mean(wide, 4, 0, 11, 0), 40);
    EXPECT_GT(pictures.mean(wide, 0, 5, 0, 6), 90);
    // For the turned portrait part the left column is dark and the middle of the top row is gray,
    // because the bars are at the sides.
    EXPECT_LT(pictures.mean(portrait, 0, 4, 0, 7), 40);
    EXPECT_GT(pictures.mean(portrait, 6, 0, 9, 0), 90);
    // The 320x240 part is also 4:3, so its top row is gray from edge to edge; at(1.5) checks the
    // first part's left column the same way.
    EXPECT_GT(pictures.mean(small, 0, 0, 15, 0), 90);
    EXPECT_GT(pictures.mean(at(1.5), 0, 0, 0, 11), 90);
}

TEST_F(CliJoin, SpansOfOneFileKeepOnlyThoseSpans) {
    // Two spans of twice.mp4 are kept: 0-1 s, which holds the flash at 0.5 s, and 2-3 s, which
    // leaves out the flash at 1.5 s.
    const testcli::Run run = testcli::run(
        {"-f", "1004", "-o", path("out"), "--span", "0-1", "--span", "2-3", path("twice.mp4")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // Without --join the output goes into the -o folder under the input's own name.
    const QString out = path("out/twice.mp4");
    // Two one-second spans make 2 s.
    EXPECT_NEAR(durationOf(out), 2.0, 0.1);
    const Pictures pictures = picturesOf(out);
    const std::vector<double> flashes = pictures.flashes();
    ASSERT_EQ(flashes.size(), 1u);
    // The surviving flash stays at 0.5 s, within two frame periods.
    EXPECT_NEAR(flashes[0], 0.5, 2 / pictures.rate);
    const QString listed =
        testmedia::runProgram("ffprobe", {"-v", "error", "-show_chapters", "-of", "csv=p=0", out});
    // Each kept span becomes a chapter whose title carries its number, 1 and 2.
    EXPECT_TRUE(listed.contains(QStringLiteral("片段 1")) &&
                listed.contains(QStringLiteral("片段 2")))
        << listed.toStdString();
}

TEST_F(CliJoin, JoinsIntoFormatsWithoutChaptersAndOfSoundOnly) {
    // MP3 keeps the sound of both, end to end; AVI keeps no chapters.
    testcli::Run run = testcli::run(
        {"-f", "101", "--join", path("out/sound.mp3"), path("1-camera.mp4"), path("2-hd.mp4")});
    // The first join writes sound only, into the MP3 named by --join.
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // 3 s of the first clip plus 2 s of the second gives 5 s.
    EXPECT_NEAR(durationOf(path("out/sound.mp3")), 5.0, 0.1);
    const std::vector<double> beeps = beepsOf(path("out/sound.mp3"));
    ASSERT_EQ(beeps.size(), 2u);
    // The second part's beep lies at its 3 s start plus 0.5 s.
    EXPECT_NEAR(beeps[1], 3.5, 0.05);

    // The silent clip comes first and the stereo one after, joined into AVI.
    run = testcli::run(
        {"-f", "0", "--join", path("out/two.avi"), path("4-silent.mp4"), path("1-camera.mp4")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // 1 + 3 = 4 s, here within 0.15 s.
    EXPECT_NEAR(durationOf(path("out/two.avi")), 4.0, 0.15);
    // No chapter lines at all: the AVI join succeeds without chapters.
    EXPECT_TRUE(testmedia::runProgram("ffprobe", {"-v", "error", "-show_chapters", "-of", "csv=p=0",
                                                  path("out/two.avi")})
                    .trimmed()
                    .isEmpty());
}

TEST_F(CliJoin, SizeTargetCountsTheWhole) {
    const QString out = path("out/fits.mp4");
    // With --join, the size target applies to the whole joined output, not to each part.
    const testcli::Run run = testcli::run(
        QStringList{"-f", "1004", "--target-size", "300k", "--join", out} + fourClips());
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The "300k" target is checked as at most 300000 bytes.
    EXPECT_LE(QFileInfo(out).size(), 300000);
    // The size must not be met by cutting the length, so the output is still 8 s.
    EXPECT_NEAR(durationOf(out), 8.0, 0.1);
}

TEST_F(CliJoin, BadJoinsAndSpansAreRefusedBeforeAnythingIsWritten) {
    // This empty file is what the "already exists" case points at; the temporary QFile closes it
    // when destroyed, leaving the file in place.
    QFile(path("out/exists.mp4")).open(QIODevice::WriteOnly);
    // Each case pairs its arguments with a piece of the expected error text, matched as a
    // substring of standard error.
    struct Case {
        QStringList args;
        const char* message;
    } cases[] = {
        {{"--span", "2-1", path("twice.mp4")}, "开始时间必须早于结束时间"},
        {{"--span", "abc", path("twice.mp4")}, "--span 需要"},
        {{"--span", "0-1", "--start", "1", path("twice.mp4")}, "不能与 --start"},
        {{"--span", "5-6", path("twice.mp4")}, "超出了文件的长度"},
        {{"--join", path("out/j.mp4"), path("twice.mp4"), path("absent.mp4")}, "absent.mp4"},
        {{"--join", path("twice.mp4"), "--overwrite", path("twice.mp4")}, "不能是输入文件"},
        {{"--join", path("out/exists.mp4"), path("twice.mp4")}, "已存在"},
        {{"--join", path("out"), path("twice.mp4")}, "是一个文件夹"},
        // Enough for each clip alone, too little for the four together.
        {QStringList{"--target-size", "120k", "--join", path("out/small.mp4")} + fourClips(),
         "太小"},
    };
    for (const Case& c : cases) {
        // Every case gets the same format and output folder ahead of its own arguments.
        const testcli::Run run =
            testcli::run(QStringList{"-f", "1004", "-o", path("out")} + c.args);
        // Exit status 2 is expected for every refused command line.
        EXPECT_EQ(run.exitCode, 2) << c.args.join(' ').toStdString();
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.message)))
            << c.args.join(' ').toStdString() << ": " << run.err.toStdString();
        // Hidden files are listed too, so not even a temporary may appear; only the prepared
        // exists.mp4 remains.
        EXPECT_EQ(QDir(path("out")).entryList(QDir::Files | QDir::Hidden),
                  QStringList{"exists.mp4"})
            << c.args.join(' ').toStdString();
    }
}

} // namespace
