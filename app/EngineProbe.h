#pragma once
// The window's probe of an added file, on the engine's probe. Safe on several worker threads
// at once: every call has a probe object of its own. It lowers the calling thread's priority
// for good ("最低优先级进行"): call it on worker threads only.

#include "MediaRow.h"

#include <atomic>
#include <optional>

medialist::ProbeResult probeWithEngine(const QString& path);

// The picture's bits per second of `input` converted with `settings` in the quality mode, from a
// sample encode of a few seconds on the engine (nothing when it fails). Lowers the calling
// thread's priority to idle for good: call it on worker threads only.
std::optional<int64_t> sampleWithEngine(const QString& input,
                                        const conversion::RowSettings& settings,
                                        const std::atomic<bool>& cancel);
