// The share of the cores a task's codecs get: a video encoder given one thread starts no pool
// the size of the machine, also where the encoder keeps thread pools of its own and ignores the
// codec context's thread count.

#include "Encoder.h"
#include "OutputPlan.h"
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

} // namespace
