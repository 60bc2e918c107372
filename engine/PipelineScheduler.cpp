#include "PipelineScheduler.h"

#include "EngineError.h"
#include "TaskControl.h"
#include "ThreadPriority.h"

#include <thread>

namespace engine {

PipelineScheduler::PipelineScheduler(TaskControl& control, TThreadPriority priority)
    : control_(control), priority_(priority) {}

PipelineScheduler::~PipelineScheduler() {
    control_.setStopHandler({});
}

StageQueue& PipelineScheduler::addQueue(size_t capacity) {
    queues_.push_back(std::make_unique<StageQueue>(capacity));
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
    for (const auto& queue : queues_)
        queue->abort();
}

void PipelineScheduler::fail(std::exception_ptr error) {
    {
        std::lock_guard lock(failMutex_);
        if (!failure_)
            failure_ = std::move(error);
    }
    abortQueues();
}

void PipelineScheduler::run() {
    // Stop wakes every stage that waits on a queue; a stage busy in FFmpeg sees the stop at its
    // next packet or frame, or through the interrupt callback.
    control_.setStopHandler([this] { abortQueues(); });
    std::vector<std::thread> threads;
    threads.reserve(stages_.size());
    try {
        for (Stage& stage : stages_) {
            threads.emplace_back([this, &stage] {
                nameCurrentThread(stage.name.c_str());
                // The task's worker already runs at this priority and new threads inherit it;
                // set anyway, so that no stage depends on how it was started.
                applyThreadPriority(priority_);
                try {
                    stage.body();
                } catch (const StageAborted&) {
                } catch (...) {
                    fail(std::current_exception());
                }
            });
        }
    } catch (...) {
        // No thread for a stage: end the ones that started.
        fail(std::current_exception());
    }
    for (std::thread& t : threads)
        t.join();
    control_.setStopHandler({});
    if (control_.stopRequested())
        throw TaskStopped();
    if (failure_)
        std::rethrow_exception(failure_);
}

} // namespace engine
