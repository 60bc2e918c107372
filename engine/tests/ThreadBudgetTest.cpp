// The share of the cores a task's codecs get: the run's budget follows what each task's encoders
// can use, and a video encoder given one thread starts no pool the size of the machine, also
// where the encoder keeps thread pools of its own and ignores the codec context's thread count.

#include "CoreBudget.h"
#include "Encoder.h"
#include "EngineTestSupport.h"
#include "OutputPlan.h"
#include "TaskControl.h"
#include "TaskPipeline.h"

#include <QDir>
#include <QThread>

#include <gtest/gtest.h>

using namespace engine;

namespace {

int threadsOfThisProcess() {
    return static_cast<int>(
        QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// Threads the encoder has while it encodes a second of 320x240 with its catalogue preset (VP9
// starts its workers once its look-ahead of 25 frames has filled).
int encoderThreads(const char* encoder, const char* preset, int threads) {
    TOutputOptions o;
    o.FileExt = QStringLiteral(".mkv");
    o.VideoCodec = QString::fromLatin1(encoder);
    o.VideoPreset = QString::fromLatin1(preset);
    QString why;
    const auto plan = planOutput(o, QStringLiteral("budget.mkv"), SourceHints{}, &why);
    EXPECT_TRUE(plan.has_value()) << why.toStdString();
    if (!plan)
        return -1;
    VideoEncoderSettings s;
    s.codec = plan->videoEncoder;
    s.width = 320;
    s.height = 240;
    s.bitrate = 500000;
    s.privateOptions = plan->videoEncoderOptions;
    const int before = threadsOfThisProcess();
    Encoder enc(s, false, threads, QStringLiteral("budget.mkv"));
    FramePtr frame = makeFrame();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = 320;
    frame->height = 240;
    EXPECT_GE(av_frame_get_buffer(frame.get(), 0), 0);
    int most = threadsOfThisProcess() - before;
    for (int i = 0; i < 30; ++i) {
        EXPECT_GE(av_frame_make_writable(frame.get()), 0);
        for (int plane = 0; plane < 3; ++plane)
            std::fill_n(frame->data[plane], frame->linesize[plane] * (plane ? 120 : 240), i * 9);
        frame->pts = i;
        enc.encode(frame.get(), [](AVPacket*) {});
        most = std::max(most, threadsOfThisProcess() - before);
    }
    enc.encode(nullptr, [](AVPacket*) {});
    return std::max(most, threadsOfThisProcess() - before);
}

TEST(ThreadBudget, OneThreadGivesNoPoolOfTheMachinesSize) {
    if (QThread::idealThreadCount() < 2)
        GTEST_SKIP() << "one core: every pool is one thread already";
    const struct {
        const char* encoder;
        const char* preset;
    } cases[] = {{"libx264", "libx264-default"},
                 {"libx265", "libx265-fast"},
                 {"libsvtav1", "libsvtav1-8"},
                 {"libvpx-vp9", "libvpx-vp9-good"}};
    for (const auto& c : cases) {
        const int own = encoderThreads(c.encoder, c.preset, 0);
        const int one = encoderThreads(c.encoder, c.preset, 1);
        EXPECT_LT(one, own) << c.encoder << ": " << own << " threads of its own choice, " << one
                            << " with one";
    }
}

// A run as the engine drives its budget: each step a task takes (heavy: any number of cores,
// cheap: one) or releases; the grant each take gives.
struct BudgetStep {
    char action; // 't' take, 'r' release
    int task;
    int wanted; // for a take: 0 any number, else that many
    int grant;  // for a take: what it must give
};

struct BudgetCase {
    const char* name;
    int cores, parallel, tasks;
    std::vector<BudgetStep> steps;
};

TEST(CoreBudget, GrantsFollowWhatEachTaskCanUse) {
    const BudgetCase cases[] = {
        {"a task alone gets every core", 2, 2, 1, {{'t', 0, 0, 2}}},
        {"a cheap encoder alone takes one core", 8, 1, 1, {{'t', 0, 1, 1}}},
        // Thread count 1: each task converts alone, also the one set up while the one before
        // it still converts.
        {"one at a time",
         4,
         1,
         3,
         {{'t', 0, 0, 4}, {'t', 1, 0, 4}, {'r', 0, 0, 0}, {'t', 2, 0, 4}}},
        // Thread count 2 on two cores: one core each, the task set up ahead too; the last task
        // of the list, which converts alone at the end, gets both.
        {"two on two cores",
         2,
         2,
         4,
         {{'t', 0, 0, 1}, {'t', 1, 0, 1}, {'t', 2, 0, 1}, {'r', 0, 0, 0}, {'t', 3, 0, 2}}},
        // A cheap task leaves what it cannot use to the heavy one beside it.
        {"cheap beside heavy",
         8,
         2,
         3,
         {{'t', 0, 1, 1}, {'t', 1, 0, 7}, {'r', 0, 0, 0}, {'t', 2, 1, 1}}},
        // Cores given back go to the next task at once.
        {"heavy after heavy",
         8,
         2,
         4,
         {{'t', 0, 0, 7},
          {'t', 1, 0, 1},
          {'r', 0, 0, 0},
          {'t', 2, 0, 7},
          {'r', 1, 0, 0},
          {'t', 3, 0, 8}}},
        // More tasks than cores: none is starved, each still gets one.
        {"more tasks than cores",
         2,
         4,
         6,
         {{'t', 0, 0, 1}, {'t', 1, 0, 1}, {'t', 2, 0, 1}, {'t', 3, 0, 1}, {'t', 4, 0, 1}}},
    };
    for (const BudgetCase& c : cases) {
        CoreBudget budget(c.cores, c.parallel, c.tasks);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const BudgetStep& step = c.steps[i];
            if (step.action == 'r') {
                budget.release(step.task);
                EXPECT_EQ(budget.held(step.task), 0) << c.name << ", step " << i;
                continue;
            }
            EXPECT_EQ(budget.take(step.task, step.wanted), step.grant) << c.name << ", step " << i;
            EXPECT_EQ(budget.held(step.task), step.grant) << c.name << ", step " << i;
        }
    }
}

TEST(CoreBudget, EveryCoreComesBackOnceAndATaskThatEndedTakesNoMore) {
    CoreBudget budget(4, 2, 3);
    EXPECT_EQ(budget.take(0, 0), 3);
    EXPECT_EQ(budget.take(1, 0), 1);
    EXPECT_EQ(budget.free(), 0);
    // A task that failed before it took anything still counts as ended.
    budget.release(2);
    budget.release(2);
    EXPECT_EQ(budget.tasksLeft(), 2);
    budget.release(0);
    EXPECT_EQ(budget.free(), 3);
    // Asking again after its end (it should not) gives one core and holds nothing.
    EXPECT_EQ(budget.take(0, 0), 1);
    EXPECT_EQ(budget.held(0), 0);
    budget.release(1);
    EXPECT_EQ(budget.free(), 4);
    EXPECT_EQ(budget.tasksLeft(), 0);
}

TEST(CoreBudget, CheapEncodersWantOneCoreAtTheirSizes) {
    const struct {
        const char* encoder;
        int width, height, wanted;
    } cases[] = {
        {"mpeg4", 1920, 1080, 1},    {"flv", 640, 480, 1},        {"libxvid", 640, 480, 1},
        {"wmv2", 640, 480, 1},       {"mpeg1video", 352, 288, 1}, {"mpeg2video", 480, 576, 1},
        {"mpeg2video", 720, 576, 0}, {"mpeg2video", 0, 0, 0},     {"libx264", 320, 240, 0},
        {"libx265", 640, 480, 0},    {"libsvtav1", 640, 480, 0},  {"libvpx-vp9", 640, 480, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(encoderCoresWanted(c.encoder, c.width, c.height), c.wanted)
            << c.encoder << " at " << c.width << "x" << c.height;
}

// What a task asks of the run while it converts.
class BudgetWatcher : public TaskObserver {
public:
    int takeCores(int wanted) override {
        asked.push_back(wanted);
        return 1;
    }
    void workDone() override { ++workDoneCalls; }
    void progress(const TProgressInfo&) override {}
    bool previewWanted() const override { return false; }
    void previewFrame(const QImage&) override {}

    std::vector<int> asked;
    int workDoneCalls = 0;
};

TEST(CoreBudget, ATaskAsksForWhatItsEncodersCanUseAndSaysWhenItsWorkIsDone) {
    const QString dir = enginetest::workDir() + QStringLiteral("/budget-asks");
    QDir().mkpath(dir);
    TOutputOptions mpeg4;
    mpeg4.FileExt = ".avi";
    mpeg4.VideoCodec = "mpeg4";
    mpeg4.AudioCodec = "libmp3lame";
    TOutputOptions x264;
    x264.FileExt = ".mp4";
    x264.VideoCodec = "libx264";
    x264.AudioCodec = "libfaac";
    TOutputOptions mp3;
    mp3.FileExt = ".mp3";
    mp3.AudioCodec = "libmp3lame";
    mp3.DisableVideo = true;
    TOutputOptions aac;
    aac.FileExt = ".m4a";
    aac.AudioCodec = "libfaac";
    aac.DisableVideo = true;
    const struct {
        const char* name;
        TOutputOptions record;
        int wanted;
    } cases[] = {{"mpeg4.avi", mpeg4, 1},
                 {"x264.mp4", x264, 0},
                 {"sound.mp3", mp3, 0},
                 {"sound.m4a", aac, 1}};
    for (const auto& c : cases) {
        TaskSpec task;
        task.taskIndex = 0;
        task.inputFile = enginetest::avClip();
        task.outputFile = dir + '/' + c.name;
        task.output = c.record;
        task.output.FileName = task.outputFile;
        TaskControl control;
        BudgetWatcher watcher;
        TaskPipeline(task, control, watcher).run();
        EXPECT_EQ(watcher.asked, std::vector<int>{c.wanted}) << c.name;
        EXPECT_EQ(watcher.workDoneCalls, 1) << c.name;
    }
}

TEST(CoreBudget, ThreadsOfAGrant) {
    const CodecThreads base = codecThreadsFor(4, 2);
    // Every core to an encoder of any number: its own choice, as alone.
    EXPECT_EQ(codecThreadsGranted(base, 4, 0, 4).videoEncoder, 0);
    EXPECT_EQ(codecThreadsGranted(base, 4, 0, 3).videoEncoder, 3);
    const CodecThreads cheap = codecThreadsGranted(base, 4, 1, 1);
    EXPECT_EQ(cheap.videoEncoder, 1);
    EXPECT_EQ(cheap.audioSegments, 1);
    EXPECT_EQ(cheap.videoDecoder, base.videoDecoder);
    // No grant: the task's own thread counts as they were.
    EXPECT_EQ(codecThreadsGranted(base, 4, 0, 0).videoEncoder, base.videoEncoder);
}

} // namespace
