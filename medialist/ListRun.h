#pragma once
// One run of the list, from Start to its end: which row each engine task converts, what each
// task has done, how long the run has converted (pauses left out), and how many files converted
// and failed. The engine's reports come in by task index and are written into the rows here;
// the caption's whole-list progress follows from the shares.
//
// Lives on the window's thread with the list; not thread-safe. No widgets, no engine object:
// the caller hands the planned tasks to the engine and the engine's reports to the run.

#include "MediaList.h"

#include "RunProgress.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace medialist {

class ListRun {
public:
    // Milliseconds of a monotonic clock; tests give one of their own.
    using Clock = std::function<int64_t()>;
    explicit ListRun(MediaList& list, Clock clock = {});

    // "新添加": a new run of the list (MediaList::planRun). Returns the engine's records of each
    // task, in task order; the run remembers the row of each. The clock does not run yet.
    std::vector<conversion::TaskOptions> plan(const QString& outputFolder, bool overwrite);
    // The engine converts: the clock runs from now. Pause and resume stop and go on with it.
    void start();
    void pause();
    void resume();

    // Planned and not yet ended (by Stop or by the engine's last report).
    bool active() const { return active_; }
    // The row a task converts; -1 for a task of no run, or a row that is gone.
    int rowOfTask(int taskIndex) const;
    // A progress report: written into its row (every pass of a size target counts in the
    // share). Returns the row, or -1 when the report belongs to no row of this run.
    int progress(const engine::TProgressInfo& report);
    // A task ended, converted (`finished`) or with `reason`. Returns its row, or -1.
    int taskEnded(int taskIndex, bool finished, const QString& reason);

    // The time the run has converted, pauses left out.
    int64_t runningMs() const;
    conversion::RunProgress wholeProgress() const;
    // What the window's caption says while the run goes on.
    QString caption(const QString& title) const;

    struct Outcome {
        int converted = 0;
        int failed = 0;
    };
    // The engine reported the end of all tasks: how the run went, or nothing when no run was
    // under way. The run is over.
    std::optional<Outcome> finish();
    // Stop: rows that had begun show nothing for it (their partial files are gone). As finish().
    std::optional<Outcome> stop();

private:
    std::optional<Outcome> end();

    MediaList& list_;
    Clock clock_;
    bool active_ = false;
    std::vector<int> rows_; // task index -> row
    std::vector<conversion::RunShare> shares_;
    Outcome outcome_;
    int64_t startedMs_ = -1; // clock reading when converting last went on; -1 when not
    int64_t pausedMs_ = 0;   // converting time before the last pause
};

} // namespace medialist
