#pragma once
// Every change of time base in the pipeline goes through these functions: input packets are
// moved so that the file starts at zero, filtered frames enter the encoder's time base, and
// encoded packets enter their output stream's time base.

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/frame.h>
#include <libavutil/mathematics.h>
}

#include <cstdint>

namespace engine::ts {

constexpr AVRational kMicroseconds{1, AV_TIME_BASE};

inline int64_t rescale(int64_t value, AVRational from, AVRational to) {
    if (value == AV_NOPTS_VALUE)
        return AV_NOPTS_VALUE;
    return av_rescale_q_rnd(value, from, to,
                            static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
}

inline int64_t toMicroseconds(int64_t value, AVRational from) {
    return rescale(value, from, kMicroseconds);
}

// A demuxed packet, moved back by the input's start offset (microseconds).
inline void shiftInputPacket(AVPacket* pkt, int64_t startOffsetUs, AVRational streamTimeBase) {
    if (startOffsetUs == 0)
        return;
    const int64_t offset = av_rescale_q(startOffsetUs, kMicroseconds, streamTimeBase);
    if (pkt->pts != AV_NOPTS_VALUE)
        pkt->pts -= offset;
    if (pkt->dts != AV_NOPTS_VALUE)
        pkt->dts -= offset;
}

// A decoded frame whose time is far off where its stream goes on is damage, not a pause, when
// it lies far ahead and past the end the file states (or more than an hour ahead when the file
// states no end), or far behind: left as it is, the rate filter repeats a picture and the
// resampler makes or drops sound for the whole gap, hours of output (and gigabytes at once)
// from a few bytes. Such a frame goes on where its stream goes on. `expectedNext` is where the
// stream goes on (0 before its first frame); `fileEndUs` the file's duration (<= 0: unknown).
// Values in `tb`; returns the timestamp to use.
inline int64_t repairTimeJump(int64_t pts, int64_t expectedNext, int64_t fileEndUs, AVRational tb) {
    constexpr int64_t kSlackUs = 10 * int64_t(AV_TIME_BASE);
    constexpr int64_t kUnknownEndUs = 3600 * int64_t(AV_TIME_BASE);
    if (pts == AV_NOPTS_VALUE || expectedNext == AV_NOPTS_VALUE)
        return pts;
    const int64_t ptsUs = toMicroseconds(pts, tb);
    const int64_t nextUs = toMicroseconds(expectedNext, tb);
    const bool farAhead = ptsUs - nextUs > (fileEndUs > 0 ? kSlackUs : kUnknownEndUs);
    const bool pastEnd = fileEndUs <= 0 || ptsUs > fileEndUs + kSlackUs;
    const bool farBehind = nextUs - ptsUs > kSlackUs;
    return (farAhead && pastEnd) || farBehind ? expectedNext : pts;
}

// A filtered frame, into the encoder's time base.
inline void frameToEncoder(AVFrame* frame, AVRational sinkTimeBase, AVRational encoderTimeBase) {
    frame->pts = rescale(frame->pts, sinkTimeBase, encoderTimeBase);
}

// An encoded packet, into its output stream's time base.
inline void packetToStream(AVPacket* pkt, AVRational encoderTimeBase, AVRational streamTimeBase) {
    av_packet_rescale_ts(pkt, encoderTimeBase, streamTimeBase);
}

} // namespace engine::ts
