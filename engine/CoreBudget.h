#pragma once
// The machine's cores, shared by the tasks of one run while they convert. A task takes what its
// codecs can use when it opens them and gives it all back as soon as its conversion work ends
// (before its trailer and rename), so that the budget follows the work, not the list:
//  - a task whose encoder gains nothing from a second thread at its size takes one core and
//    leaves the rest to the others;
//  - a task takes what is left once the tasks converting beside it keep theirs and each task
//    still to start has one; a task set up while others convert counts only those that will
//    still convert beside it once its turn comes (its turn is one of theirs);
//  - the last task of the run gets every core it can use: the tasks before it end first, and
//    it then converts alone;
//  - nothing ever waits on the budget: a task that finds it spent still gets one core.
// Plain arithmetic under a lock; shared by the workers of one run, each of which calls with its
// own task's number.

#include <map>
#include <mutex>

namespace engine {

class CoreBudget {
public:
    // `cores` of the machine; `parallel` tasks convert at once at most; `tasks` in the run.
    CoreBudget(int cores, int parallel, int tasks);

    // Cores for `task`, about to open its codecs, which can use `wanted` of them (0: any
    // number), whether it converts now or is set up ahead of its turn. Between 1 and `cores`;
    // held until release(). A task asks again for each pass it converts.
    int take(int task, int wanted);
    // The task's conversion work has ended (or never began): what it holds comes back, and the
    // run counts one task less. Once per task; later calls change nothing.
    void release(int task);

    int cores() const { return cores_; }
    int held(int task) const;
    int free() const;      // cores no task holds (negative while tasks share a core)
    int tasksLeft() const; // tasks not released

private:
    const int cores_;
    const int parallel_;
    int left_;
    std::map<int, int> held_; // task -> cores, of the tasks that took and are not released
    std::map<int, bool> released_;
    mutable std::mutex mutex_;
};

} // namespace engine
