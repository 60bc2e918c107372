#include "ListRun.h"
#include "QtPrinters.h"
#include "TestRows.h"

#include <gtest/gtest.h>

using namespace medialist;
using testrows::rowOf;

namespace {

engine::TProgressInfo report(int task, int64_t doneUs, int64_t totalUs) {
    engine::TProgressInfo p;
    p.TaskIndex = task;
    p.CurrentDuration = doneUs;
    p.TotalDuration = totalUs;
    p.CurrentSize = 1000;
    return p;
}

// A list of a.avi, b.avi (converted before a restore: it sits the run out) and c.avi, with a
// clock the test turns.
struct RunOfThree : ::testing::Test {
    MediaList list;
    int64_t now = 0;
    ListRun run{list, [this] { return now; }};

    void SetUp() override {
        list.append(rowOf(QStringLiteral("a.avi"), 1));
        MediaRow converted = rowOf(QStringLiteral("b.avi"), 2);
        converted.alreadyConverted = true;
        list.append(converted);
        list.append(rowOf(QStringLiteral("c.avi"), 3));
    }
};

} // namespace

TEST_F(RunOfThree, TasksMapToTheirRowsAndReportsOfNoRunAreDropped) {
    EXPECT_EQ(run.progress(report(0, 1, 2)), -1); // no run yet
    const auto tasks = run.plan(QStringLiteral("/out"), true);
    ASSERT_EQ(tasks.size(), 2u);
    EXPECT_EQ(tasks[0].input.FileName, QStringLiteral("/in/a.avi"));
    EXPECT_EQ(tasks[1].input.FileName, QStringLiteral("/in/c.avi"));
    EXPECT_TRUE(run.active());

    // task 1 converts the third row, whatever the rows' own numbers said before
    EXPECT_EQ(run.progress(report(1, 30'000'000, 90'500'000)), 2);
    EXPECT_TRUE(list.at(2).progress.reported);
    EXPECT_EQ(list.at(2).progress.currentUs, 30'000'000);
    EXPECT_FALSE(list.at(0).progress.reported);
    for (int task : {-1, 2, 7})
        EXPECT_EQ(run.progress(report(task, 1, 2)), -1) << task;

    // a row that went away takes no report
    list.remove(2);
    EXPECT_EQ(run.progress(report(1, 40'000'000, 90'500'000)), -1);
    EXPECT_EQ(run.taskEnded(1, true, QString()), -1);
}

TEST_F(RunOfThree, PausesAreLeftOutOfTheRunningTime) {
    run.plan(QStringLiteral("/out"), true);
    EXPECT_EQ(run.runningMs(), 0); // planned, not yet converting
    now = 1000;
    run.start();
    now = 3000;
    EXPECT_EQ(run.runningMs(), 2000);
    run.pause();
    now = 60'000;
    run.pause(); // twice changes nothing
    EXPECT_EQ(run.runningMs(), 2000);
    run.resume();
    now = 61'500;
    EXPECT_EQ(run.runningMs(), 3500);
    run.resume(); // a resume while converting does not restart the clock
    now = 62'000;
    EXPECT_EQ(run.runningMs(), 4000);
}

TEST_F(RunOfThree, TheWholeProgressWeighsEachFileByItsDuration) {
    list.remove(1);
    list.append(rowOf(QStringLiteral("long.avi"), 3));
    run.plan(QStringLiteral("/out"), true);
    run.start();
    // three files of 90.5 s each as probed; the engine says the second lasts 271.5 s
    run.progress(report(1, 0, 271'500'000));
    run.progress(report(0, 90'500'000, 90'500'000));
    run.taskEnded(0, true, QString());
    EXPECT_EQ(run.wholeProgress().percent, 20); // 90.5 of 452.5 s
    // two passes of a size target: the first pass done is half of the file
    engine::TProgressInfo second = report(1, 271'500'000, 271'500'000);
    second.Pass = 1;
    second.PassCount = 2;
    run.progress(second);
    EXPECT_EQ(run.wholeProgress().percent, 50);
    now = 10'000;
    EXPECT_TRUE(run.caption(QStringLiteral("T")).startsWith(QStringLiteral("T - 总进度 50%")))
        << run.caption(QStringLiteral("T")).toStdString();
}

TEST_F(RunOfThree, TheEndCountsWhatConvertedAndFailedOnce) {
    run.plan(QStringLiteral("/out"), true);
    run.start();
    EXPECT_EQ(run.taskEnded(0, false, QStringLiteral("坏了")), 0);
    EXPECT_EQ(run.taskEnded(1, true, QString()), 2);
    EXPECT_TRUE(list.at(0).progress.failed);
    EXPECT_EQ(list.at(0).progress.failure, QStringLiteral("坏了"));
    EXPECT_TRUE(list.at(2).progress.finished);
    EXPECT_TRUE(run.caption(QStringLiteral("T")).endsWith(QStringLiteral("失败 1 个")));

    const auto outcome = run.finish();
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->converted, 1);
    EXPECT_EQ(outcome->failed, 1);
    EXPECT_FALSE(run.active());
    // a second end, or reports after it, belong to no run
    EXPECT_FALSE(run.finish().has_value());
    EXPECT_FALSE(run.stop().has_value());
    EXPECT_EQ(run.progress(report(0, 1, 2)), -1);
}

TEST_F(RunOfThree, StopLeavesNothingOfTheRowsThatHadBegun) {
    run.plan(QStringLiteral("/out"), true);
    run.start();
    run.progress(report(0, 90'500'000, 90'500'000));
    run.taskEnded(0, true, QString());
    run.progress(report(1, 10'000'000, 90'500'000));
    const auto outcome = run.stop();
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->converted, 1);
    EXPECT_EQ(outcome->failed, 0);
    EXPECT_TRUE(list.at(0).progress.finished); // done before the Stop: it stays done
    EXPECT_FALSE(list.at(2).progress.reported);
    EXPECT_EQ(run.runningMs(), 0);

    // the next run starts from nothing
    now = 5000;
    ASSERT_EQ(run.plan(QStringLiteral("/out"), true).size(), 2u);
    EXPECT_EQ(run.wholeProgress().percent, 0);
}
