#pragma once
// Runs a plan on the conversion engine. Runs on the thread that owns the QCoreApplication;
// returns when every input has ended, or when Ctrl+C or SIGTERM stopped it.

#include "ConversionPlan.h"
#include "ProgressReport.h"

namespace cli {

struct BatchSettings {
    int jobs = 1;              // files converting at once
    bool skipExisting = false; // an input whose output exists is passed over
};

// The engine is handed the plan a window of tasks at a time, each task made only when its
// window comes: an input is checked (there, readable, its output not there yet with
// skipExisting) just before, and opened by the engine's worker that converts it. An input
// that cannot convert fails alone and the others go on. Inputs that share an output (with
// overwrite) are never in one window, so they never convert at the same time.
//
// Reports every input's start, progress and end and the closing summary through `report`.
// Returns an ExitStatus: converted (every input converted or was skipped), some failed, cannot
// start (the libraries do not load), or interrupted (the engine is stopped first, which
// removes the unfinished files).
int runBatch(const Plan& plan, const BatchSettings& settings, ProgressReport& report);

} // namespace cli
