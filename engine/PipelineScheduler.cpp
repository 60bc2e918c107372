#include "PipelineScheduler.h"

#include "EngineError.h"
#include "TaskControl.h"
#include "ThreadPriority.h"

#include <algorithm>

namespace engine {

void PipelineScheduler::Worker::join() {
    std::lock_guard lock(joinMutex_);
    if (thread_.joinable())
        thread_.join();
    joined_.store(true, std::memory_order_release);
}

PipelineScheduler::PipelineScheduler(TaskControl& control, TThreadPriority priority)
    : control_(control), priority_(priority) {}

PipelineScheduler::~PipelineScheduler() {
    control_.setStopHandler({});
    abortQueues();
    joinWorkers();
}

StageQueue& PipelineScheduler::addQueue(size_t capacity) {
    std::lock_guard lock(mutex_);
    queues_.push_back(std::make_unique<StageQueue>(capacity, &control_));
    if (aborted_)
        queues_.back()->abort();
    return *queues_.back();
}

void PipelineScheduler::addStage(std::function<void()> body, std::string name) {
    stages_.push_back({std::move(body), std::move(name)});
}

void PipelineScheduler::send(StageQueue& queue, StreamItem item) {
    if (!queue.push(std::move(item)))
        throw StageAborted();
}

StreamItem PipelineScheduler::receive(StageQueue& queue) {
    std::optional<StreamItem> item = queue.pop();
    if (!item)
        throw StageAborted();
    return std::move(*item);
}

void PipelineScheduler::abortQueues() {
    std::lock_guard lock(mutex_);
    aborted_ = true;
    for (const auto& queue : queues_)
        queue->abort();
}

void PipelineScheduler::fail(std::exception_ptr error) {
    {
        std::lock_guard lock(mutex_);
        if (!failure_)
            failure_ = std::move(error);
    }
    abortQueues();
}

void PipelineScheduler::runOnThread(const std::function<void()>& body, const std::string& name,
                                    Worker* worker) {
    nameCurrentThread(name.c_str());
    // The task's worker already runs at this priority and new threads inherit it; set anyway,
    // so that no stage depends on how it was started.
    applyThreadPriority(priority_);
    try {
        body();
        if (worker)
            worker->completed_.store(true, std::memory_order_release);
    } catch (const StageAborted&) {
    } catch (...) {
        fail(std::current_exception());
    }
    if (worker)
        worker->done_.store(true, std::memory_order_release);
}

std::shared_ptr<PipelineScheduler::Worker>
PipelineScheduler::startWorker(std::function<void()> body, std::string name) {
    auto worker = std::make_shared<Worker>();
    std::lock_guard lock(mutex_);
    // Workers that were waited for are forgotten, so a long run keeps only the ones in flight.
    workers_.erase(std::remove_if(workers_.begin(), workers_.end(),
                                  [](const std::shared_ptr<Worker>& w) {
                                      return w->joined_.load(std::memory_order_acquire);
                                  }),
                   workers_.end());
    Worker* raw = worker.get();
    // Set before anyone else can see the worker; join() takes the same lock.
    std::lock_guard joinable(raw->joinMutex_);
    raw->thread_ = std::thread([this, raw, body = std::move(body), name = std::move(name)] {
        runOnThread(body, name, raw);
    });
    workers_.push_back(worker);
    return worker;
}

void PipelineScheduler::joinWorkers() {
    std::vector<std::shared_ptr<Worker>> workers;
    {
        std::lock_guard lock(mutex_);
        workers = workers_;
    }
    for (const auto& worker : workers)
        worker->join();
}

void PipelineScheduler::run() {
    // Stop wakes every stage that waits on a queue; a stage busy in FFmpeg sees the stop at its
    // next packet or frame, or through the interrupt callback.
    control_.setStopHandler([this] { abortQueues(); });
    std::vector<std::thread> threads;
    threads.reserve(stages_.size());
    try {
        for (Stage& stage : stages_)
            threads.emplace_back([this, &stage] { runOnThread(stage.body, stage.name, nullptr); });
    } catch (...) {
        // No thread for a stage: end the ones that started.
        fail(std::current_exception());
    }
    for (std::thread& t : threads)
        t.join();
    // No stage is left to start a worker.
    joinWorkers();
    control_.setStopHandler({});
    if (control_.stopRequested())
        throw TaskStopped();
    std::lock_guard lock(mutex_);
    if (failure_)
        std::rethrow_exception(failure_);
}

} // namespace engine
