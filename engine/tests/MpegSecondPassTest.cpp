// The second pass of FFmpeg's MPEG-family encoders, foreseen: the least rate the check finds is
// the rate at which FFmpeg itself stops refusing, on statistics of FFmpeg's own first pass
// (asked of the ffmpeg program, in a process of its own: a refusal there damages its heap),
// and an encoder given less is refused with that rate named instead of being opened.

#include "MpegSecondPass.h"
#include "Encoder.h"
#include "EngineTestSupport.h"
#include "RateControl.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace enginetest;
using namespace engine;

namespace {

struct Case {
    const char* name;
    const char* encoder;
    const char* source; // a lavfi graph, 320x240 at 25 pictures a second
    int bFrames = 0;
    int gop = 12;
    int64_t maxRate = 0; // with a buffer: a disc's rate window
    int bufferSize = 0;
    bool constantRate = false; // the floor of the window at the rate itself, as a disc's
};

const char* const kMoving = "testsrc2=size=320x240:rate=25:duration=4";
// Pictures with nearly nothing to code, then the quantiser may climb only a little each picture.
const char* const kFades = "testsrc2=size=320x240:rate=25:duration=4,fade=in:0:40,fade=out:70:30";
// Cuts to black and back: after a black picture the next may climb only three steps.
const char* const kCuts = "testsrc2=size=320x240:rate=25:duration=2[a];"
                          "color=black:size=320x240:rate=25:duration=1[b];"
                          "testsrc2=size=320x240:rate=25:duration=1[c];[a][b][c]concat=n=3[out0]";

QStringList encoderArgs(const Case& c, int64_t rate) {
    QStringList a = {"-an",
                     "-c:v",
                     c.encoder,
                     "-g",
                     QString::number(c.gop),
                     "-bf",
                     QString::number(c.bFrames),
                     "-b:v",
                     QString::number(rate)};
    if (c.maxRate)
        a << "-maxrate" << QString::number(c.maxRate);
    if (c.bufferSize)
        a << "-bufsize" << QString::number(c.bufferSize);
    if (c.constantRate)
        a << "-minrate" << QString::number(rate);
    return a;
}

// FFmpeg's pass `pass` of the case at `rate`; its log. Pass 2 says whether the encoder opened.
struct Pass {
    bool ran;
    bool refused;
    QString log;
};
Pass ffmpegPass(const Case& c, int pass, int64_t rate, const QString& logPrefix) {
    QProcess p;
    p.start(QStringLiteral("ffmpeg"),
            QStringList{"-nostdin", "-hide_banner", "-y", "-f", "lavfi", "-i", c.source} +
                encoderArgs(c, rate) +
                QStringList{"-pass", QString::number(pass), "-passlogfile", logPrefix, "-f", "null",
                            "-"});
    p.waitForFinished(120000);
    const QString log = QString::fromUtf8(p.readAllStandardError());
    const bool refused = log.contains(QStringLiteral("[lavc rc] Error")) ||
                         log.contains(QStringLiteral("requested bitrate is too low"));
    return {p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, refused, log};
}

// The context the encoder would open with for the case at `rate`.
MpegRateSettings settingsFor(const Case& c, int64_t rate) {
    const AVCodec* codec = avcodec_find_encoder_by_name(c.encoder);
    CodecContextPtr ctx(avcodec_alloc_context3(codec));
    ctx->width = 320;
    ctx->height = 240;
    ctx->time_base = AVRational{1, 25};
    ctx->framerate = AVRational{25, 1};
    ctx->max_b_frames = c.bFrames;
    ctx->gop_size = c.gop;
    ctx->bit_rate = rate;
    ctx->rc_max_rate = c.maxRate;
    ctx->rc_buffer_size = c.bufferSize;
    if (c.constantRate)
        ctx->rc_min_rate = rate;
    return mpegRateSettingsOf(ctx.get(), nullptr);
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class SecondPassBoundary : public ::testing::TestWithParam<Case> {};

TEST_P(SecondPassBoundary, TheLeastRateFoundIsWhereFFmpegStopsRefusing) {
    const Case& c = GetParam();
    const QString prefix = workDir() + "/pass-" + c.name;
    // the first pass at a comfortable rate, as a size target's first pass runs
    const Pass first = ffmpegPass(c, 1, 400'000, prefix);
    ASSERT_TRUE(first.ran) << first.log.toStdString();
    const QByteArray stats = readAll(prefix + "-0.log");
    ASSERT_FALSE(stats.isEmpty());

    const auto opens = [&](int64_t rate) {
        const auto plan = MpegSecondPass::read(stats, settingsFor(c, rate));
        EXPECT_TRUE(plan.has_value());
        return plan && plan->opensAt(rate);
    };
    // The boundary, by halving; where the window's floor is the rate itself it moves with it.
    int64_t low = 1000, high = 20'000'000;
    ASSERT_FALSE(opens(low));
    ASSERT_TRUE(opens(high));
    while (high - low > high / 400) {
        const int64_t middle = (low + high) / 2;
        (opens(middle) ? high : low) = middle;
    }
    if (!c.constantRate) {
        const auto plan = MpegSecondPass::read(stats, settingsFor(c, high));
        ASSERT_TRUE(plan);
        EXPECT_NEAR(double(plan->leastBitRate()), double(high), high * 0.01);
    }

    const auto below = static_cast<int64_t>(std::floor(high * 0.98));
    const auto above = static_cast<int64_t>(std::ceil(high * 1.02));
    const Pass refused = ffmpegPass(c, 2, below, prefix);
    EXPECT_TRUE(refused.refused) << c.name << " at " << below << " bit/s:\n"
                                 << refused.log.toStdString();
    const Pass opened = ffmpegPass(c, 2, above, prefix);
    EXPECT_TRUE(opened.ran && !opened.refused) << c.name << " at " << above << " bit/s:\n"
                                               << opened.log.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Rate, SecondPassBoundary,
    ::testing::Values(Case{"mpeg4", "mpeg4", kMoving}, Case{"mpeg4_fades", "mpeg4", kFades},
                      Case{"flv_fades", "flv", kFades, 0, 250},
                      Case{"msmpeg4_fades", "msmpeg4", kFades}, Case{"mpeg4_cuts", "mpeg4", kCuts},
                      Case{"wmv2_cuts", "wmv2", kCuts, 0, 250},
                      // a DVD's B-pictures and buffer
                      Case{"mpeg2_dvd", "mpeg2video", kMoving, 2, 15, 9'000'000, 1'835'008},
                      // a VCD's constant rate: the buffer's floor pads small pictures
                      Case{"mpeg1_vcd", "mpeg1video", kFades, 2, 15, 1'150'000, 327'680, true}),
    [](const auto& c) { return std::string(c.param.name); });

// The encoder itself: below the least rate it is not opened (FFmpeg would damage the heap, which
// the address sanitizer sees) but refused with the rate named; just above, it opens.
TEST(SecondPassEncoder, ARateBelowTheLeastIsRefusedWithItAndOneAboveOpens) {
    const Case c{"encoder", "mpeg4", kFades};
    const QString folder = workDir() + "/encoder-pass";
    QDir(folder).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString prefix = folder + "/ffmpeg";
    ASSERT_TRUE(ffmpegPass(c, 1, 400'000, prefix).ran);
    ASSERT_TRUE(QFile::copy(prefix + "-0.log", folder + "/video-pass.log"));
    const auto plan =
        MpegSecondPass::read(readAll(folder + "/video-pass.log"), settingsFor(c, 400'000));
    ASSERT_TRUE(plan);
    const int64_t least = plan->leastBitRate();

    VideoEncoderSettings s;
    s.codec = avcodec_find_encoder_by_name("mpeg4");
    s.width = 320;
    s.height = 240;
    s.gopSize = 12;
    s.rate.kind = VideoRateControl::SecondPass;
    s.rate.statsFolder = folder;
    s.bitrate = least * 97 / 100;
    try {
        Encoder refused(s, false, 1, QStringLiteral("out.avi"));
        ADD_FAILURE() << "opened at " << s.bitrate << " bit/s, below " << least;
    } catch (const SecondPassRateTooLow& e) {
        EXPECT_NEAR(double(e.leastBitrate()), double(least), least * 0.01);
        EXPECT_TRUE(e.message().contains(QStringLiteral("kbps"))) << e.message().toStdString();
    }
    s.bitrate = least * 103 / 100;
    EXPECT_NO_THROW(Encoder(s, false, 1, QStringLiteral("out.avi")));
}

// Statistics that are not the encoder's own are refused before it reads them.
TEST(SecondPassEncoder, DamagedStatisticsAreRefused) {
    MpegRateSettings s;
    s.macroblocks = 300;
    for (const char* text : {"", "garbage;", "in:0 out:0 type:1 q:236 itex:10;",
                             "in:7 out:0 type:1 q:236 itex:1 ptex:0 mv:0 misc:0 fcode:1 bcode:1 "
                             "mc-var:0 var:0 icount:0 skipcount:0 hbits:0;"}) {
        EXPECT_FALSE(MpegSecondPass::read(QByteArray(text), s).has_value()) << text;
    }
}

} // namespace
