#pragma once
// Stop and pause of one running task. The user-interface thread calls stop/pause/resume
// directly (never through a queued signal); every stage thread of the task reads them at every
// packet or frame and, through the interrupt callback, inside FFmpeg's blocking I/O.

extern "C" {
#include <libavformat/avio.h>
}

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace engine {

class TaskControl {
public:
    void stop() {
        std::lock_guard lock(mutex_);
        stopped_.store(true);
        if (onStop_)
            onStop_();
        wake_.notify_all();
    }
    // Called by stop() on the stopping thread, so that stages waiting on each other wake up;
    // at once when the task is stopped already. Empty clears it. The handler must not call back
    // into this control.
    void setStopHandler(std::function<void()> handler) {
        std::lock_guard lock(mutex_);
        onStop_ = std::move(handler);
        if (onStop_ && stopped_.load())
            onStop_();
    }
    void pause() {
        std::lock_guard lock(mutex_);
        paused_.store(true);
    }
    void resume() {
        std::lock_guard lock(mutex_);
        paused_.store(false);
        wake_.notify_all();
    }
    bool stopRequested() const { return stopped_.load(std::memory_order_relaxed); }
    // Set once the task is stopped, for work that polls a flag of its own kind.
    const std::atomic<bool>& stopFlag() const { return stopped_; }

    // Worker side: blocks while paused; returns false when a stop ends the wait (or came first).
    bool waitWhilePaused() {
        if (!paused_.load(std::memory_order_relaxed))
            return !stopRequested();
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return !paused_.load() || stopped_.load(); });
        return !stopped_.load();
    }

    // For AVFormatContext::interrupt_callback: FFmpeg aborts blocking calls with AVERROR_EXIT.
    AVIOInterruptCB interruptCallback() { return AVIOInterruptCB{&TaskControl::interrupted, this}; }

private:
    static int interrupted(void* opaque) {
        return static_cast<TaskControl*>(opaque)->stopRequested() ? 1 : 0;
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::atomic<bool> stopped_{false};
    std::atomic<bool> paused_{false};
    std::function<void()> onStop_;
};

} // namespace engine
