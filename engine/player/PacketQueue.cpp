/*
 * A deque under one mutex with one condition variable. push adds packet sizes to packets_ and
 * bytes_, and takeFront subtracts them, so both counters cover packet items only. aborted_ is
 * permanent: pushes are dropped and every pop returns nothing. woken_ is one-shot and is consumed
 * by the next popUntil.
 */
#include "PacketQueue.h"

namespace engine::player {

void PacketQueue::push(QueueItem item) {
    {
        std::lock_guard lock(mutex_);
        if (aborted_)
            return;
        // Markers and empty packets count neither as packets nor as bytes.
        if (item.kind == QueueItem::Packet && item.packet) {
            ++packets_;
            bytes_ += item.packet->size;
        }
        items_.push_back(std::move(item));
    }
    ready_.notify_one();
}

QueueItem PacketQueue::takeFront() {
    QueueItem item = std::move(items_.front());
    items_.pop_front();
    if (item.kind == QueueItem::Packet && item.packet) {
        --packets_;
        bytes_ -= item.packet->size;
    }
    return item;
}

std::optional<QueueItem> PacketQueue::pop() {
    std::unique_lock lock(mutex_);
    // pop ignores woken_, so a wake() is left for the next popUntil.
    ready_.wait(lock, [this] { return aborted_ || !items_.empty(); });
    if (aborted_)
        return std::nullopt;
    return takeFront();
}

std::optional<QueueItem> PacketQueue::popUntil(std::optional<TimePoint> deadline) {
    std::unique_lock lock(mutex_);
    auto ready = [this] { return aborted_ || woken_ || !items_.empty(); };
    if (deadline)
        ready_.wait_until(lock, *deadline, ready);
    else
        ready_.wait(lock, ready);
    // woken_ is consumed even when items are waiting; those items stay queued for the next call.
    const bool woken = woken_;
    woken_ = false;
    // items_ being empty here means the deadline passed.
    if (aborted_ || woken || items_.empty())
        return std::nullopt;
    return takeFront();
}

std::optional<QueueItem> PacketQueue::tryPop() {
    std::lock_guard lock(mutex_);
    if (aborted_ || items_.empty())
        return std::nullopt;
    return takeFront();
}

void PacketQueue::wake() {
    {
        std::lock_guard lock(mutex_);
        woken_ = true;
    }
    ready_.notify_all();
}

// Neither woken_ nor aborted_ is reset, and no waiter is notified.
void PacketQueue::clear() {
    std::lock_guard lock(mutex_);
    items_.clear();
    packets_ = 0;
    bytes_ = 0;
}

void PacketQueue::abort() {
    {
        std::lock_guard lock(mutex_);
        aborted_ = true;
        items_.clear();
        packets_ = 0;
        bytes_ = 0;
    }
    ready_.notify_all();
}

int PacketQueue::packetCount() const {
    std::lock_guard lock(mutex_);
    return packets_;
}

int64_t PacketQueue::byteCount() const {
    std::lock_guard lock(mutex_);
    return bytes_;
}

} // namespace engine::player
