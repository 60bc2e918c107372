#pragma once
// The playing position as a value that runs on with the system's monotonic clock between the
// moments it is set. The audio output sets it to what is being heard; without sound it is set
// once at each landing and just runs. Not thread-safe: the session guards it with its lock.

#include <chrono>
#include <cstdint>
#include <optional>

namespace engine::player {

class PlaybackClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    int64_t at(TimePoint now) const {
        if (!running_)
            return baseUs_;
        return baseUs_ +
               std::chrono::duration_cast<std::chrono::microseconds>(now - since_).count();
    }
    int64_t now() const { return at(std::chrono::steady_clock::now()); }
    bool running() const { return running_; }

    void set(int64_t positionUs, bool running) {
        baseUs_ = positionUs;
        since_ = std::chrono::steady_clock::now();
        running_ = running;
    }
    void freeze() { set(now(), false); }
    void run() {
        if (!running_)
            set(baseUs_, true);
    }

    // How long until the clock shows `positionUs`: zero when it already has, nothing when it is
    // not running and behind (it gets there only when someone sets or runs it).
    std::optional<std::chrono::microseconds> until(int64_t positionUs) const {
        const int64_t left = positionUs - now();
        if (left <= 0)
            return std::chrono::microseconds(0);
        if (!running_)
            return std::nullopt;
        return std::chrono::microseconds(left);
    }

private:
    int64_t baseUs_ = 0;
    TimePoint since_ = std::chrono::steady_clock::now();
    bool running_ = false;
};

} // namespace engine::player
