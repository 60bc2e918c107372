#include "QualitySample.h"

#include "PicturePath.h"

#include "Decoder.h"
#include "Demuxer.h"
#include "Encoder.h"
#include "EngineError.h"
#include "FilterChain.h"
#include "OutputPlan.h"
#include "PicturePath.h"
#include "StreamSettings.h"
#include "TaskPlan.h"
#include "Timestamps.h"

#include <algorithm>

namespace engine {
namespace {

// Stretches of this length, spread over the input: long enough for an encoder's look-ahead to
// settle, short enough to be told within seconds.
constexpr int64_t kStretchUs = 2 * int64_t(AV_TIME_BASE);
constexpr int kStretches = 3;

int interrupted(void* opaque) {
    return static_cast<const std::atomic<bool>*>(opaque)->load() ? 1 : 0;
}

struct Measured {
    int64_t bytes = 0;
    int64_t frames = 0;
};

// One stretch from `startUs` (microseconds of the input): decoded, shaped, filtered and encoded
// as the task would, the encoder's bytes counted.
Measured encodeStretch(const QString& input, const TaskPlan& plan, int64_t startUs,
                       int64_t lengthUs, const std::atomic<bool>& cancel, AVRational* rate) {
    TInputOptions in;
    in.TimeStart = startUs;
    const AVIOInterruptCB interrupt{&interrupted,
                                    const_cast<void*>(static_cast<const void*>(&cancel))};
    Demuxer demux(input, in, interrupt);
    const int index = demux.bestVideoStream();
    if (index < 0)
        throw EngineError(Stage::Open, QStringLiteral("输入文件中没有视频"), input);
    demux.useOnly(index, -1);
    const OutputPlan& out = plan.output;

    AVStream* st = demux.stream(index);
    Decoder decoder(st, 0, input);
    const AVCodecContext* dec = decoder.context();
    // The picture as the conversion takes it: shaped, its colours, its subtitles drawn.
    PicturePath path = picturePath(plan, out, demux, index, dec, startUs, input, input);
    const VideoEncoderSettings& settings = path.settings;
    *rate = settings.frameRate;
    Encoder encoder(settings, out.muxer->flags & AVFMT_GLOBALHEADER, 0, input);
    const VideoTarget& target = path.target;
    VideoFilterChain filter(target, st->time_base, 1, input);

    Measured m;
    const auto packets = [&m](AVPacket* pkt) { m.bytes += pkt->size; };
    const auto filtered = [&](AVFrame* frame, AVRational timeBase) {
        if (cancel.load())
            throw TaskStopped();
        ts::frameToEncoder(frame, timeBase, encoder.timeBase());
        encoder.encode(frame, packets);
        ++m.frames;
    };
    const int64_t end = av_rescale_q(lengthUs, ts::kMicroseconds, st->time_base);
    int64_t lastPts = AV_NOPTS_VALUE;
    bool done = false;
    const auto decoded = [&](AVFrame* frame) {
        // The seek lands on the key frame before the start: what lies before it is not taken.
        if (done || frame->pts == AV_NOPTS_VALUE || frame->pts < 0)
            return;
        if (frame->pts >= end) {
            done = true;
            return;
        }
        lastPts = frame->pts;
        filter.push(frame, filtered);
    };
    PacketPtr pkt = makePacket();
    if (!pkt)
        throw std::bad_alloc();
    while (!done && demux.read(pkt.get())) {
        decoder.decode(pkt.get(), decoded);
        av_packet_unref(pkt.get());
    }
    if (!done)
        decoder.decode(nullptr, decoded);
    if (lastPts != AV_NOPTS_VALUE)
        filter.finish(lastPts + std::max<int64_t>(1, av_rescale_q(1, av_inv_q(settings.frameRate),
                                                                  st->time_base)),
                      filtered);
    encoder.encode(nullptr, packets);
    return m;
}

} // namespace

int64_t sampleVideoBitrate(const QString& input, const TaskPlan& plan,
                           const std::atomic<bool>& cancel) {
    if (!plan.video)
        throw EngineError(Stage::Setup, QStringLiteral("输出格式没有视频"), input);
    // The span the task converts: short spans in one stretch from their start, longer ones at
    // a few places across.
    const int64_t duration = plan.durationUs;
    std::vector<int64_t> starts;
    int64_t length = kStretchUs;
    if (duration <= kStretches * kStretchUs * 2) {
        starts.push_back(plan.startUs);
        if (duration > 0)
            length = std::min(length, duration);
    } else {
        for (int i = 1; i <= kStretches; ++i)
            starts.push_back(plan.startUs + duration * i / (kStretches + 1) - kStretchUs / 2);
    }
    Measured total;
    AVRational rate{25, 1};
    for (int64_t start : starts) {
        const Measured m = encodeStretch(input, plan, start, length, cancel, &rate);
        total.bytes += m.bytes;
        total.frames += m.frames;
    }
    if (total.frames <= 0)
        throw EngineError(Stage::Encode, QStringLiteral("没有编码出任何画面"), input);
    const double seconds = static_cast<double>(total.frames) / av_q2d(rate);
    return static_cast<int64_t>(static_cast<double>(total.bytes) * 8.0 / seconds);
}

int64_t sampleVideoBitrate(const TInputOptions& input, const TOutputOptions& output,
                           const std::atomic<bool>& cancel) {
    std::optional<TaskPlan> plan;
    PlanError why;
    {
        const Demuxer probe(input.FileName, input);
        plan = planTask(input, output, output.FileName, planSourceOf(probe), &why);
    }
    if (!plan)
        throw EngineError(Stage::Setup, why.why, why.input ? input.FileName : output.FileName);
    return sampleVideoBitrate(input.FileName, *plan, cancel);
}

} // namespace engine
