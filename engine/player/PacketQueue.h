#pragma once
// A queue of compressed packets from the demuxing thread to one decoding thread. Besides
// packets it carries two markers: Flush (a seek happened: drop the decoder's state and land on
// the item's target) and End (no more packets until the next seek: drain the decoder).
// Thread-safe; one producer, one consumer.

#include "../AvPtr.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

namespace engine::player {

struct QueueItem {
    enum Kind { Packet, Flush, End };
    Kind kind = Packet;
    int serial = 0;       // the seek this item belongs to
    PacketPtr packet;     // Packet only
    int64_t targetUs = 0; // Flush only: where to land
    bool exact = true;    // Flush only: land on the frame at the target, not on the keyframe
};

class PacketQueue {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    void push(QueueItem item);
    // Waits for an item; nothing once abort() was called.
    std::optional<QueueItem> pop();
    // Waits for an item until `deadline` (none: for as long as it takes); nothing when the
    // deadline passed, wake() was called since the last pop, or abort() was called.
    std::optional<QueueItem> popUntil(std::optional<TimePoint> deadline);
    std::optional<QueueItem> tryPop(); // only looks
    // The consumer has something else to look at: a popUntil() waiting now, or the next one,
    // returns empty-handed at once.
    void wake();
    void clear(); // drops everything queued (the next item pushed is a Flush)
    void abort(); // wakes the consumer for good

    int packetCount() const;
    int64_t byteCount() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<QueueItem> items_;
    int packets_ = 0;
    int64_t bytes_ = 0;
    bool woken_ = false;
    bool aborted_ = false;

    QueueItem takeFront(); // with mutex_ held and items_ not empty
};

} // namespace engine::player
