#pragma once
// Runs a planned batch on the conversion engine. Runs on the thread that owns the
// QCoreApplication; returns when every task has ended, or when Ctrl+C or SIGTERM stopped it.

#include "CliArguments.h"
#include "ProgressReport.h"

#include <vector>

namespace cli {

// Every task is handed to the engine (AddTask, SetOutputFile) before the first one starts, so
// an input that does not open or options the engine refuses stop the batch with nothing
// converted. Reports progress, each finished file's output path and every failure through
// `report`. Returns an ExitStatus: converted, some failed, cannot start, or interrupted (the
// engine is stopped first, which removes the unfinished files).
int runBatch(const std::vector<PlannedTask>& plan, int jobs, ProgressReport& report);

} // namespace cli
