#pragma once
// The encode stage of an MP3 stream that may use more than one core. LAME encodes on one thread
// only and is most of the work of an audio conversion, so the sound is cut into segments that
// separate encoders of the same settings encode at the same time. Each encoder starts a few
// frames early (so that its analysis is warmed up when its segment begins) and goes on a little
// past its segment's end; neighbouring segments are joined inside that overlap, at the first
// frame where the bit reservoir allows a clean join (Mp3Splice.h). Where none does, the earlier
// encoder simply goes on through the next segment, so the result is always one sound stream
// and never a glitch. Packets reach the muxer in order, as from EncodeStage.
//
// The stage's thread reads the frames, has the scheduler start a worker for each segment's
// encoder (at most `workers` at once; each reads its segment's frames from a queue of its own,
// so that it holds while the task is paused and ends when the run is aborted, and its failure
// fails the task), joins the results in order and sends the packets on. Memory stays bounded by
// a few segments of sound.

#include "AvPtr.h"

#include <functional>
#include <memory>

namespace engine {

class Encoder;
class PipelineScheduler;
class StageQueue;

struct SegmentLayout {
    int segmentFrames = 512; // encoder frames per segment
    int preRoll = 16;        // frames an encoder starts early
    int overlap = 12;        // frames it goes on past its segment
    int workers = 2;         // segment encoders at once
};

// The layout for a stream of about `totalFrames` frames (<= 0: unknown) and `workers` encoders:
// segments as even as the workers allow, within bounds that keep the overlap's extra work and
// the memory for the segments small.
SegmentLayout segmentLayoutFor(int64_t totalFrames, int workers);

class SegmentedEncodeStage {
public:
    // `first` is the stream's opened encoder (the muxer's stream was made from it) and encodes
    // the first segment; `makeEncoder` opens another of the same settings.
    using EncoderFactory = std::function<std::unique_ptr<Encoder>()>;
    SegmentedEncodeStage(Encoder& first, EncoderFactory makeEncoder, SegmentLayout layout,
                         int outputStream, PipelineScheduler& scheduler, StageQueue& in,
                         StageQueue& out);
    ~SegmentedEncodeStage();
    SegmentedEncodeStage(const SegmentedEncodeStage&) = delete;
    SegmentedEncodeStage& operator=(const SegmentedEncodeStage&) = delete;

    void run();

    // After the run: segments joined, and segments the earlier encoder went on through.
    int joins() const { return joins_; }
    int fallbacks() const { return fallbacks_; }

private:
    struct Job;
    struct Stream;

    FramePtr keep(const AVFrame* frame);
    void launch(int64_t endFrame, bool last);
    void encodeJob(Job& job);
    void stitch(std::unique_ptr<Job> job);
    void sendReady(int64_t belowFrame);
    void endJobs();

    Encoder& first_;
    EncoderFactory makeEncoder_;
    SegmentLayout layout_;
    int outputStream_;
    PipelineScheduler& scheduler_;
    StageQueue& in_;
    StageQueue& out_;

    // The sound the segments hold is copied into blocks of the stage's own and the filter's
    // frames go back to it at once: held for seconds, they would have the filter's thread grow
    // its heap a page at a time (a system call, and a flush of every core's page tables, for
    // every 4 KiB of sound).
    AVBufferRef* block_ = nullptr;
    size_t blockUsed_ = 0;
    std::vector<FramePtr> pending_; // frames not yet given to every job that needs them
    int64_t pendingBase_ = 0;       // index of pending_[0]
    int64_t received_ = 0;          // frames read so far
    int64_t firstPts_ = AV_NOPTS_VALUE;
    int nextJob_ = 0;
    std::vector<std::unique_ptr<Job>> running_; // in segment order
    std::unique_ptr<Stream> current_;           // the joined stream so far
    int joins_ = 0, fallbacks_ = 0;
};

} // namespace engine
