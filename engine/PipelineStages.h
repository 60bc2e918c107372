#pragma once
// The stages of a task's pipeline, one class each; the scheduler runs every stage on a thread
// of its own and they meet only through its queues:
//
//   demux -> [packets] -> decode -> [frames] -> filter -> [frames] -> encode -> [packets] -> mux
//            (one decode, filter and encode stage per stream; the encoders share the muxer's
//            queue, and the muxer interleaves)
//
// The end of a stream travels as an end marker behind its last item, so every stage flushes in
// order: decoder, filters, encoder, then the muxer has all it will get. The FFmpeg objects are
// opened by the task before the run, and each is used by exactly one stage while it runs. A
// stage holds at its queue while the task is paused and ends there once it is stopped (the
// queues do that, see StageQueue.h); the demuxer, which reads no queue, holds once its queues
// are full.

#include "AvPtr.h"

#include <atomic>
#include <functional>
#include <limits>
#include <vector>

namespace engine {

class Decoder;
class Demuxer;
class Encoder;
class FilterChain;
class Muxer;
class StageQueue;

class DemuxStage {
public:
    struct Route {
        int inputIndex;
        StageQueue* queue;
    };
    DemuxStage(Demuxer& demux, std::vector<Route> routes);
    void run();

private:
    Demuxer& demux_;
    std::vector<Route> routes_;
};

// Packets in, frames out with a presentation time each (raw streams carry none: the decoder's
// best guess, else the end of the frame before; a time far off the stream's course is damage
// and goes on where the stream goes on, see ts::repairTimeJump).
class DecodeStage {
public:
    // `videoFrameStep`: one source frame in the stream's time base, for frames without duration.
    // `fileEndUs`: the input's duration, <= 0 when unknown.
    DecodeStage(Decoder& decoder, bool video, AVRational streamTimeBase, int64_t videoFrameStep,
                int64_t fileEndUs, StageQueue& in, StageQueue& out);
    // A trimmed conversion: frames that end at or before `startPts` and frames from `endPts` on
    // are dropped, and the stream ends at `endPts` at the latest (stream time base;
    // AV_NOPTS_VALUE: open). The filters cut the frames that straddle the edges.
    void keepSpan(int64_t startPts, int64_t endPts);
    void run();

private:
    void stamp(AVFrame* frame);
    bool outsideSpan(const AVFrame* frame) const;

    Decoder& decoder_;
    bool video_;
    AVRational timeBase_;
    int64_t videoFrameStep_;
    int64_t fileEndUs_;
    StageQueue& in_;
    StageQueue& out_;
    int64_t nextPts_ = AV_NOPTS_VALUE; // where the next frame starts; none before the first
    int jumpsRepaired_ = 0;
    int64_t spanStart_ = AV_NOPTS_VALUE, spanEnd_ = AV_NOPTS_VALUE;
};

class FilterStage {
public:
    // `minimumSpan` (input time base): the stream lasts at least this long from its first
    // frame, so that a video of one very short frame still gives one output picture.
    FilterStage(FilterChain& filter, int64_t minimumSpan, StageQueue& in, StageQueue& out);
    void run();

private:
    FilterChain& filter_;
    int64_t minimumSpan_;
    StageQueue& in_;
    StageQueue& out_;
};

class EncodeStage {
public:
    using FrameWatcher = std::function<void(const AVFrame*)>;
    // `watch` (may be empty) sees every frame before it is encoded (the live preview).
    EncodeStage(Encoder& encoder, int outputStream, StageQueue& in, StageQueue& out,
                FrameWatcher watch = {});
    void run();
    // Frames given to the encoder so far; read by the muxer's thread for progress.
    int64_t framesEncoded() const { return frames_.load(std::memory_order_relaxed); }

private:
    Encoder& encoder_;
    int outputStream_;
    StageQueue& in_;
    StageQueue& out_;
    FrameWatcher watch_;
    std::atomic<int64_t> frames_{0};
};

class MuxStage {
public:
    // `written` is told, on the muxer's thread, after every packet it wrote: where the packet
    // ends in microseconds (AV_NOPTS_VALUE when it has no time).
    using WriteWatcher = std::function<void(int64_t endUs)>;
    MuxStage(Muxer& mux, int streams, StageQueue& in, WriteWatcher written);
    // Only streams below `count` tell the watcher where they are: the others (subtitle tracks,
    // which skip the codecs and run ahead of the sound and picture) are written untimed.
    void timeOnlyFirst(int count) { timed_ = count; }
    void run();
    // Packets written for `stream`; read after the run.
    int64_t packetsWritten(int stream) const { return written_.at(static_cast<size_t>(stream)); }

private:
    Muxer& mux_;
    StageQueue& in_;
    WriteWatcher watch_;
    std::vector<int64_t> written_;
    int timed_ = std::numeric_limits<int>::max();
};

} // namespace engine
