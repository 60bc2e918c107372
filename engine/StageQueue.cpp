/*
 * A bounded queue that hands stream items from one stage's thread to the next. Producers block
 * when it is full, and consumers block when it is empty. Each side is woken only when someone is
 * counted as waiting, and only once a whole batch can move. abort() empties the queue and releases
 * both sides for good.
 */
#include "StageQueue.h"

#include "TaskControl.h"

#include <new>

namespace engine {

StreamItem StreamItem::frameOf(AVFrame* frame, AVRational timeBase) {
    StreamItem item;
    item.frame = makeFrame();
    if (!item.frame)
        throw std::bad_alloc();
    // The caller's frame is left empty, and its buffers now belong to the item.
    av_frame_move_ref(item.frame.get(), frame);
    item.timeBase = timeBase;
    return item;
}

bool StageQueue::push(StreamItem item) {
    std::unique_lock lock(mutex_);
    // A full queue lets its producer go only when a whole batch fits. With capacity 8 and batch 2,
    // it resumes at 6 items.
    if (items_.size() >= capacity_ && !aborted_) {
        ++producersWaiting_;
        drained_.wait(lock, [this] { return aborted_ || items_.size() + batch_ <= capacity_; });
        --producersWaiting_;
    }
    if (aborted_)
        return false;
    // Once an end item is queued, consumers wake for fewer than a batch, so the stream's tail is
    // not held back.
    ended_ = ended_ || item.end;
    items_.push_back(std::move(item));
    const bool wake = consumersWaiting_ > 0 && (items_.size() >= batch_ || ended_);
    lock.unlock();
    if (wake)
        filled_.notify_all();
    return true;
}

std::optional<StreamItem> StageQueue::pop() {
    // A stop during a pause ends the pop before the lock is taken.
    if (control_ && !control_->waitWhilePaused())
        return std::nullopt;
    std::unique_lock lock(mutex_);
    if (items_.empty() && !aborted_) {
        ++consumersWaiting_;
        filled_.wait(lock, [this] { return aborted_ || items_.size() >= batch_ || ended_; });
        --consumersWaiting_;
    }
    if (aborted_)
        return std::nullopt;
    std::optional<StreamItem> item(std::move(items_.front()));
    items_.pop_front();
    // Clearing here means the next stream again waits for full batches.
    if (item->end)
        ended_ = false;
    const bool wake = producersWaiting_ > 0 && items_.size() + batch_ <= capacity_;
    lock.unlock();
    if (wake)
        drained_.notify_all();
    return item;
}

void StageQueue::abort() {
    {
        std::lock_guard lock(mutex_);
        aborted_ = true;
        // Queued items are dropped, so later pushes return false and pops return nothing.
        items_.clear();
    }
    filled_.notify_all();
    drained_.notify_all();
}

size_t StageQueue::size() const {
    std::lock_guard lock(mutex_);
    return items_.size();
}

} // namespace engine
