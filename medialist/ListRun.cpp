/*
 * Tracks one run between plan and end. plan resets every field and fills rows_ and shares_ in task
 * order, so a task index finds its row and its share at the same position. progress and taskEnded
 * go through rowOfTask, write into the list and update the shares and counts. The converting time
 * lives in startedMs_ and pausedMs_ across start, pause and resume, and end hands back the counts
 * once per planned run.
 */
#include "ListRun.h"

#include <QElapsedTimer>

namespace medialist {

namespace {
// The timer starts at the first call, so readings count from then; only their differences are
// used.
int64_t steadyMs() {
    static QElapsedTimer since = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return since.elapsed();
}
} // namespace

ListRun::ListRun(MediaList& list, Clock clock)
    : list_(list), clock_(clock ? std::move(clock) : Clock(steadyMs)) {}

std::vector<conversion::TaskOptions> ListRun::plan(const QString& outputFolder, bool overwrite) {
    rows_.clear();
    shares_.clear();
    outcome_ = {};
    startedMs_ = -1;
    pausedMs_ = 0;
    active_ = true;
    std::vector<conversion::TaskOptions> tasks;
    for (PlannedTask& t : list_.planRun(outputFolder, overwrite)) {
        rows_.push_back(t.row);
        // Each share begins with the row's duration to convert, nothing done and not ended.
        shares_.push_back({durationToConvertUs(list_.at(t.row)), 0, false});
        tasks.push_back(std::move(t.options));
    }
    return tasks;
}

void ListRun::start() {
    startedMs_ = clock_();
}

void ListRun::pause() {
    if (startedMs_ < 0)
        return;
    // Started at 1000 and paused at 4000 adds 3000; a second pause finds -1 and changes nothing.
    pausedMs_ += clock_() - startedMs_;
    startedMs_ = -1;
}

void ListRun::resume() {
    if (active_ && startedMs_ < 0)
        startedMs_ = clock_();
}

int64_t ListRun::runningMs() const {
    // With 3000 kept from before a pause, resumed at 10000 and read at 12000, this gives 5000.
    return pausedMs_ + (startedMs_ < 0 ? 0 : clock_() - startedMs_);
}

int ListRun::rowOfTask(int taskIndex) const {
    if (!active_ || taskIndex < 0 || taskIndex >= static_cast<int>(rows_.size()))
        return -1;
    const int row = rows_[static_cast<std::size_t>(taskIndex)];
    // An index past the list's end, left there by removed rows, maps to no row.
    return row < list_.size() ? row : -1;
}

int ListRun::progress(const engine::TProgressInfo& report) {
    const int row = rowOfTask(report.TaskIndex);
    if (row < 0)
        return -1;
    list_.setProgress(row, report);
    conversion::RunShare& share = shares_[static_cast<std::size_t>(report.TaskIndex)];
    // A report without a total keeps the duration the share was planned with.
    if (report.TotalDuration > 0)
        share.durationUs = report.TotalDuration;
    share.doneUs = engine::taskDoneUs(report);
    return row;
}

int ListRun::taskEnded(int taskIndex, bool finished, const QString& reason) {
    const int row = rowOfTask(taskIndex);
    if (row < 0)
        return -1;
    shares_[static_cast<std::size_t>(taskIndex)].ended = true;
    if (finished) {
        ++outcome_.converted;
        list_.setFinished(row);
    } else {
        ++outcome_.failed;
        list_.setFailed(row, reason);
    }
    return row;
}

conversion::RunProgress ListRun::wholeProgress() const {
    return conversion::runProgress(shares_, runningMs());
}

QString ListRun::caption(const QString& title) const {
    return conversion::runCaption(title, wholeProgress(), outcome_.failed);
}

std::optional<ListRun::Outcome> ListRun::finish() {
    return end();
}

std::optional<ListRun::Outcome> ListRun::stop() {
    list_.runStopped();
    return end();
}

std::optional<ListRun::Outcome> ListRun::end() {
    std::optional<Outcome> outcome;
    // The counts are copied before the reset, so a second end returns nothing.
    if (active_)
        outcome = outcome_;
    active_ = false;
    rows_.clear();
    shares_.clear();
    outcome_ = {};
    startedMs_ = -1;
    pausedMs_ = 0;
    return outcome;
}

} // namespace medialist
