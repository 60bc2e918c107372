#include "FFmpegVCL.h"

#include "CoreBudget.h"
#include "EngineError.h"
#include "EngineLog.h"
#include "FileIdentity.h"
#include "LibraryVersions.h"
#include "OutputPlan.h"
#include "ProbeMemory.h"
#include "TaskControl.h"
#include "TaskPipeline.h"
#include "ThreadPriority.h"

#include <QMetaObject>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

namespace engine {
namespace {

// What a task keeps between AddTask/SetOutputFile and its run. Nothing of the file itself: the
// worker opens the input when the task runs.
struct TaskEntry {
    QString inputFile;
    TInputOptions input;
    bool hasOutput = false;
    QString outputFile;
    TOutputOptions output;
    QString outputError; // why SetOutputFile refused, reported if the task runs anyway
};

// The turns of a run: at most `count` tasks convert at once, and they begin in task order (the
// run launches its tasks in that order, from the first). The task after them is set up (input,
// encoders, header) while they convert and waits here for its turn, so that a list pays the
// set-up of each file in the shadow of the others. Paused, no task begins converting. The
// workers of one run share it; the owner only pauses and resumes it.
class RunTurns {
public:
    explicit RunTurns(int count) : free_(count) {}

    // Whether the task gets a turn as soon as the tasks before it have taken theirs; if so it
    // waits for that (they are only opening their inputs) and takes it.
    bool acquireIfFree(int task, TaskControl& control) {
        {
            std::lock_guard lock(mutex_);
            int before = 0; // tasks ahead of it that will still take a turn
            for (int t = next_; t < task; ++t)
                before += endedEarly_.count(t) == 0;
            if (paused_.load() || before >= free_)
                return false;
        }
        acquire(task, control);
        return true;
    }
    // Blocks until the task may convert; throws TaskStopped when it is stopped meanwhile.
    void acquire(int task, TaskControl& control) {
        // Stop wakes the wait (the handler runs under the control's lock, never under ours).
        control.setStopHandler([this] {
            std::lock_guard lock(mutex_);
            changed_.notify_all();
        });
        bool stopped = false;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] {
                return control.stopRequested() || (!paused_.load() && free_ > 0 && next_ == task);
            });
            stopped = control.stopRequested();
            if (!stopped) {
                --free_;
                advance();
                changed_.notify_all();
            }
        }
        control.setStopHandler({});
        if (stopped)
            throw TaskStopped();
    }
    // The task has ended: its turn, if it had one, goes to the next; if it had none, the tasks
    // after it no longer wait for it.
    void end(int task, bool hadTurn) {
        std::lock_guard lock(mutex_);
        if (hadTurn) {
            ++free_;
        } else if (task == next_) {
            advance();
        } else if (task > next_) {
            endedEarly_.insert(task);
        }
        changed_.notify_all();
    }
    void setPaused(bool paused) {
        paused_.store(paused);
        std::lock_guard lock(mutex_);
        changed_.notify_all();
    }

private:
    // The turn passes to the next task that has not ended already.
    void advance() {
        ++next_;
        while (endedEarly_.erase(next_) > 0)
            ++next_;
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    int free_;
    int next_ = 0;             // the task whose turn comes next
    std::set<int> endedEarly_; // tasks after next_ that ended without a turn
    std::atomic<bool> paused_{false};
};

// A running task's thread and its control. The owner keeps both until the thread is joined,
// so the control outlives every use the thread makes of it.
struct Worker {
    int taskIndex = -1;
    bool workDone = false; // only the trailer, the rename and clean-up are left
    std::unique_ptr<TaskControl> control;
    std::thread thread;

    ~Worker() {
        if (thread.joinable())
            thread.join();
    }
};

} // namespace

struct TFFmpegVCL::Impl {
    TFFmpegVCL* q = nullptr;
    std::vector<TaskEntry> tasks;
    TAVProbe probe;
    QString lastError;
    bool libLoaded = false;
    TThreadPriority priority = tpNormal;
    // Read by the workers for every frame; a shared flag so that "off" costs one load.
    std::shared_ptr<std::atomic<bool>> preview = std::make_shared<std::atomic<bool>>(false);

    // The run. Touched only on the owner's thread; the workers reach it only through queued
    // calls that carry the run's number and are dropped when it no longer matches.
    quint64 runId = 0;
    bool running = false;
    bool paused = false;
    int threadCount = 1;
    std::shared_ptr<RunTurns> turns;
    std::shared_ptr<CoreBudget> cores;
    CodecThreads codecThreads;
    size_t nextTask = 0;
    std::vector<std::unique_ptr<Worker>> workers;
    std::vector<std::unique_ptr<Worker>> ended; // of a Stop without waiting, joined later

    // A task's first report comes from its worker once the input is open, so that it carries
    // the duration. The rows learn of their tasks' starts in task order all the same: a first
    // report waits here until every task before it has had its own, or has ended. A task takes
    // its turn as soon as the one before it has converted, before that one's trailer and
    // rename; its first report also waits until no more than the thread count of tasks show as
    // converting, so that the rows see them start one for one that ended.
    std::vector<char> startTold, taskEnded;
    size_t nextStartToTell = 0;
    int shownConverting = 0; // tasks whose start was told and whose termination was not
    std::map<size_t, TProgressInfo> heldStarts;

    void launchPending();
    void launch(int taskIndex);
    void workDoneArrived(quint64 run, int taskIndex);
    void progressArrived(quint64 run, const TProgressInfo& info);
    void tellStartsInOrder(quint64 run);
    void workerEnded(quint64 run, int taskIndex, const TTerminateInfo& info);

    class QueuedObserver;
};

// Carries a worker's reports to the owner's thread.
class TFFmpegVCL::Impl::QueuedObserver : public TaskObserver {
public:
    QueuedObserver(TFFmpegVCL* owner, quint64 run, int taskIndex,
                   std::shared_ptr<std::atomic<bool>> preview, std::shared_ptr<RunTurns> turns,
                   std::shared_ptr<CoreBudget> cores, TaskControl& control)
        : owner_(owner), run_(run), task_(taskIndex), preview_(std::move(preview)),
          turns_(std::move(turns)), cores_(std::move(cores)), control_(control) {}

    bool takeTurnIfFree() override {
        hasTurn_ = turns_->acquireIfFree(task_, control_);
        return hasTurn_;
    }
    void waitForTurn() override {
        turns_->acquire(task_, control_);
        hasTurn_ = true;
    }
    int takeCores(int wanted) override { return cores_->take(task_, wanted); }
    void workDone() override {
        endTurn();
        // The owner sets up the next task while this one finishes.
        TFFmpegVCL* owner = owner_;
        const quint64 run = run_;
        const int task = task_;
        QMetaObject::invokeMethod(
            owner, [owner, run, task] { owner->d->workDoneArrived(run, task); },
            Qt::QueuedConnection);
    }
    // When the task's work is done, or at the latest once its termination is on its way. Its
    // cores go back with its turn.
    void endTurn() {
        if (turnEnded_)
            return;
        turnEnded_ = true;
        cores_->release(task_);
        turns_->end(task_, hasTurn_);
    }

    void progress(const TProgressInfo& info) override {
        TFFmpegVCL* owner = owner_;
        const quint64 run = run_;
        QMetaObject::invokeMethod(
            owner, [owner, run, info] { owner->d->progressArrived(run, info); },
            Qt::QueuedConnection);
    }
    bool previewWanted() const override { return preview_->load(std::memory_order_relaxed); }
    void previewFrame(const QImage& frame) override {
        TFFmpegVCL* owner = owner_;
        const quint64 run = run_;
        const int task = task_;
        QMetaObject::invokeMethod(
            owner,
            [owner, run, task, frame] {
                if (owner->d->running && owner->d->runId == run && owner->d->preview->load())
                    emit owner->OnPreviewFrame(task, frame);
            },
            Qt::QueuedConnection);
    }

private:
    TFFmpegVCL* owner_;
    quint64 run_;
    int task_;
    std::shared_ptr<std::atomic<bool>> preview_;
    std::shared_ptr<RunTurns> turns_;
    std::shared_ptr<CoreBudget> cores_;
    TaskControl& control_;
    bool hasTurn_ = false;
    bool turnEnded_ = false;
};

void TFFmpegVCL::Impl::launchPending() {
    // One task more than convert at once: it sets itself up and waits for its turn. A task
    // that is only finishing its file does not count.
    const auto busy = [this] {
        return std::count_if(workers.begin(), workers.end(),
                             [](const auto& w) { return !w->workDone; });
    };
    while (running && !paused && busy() < threadCount + 1 && nextTask < tasks.size())
        launch(static_cast<int>(nextTask++));
}

void TFFmpegVCL::Impl::workDoneArrived(quint64 run, int taskIndex) {
    if (run != runId || !running)
        return;
    for (const auto& w : workers) {
        if (w->taskIndex == taskIndex)
            w->workDone = true;
    }
    launchPending();
}

void TFFmpegVCL::Impl::launch(int taskIndex) {
    const TaskEntry& task = tasks[static_cast<size_t>(taskIndex)];
    TaskSpec job;
    job.taskIndex = taskIndex;
    job.inputFile = task.inputFile;
    job.input = task.input;
    job.outputFile = task.outputFile;
    job.output = task.output;
    job.threads = codecThreads;
    job.priority = priority;
    QString refused;
    if (!task.hasOutput)
        refused = task.outputError.isEmpty()
                      ? QStringLiteral("任务没有设置输出文件。文件：“%1”").arg(task.inputFile)
                      : task.outputError;

    auto worker = std::make_unique<Worker>();
    worker->taskIndex = taskIndex;
    worker->control = std::make_unique<TaskControl>();
    if (paused)
        worker->control->pause();
    TFFmpegVCL* owner = q;
    const quint64 run = runId;
    const TThreadPriority prio = priority;
    worker->thread = std::thread([owner, run, prio, job = std::move(job), refused,
                                  control = worker->control.get(), preview = preview, turns = turns,
                                  cores = cores]() mutable {
        nameCurrentThread("task");
        // First, so that the codec threads this task creates inherit the priority.
        if (!applyThreadPriority(prio))
            enginelog::write(llWarning,
                             QStringLiteral("任务 %1：无法设置线程优先级").arg(job.taskIndex));
        TTerminateInfo info;
        info.TaskIndex = job.taskIndex;
        bool stopped = false;
        QueuedObserver observer(owner, run, job.taskIndex, preview, turns, cores, *control);
        if (!refused.isEmpty()) {
            info.Exception = true;
            info.ExceptionMsg = refused;
        } else {
            try {
                TaskPipeline pipeline(job, *control, observer);
                pipeline.run();
                info.Finished = true;
            } catch (const TaskStopped&) {
                stopped = true;
            } catch (const EngineError& e) {
                info.Exception = true;
                info.ExceptionMsg = e.message();
            } catch (const std::exception& e) {
                info.Exception = true;
                info.ExceptionMsg = QStringLiteral("转换“%1”时发生内部错误：%2")
                                        .arg(job.inputFile, QString::fromUtf8(e.what()));
            }
        }
        if (info.Exception)
            enginelog::write(
                llError, QStringLiteral("任务 %1：%2").arg(job.taskIndex).arg(info.ExceptionMsg));
        if (!stopped) {
            // The owner joins the thread when this arrives (Stop has forgotten a stopped run).
            QMetaObject::invokeMethod(
                owner, [owner, run, info] { owner->d->workerEnded(run, info.TaskIndex, info); },
                Qt::QueuedConnection);
        }
        observer.endTurn();
    });
    workers.push_back(std::move(worker));
}

void TFFmpegVCL::Impl::progressArrived(quint64 run, const TProgressInfo& info) {
    if (!running || runId != run)
        return;
    const size_t task = static_cast<size_t>(info.TaskIndex);
    if (startTold.at(task)) {
        emit q->OnProgress(info);
        return;
    }
    heldStarts[task] = info; // a later report of a waiting task replaces the one before
    tellStartsInOrder(run);
}

void TFFmpegVCL::Impl::tellStartsInOrder(quint64 run) {
    while (running && runId == run && nextStartToTell < startTold.size()) {
        const size_t task = nextStartToTell;
        const auto held = heldStarts.find(task);
        if (held != heldStarts.end()) {
            // Until a termination is told, and never while paused.
            if (shownConverting >= threadCount || paused)
                return;
            const TProgressInfo info = held->second;
            heldStarts.erase(held);
            startTold[task] = true;
            ++shownConverting;
            ++nextStartToTell;
            emit q->OnProgress(info); // a handler may stop the run: checked above
        } else if (taskEnded[task]) {
            ++nextStartToTell;
        } else {
            return;
        }
    }
}

void TFFmpegVCL::Impl::workerEnded(quint64 run, int taskIndex, const TTerminateInfo& info) {
    if (run != runId || !running)
        return;
    // A task that ends before it could tell its start (a task before it is still converting)
    // tells its last report just before its termination, so that its row shows how far it
    // came; one that failed gets only its termination.
    taskEnded.at(static_cast<size_t>(taskIndex)) = true;
    std::optional<TProgressInfo> untold;
    if (const auto held = heldStarts.find(static_cast<size_t>(taskIndex));
        held != heldStarts.end()) {
        if (!info.Exception)
            untold = held->second;
        heldStarts.erase(held);
    }
    tellStartsInOrder(run);
    if (run != runId || !running)
        return;
    const auto it = std::find_if(workers.begin(), workers.end(),
                                 [taskIndex](const auto& w) { return w->taskIndex == taskIndex; });
    if (it != workers.end()) {
        if ((*it)->thread.joinable())
            (*it)->thread.join();
        workers.erase(it);
    }
    launchPending();
    if (startTold.at(static_cast<size_t>(taskIndex)))
        --shownConverting;
    if (untold) {
        emit q->OnProgress(*untold);
        if (run != runId || !running)
            return; // its handler stopped the run
    }
    emit q->OnTerminate(info);
    // A handler may have stopped the run, or (in a nested event loop) already ended it.
    if (running && runId == run)
        tellStartsInOrder(run);
    if (running && runId == run && workers.empty() && nextTask >= tasks.size()) {
        running = false;
        TTerminateInfo all;
        all.TaskIndex = -1;
        all.Finished = true;
        emit q->OnTerminate(all);
    }
}

TFFmpegVCL::TFFmpegVCL(QObject* parent) : QObject(parent), d(std::make_unique<Impl>()) {
    d->q = this;
    qRegisterMetaType<engine::TProgressInfo>("engine::TProgressInfo");
    qRegisterMetaType<engine::TTerminateInfo>("engine::TTerminateInfo");
}

TFFmpegVCL::~TFFmpegVCL() {
    Stop(true);
    d->ended.clear();
}

bool TFFmpegVCL::AVLibLoaded() const {
    return d->libLoaded;
}

bool TFFmpegVCL::LoadAVLib(const QString& path) {
    Q_UNUSED(path); // the libraries are linked when the program is built
    const QString mismatch = runningLibraryMismatch();
    d->libLoaded = mismatch.isEmpty();
    if (!d->libLoaded)
        d->lastError = mismatch;
    return d->libLoaded;
}

TAVProbe& TFFmpegVCL::AVProbe() {
    return d->probe;
}

namespace {

// Why an input cannot become a task, from what is known without opening it; empty when it can.
QString inputRefusal(const QString& fileName, const TInputOptions& options) {
    if (fileName.trimmed().isEmpty())
        return QStringLiteral("没有指定输入文件");
    // A file the probe could not use is refused with what the probe found.
    if (const auto refusal = probememory::refusalOf(fileName))
        return *refusal;
    if (!options.FileFormat.isEmpty() &&
        !av_find_input_format(options.FileFormat.toUtf8().constData()))
        return QStringLiteral("未知的输入格式“%1”。文件：“%2”").arg(options.FileFormat, fileName);
    return {};
}

// Why options cannot write `fileName` for `inputFile`; empty when they can. Touches no file.
QString outputRefusal(const QString& inputFile, const QString& fileName,
                      const TOutputOptions& options) {
    QString why;
    if (fileName.trimmed().isEmpty())
        return QStringLiteral("没有指定输出文件");
    if (isSamePathSpelling(inputFile, fileName))
        // Links and other spellings of the same file are found when the task runs.
        return QStringLiteral("输出文件“%1”就是输入文件，转换不会覆盖输入文件").arg(fileName);
    TOutputOptions record = options;
    record.FileName = fileName;
    if (!planOutput(record, fileName, SourceHints{}, &why))
        return QStringLiteral("%1。输出文件：“%2”").arg(why, fileName);
    return {};
}

} // namespace

int TFFmpegVCL::AddTask(const QString& fileName, const TInputOptions& options) {
    if (!CheckInput(fileName, options))
        return -1;
    TaskEntry task;
    task.inputFile = fileName;
    task.input = options;
    task.input.FileName = fileName;
    d->tasks.push_back(std::move(task));
    return static_cast<int>(d->tasks.size()) - 1;
}

bool TFFmpegVCL::CheckInput(const QString& fileName, const TInputOptions& options) {
    const QString why = inputRefusal(fileName, options);
    if (why.isEmpty())
        return true;
    d->lastError = why;
    return false;
}

bool TFFmpegVCL::CheckOutput(const QString& inputFile, const QString& fileName,
                             const TOutputOptions& options) {
    const QString why = outputRefusal(inputFile, fileName, options);
    if (why.isEmpty())
        return true;
    d->lastError = why;
    return false;
}

int TFFmpegVCL::AddFailedTask(const QString& fileName, const QString& reason) {
    TaskEntry task;
    task.inputFile = fileName;
    task.input.FileName = fileName;
    task.outputError = reason;
    d->tasks.push_back(std::move(task));
    return static_cast<int>(d->tasks.size()) - 1;
}

bool TFFmpegVCL::SetOutputFile(int taskIndex, const QString& fileName,
                               const TOutputOptions& options) {
    if (taskIndex < 0 || taskIndex >= TaskCount()) {
        d->lastError = QStringLiteral("任务序号 %1 不存在").arg(taskIndex);
        return false;
    }
    TaskEntry& task = d->tasks[static_cast<size_t>(taskIndex)];
    task.hasOutput = false;
    task.outputFile = fileName;
    task.output = options;
    task.output.FileName = fileName;
    const QString why = outputRefusal(task.inputFile, fileName, options);
    if (!why.isEmpty()) {
        task.outputError = QStringLiteral("设置失败：") + why;
        d->lastError = why;
        return false;
    }
    task.outputError.clear();
    task.hasOutput = true;
    return true;
}

bool TFFmpegVCL::RemoveTask(int taskIndex) {
    if (d->running) {
        d->lastError = QStringLiteral("转换进行中，不能删除任务");
        return false;
    }
    if (taskIndex < 0 || taskIndex >= TaskCount()) {
        d->lastError = QStringLiteral("任务序号 %1 不存在").arg(taskIndex);
        return false;
    }
    d->tasks.erase(d->tasks.begin() + taskIndex);
    return true;
}

void TFFmpegVCL::ClearTasks() {
    if (d->running)
        Stop(true);
    d->tasks.clear();
}

int TFFmpegVCL::TaskCount() const {
    return static_cast<int>(d->tasks.size());
}

void TFFmpegVCL::Start(int threadCount) {
    if (d->running)
        return;
    d->ended.clear();
    d->running = true;
    d->paused = false;
    ++d->runId;
    d->threadCount = std::max(1, threadCount);
    d->turns = std::make_shared<RunTurns>(d->threadCount);
    d->cores = std::make_shared<CoreBudget>(std::max(1, QThread::idealThreadCount()),
                                            d->threadCount, static_cast<int>(d->tasks.size()));
    d->nextTask = 0;
    d->startTold.assign(d->tasks.size(), false);
    d->taskEnded.assign(d->tasks.size(), false);
    d->nextStartToTell = 0;
    d->shownConverting = 0;
    d->heldStarts.clear();
    const int cores = std::max(1, QThread::idealThreadCount());
    const int parallel = std::max(1, std::min(d->threadCount, static_cast<int>(d->tasks.size())));
    d->codecThreads = codecThreadsFor(cores, parallel);
    if (d->tasks.empty()) {
        const quint64 run = d->runId;
        QMetaObject::invokeMethod(
            this,
            [this, run] {
                if (d->running && d->runId == run) {
                    d->running = false;
                    TTerminateInfo all;
                    all.TaskIndex = -1;
                    all.Finished = true;
                    emit OnTerminate(all);
                }
            },
            Qt::QueuedConnection);
        return;
    }
    d->launchPending();
}

void TFFmpegVCL::Pause() {
    if (!d->running || d->paused)
        return;
    d->paused = true;
    d->turns->setPaused(true);
    for (const auto& w : d->workers)
        w->control->pause();
}

void TFFmpegVCL::Resume() {
    if (!d->running || !d->paused)
        return;
    d->paused = false;
    d->turns->setPaused(false);
    for (const auto& w : d->workers)
        w->control->resume();
    d->launchPending();
    d->tellStartsInOrder(d->runId);
}

void TFFmpegVCL::Stop(bool wait) {
    // A new run number drops every report of this run still on its way.
    ++d->runId;
    d->running = false;
    d->paused = false;
    for (const auto& w : d->workers)
        w->control->stop();
    for (auto& w : d->workers)
        d->ended.push_back(std::move(w));
    d->workers.clear();
    if (wait)
        d->ended.clear();
}

bool TFFmpegVCL::Running() const {
    return d->running;
}
bool TFFmpegVCL::Paused() const {
    return d->paused;
}

bool TFFmpegVCL::Preview() const {
    return d->preview->load();
}
void TFFmpegVCL::SetPreview(bool on) {
    d->preview->store(on);
}

TThreadPriority TFFmpegVCL::ThreadPriority() const {
    return d->priority;
}
void TFFmpegVCL::SetThreadPriority(TThreadPriority priority) {
    d->priority = priority;
}

QString TFFmpegVCL::LastErrMsg() const {
    return d->lastError;
}

} // namespace engine
