#include "StageQueue.h"

namespace engine {

bool StageQueue::push(StreamItem item) {
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return aborted_ || items_.size() < capacity_; });
        if (aborted_)
            return false;
        items_.push_back(std::move(item));
    }
    changed_.notify_all();
    return true;
}

std::optional<StreamItem> StageQueue::pop() {
    std::optional<StreamItem> item;
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return aborted_ || !items_.empty(); });
        if (aborted_)
            return std::nullopt;
        item.emplace(std::move(items_.front()));
        items_.pop_front();
    }
    changed_.notify_all();
    return item;
}

void StageQueue::abort() {
    {
        std::lock_guard lock(mutex_);
        aborted_ = true;
        items_.clear();
    }
    changed_.notify_all();
}

size_t StageQueue::size() const {
    std::lock_guard lock(mutex_);
    return items_.size();
}

} // namespace engine
