#pragma once
// The window's probe of an added file, on the engine's probe. Safe on several worker threads
// at once: every call has a probe object of its own. It lowers the calling thread's priority
// for good ("最低优先级进行"): call it on worker threads only.

#include "MediaRow.h"

medialist::ProbeResult probeWithEngine(const QString& path);
