/*
 * Holds the bodies of the pipeline's stages, each run on its own scheduler thread. Demux routes
 * packets by input stream index to per-stream queues. Decode turns packets into frames, drops
 * frames outside a trimmed span and restamps the rest. Filter pushes frames through a chain, and
 * encode turns them into packets tagged with an output stream index. Mux writes those packets
 * until it has seen one end item per stream. Every stage closes its output with an end item, and
 * send and receive throw StageAborted once a queue is aborted.
 */
#include "PipelineStages.h"

#include "Decoder.h"
#include "Demuxer.h"
#include "Encoder.h"
#include "EngineLog.h"
#include "FilterChain.h"
#include "Muxer.h"
#include "PipelineScheduler.h"
#include "StageQueue.h"
#include "Timestamps.h"

#include <algorithm>

namespace engine {

// ---- demux

DemuxStage::DemuxStage(Demuxer& demux, std::vector<Route> routes)
    : demux_(demux), routes_(std::move(routes)) {}

void DemuxStage::run() {
    for (;;) {
        StreamItem item;
        item.packet = makePacket();
        // A failed allocation throws, and the scheduler records that as the task's failure.
        if (!item.packet)
            throw std::bad_alloc();
        if (!demux_.read(item.packet.get()))
            break;
        // Only the first route whose input index matches receives the packet; packets of unrouted
        // streams are dropped with the item.
        for (const Route& route : routes_) {
            if (route.inputIndex == item.packet->stream_index) {
                PipelineScheduler::send(*route.queue, std::move(item));
                break;
            }
        }
    }
    // Each route gets its own end item, so every consumer can finish even if its stream produced
    // no packet.
    for (const Route& route : routes_)
        PipelineScheduler::send(*route.queue, StreamItem::endOf());
}

// ---- decode

DecodeStage::DecodeStage(Decoder& decoder, bool video, AVRational streamTimeBase,
                         int64_t videoFrameStep, int64_t fileEndUs, StageQueue& in, StageQueue& out)
    : decoder_(decoder), video_(video), timeBase_(streamTimeBase), videoFrameStep_(videoFrameStep),
      fileEndUs_(fileEndUs), in_(in), out_(out) {}

void DecodeStage::keepSpan(int64_t startPts, int64_t endPts) {
    spanStart_ = startPts;
    spanEnd_ = endPts;
}

// A frame without any timestamp is kept. A frame is dropped when it starts at or after spanEnd_,
// or when it ends at or before spanStart_. Example: 1024 audio samples at 48000 Hz in a 1/48000
// time base last 1024 ticks, so pts 9000 against a spanStart_ of 10000 ends at 10024 and is kept.
bool DecodeStage::outsideSpan(const AVFrame* frame) const {
    const int64_t pts = frame->pts != AV_NOPTS_VALUE ? frame->pts : frame->best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE)
        return false;
    if (spanEnd_ != AV_NOPTS_VALUE && pts >= spanEnd_)
        return true;
    if (spanStart_ == AV_NOPTS_VALUE)
        return false;
    // Video uses the packet's duration or the fixed frame step; audio converts its sample count,
    // and max(1, …) keeps a zero sample rate from dividing by zero.
    const int64_t duration =
        video_ ? (frame->pkt_duration > 0 ? frame->pkt_duration : videoFrameStep_)
               : av_rescale_q(frame->nb_samples, AVRational{1, std::max(1, frame->sample_rate)},
                              timeBase_);
    return pts + duration <= spanStart_;
}

void DecodeStage::stamp(AVFrame* frame) {
    if (frame->pts == AV_NOPTS_VALUE)
        frame->pts = frame->best_effort_timestamp;
    // The first frame of a stream measures against 0.
    const int64_t previousEnd = nextPts_ == AV_NOPTS_VALUE ? 0 : nextPts_;
    if (frame->pts == AV_NOPTS_VALUE)
        frame->pts = previousEnd;
    const int64_t repaired = ts::repairTimeJump(frame->pts, previousEnd, fileEndUs_, timeBase_);
    // Only the first repaired jump of each stream is logged; later ones are repaired silently.
    if (repaired != frame->pts) {
        if (jumpsRepaired_++ == 0)
            enginelog::write(llWarning,
                             QStringLiteral("%1流的时间戳 %2 秒与前后不连续，按连续播放处理")
                                 .arg(video_ ? QStringLiteral("视频") : QStringLiteral("音频"))
                                 .arg(ts::toMicroseconds(frame->pts, timeBase_) / 1e6, 0, 'f', 1));
        frame->pts = repaired;
    }
    const int64_t duration =
        video_ ? (frame->pkt_duration > 0 ? frame->pkt_duration : videoFrameStep_)
               : av_rescale_q(frame->nb_samples, AVRational{1, std::max(1, frame->sample_rate)},
                              timeBase_);
    // The max keeps nextPts_ from moving backwards when a frame starts before the previous one
    // ended.
    nextPts_ = std::max(previousEnd, frame->pts + duration);
}

void DecodeStage::run() {
    const auto sink = [this](AVFrame* frame) {
        // Before or after a trimmed span: decoded only to reach the span's pictures.
        if (outsideSpan(frame))
            return;
        stamp(frame);
        PipelineScheduler::send(out_, StreamItem::frameOf(frame, timeBase_));
    };
    for (;;) {
        StreamItem item = PipelineScheduler::receive(in_);
        if (item.end)
            break;
        decoder_.decode(item.packet.get(), sink);
    }
    // A null packet drains the frames the decoder still holds.
    decoder_.decode(nullptr, sink);
    StreamItem end = StreamItem::endOf();
    // The end item carries where the stream stopped, capped at the span's end, so the filter can
    // finish at that time.
    end.endPts = nextPts_;
    if (spanEnd_ != AV_NOPTS_VALUE && end.endPts != AV_NOPTS_VALUE)
        end.endPts = std::min(end.endPts, spanEnd_);
    PipelineScheduler::send(out_, std::move(end));
}

// ---- filter

FilterStage::FilterStage(FilterChain& filter, int64_t minimumSpan, StageQueue& in, StageQueue& out)
    : filter_(filter), minimumSpan_(minimumSpan), in_(in), out_(out) {}

void FilterStage::run() {
    const auto sink = [this](AVFrame* frame, AVRational timeBase) {
        PipelineScheduler::send(out_, StreamItem::frameOf(frame, timeBase));
    };
    int64_t firstPts = AV_NOPTS_VALUE;
    for (;;) {
        StreamItem item = PipelineScheduler::receive(in_);
        if (item.end) {
            int64_t endPts = item.endPts;
            // The stream is stretched to at least minimumSpan_ after its first frame: with a first
            // pts of 0, a minimumSpan_ of 40 and an endPts of 20, finish gets 40.
            if (endPts != AV_NOPTS_VALUE && firstPts != AV_NOPTS_VALUE)
                endPts = std::max(endPts, firstPts + minimumSpan_);
            filter_.finish(endPts, sink);
            break;
        }
        if (firstPts == AV_NOPTS_VALUE)
            firstPts = item.frame->pts;
        filter_.push(item.frame.get(), sink);
    }
    // This end item follows whatever finish flushed out.
    PipelineScheduler::send(out_, StreamItem::endOf());
}

// ---- encode

EncodeStage::EncodeStage(Encoder& encoder, int outputStream, StageQueue& in, StageQueue& out,
                         FrameWatcher watch)
    : encoder_(encoder), outputStream_(outputStream), in_(in), out_(out), watch_(std::move(watch)) {
}

void EncodeStage::run() {
    const AVRational timeBase = encoder_.timeBase();
    const auto sink = [this, timeBase](AVPacket* pkt) {
        StreamItem item;
        item.packet = makePacket();
        if (!item.packet)
            throw std::bad_alloc();
        av_packet_move_ref(item.packet.get(), pkt);
        item.timeBase = timeBase;
        item.stream = outputStream_;
        PipelineScheduler::send(out_, std::move(item));
    };
    for (;;) {
        StreamItem item = PipelineScheduler::receive(in_);
        if (item.end)
            break;
        // The watcher sees each frame before it is moved into the encoder's time base.
        if (watch_)
            watch_(item.frame.get());
        ts::frameToEncoder(item.frame.get(), item.timeBase, timeBase);
        encoder_.encode(item.frame.get(), sink);
        // A relaxed count, since it is only read for progress.
        frames_.fetch_add(1, std::memory_order_relaxed);
    }
    // A null frame flushes the encoder's delayed packets into the sink.
    encoder_.encode(nullptr, sink);
    // The end item names its output stream.
    PipelineScheduler::send(out_, StreamItem::endOf(outputStream_));
}

// ---- mux

MuxStage::MuxStage(Muxer& mux, int streams, StageQueue& in, WriteWatcher written)
    : mux_(mux), in_(in), watch_(std::move(written)), written_(static_cast<size_t>(streams), 0) {}

void MuxStage::run() {
    // Any end item closes one stream, so the loop stops after as many end items as there are
    // streams.
    size_t open = written_.size();
    while (open > 0) {
        StreamItem item = PipelineScheduler::receive(in_);
        if (item.end) {
            --open;
            continue;
        }
        // Read before the muxer takes the packet's contents.
        const AVPacket* pkt = item.packet.get();
        // There is no end time when the packet lacks a pts or its stream is at or beyond timed_.
        // Otherwise the end time is pts plus duration in microseconds.
        const int64_t endUs = pkt->pts == AV_NOPTS_VALUE || item.stream >= timed_
                                  ? AV_NOPTS_VALUE
                                  : ts::toMicroseconds(pkt->pts + pkt->duration, item.timeBase);
        mux_.write(item.packet.get(), item.stream, item.timeBase);
        // at() throws for a stream index beyond the count given at construction, and that fails
        // the task.
        ++written_.at(static_cast<size_t>(item.stream));
        if (watch_)
            watch_(endUs);
    }
}

} // namespace engine
