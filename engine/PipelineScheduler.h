#pragma once
// Runs the stages of one task, each on a thread of its own, and waits for all of them. The
// stages meet only through the queues the scheduler owns. The first failure of any stage, or
// Stop, aborts every queue, so that every stage ends (none waits for ever on a neighbour that
// is gone); run() then reports that failure. Created, run and destroyed on the task's worker
// thread.

#include "EngineTypes.h"
#include "StageQueue.h"

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace engine {

class TaskControl;

// Thrown inside a stage that finds its queue aborted: the stage ends quietly, since whoever
// aborted the queues has already said why.
struct StageAborted {};

class PipelineScheduler {
public:
    // Every stage thread runs at `priority`.
    PipelineScheduler(TaskControl& control, TThreadPriority priority);
    ~PipelineScheduler();
    PipelineScheduler(const PipelineScheduler&) = delete;
    PipelineScheduler& operator=(const PipelineScheduler&) = delete;

    // A queue of at most `capacity` items, owned by the scheduler.
    StageQueue& addQueue(size_t capacity);
    // A stage: `body` runs on its own thread (named `name`) until its input ends. It throws
    // EngineError (or any exception) to fail the task, StageAborted when a queue was aborted
    // under it.
    void addStage(std::function<void()> body, std::string name = "stage");

    // Starts every stage and waits until all have ended. Throws TaskStopped when Stop ended the
    // run, else rethrows the first failure of a stage. Runs once.
    void run();

    // Push and pop that turn an aborted queue into StageAborted.
    static void send(StageQueue& queue, StreamItem item);
    static StreamItem receive(StageQueue& queue);

private:
    void fail(std::exception_ptr error);
    void abortQueues();

    TaskControl& control_;
    TThreadPriority priority_;
    std::vector<std::unique_ptr<StageQueue>> queues_;
    struct Stage {
        std::function<void()> body;
        std::string name;
    };
    std::vector<Stage> stages_;
    std::mutex failMutex_;
    std::exception_ptr failure_;
};

} // namespace engine
