#include "SegmentedEncodeStage.h"

#include "Encoder.h"
#include "Mp3Splice.h"
#include "PipelineScheduler.h"
#include "StageQueue.h"
#include "Timestamps.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

#include <algorithm>
#include <cmath>
#include <new>

namespace engine {
namespace {

// A join is sought from this many frames after an encoder's first one, when its analysis and
// its filter bank hold the sound as an encoder that started earlier would (measured: from about
// 12 frames on, the frames around a join differ from the source no more than any others).
constexpr int kWarmFrames = 12;
// The last frames an unfinished encoder has given out may still change nothing, but the frames
// of a flushed one end with padding; a join is never sought in them.
constexpr int kTailMargin = 2;
// Frames kept back before the next join's earliest place, for the reservoir bytes the join
// writes into them (at most 511 bytes of main data).
constexpr int kHoldFrames = 16;

} // namespace

SegmentLayout segmentLayoutFor(int64_t totalFrames, int workers) {
    SegmentLayout layout;
    layout.workers = std::max(1, workers);
    // Long enough that warming up and overlapping cost a few percent; short enough that the
    // segments in memory stay a few megabytes. A short sound is shared out evenly, one segment
    // for each encoder; a long one goes in segments of the usual length.
    constexpr int kMin = 128, kUsual = 512, kEvenUpTo = 1024;
    const int64_t even = totalFrames > 0 ? (totalFrames + layout.workers - 1) / layout.workers : 0;
    if (even <= 0 || even > kEvenUpTo)
        layout.segmentFrames = kUsual;
    else
        layout.segmentFrames = static_cast<int>(std::max<int64_t>(even, kMin));
    return layout;
}

struct SegmentedEncodeStage::Job {
    int segment = 0;        // the segment it encodes (and the ones it went on through)
    int64_t firstFrame = 0; // first frame it was given
    int64_t endFrame = 0;   // one past the last frame it was given
    bool last = false;      // it was given the end of the sound and flushed
    Encoder* encoder = nullptr;
    std::unique_ptr<Encoder> owned;
    std::vector<FramePtr> frames; // [firstFrame, endFrame), until the job is joined
    std::vector<PacketPtr> packets;
    std::vector<int64_t> packetFrame; // the frame each packet holds
    size_t sent = 0;                  // packets before this one are sent (or dropped)
    StageQueue* input = nullptr;      // the frames, for the worker (owned by the scheduler)
    std::shared_ptr<PipelineScheduler::Worker> worker;

    // Position of the packet of frame `index`, or -1.
    int64_t position(int64_t index) const {
        if (packetFrame.empty())
            return -1;
        const int64_t at = index - packetFrame.front();
        if (at < 0 || at >= static_cast<int64_t>(packetFrame.size()) ||
            packetFrame[static_cast<size_t>(at)] != index)
            return -1;
        return at;
    }

    // Takes over a packet of this job's encoder and notes which frame it holds, counted from
    // `originPts` (the sound's first time) in the encoder's frames.
    void keep(AVPacket* pkt, int64_t originPts) {
        PacketPtr p = makePacket();
        if (!p)
            throw std::bad_alloc();
        av_packet_move_ref(p.get(), pkt);
        const AVCodecContext* ctx = encoder->context();
        const double at = double(p->pts + ctx->initial_padding - originPts) /
                          double(std::max(1, ctx->frame_size));
        packetFrame.push_back(p->pts == AV_NOPTS_VALUE ? -1 : std::llround(at));
        packets.push_back(std::move(p));
    }
};

struct SegmentedEncodeStage::Stream {
    std::unique_ptr<Job> job; // the encoder whose packets come next
};

SegmentedEncodeStage::SegmentedEncodeStage(Encoder& first, EncoderFactory makeEncoder,
                                           SegmentLayout layout, int outputStream,
                                           PipelineScheduler& scheduler, StageQueue& in,
                                           StageQueue& out)
    : first_(first), makeEncoder_(std::move(makeEncoder)), layout_(layout),
      outputStream_(outputStream), scheduler_(scheduler), in_(in), out_(out) {}

SegmentedEncodeStage::~SegmentedEncodeStage() {
    endJobs();
    av_buffer_unref(&block_);
}

FramePtr SegmentedEncodeStage::keep(const AVFrame* frame) {
    // A block of about a second and a half of CD sound; a frame's samples lie whole in one.
    constexpr size_t kBlockBytes = 1 << 20, kAlign = 64;
    const int channels = frame->ch_layout.nb_channels;
    const auto format = static_cast<AVSampleFormat>(frame->format);
    const int size = av_samples_get_buffer_size(nullptr, channels, frame->nb_samples, format, 0);
    FramePtr copy = makeFrame();
    if (!copy)
        throw std::bad_alloc();
    if (size <= 0 || channels > AV_NUM_DATA_POINTERS) {
        // Nothing to copy, or more planes than a frame holds inline: kept as it came.
        if (av_frame_ref(copy.get(), frame) < 0)
            throw std::bad_alloc();
        return copy;
    }
    const size_t bytes = (static_cast<size_t>(size) + kAlign - 1) / kAlign * kAlign;
    if (!block_ || blockUsed_ + bytes > static_cast<size_t>(block_->size)) {
        av_buffer_unref(&block_); // frames cut from it keep it
        block_ = av_buffer_alloc(std::max(kBlockBytes, bytes));
        if (!block_)
            throw std::bad_alloc();
        blockUsed_ = 0;
    }
    copy->format = frame->format;
    copy->nb_samples = frame->nb_samples;
    copy->sample_rate = frame->sample_rate;
    copy->buf[0] = av_buffer_ref(block_);
    if (!copy->buf[0] || av_channel_layout_copy(&copy->ch_layout, &frame->ch_layout) < 0 ||
        av_samples_fill_arrays(copy->data, &copy->linesize[0], block_->data + blockUsed_, channels,
                               frame->nb_samples, format, 0) < 0 ||
        av_frame_copy(copy.get(), frame) < 0 || av_frame_copy_props(copy.get(), frame) < 0)
        throw std::bad_alloc();
    copy->extended_data = copy->data;
    blockUsed_ += bytes;
    return copy;
}

void SegmentedEncodeStage::endJobs() {
    for (auto& job : running_)
        job->input->abort();
    for (auto& job : running_) {
        if (job->worker)
            job->worker->join();
    }
}

void SegmentedEncodeStage::launch(int64_t endFrame, bool last) {
    auto job = std::make_unique<Job>();
    job->segment = nextJob_;
    job->firstFrame =
        std::max<int64_t>(0, int64_t(nextJob_) * layout_.segmentFrames - layout_.preRoll);
    job->endFrame = endFrame;
    job->last = last;
    if (nextJob_ == 0) {
        job->encoder = &first_;
    } else {
        job->owned = makeEncoder_();
        job->encoder = job->owned.get();
    }
    // The worker's queue holds the whole segment, so filling it never waits.
    job->input = &scheduler_.addQueue(static_cast<size_t>(endFrame - job->firstFrame) + 1);
    for (int64_t i = job->firstFrame; i < endFrame; ++i) {
        const AVFrame* frame = pending_[static_cast<size_t>(i - pendingBase_)].get();
        StreamItem item;
        item.frame = makeFrame();
        FramePtr ref = makeFrame();
        if (!item.frame || !ref || av_frame_ref(item.frame.get(), frame) < 0 ||
            av_frame_ref(ref.get(), frame) < 0)
            throw std::bad_alloc();
        PipelineScheduler::send(*job->input, std::move(item));
        job->frames.push_back(std::move(ref));
    }
    PipelineScheduler::send(*job->input, StreamItem::endOf());
    ++nextJob_;
    // The frames before the next job's first one are needed no more.
    const int64_t keepFrom =
        std::max<int64_t>(0, int64_t(nextJob_) * layout_.segmentFrames - layout_.preRoll);
    const int64_t drop = std::min<int64_t>(keepFrom - pendingBase_, int64_t(pending_.size()));
    if (drop > 0) {
        pending_.erase(pending_.begin(), pending_.begin() + drop);
        pendingBase_ += drop;
    }
    Job* raw = job.get();
    running_.push_back(std::move(job));
    raw->worker = scheduler_.startWorker([this, raw] { encodeJob(*raw); }, "aenc-segment");
}

void SegmentedEncodeStage::encodeJob(Job& job) {
    const int64_t origin = firstPts_;
    const auto sink = [&](AVPacket* pkt) { job.keep(pkt, origin); };
    for (;;) {
        StreamItem item = PipelineScheduler::receive(*job.input);
        if (item.end)
            break;
        job.encoder->encode(item.frame.get(), sink);
    }
    if (job.last)
        job.encoder->encode(nullptr, sink);
}

void SegmentedEncodeStage::sendReady(int64_t belowFrame) {
    Job& job = *current_->job;
    for (; job.sent < job.packets.size(); ++job.sent) {
        if (job.packetFrame[job.sent] >= belowFrame)
            break;
        StreamItem item;
        item.packet = std::move(job.packets[job.sent]);
        item.timeBase = job.encoder->timeBase();
        item.stream = outputStream_;
        PipelineScheduler::send(out_, std::move(item));
    }
}

void SegmentedEncodeStage::stitch(std::unique_ptr<Job> next) {
    // A worker that failed has failed the task, one that was aborted ended with the run.
    if (!next->worker->completed())
        throw StageAborted();
    const int64_t segment = layout_.segmentFrames;
    if (!current_) {
        current_ = std::make_unique<Stream>();
        current_->job = std::move(next);
    } else {
        Job& a = *current_->job;
        Job& b = *next;
        bool joined = false;
        const int64_t lastA = a.packetFrame.empty() ? -1 : a.packetFrame.back();
        const int64_t lastB = b.packetFrame.empty() ? -1 : b.packetFrame.back();
        for (int64_t j = b.firstFrame + kWarmFrames;
             !a.last && j <= std::min(lastA - kTailMargin, lastB); ++j) {
            const int64_t pa = a.position(j), pb = b.position(j);
            if (pa < 0 || pb < 0 || pa < static_cast<int64_t>(a.sent))
                continue;
            AVPacket* aj = a.packets[static_cast<size_t>(pa)].get();
            AVPacket* bj = b.packets[static_cast<size_t>(pb)].get();
            if (!mp3::joinPossible(aj, bj))
                continue;
            std::vector<AVPacket*> aBefore, bBefore;
            for (size_t i = a.sent; i < static_cast<size_t>(pa); ++i)
                aBefore.push_back(a.packets[i].get());
            for (size_t i = 0; i < static_cast<size_t>(pb); ++i)
                bBefore.push_back(b.packets[i].get());
            if (!mp3::joinReservoir(aBefore, bBefore, bj))
                continue;
            sendReady(j);
            // The rest of A is not wanted; draining it keeps the encoder from complaining of
            // frames it still held when it closes.
            a.encoder->encode(nullptr, [](AVPacket*) {});
            b.sent = static_cast<size_t>(pb);
            current_->job = std::move(next);
            ++joins_;
            joined = true;
            break;
        }
        if (!joined) {
            // No clean join within the overlap: the earlier encoder goes on through this
            // segment, on this thread (at most a segment's work: a stop lands at the next send).
            const auto sink = [&](AVPacket* pkt) { a.keep(pkt, firstPts_); };
            for (int64_t i = a.endFrame; i < b.endFrame; ++i)
                a.encoder->encode(b.frames[static_cast<size_t>(i - b.firstFrame)].get(), sink);
            if (b.last)
                a.encoder->encode(nullptr, sink);
            if (!b.last)
                b.encoder->encode(nullptr, [](AVPacket*) {}); // unwanted; drained to close quietly
            a.endFrame = b.endFrame;
            a.last = b.last;
            a.segment = b.segment;
            ++fallbacks_;
        }
    }
    Job& now = *current_->job;
    now.frames.clear();
    // What no later join can touch goes to the muxer now.
    sendReady(int64_t(now.segment + 1) * segment - layout_.preRoll - kHoldFrames);
}

void SegmentedEncodeStage::run() {
    const AVRational timeBase = first_.timeBase();
    const int64_t segment = layout_.segmentFrames;
    // The jobs in flight are joined, in order, as they finish; `wait` blocks for the oldest.
    const auto collect = [this](bool wait) {
        while (!running_.empty() && (wait || running_.front()->worker->done())) {
            std::unique_ptr<Job> job = std::move(running_.front());
            running_.erase(running_.begin());
            job->worker->join();
            stitch(std::move(job));
            wait = false;
        }
    };
    try {
        for (;;) {
            StreamItem item = PipelineScheduler::receive(in_);
            if (item.end)
                break;
            ts::frameToEncoder(item.frame.get(), item.timeBase, timeBase);
            if (firstPts_ == AV_NOPTS_VALUE)
                firstPts_ = item.frame->pts == AV_NOPTS_VALUE ? 0 : item.frame->pts;
            pending_.push_back(keep(item.frame.get()));
            item.frame.reset(); // back to the filter's buffers
            ++received_;
            // The next segment starts once all its frames, overlap included, are here.
            while (received_ >= int64_t(nextJob_ + 1) * segment + layout_.overlap) {
                if (static_cast<int>(running_.size()) >= layout_.workers)
                    collect(true);
                launch(int64_t(nextJob_ + 1) * segment + layout_.overlap, false);
            }
            collect(false);
        }
        // The rest of the sound is the last segment; the encoder that has it is flushed.
        if (received_ > 0 || nextJob_ == 0) {
            if (static_cast<int>(running_.size()) >= layout_.workers)
                collect(true);
            launch(received_, true);
        }
        while (!running_.empty())
            collect(true);
        if (current_)
            sendReady(INT64_MAX);
    } catch (...) {
        endJobs();
        throw;
    }
    PipelineScheduler::send(out_, StreamItem::endOf(outputStream_));
}

} // namespace engine
