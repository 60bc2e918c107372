#pragma once
// Runs the stages of one task, each on a thread of its own, and waits for all of them. The
// stages meet only through the queues the scheduler owns; a consumer holds at its queue while
// the task is paused. The first failure of any stage or worker, or Stop, aborts every queue, so
// that every stage ends (none waits for ever on a neighbour that is gone); run() then reports
// that failure. Every thread it starts runs at the task's priority. Created, run and destroyed
// on the task's worker thread; addQueue and startWorker may also be called by running stages.

#include "EngineTypes.h"
#include "StageQueue.h"

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace engine {

class TaskControl;

// Thrown inside a stage that finds its queue aborted: the stage ends quietly, since whoever
// aborted the queues has already said why.
struct StageAborted {};

class PipelineScheduler {
public:
    // A thread a stage starts for part of its work (an encoder of one segment of the sound).
    class Worker {
    public:
        // Whether its body has returned (or thrown).
        bool done() const { return done_.load(std::memory_order_acquire); }
        // Whether its body ran to its end; false when it failed or found its queue aborted.
        bool completed() const { return completed_.load(std::memory_order_acquire); }
        // Waits until the body has returned.
        void join();

    private:
        friend class PipelineScheduler;
        std::mutex joinMutex_;
        std::thread thread_;
        std::atomic<bool> done_{false}, completed_{false}, joined_{false};
    };

    PipelineScheduler(TaskControl& control, TThreadPriority priority);
    ~PipelineScheduler(); // joins every worker still running
    PipelineScheduler(const PipelineScheduler&) = delete;
    PipelineScheduler& operator=(const PipelineScheduler&) = delete;

    // A queue of at most `capacity` items, owned by the scheduler; its consumer holds while the
    // task is paused. One added after an abort starts aborted.
    StageQueue& addQueue(size_t capacity);
    // A stage: `body` runs on its own thread (named `name`) until its input ends. It throws
    // EngineError (or any exception) to fail the task, StageAborted when a queue was aborted
    // under it.
    void addStage(std::function<void()> body, std::string name = "stage");
    // While the run goes on: `body` on a new thread, failing the task as a stage would. The
    // starting stage waits for it (Worker::join); run() joins any that are left.
    std::shared_ptr<Worker> startWorker(std::function<void()> body, std::string name);

    // Starts every stage and waits until all have ended. Throws TaskStopped when Stop ended the
    // run, else rethrows the first failure of a stage. Runs once.
    void run();

    // Push and pop that turn an aborted queue (or a stopped task) into StageAborted.
    static void send(StageQueue& queue, StreamItem item);
    static StreamItem receive(StageQueue& queue);

private:
    void fail(std::exception_ptr error);
    void abortQueues();
    void runOnThread(const std::function<void()>& body, const std::string& name, Worker* worker);
    void joinWorkers();

    TaskControl& control_;
    TThreadPriority priority_;
    struct Stage {
        std::function<void()> body;
        std::string name;
    };
    std::vector<Stage> stages_;
    std::mutex mutex_; // the queues, the workers, the failure
    std::vector<std::unique_ptr<StageQueue>> queues_;
    std::vector<std::shared_ptr<Worker>> workers_;
    bool aborted_ = false;
    std::exception_ptr failure_;
};

} // namespace engine
