// Joined tasks through the conversion component: progress, Pause and Stop over the whole (caught
// in the second part), a part that cannot be planned named in the task's error, the fitting of
// a part's picture inside the joined frame.

#include "EngineTestSupport.h"
#include "FFmpegVCL.h"
#include "JoinedSource.h"
#include "QtPrinters.h"
#include "TaskPlan.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace enginetest;
using namespace engine;

namespace {

bool inSecondPart(const RunRecorder& rec) {
    const TProgressInfo* p = rec.lastProgress(0);
    return p && p->CurrentDuration > 2'300'000;
}

TEST(Join, PauseAndStopHoldTheWholeInItsSecondPart) {
    const QString dir = freshDir("join-control");
    const QString out = dir + "/joined.mp4";
    const TInputOptions in = joinedInput({avClip(), longClip(6)});
    TFFmpegVCL vcl;
    RunRecorder rec(vcl);
    ASSERT_EQ(vcl.AddTask(in.FileName, in), 0);
    ASSERT_TRUE(vcl.SetOutputFile(0, out, slowRecord()));

    // Stopped in the second part: nothing left behind.
    vcl.Start(1);
    ASSERT_TRUE(rec.waitUntil([&rec] { return inSecondPart(rec); }, 60000));
    EXPECT_NEAR(rec.lastProgress(0)->TotalDuration, 8'000'000, 100'000) << "the sum of the parts";
    vcl.Stop(true);
    EXPECT_FALSE(vcl.Running());
    EXPECT_TRUE(filesIn(dir).isEmpty()) << filesIn(dir).join(' ').toStdString();

    // Paused in the second part: held, then finished whole.
    rec.clear();
    vcl.Start(1);
    ASSERT_TRUE(rec.waitUntil([&rec] { return inSecondPart(rec); }, 60000));
    vcl.Pause();
    rec.processFor(300);
    const int64_t position = rec.lastProgress(0)->CurrentDuration;
    const QStringList partial = filesIn(dir);
    ASSERT_EQ(partial.size(), 1);
    const qint64 size = QFileInfo(dir + '/' + partial.front()).size();
    rec.processFor(1000);
    EXPECT_EQ(rec.lastProgress(0)->CurrentDuration, position);
    EXPECT_EQ(QFileInfo(dir + '/' + partial.front()).size(), size);
    vcl.Resume();
    ASSERT_TRUE(rec.waitForFinal(180000));
    ASSERT_TRUE(rec.termination(0)->Finished) << rec.termination(0)->ExceptionMsg.toStdString();
    const Probed p = probe(out, true);
    EXPECT_NEAR(p.duration, 8.0, 0.1);
    EXPECT_EQ(p.width, 1280);
    EXPECT_NEAR(p.audioDuration, 8.0, 0.1);
    EXPECT_EQ(filesIn(dir), QStringList{"joined.mp4"});
}

TEST(Join, APartThatCannotBePlannedIsNamed) {
    const QString dir = freshDir("join-refused");
    TInputOptions in = joinedInput({avClip(), videoOnlyClip()});
    in.JoinParts[1].TimeStart = 5'000'000; // past its 2 s
    const auto end = convert(in.FileName, dir + "/never.mp4", in, slowRecord());
    ASSERT_TRUE(end);
    EXPECT_TRUE(end->Exception);
    EXPECT_TRUE(end->ExceptionMsg.contains(QStringLiteral("第 2 段")))
        << end->ExceptionMsg.toStdString();
    EXPECT_TRUE(filesIn(dir).isEmpty());
}

TEST(Join, APictureFitsInsideTheFrameWithItsShapeKept) {
    struct Case {
        int width, height;
        AVRational sar;
        int areaWidth, areaHeight;
        AVRational areaSar;
        int fittedWidth, fittedHeight;
    } cases[] = {
        {640, 480, {1, 1}, 640, 480, {1, 1}, 640, 480},   // same shape: the whole frame
        {1280, 720, {1, 1}, 640, 480, {1, 1}, 640, 360},  // wider: bars above and below
        {360, 640, {1, 1}, 640, 480, {1, 1}, 270, 480},   // portrait: bars at the sides
        {720, 576, {16, 15}, 640, 480, {1, 1}, 640, 480}, // stored 5:4, shown 4:3
        {640, 480, {1, 1}, 720, 480, {8, 9}, 720, 480},   // the frame's own sample aspect
        {1921, 1080, {1, 1}, 320, 240, {1, 1}, 320, 180}, // sides stay even
    };
    for (const Case& c : cases) {
        int w = 0, h = 0;
        fitInside(c.width, c.height, c.sar, c.areaWidth, c.areaHeight, c.areaSar, &w, &h);
        EXPECT_EQ(w, c.fittedWidth) << c.width << "x" << c.height;
        EXPECT_EQ(h, c.fittedHeight) << c.width << "x" << c.height;
    }
}

} // namespace

namespace {

TEST(Join, SpansOfAFileAndWholeFilesTogether) {
    const QString dir = freshDir("join-spans");
    TInputOptions in = joinedInput({avClip(), avClip(), longClip(6)});
    in.JoinParts[0].TimeLength = 500'000;
    in.JoinParts[1].TimeStart = 1'500'000;
    TOutputOptions o;
    o.FileExt = ".flv";
    const auto end = convert(in.FileName, dir + "/spans.flv", in, o);
    ASSERT_TRUE(end);
    ASSERT_TRUE(end->Finished) << end->ExceptionMsg.toStdString();
    const Probed p = probe(dir + "/spans.flv", true);
    EXPECT_NEAR(p.duration, 7.0, 0.15);
}

// One chapter a part where every part's length is known; none where a part's file does not tell
// it (a raw H.264 stream): the marks go with the header, before the parts are read, and would
// stand in the wrong places.
TEST(JoinPlan, ChaptersOnlyWhereEveryPartsLengthIsKnown) {
    TOutputOptions mp4;
    mp4.FileExt = ".mp4";
    PlanSource known;
    known.durationUs = 2'000'000;
    known.video = true;
    known.picture = QSize(320, 240);
    known.frameRate = {25, 1};
    PlanSource unknown = known;
    unknown.durationUs = -1;
    const TInputOptions in = joinedInput({"/in/a.mp4", "/in/b.264"});
    PlanError why;
    const auto told = planJoinedTask(in, mp4, "/out/j.mp4", {known, known}, &why);
    ASSERT_TRUE(told) << why.why.toStdString();
    ASSERT_EQ(told->kept.chapters.size(), 2u);
    EXPECT_EQ(told->kept.chapters[1].startUs, 2'000'000);
    const auto untold = planJoinedTask(in, mp4, "/out/j.mp4", {known, unknown}, &why);
    ASSERT_TRUE(untold) << why.why.toStdString();
    EXPECT_TRUE(untold->kept.chapters.empty());
}

} // namespace
