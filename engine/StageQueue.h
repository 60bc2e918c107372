#pragma once
// The bounded queue between two stages of a task: packets or frames in stream order, then one
// end marker. A producer that finds the queue full waits, so a slow stage holds the stages
// before it and memory stays flat; abort() wakes both sides for good (an error elsewhere, or
// Stop). One producer and one consumer, except the muxer's queue, which the encoders share.
//
// A consumer holds while its task is paused (the queue is given the task's control): pausing is
// a property of receiving, so the stages themselves never ask.
//
// A waiting side is woken in batches, not for every item: a consumer when half the queue has
// filled (or the end marker came), a producer when half of it has drained. Small items (audio
// frames and packets) would otherwise cost a sleep and a wake-up each. This cannot hold the
// pipeline: a producer waits only on a full queue, whose consumer is then awake.

#include "AvPtr.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

namespace engine {

// A packet or a frame of one stream, or the end of that stream. The item owns what it carries.
struct StreamItem {
    PacketPtr packet;
    FramePtr frame;
    AVRational timeBase{1, 1}; // of the timestamps of the packet or frame
    int stream = -1;           // the output stream, for the muxer's queue
    bool end = false;
    // End marker of a decoded stream: where its last frame ends (its time base), so that a rate
    // filter still gives that frame its time. AV_NOPTS_VALUE when nothing was decoded.
    int64_t endPts = AV_NOPTS_VALUE;

    // A frame whose contents the item takes over (`frame` is left empty).
    static StreamItem frameOf(AVFrame* frame, AVRational timeBase);

    static StreamItem endOf(int stream = -1) {
        StreamItem item;
        item.end = true;
        item.stream = stream;
        return item;
    }
};

class TaskControl;

class StageQueue {
public:
    // `control` (may be null): pop() holds while it is paused.
    explicit StageQueue(size_t capacity, TaskControl* control = nullptr)
        : capacity_(capacity), batch_(capacity > 1 ? capacity / 2 : 1), control_(control) {}
    StageQueue(const StageQueue&) = delete;
    StageQueue& operator=(const StageQueue&) = delete;

    // Waits while the queue is full. False once the queue was aborted (the item is dropped).
    bool push(StreamItem item);
    // Holds while the task is paused, then waits for the next item; nothing once the queue was
    // aborted or the task stopped.
    std::optional<StreamItem> pop();
    void abort();

    size_t size() const;

private:
    const size_t capacity_;
    const size_t batch_; // how many items wake a waiting consumer, or free room a producer
    TaskControl* const control_;
    mutable std::mutex mutex_;
    std::condition_variable filled_, drained_;
    std::deque<StreamItem> items_;
    int consumersWaiting_ = 0, producersWaiting_ = 0;
    bool ended_ = false; // the end marker is in the queue: a consumer takes every item at once
    bool aborted_ = false;
};

} // namespace engine
