#include "CoreBudget.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace engine {

CoreBudget::CoreBudget(int cores, int parallel, int tasks)
    : cores_(std::max(1, cores)), parallel_(std::max(1, parallel)), left_(std::max(0, tasks)) {}

int CoreBudget::take(int task, int wanted) {
    std::lock_guard lock(mutex_);
    const int most = wanted > 0 ? std::min(wanted, cores_) : cores_;
    if (released_.count(task))
        return 1; // its work had ended: nothing is kept for it
    held_.erase(task);
    std::vector<int> others;
    for (const auto& [t, cores] : held_)
        others.push_back(cores);
    // Tasks that have taken nothing yet, besides this one: each will want a core.
    const int toCome = std::max(0, left_ - 1 - static_cast<int>(others.size()));
    // The last task converts alone once the ones before it end: every core it can use.
    int grant = most;
    if (toCome > 0) {
        // While it converts, at most parallel - 1 of the others convert beside it; a task set up
        // ahead takes the turn of one of them. The largest holders are the ones counted.
        std::sort(others.begin(), others.end(), std::greater<>());
        const int besideIt = std::min(static_cast<int>(others.size()), parallel_ - 1);
        int kept = 0;
        for (int i = 0; i < besideIt; ++i)
            kept += others[static_cast<size_t>(i)];
        const int reserve = std::min(toCome, parallel_ - 1 - besideIt);
        grant = std::clamp(cores_ - kept - reserve, 1, most);
    }
    held_[task] = grant;
    return grant;
}

void CoreBudget::release(int task) {
    std::lock_guard lock(mutex_);
    if (released_[task])
        return;
    released_[task] = true;
    held_.erase(task);
    left_ = std::max(0, left_ - 1);
}

int CoreBudget::held(int task) const {
    std::lock_guard lock(mutex_);
    const auto it = held_.find(task);
    return it == held_.end() ? 0 : it->second;
}

int CoreBudget::free() const {
    std::lock_guard lock(mutex_);
    int used = 0;
    for (const auto& [t, cores] : held_)
        used += cores;
    return cores_ - used;
}

int CoreBudget::tasksLeft() const {
    std::lock_guard lock(mutex_);
    return left_;
}

} // namespace engine
