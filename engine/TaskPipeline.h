#pragma once
// One conversion task from start to end, driven from the calling (worker) thread: opens the
// input, plans and opens the output, runs demux -> decode -> filter -> encode -> mux for the
// chosen video and audio stream as concurrent stages (PipelineStages.h), then checks what was
// written, writes the trailer and renames the finished file.

#include "EngineTypes.h"

#include <QImage>
#include <QString>

#include <memory>

namespace engine {

class SizeTarget;
class TaskControl;
struct TaskPlan;

// What the pipeline tells the outside while it runs; called on the worker thread.
class TaskObserver {
public:
    virtual ~TaskObserver() = default;
    // Tasks take turns to convert, so that a task can be set up while others still convert.
    // Called once the input is open: takes the task's turn when one is free (waiting only for
    // the tasks before it that are taking theirs) and returns true, or returns false when every
    // turn is taken. True by default.
    virtual bool takeTurnIfFree() { return true; }
    // Called, when takeTurnIfFree() returned false, once the task is set up (encoders open,
    // header written): returns when its turn comes. Throws TaskStopped when the task is stopped
    // while it waits.
    virtual void waitForTurn() {}
    // Called before the codecs open, with the cores its encoders can use (`wanted`; 0: any
    // number): how many they may use, or 0 to keep the task's own thread counts (the default).
    virtual int takeCores(int wanted) {
        (void)wanted;
        return 0;
    }
    // Called once the conversion work of a task of one pass has ended (only checks, the
    // trailer, the rename and clean-up are left): its turn and its cores may go to the next
    // task now.
    virtual void workDone() {}
    // The first report comes when the task's turn came, with the input's duration, before any
    // other.
    virtual void progress(const TProgressInfo& info) = 0;
    virtual bool previewWanted() const = 0;
    virtual void previewFrame(const QImage& frame) = 0;
};

// Threads each codec and filter graph of a task may start; 0: as many as FFmpeg sees fit.
struct CodecThreads {
    int videoDecoder = 1;
    int videoEncoder = 1;
    int audio = 1; // decoder and encoder
    int filters = 1;
    // MP3 encoders that may encode segments of the sound at once when a task has no video
    // (LAME itself uses one thread).
    int audioSegments = 1;
};

// The cores an encoder can use at a picture of `width` x `height` (0: unknown): 1 for those
// that gain nothing from a second thread there (the MPEG-4 Part 2 family, FLV1, H.263, the
// Windows Media and RealVideo encoders, MPEG-1/2 up to standard definition), 0 (any number) for
// the others.
int encoderCoresWanted(const char* encoder, int width, int height);

// A task's share of `cores` when `parallelTasks` tasks run at once. The stages already run
// side by side, so a codec gets more than one thread only where the cores would otherwise idle;
// the threads of the stages themselves mostly wait and do not count.
CodecThreads codecThreadsFor(int cores, int parallelTasks);
// The threads of a task that was granted `granted` of `cores` for encoders that can use
// `wanted` (0: any number), from `base` (codecThreadsFor's share).
CodecThreads codecThreadsGranted(CodecThreads base, int cores, int wanted, int granted);

struct TaskSpec {
    int taskIndex = -1;
    QString inputFile;
    TInputOptions input;
    QString outputFile;
    TOutputOptions output;
    CodecThreads threads;
    TThreadPriority priority = tpNormal; // of every stage thread
};

class TaskPipeline {
public:
    TaskPipeline(TaskSpec job, TaskControl& control, TaskObserver& observer);
    ~TaskPipeline();
    TaskPipeline(const TaskPipeline&) = delete;
    TaskPipeline& operator=(const TaskPipeline&) = delete;

    // Runs to the end. Throws EngineError when the task fails and TaskStopped when Stop ended
    // it; in both cases no output file is left behind and no stage thread is left running. A
    // task whose file must fit a size converts more than once (SizeTarget.h).
    void run();

private:
    struct Run;
    // Converts the input once; `sized` (may be null) shapes the pass of a size target.
    void runPass(SizeTarget* sized);
    TaskSpec spec_;
    TaskControl& control_;
    TaskObserver& observer_;
    bool hasTurn_ = false; // the run's turn to convert, taken once for all passes
    // What the task does, planned when its input first opened; every pass converts by it.
    std::unique_ptr<TaskPlan> plan_;
};

} // namespace engine
