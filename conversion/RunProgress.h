#pragma once
// The progress of a whole run, as the window's caption shows it: how much of the run's media is
// converted, with each file weighing its duration, and how long the rest will take at the rate
// the run has kept so far. Plain values; the window feeds it the engine's reports.

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace conversion {

// One file of the run.
struct RunShare {
    int64_t durationUs = 0; // <= 0 when unknown
    int64_t doneUs = 0;     // converted so far, as the latest report says
    bool ended = false;     // its task ended, converted or not: nothing of it is left to do
};

struct RunProgress {
    int percent = 0;                    // 0..100
    std::optional<int64_t> secondsLeft; // nothing until the rate is known
};

// How long a run must have converted before its rate says anything about the rest.
inline constexpr int64_t kRateSettleMs = 3000;

// `runningMs` is the time the run has spent converting (paused time left out). A file of
// unknown duration weighs what the known ones weigh on average (all weigh the same when none
// is known) and counts as done only when it ends. The percentage reaches 100 only when every
// file has ended; the time left is known once the run has converted for kRateSettleMs and
// done something.
RunProgress runProgress(const std::vector<RunShare>& shares, int64_t runningMs);

// "晨帆FLV视频转换器 - 总进度 45% - 剩余 00:03:12", with "剩余 N/A" while the time left is
// unknown, and " - 失败 2 个" once files have failed. Hours do not wrap at a day.
QString runCaption(const QString& title, const RunProgress& progress, int failed = 0);
// What the caption says after a run in which `failed` files failed:
// "晨帆FLV视频转换器 - 总进度 100% - 失败 2 个".
QString endCaption(const QString& title, int failed);

} // namespace conversion
