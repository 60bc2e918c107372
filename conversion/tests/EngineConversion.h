#pragma once
// One task converted through the engine as the window hands it over, for the tests that hold
// an estimate against the file it comes to.

#include "TaskOptions.h"

// True when the task finished within `timeoutMs`.
bool convertWithEngine(const conversion::TaskOptions& task, int timeoutMs);
