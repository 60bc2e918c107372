#pragma once
// How many bits a second a task's picture takes at a fixed quality (rmQuality), measured on a
// few short stretches of the span it converts, shaped as it will be (cropped, turned,
// subtitles burned in): what the list's estimate of such a row's size rests on, since no rate
// says it in advance. Encodes the picture only and writes nothing. Runs on the
// caller's thread, a worker of the caller's (never the window's): opening and encoding take
// seconds.

#include "EngineTypes.h"
#include "TaskPlan.h"

#include <QString>

#include <atomic>

namespace engine {

// The picture's bits per second over the stretches of `inputFile` converted as `plan` says (at
// the quality its picture holds). Throws EngineError when the input or the encoder cannot do
// it (no picture, an encoder without a quality scale), TaskStopped when `cancel` was set
// meanwhile.
int64_t sampleVideoBitrate(const QString& inputFile, const TaskPlan& plan,
                           const std::atomic<bool>& cancel);

// The same for a task's records (input.FileName is the input): the input is opened once to
// plan the task, then sampled.
int64_t sampleVideoBitrate(const TInputOptions& input, const TOutputOptions& output,
                           const std::atomic<bool>& cancel);

} // namespace engine
