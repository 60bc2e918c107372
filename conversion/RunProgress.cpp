/*
 * Turns per-file progress into the caption's percentage and time left, weighing each file by its
 * duration, and formats the running and final captions.
 */
#include "RunProgress.h"

#include "ListTexts.h"

#include <algorithm>
#include <cmath>

namespace conversion {

RunProgress runProgress(const std::vector<RunShare>& shares, int64_t runningMs) {
    RunProgress result;
    if (shares.empty())
        return result;

    // Durations are summed as doubles: 501 files of many hours stay far from any limit.
    double knownTotal = 0;
    int known = 0;
    for (const RunShare& s : shares) {
        if (s.durationUs > 0) {
            knownTotal += static_cast<double>(s.durationUs);
            ++known;
        }
    }
    // A file of unknown length weighs the mean of the known ones: known files of 60 s and 120 s
    // make an unknown file weigh 90 s.
    const double unknownWeight = known > 0 ? knownTotal / known : 1.0;

    double total = 0, done = 0;
    bool allEnded = true;
    for (const RunShare& s : shares) {
        const bool knownLength = s.durationUs > 0;
        const double weight = knownLength ? static_cast<double>(s.durationUs) : unknownWeight;
        total += weight;
        if (s.ended)
            done += weight;
        else if (knownLength)
            done += std::clamp(static_cast<double>(s.doneUs), 0.0, weight);
        allEnded = allEnded && s.ended;
    }

    const double fraction = total > 0 ? done / total : 0.0;
    // a run shows 100% only at its end, however close the sum comes before it
    result.percent = allEnded ? 100 : std::min(99, static_cast<int>(std::floor(fraction * 100)));

    if (allEnded) {
        result.secondsLeft = 0;
    } else if (runningMs >= kRateSettleMs && done > 0) {
        const double perMs = done / static_cast<double>(runningMs);
        // The time left assumes the rate so far. With 30 s of media done in 10,000 ms, the rate is
        // 3,000 µs per ms, so 60 s still to do gives 60,000,000 / 3,000 / 1000 = 20 s.
        result.secondsLeft = static_cast<int64_t>(std::ceil((total - done) / perMs / 1000.0));
    }
    return result;
}

QString runCaption(const QString& title, const RunProgress& progress, int failed) {
    // Without a known rate, the caption says N/A rather than a zero.
    const QString left =
        progress.secondsLeft ? SecToDate(*progress.secondsLeft) : QStringLiteral("N/A");
    QString caption =
        QStringLiteral("%1 - 总进度 %2% - 剩余 %3").arg(title).arg(progress.percent).arg(left);
    if (failed > 0)
        caption += QStringLiteral(" - 失败 %1 个").arg(failed);
    return caption;
}

QString endCaption(const QString& title, int failed) {
    return QStringLiteral("%1 - 总进度 100% - 失败 %2 个").arg(title).arg(failed);
}

} // namespace conversion
