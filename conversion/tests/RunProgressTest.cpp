#include "RunProgress.h"

#include <gtest/gtest.h>

using conversion::RunShare;

namespace {
constexpr int64_t kMin = 60'000'000; // a minute of media in microseconds
} // namespace

// The whole run's percentage and time left over a table of files and moments.
TEST(RunProgress, WeighsFilesByDurationAndTakesTheRateSoFar) {
    struct Case {
        const char* what;
        std::vector<RunShare> shares;
        int64_t runningMs;
        int percent;
        std::optional<int64_t> secondsLeft;
    } cases[] = {
        {"nothing reported yet", {{10 * kMin, 0, false}, {30 * kMin, 0, false}}, 0, 0, {}},
        // 10 of 40 minutes in 20 s: 30 minutes left take 60 s
        {"the long file weighs more",
         {{10 * kMin, 10 * kMin, true}, {30 * kMin, 0, false}},
         20'000,
         25,
         60},
        {"half of each of two files",
         {{kMin, kMin / 2, false}, {3 * kMin, 3 * kMin / 2, false}},
         10'000,
         50,
         10},
        // the rate needs a few seconds before it says anything
        {"too early for a rate", {{kMin, kMin / 2, false}}, 2'999, 50, {}},
        {"a rate of nothing is no rate", {{kMin, 0, false}}, 60'000, 0, {}},
        // a file of unknown length weighs the average of the known ones (20 min) and counts
        // only when it ends
        {"unknown length still converting",
         {{10 * kMin, 10 * kMin, true}, {30 * kMin, 0, false}, {0, 5 * kMin, false}},
         10'000,
         16,
         50},
        {"unknown length ended",
         {{10 * kMin, 10 * kMin, true}, {-1, 7 * kMin, true}},
         10'000,
         100,
         0},
        {"no length known: files weigh the same",
         {{0, 0, true}, {0, 9 * kMin, false}},
         4'000,
         50,
         4},
        // a report beyond the duration (the last packet runs long) counts as the whole file
        {"overshoot is clamped", {{kMin, 2 * kMin, false}, {kMin, 0, false}}, 5'000, 50, 5},
        // a failed file has nothing left to do
        {"a failed file is done with",
         {{kMin, kMin / 4, true}, {kMin, kMin / 2, false}},
         30'000,
         75,
         10},
        // 99.99% is not the end
        {"never 100 before the end", {{10'000 * kMin, 10'000 * kMin - 1, false}}, 60'000, 99, 1},
        {"hours beyond a day", {{2 * 24 * 60 * kMin, 24 * 60 * kMin, false}}, 3'600'000, 50, 3600},
        {"an empty run", {}, 5'000, 0, {}},
    };
    for (const Case& c : cases) {
        const auto p = conversion::runProgress(c.shares, c.runningMs);
        EXPECT_EQ(p.percent, c.percent) << c.what;
        EXPECT_EQ(p.secondsLeft, c.secondsLeft) << c.what;
    }
}

TEST(RunProgress, CaptionShowsPercentAndTimeLeftOrNotApplicable) {
    const QString title = QStringLiteral("晨帆FLV视频转换器");
    struct Case {
        int percent;
        std::optional<int64_t> left;
        const char* caption;
    } cases[] = {
        {45, 192, "晨帆FLV视频转换器 - 总进度 45% - 剩余 00:03:12"},
        {0, {}, "晨帆FLV视频转换器 - 总进度 0% - 剩余 N/A"},
        {99, 1, "晨帆FLV视频转换器 - 总进度 99% - 剩余 00:00:01"},
        {3, 100 * 3600 + 61, "晨帆FLV视频转换器 - 总进度 3% - 剩余 100:01:01"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(conversion::runCaption(title, {c.percent, c.left}), QString::fromUtf8(c.caption));
}
