// Rate modes in the engine: a file that must fit a size (each encoder family, a target that
// cannot work, the passes as the reports show them, Stop and Pause inside them, the pass after
// an overrun), a constant quality on every family's own scale, and the sample encode the list's
// estimate of the quality mode rests on.

#include "EngineError.h"
#include "EngineTestSupport.h"
#include "FFmpegVCL.h"
#include "OutputPlan.h"
#include "QtPrinters.h"
#include "QualitySample.h"
#include "RowRecords.h"
#include "SizeTarget.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace enginetest;
using namespace engine;

namespace {

// The program's temporary folder is a folder of its own, so that what the passes leave there
// is this program's alone.
struct PrivateTemp {
    PrivateTemp()
        : dir(QDir(QStringLiteral("/tmp")).filePath(QStringLiteral("chenfan-rate-XXXXXX"))) {
        qputenv("TMPDIR", dir.path().toUtf8());
    }
    QTemporaryDir dir;
};
const PrivateTemp privateTemp;

QStringList leftStatistics() {
    return QDir(QDir::tempPath())
        .entryList({QStringLiteral("chenfan-passes-*")}, QDir::Dirs | QDir::Hidden);
}

QString freshDir(const QString& name) {
    const QString dir = workDir() + '/' + name;
    QDir(dir).removeRecursively();
    EXPECT_TRUE(QDir().mkpath(dir));
    return dir;
}

// A picture that costs its bits: a moving pattern under moving noise, with a tone.
QString busyClip(int seconds, const QString& size = QStringLiteral("480x270")) {
    const QString d = QString::number(seconds);
    return clip(QStringLiteral("busy%1-%2.mkv").arg(seconds).arg(size),
                {"-f", "lavfi", "-i",
                 "testsrc2=size=" + size + ":rate=25:duration=" + d + ",noise=alls=20:allf=t+u",
                 "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=" + d, "-ac",
                 "2", "-c:v", "libx264", "-preset", "ultrafast", "-crf", "10", "-c:a", "flac",
                 "-shortest"});
}

// The families of encoders, each as a catalogue format's row with its default entries.
struct Family {
    const char* name;
    int code;               // the format
    const char* videoCodec; // as ffprobe names it; nullptr: no picture
    bool twoPasses;
    int64_t target;
    double closest; // the share of the target the file comes to at least
};

constexpr int kX264 = 1004, kX265 = 3000, kSvtAv1 = 3002, kVp9 = 3004, kFlv = 1100, kXvid = 4,
              kWmv2 = 10, kMp3 = 100;

// A row of format `code` aiming at `bytes`.
TOutputOptions sized(int code, int64_t bytes) {
    return testrecords::recordOf(code, testrecords::targetSize(bytes));
}

QString extensionOf(const TOutputOptions& o) {
    return o.FileExt;
}

class SizeTargetFamily : public ::testing::TestWithParam<Family> {};

// Every family of encoders keeps under the target and comes close to it, through two passes
// where it takes them; the reports count both passes; the statistics go with the task.
TEST_P(SizeTargetFamily, StaysUnderTheTargetAndComesClose) {
    const Family f = GetParam();
    const QString input = busyClip(4);
    const QString out =
        freshDir(QString::fromLatin1(f.name)) + "/out" + extensionOf(testrecords::recordOf(f.code));
    const int64_t target = f.target;

    TFFmpegVCL vcl;
    RunRecorder rec(vcl);
    const int task = vcl.AddTask(input, TInputOptions{});
    ASSERT_GE(task, 0);
    ASSERT_TRUE(vcl.SetOutputFile(task, out, sized(f.code, target)))
        << vcl.LastErrMsg().toStdString();
    vcl.Start(1);
    ASSERT_TRUE(rec.waitForFinal(180000));
    const auto end = rec.termination(task);
    ASSERT_TRUE(end && end->Finished) << (end ? end->ExceptionMsg.toStdString() : "no report");

    const int64_t bytes = QFileInfo(out).size();
    EXPECT_LE(bytes, target);
    EXPECT_GE(bytes, target * f.closest) << bytes;
    const Probed p = probe(out);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.hasVideo, f.videoCodec != nullptr);
    if (f.videoCodec) {
        EXPECT_EQ(p.videoCodec, QString::fromLatin1(f.videoCodec));
    }
    EXPECT_TRUE(p.hasAudio);
    EXPECT_NEAR(p.duration, 4.0, 0.3);

    // two passes where the encoder takes them; the task's share done never goes back while
    // the passes stay as planned (one more after an overrun shares the whole anew)
    int highestPass = 0, passCount = 0;
    int64_t done = 0;
    for (const Event& e : rec.events()) {
        if (e.kind != Event::Progress)
            continue;
        if (e.progress.PassCount > passCount)
            done = 0;
        highestPass = std::max(highestPass, e.progress.Pass);
        passCount = std::max(passCount, e.progress.PassCount);
        EXPECT_GE(taskDoneUs(e.progress), done);
        done = std::max(done, taskDoneUs(e.progress));
    }
    EXPECT_EQ(highestPass >= 2, f.twoPasses || passCount >= 2);
    if (f.twoPasses) {
        EXPECT_GE(highestPass, 2);
    }
    EXPECT_TRUE(leftStatistics().isEmpty()) << leftStatistics().join(' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Rate, SizeTargetFamily,
                         ::testing::Values(Family{"x264", kX264, "h264", true, 450'000, 0.85},
                                           Family{"x265", kX265, "hevc", true, 450'000, 0.85},
                                           Family{"svtav1", kSvtAv1, "av1", false, 450'000, 0.6},
                                           Family{"vp9", kVp9, "vp9", true, 450'000, 0.8},
                                           Family{"flv", kFlv, "flv1", true, 450'000, 0.8},
                                           Family{"xvid", kXvid, "mpeg4", false, 450'000, 0.7},
                                           Family{"wmv2", kWmv2, "wmv2", true, 450'000, 0.8},
                                           // four seconds at 224 kbps, the list's rate below
                                           Family{"mp3", kMp3, nullptr, false, 130'000, 0.85}),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(SizeTarget, ATargetTooSmallEndsTheTaskBeforeAnythingIsWritten) {
    const QString input = busyClip(4);
    const QString dir = freshDir("too-small");
    TFFmpegVCL vcl;
    RunRecorder rec(vcl);
    const int task = vcl.AddTask(input, TInputOptions{});
    // the record itself is sound; the input's duration makes the target impossible
    ASSERT_TRUE(vcl.SetOutputFile(task, dir + "/out.mp4", sized(kX264, 30'000)));
    vcl.Start(1);
    ASSERT_TRUE(rec.waitForFinal(60000));
    const auto end = rec.termination(task);
    ASSERT_TRUE(end && end->Exception);
    EXPECT_TRUE(end->ExceptionMsg.contains(QStringLiteral("0.03MB")))
        << end->ExceptionMsg.toStdString();
    EXPECT_TRUE(end->ExceptionMsg.contains(QStringLiteral("至少需要")))
        << end->ExceptionMsg.toStdString();
    EXPECT_TRUE(filesIn(dir).isEmpty());
    EXPECT_TRUE(leftStatistics().isEmpty());
}

// Heavy grain over gray, every pixel new in every picture, with a tone; kept nearly lossless.
QString noiseClip(const QString& name, const QString& size, int seconds) {
    const QString d = QString::number(seconds);
    return clip(name,
                {"-f", "lavfi", "-i",
                 "color=c=gray:size=" + size + ":rate=25:duration=" + d + ",noise=alls=80:allf=t+u",
                 "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=" + d, "-ac",
                 "2", "-c:v", "libx264", "-preset", "ultrafast", "-crf", "5", "-c:a", "flac",
                 "-shortest"});
}

// Heavy noise that the MPEG-4 generation cannot squeeze below a few megabits even at its
// coarsest quantiser: a target the first pass shows unreachable is refused before the second
// opens (whose rate control would refuse it, and FFmpeg 5.1 then ends the whole program).
TEST(SizeTarget, APictureThatCannotShrinkEnoughIsRefusedAfterTheFirstPass) {
    const QString input = noiseClip("noise.mkv", "320x240", 3);
    const QString dir = freshDir("cannot-shrink");
    TFFmpegVCL vcl;
    RunRecorder rec(vcl);
    const int task = vcl.AddTask(input, TInputOptions{});
    ASSERT_TRUE(vcl.SetOutputFile(task, dir + "/out.flv", sized(kFlv, 150'000)));
    vcl.Start(1);
    ASSERT_TRUE(rec.waitForFinal(120000));
    const auto end = rec.termination(task);
    ASSERT_TRUE(end && end->Exception);
    EXPECT_TRUE(end->ExceptionMsg.contains(QStringLiteral("至少需要约")))
        << end->ExceptionMsg.toStdString();
    EXPECT_TRUE(filesIn(dir).isEmpty());
    EXPECT_TRUE(leftStatistics().isEmpty());
}

// libvpx on heavy grain spends several times the rate it is asked for, in the second pass and
// at a scaled rate alike; the task still ends with a file within the target.
TEST(SizeTarget, GrainThatLibvpxCannotHoldToItsRateStillGivesAFileWithinTheTarget) {
    // Small and short keeps it quick; the grain still takes libvpx well over its rate here.
    const QString input = noiseClip("grain320.mkv", "320x180", 2);
    const QString out = freshDir("grain-vp9") + "/out.webm";
    const int64_t target = 50'000;
    TFFmpegVCL vcl;
    RunRecorder rec(vcl);
    const int task = vcl.AddTask(input, TInputOptions{});
    ASSERT_TRUE(vcl.SetOutputFile(task, out, sized(kVp9, target)));
    vcl.Start(1);
    ASSERT_TRUE(rec.waitForFinal(300000));
    const auto end = rec.termination(task);
    ASSERT_TRUE(end && end->Finished) << (end ? end->ExceptionMsg.toStdString() : "no report");
    const int64_t bytes = QFileInfo(out).size();
    EXPECT_LE(bytes, target);
    EXPECT_GT(bytes, target / 2);
    const Probed p = probe(out);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.videoCodec, QStringLiteral("vp9"));
    EXPECT_NEAR(p.duration, 2.0, 0.3);
    EXPECT_TRUE(leftStatistics().isEmpty());
}

// Slow enough at x264's default preset to be caught in either pass.
TOutputOptions slowSized() {
    TOutputOptions o = sized(kX264, 2'000'000);
    o.FrameSize = "1280*720";
    return o;
}

TEST(SizeTarget, StopInTheSecondPassLeavesNoOutputAndNoStatistics) {
    const QString input = busyClip(12, QStringLiteral("320x240"));
    const QString dir = freshDir("stop-second");
    QFile existing(dir + "/out.mp4");
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("an older file of that name stays as it was");
    existing.close();

    TFFmpegVCL vcl;
    RunRecorder rec(vcl);
    const int task = vcl.AddTask(input, TInputOptions{});
    ASSERT_TRUE(vcl.SetOutputFile(task, dir + "/out.mp4", slowSized()));
    vcl.Start(1);
    const auto inSecondPass = [&] {
        const TProgressInfo* last = rec.lastProgress(task);
        return last && last->Pass == 2 && last->CurrentDuration > 0;
    };
    ASSERT_TRUE(rec.waitUntil(inSecondPass, 180000)) << "no report of the second pass";
    EXPECT_FALSE(leftStatistics().isEmpty()) << "the first pass's statistics are kept meanwhile";
    vcl.Stop(true);

    EXPECT_EQ(filesIn(dir), QStringList{"out.mp4"});
    QFile kept(dir + "/out.mp4");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("an older file of that name stays as it was"));
    EXPECT_TRUE(leftStatistics().isEmpty()) << leftStatistics().join(' ').toStdString();
    EXPECT_FALSE(rec.termination(task)) << "a stopped task is not reported";
}

TEST(SizeTarget, PauseHoldsTheFirstPassAndTheTaskGoesOnAfterResume) {
    const QString input = busyClip(12, QStringLiteral("320x240"));
    const QString dir = freshDir("pause-first");
    TFFmpegVCL vcl;
    RunRecorder rec(vcl);
    const int task = vcl.AddTask(input, TInputOptions{});
    ASSERT_TRUE(vcl.SetOutputFile(task, dir + "/out.mp4", slowSized()));
    vcl.Start(1);
    ASSERT_TRUE(rec.waitUntil(
        [&] {
            const TProgressInfo* last = rec.lastProgress(task);
            return last && last->Pass == 1 && last->CurrentDuration > 0;
        },
        120000));
    vcl.Pause();
    rec.processFor(300); // reports already on their way
    const int64_t held = rec.lastProgress(task)->CurrentDuration;
    rec.processFor(1000);
    EXPECT_EQ(rec.lastProgress(task)->CurrentDuration, held);
    EXPECT_EQ(rec.lastProgress(task)->Pass, 1);
    vcl.Resume();
    ASSERT_TRUE(rec.waitForFinal(300000));
    ASSERT_TRUE(rec.termination(task) && rec.termination(task)->Finished);
    EXPECT_LE(QFileInfo(dir + "/out.mp4").size(), 2'000'000);
}

// ---- the passes as SizeTarget plans them, with a pass of the test's own

SizeFacts pictureFacts() {
    SizeFacts f;
    f.durationUs = 20'000'000;
    f.container = "mp4";
    f.video = true;
    f.videoEncoder = "libx264";
    f.width = 1280;
    f.height = 720;
    f.frameRate = 25;
    f.audio = true;
    f.audioEncoder = "libmp3lame";
    f.audioBitrate = 128000;
    f.sampleRate = 44100;
    f.channels = 2;
    return f;
}

struct SeenPass {
    PassPlan pass;
    int64_t videoBitrate;
    int64_t audioBitrate;
    VideoRateControl::Kind kind;
    int quality;
};

// Runs SizeTarget's passes with a pass that writes `sizes` in turn (-1 where it only measures),
// and `sampler` as the picture's rate at a quality when there is one.
std::vector<SeenPass> runPasses(const TOutputOptions& options, const SizeFacts& facts,
                                std::vector<int64_t> sizes, QString* error,
                                SizeTarget::QualitySampler sampler = {}) {
    std::vector<SeenPass> seen;
    try {
        SizeTarget target(options, QStringLiteral("/nonexistent/out.mp4"), 0);
        target.setQualitySampler(std::move(sampler));
        std::size_t next = 0;
        target.run([&](SizeTarget& t) {
            OutputPlan plan;
            PassPlan pass;
            t.shape(plan, facts, pass);
            seen.push_back({pass, plan.videoBitrate, plan.audioBitrate, plan.videoRate.kind,
                            plan.videoRate.quality});
            if (pass.measureOnly)
                return;
            const int64_t bytes = next < sizes.size() ? sizes[next++] : 0;
            if (pass.sizeLimit >= 0 && bytes > pass.sizeLimit)
                throw OutputTooLarge{bytes};
        });
    } catch (const EngineError& e) {
        *error = e.message();
    }
    return seen;
}

TEST(SizeTargetPasses, AFileOverTheTargetGetsOneMorePassAtARateScaledByTheMiss) {
    QString error;
    const TOutputOptions o = sized(kX264, 8'000'000);
    const auto seen = runPasses(o, pictureFacts(), {8'400'000, 7'700'000}, &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_TRUE(seen[0].pass.measureOnly);
    EXPECT_EQ(seen[0].kind, VideoRateControl::FirstPass);
    EXPECT_EQ(seen[1].kind, VideoRateControl::SecondPass);
    EXPECT_EQ(seen[1].pass.sizeLimit, 8'000'000);
    EXPECT_EQ(seen[1].pass.passCount, 2);
    // the third pass reads the same statistics at a lower rate: lower by more than the miss
    EXPECT_EQ(seen[2].kind, VideoRateControl::SecondPass);
    EXPECT_EQ(seen[2].pass.pass, 3);
    EXPECT_EQ(seen[2].pass.passCount, 3);
    EXPECT_LT(double(seen[2].videoBitrate), seen[1].videoBitrate * 8.0 / 8.4);
    EXPECT_EQ(seen[2].audioBitrate, seen[1].audioBitrate);
}

TEST(SizeTargetPasses, AFileStillOverAfterThatIsRefusedAndNamesBothSizes) {
    QString error;
    const auto seen =
        runPasses(sized(kX264, 8'000'000), pictureFacts(), {8'400'000, 8'100'000}, &error);
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_TRUE(error.contains(QStringLiteral("8.1MB"))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("8MB"))) << error.toStdString();
}

// A picture rate that halves every six levels, as x264's does, from 40 Mbit/s at level 0.
int64_t halvingEverySixLevels(int quality) {
    return static_cast<int64_t>(40e6 * std::exp2(-quality / 6.0));
}

// A second pass far over its rate did not follow it; a rate scaled by the miss would not be
// followed either. The last pass holds the finest quality whose sampled rate fits what the
// target leaves the picture, sought from the coarsest level down.
TEST(SizeTargetPasses, AnEncoderFarOverItsRateGetsTheFinestQualityThatFits) {
    SizeFacts f = pictureFacts();
    f.videoEncoder = "libvpx-vp9";
    std::vector<int> sampled;
    QString error;
    const auto seen =
        runPasses(sized(kVp9, 8'000'000), f, {12'200'000, 7'800'000}, &error, [&](int quality) {
            sampled.push_back(quality);
            return halvingEverySixLevels(quality);
        });
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1].kind, VideoRateControl::SecondPass);
    EXPECT_EQ(seen[2].kind, VideoRateControl::Quality);
    EXPECT_EQ(seen[2].pass.sizeLimit, 8'000'000);
    EXPECT_EQ(seen[2].pass.passCount, 3);
    // the picture may spend what the second pass's rate was meant to, less the margin
    const int q = seen[2].quality;
    EXPECT_LE(halvingEverySixLevels(q), seen[1].videoBitrate);
    EXPECT_GT(halvingEverySixLevels(q - 1), seen[1].videoBitrate * 0.9);
    ASSERT_FALSE(sampled.empty());
    EXPECT_EQ(sampled.front(), 51);
    EXPECT_LE(sampled.size(), 10u);

    // a miss a rate control makes keeps the scaled rate, and samples nothing
    sampled.clear();
    const auto near =
        runPasses(sized(kVp9, 8'000'000), f, {8'300'000, 7'800'000}, &error, [&](int quality) {
            sampled.push_back(quality);
            return halvingEverySixLevels(quality);
        });
    ASSERT_EQ(near.size(), 3u);
    EXPECT_EQ(near[2].kind, VideoRateControl::SecondPass);
    EXPECT_TRUE(sampled.empty());
}

TEST(SizeTargetPasses, APictureOverTheTargetEvenAtTheCoarsestQualityIsRefusedWithItsSize) {
    SizeFacts f = pictureFacts();
    f.videoEncoder = "libvpx-vp9";
    QString error;
    const auto seen = runPasses(sized(kVp9, 8'000'000), f, {12'200'000}, &error,
                                [](int) { return int64_t{5'000'000}; });
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_TRUE(error.contains(QStringLiteral("至少需要约"))) << error.toStdString();
    // 5 Mbit/s with room over 20 s is more than 14 MB
    const QRegularExpression size(QStringLiteral("至少需要约 ([0-9.]+)MB"));
    const auto m = size.match(error);
    ASSERT_TRUE(m.hasMatch()) << error.toStdString();
    EXPECT_GT(m.captured(1).toDouble(), 14.0);
}

TEST(SizeTargetPasses, SoundAloneTakesTheNextLowerRateOfItsList) {
    SizeFacts f = pictureFacts();
    f.video = false;
    f.container = "mp3";
    f.audioBitrates = {32000, 48000, 64000, 96000, 128000};
    QString error;
    const TOutputOptions o = sized(kMp3, 2'000'000);
    const auto seen = runPasses(o, f, {2'050'000, 1'500'000}, &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_FALSE(seen[0].pass.measureOnly);
    EXPECT_EQ(seen[0].audioBitrate, 128000); // 2 MB over 20 s leave 776 kbps
    EXPECT_EQ(seen[1].audioBitrate, 96000);
}

// ---- a constant quality

struct QualityCase {
    const char* name;
    int code; // the format
};

class QualityFamily : public ::testing::TestWithParam<QualityCase> {};

// Each family takes the level on its own scale: a better level gives a clearly larger file.
TEST_P(QualityFamily, ABetterLevelGivesALargerFile) {
    const QualityCase c = GetParam();
    const QString input = busyClip(2);
    const QString dir = freshDir(QStringLiteral("quality-") + c.name);
    int64_t bytes[2] = {};
    const int levels[2] = {16, 40};
    for (int i = 0; i < 2; ++i) {
        const TOutputOptions o = testrecords::recordOf(c.code, testrecords::quality(levels[i]));
        const QString out = dir + QStringLiteral("/q%1").arg(levels[i]) + o.FileExt;
        const auto end = convert(input, out, o, 120000);
        ASSERT_TRUE(end && end->Finished) << (end ? end->ExceptionMsg.toStdString() : "none");
        bytes[i] = QFileInfo(out).size();
    }
    EXPECT_GT(bytes[0], bytes[1] * 1.5) << bytes[0] << " vs " << bytes[1];
}

INSTANTIATE_TEST_SUITE_P(Rate, QualityFamily,
                         ::testing::Values(QualityCase{"x264", kX264}, QualityCase{"x265", kX265},
                                           QualityCase{"svtav1", kSvtAv1}, QualityCase{"vp9", kVp9},
                                           QualityCase{"flv", kFlv}, QualityCase{"xvid", kXvid},
                                           QualityCase{"wmv2", kWmv2}),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(QualitySample, MeasuresThePictureRateTheConversionComesTo) {
    const QString input = busyClip(4);
    TOutputOptions o = testrecords::recordOf(kX264, testrecords::quality(23));
    o.FileName = workDir() + "/sampled.mp4";
    TInputOptions in;
    in.FileName = input;
    const std::atomic<bool> goOn{false};
    const int64_t sampled = sampleVideoBitrate(in, o, goOn);

    const QString out = freshDir("sampled") + "/whole.mp4";
    const auto end = convert(input, out, o, 120000);
    ASSERT_TRUE(end && end->Finished);
    const double videoRate = (QFileInfo(out).size() - 128000 * 4 / 8) * 8.0 / 4.0; // less the sound
    EXPECT_GT(sampled, videoRate * 0.6) << sampled << " vs " << videoRate;
    EXPECT_LT(sampled, videoRate * 1.6) << sampled << " vs " << videoRate;

    const std::atomic<bool> cancelled{true};
    EXPECT_THROW(sampleVideoBitrate(in, o, cancelled), TaskStopped);
}

} // namespace
