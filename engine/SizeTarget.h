#pragma once
// A task whose file must not come out larger than a number of bytes (rmTargetSize). It
// converts its input more than once, on the task's worker thread:
//
//   1. where the picture's encoder takes two passes, a first pass that only measures the
//      picture (no sound, nothing written) and leaves its statistics in a temporary folder;
//   2. the pass that writes the file at the rates the target leaves (SizeBudget.h), spent as
//      the statistics say;
//   3. when the written file is larger than the target after all, that pass once more at a
//      picture rate scaled by the miss (the next lower sound rate for a file of sound only).
//      An encoder that missed by far more than a rate control misses did not follow its rate
//      (libvpx on heavy grain spends several times its rate at any rate asked): its last pass
//      holds a fixed quality instead, the finest whose bits a few sampled stretches of the
//      input show to fit.
//
// The rates follow from what the first pass finds when it has opened the input (its duration,
// the picture's size and rate), so a target that cannot be met ends the task before anything
// is written. The temporary folder goes when the task ends, however it ends; a file over the
// target is never kept.

#include "EngineTypes.h"
#include "SizeBudget.h"

#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <optional>

namespace engine {

struct OutputPlan;
class SecondPassRateTooLow;

// What one pass does.
struct PassPlan {
    int pass = 0, passCount = 0; // for the reports (TProgressInfo); 0 for a task of one pass
    bool measureOnly = false;    // the picture alone, through a muxer that keeps nothing
    int64_t sizeLimit = -1;      // the most bytes the finished file may hold; -1: any
};

// Thrown by a pass whose finished file holds more than its sizeLimit; the file is not kept.
struct OutputTooLarge {
    int64_t bytes;
};

class SizeTarget {
public:
    // Throws EngineError (stage Setup) when no temporary folder can be made.
    SizeTarget(const TOutputOptions& options, const QString& outputFile, int taskIndex);

    // Runs the passes; `convertOnce` converts the input once, calling shape() once its input is
    // open, and throws OutputTooLarge for a file over the pass's limit. Throws EngineError when
    // the target cannot be met, TaskStopped when a pass was stopped.
    void run(const std::function<void(SizeTarget&)>& convertOnce);

    // The pass about to begin as far as it is known before its input opens, for its first
    // report: nothing (0) before the first, whose passes follow from what it finds.
    PassPlan upcoming() const;

    // Called by each pass when the input is open and the output planned, before any encoder
    // opens: decides the rates (on the first call) and sets this pass's into `plan` and `pass`.
    // Throws EngineError when the target cannot be met.
    void shape(OutputPlan& plan, const SizeFacts& facts, PassPlan& pass);

    // The picture's bits per second at a quality on libx264's scale (QualitySample.h), measured
    // on the task's input; throws TaskStopped when the task was stopped meanwhile. Without it,
    // a pass over the target is only ever repeated at a scaled rate.
    using QualitySampler = std::function<int64_t(int quality)>;
    void setQualitySampler(QualitySampler sampler) { sampler_ = std::move(sampler); }

private:
    // After a file of `bytes` came out over the target: the rates for one more pass. False
    // when there is no further pass to try.
    bool retryAfter(int64_t bytes);
    // The finest quality whose sampled picture rate is at most `bitrate`; refuses the target
    // (naming the size the coarsest quality comes to) when even that one is over.
    int finestQualityWithin(int64_t bitrate);
    // Refuses the target with the size that the least rate the second pass takes comes to.
    [[noreturn]] void refuse(const SecondPassRateTooLow& low) const;
    [[noreturn]] void refuseBelow(const QString& encoder, int64_t leastVideoBitrate) const;
    void log(const QString& line) const;

    int64_t target_;
    QString outputFile_;
    int taskIndex_;
    QTemporaryDir stats_;

    std::optional<SizeFacts> facts_; // of the first pass; every pass converts the same input
    double aim_ = 1.0;
    bool twoPass_ = false;
    int64_t videoBitrate_ = 0, audioBitrate_ = 0;
    QualitySampler sampler_;
    std::optional<int> fixedQuality_; // the last pass's, when the encoder did not follow a rate
    int passesBegun_ = 0, passesPlanned_ = 0;
    bool measuring_ = false; // the pass under way only measures
    bool retried_ = false;
};

} // namespace engine
