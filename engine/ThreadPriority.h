#pragma once
// The scheduling priority of the calling thread. Each task runs on a fresh worker thread that
// calls applyThreadPriority first, so that the codec threads it creates inherit the priority
// (without privileges a thread can lower its priority but never raise it again).

#include "EngineTypes.h"

#include <QtGlobal>

namespace engine {

// tpIdle: SCHED_IDLE; tpLowest, tpLower, tpNormal: nice 10, 5, 0. False when the system
// refused (the thread then keeps its priority).
bool applyThreadPriority(TThreadPriority priority);

// The nice value the calling thread runs with, and whether it is under SCHED_IDLE (tests).
int currentThreadNice();
bool currentThreadIsIdle();

// Names the calling thread (at most 15 characters are kept), as the system's tools and the
// benchmark show it. Threads it creates afterwards start with the same name, so a codec's own
// threads carry the name of the thread that opened the codec.
void nameCurrentThread(const char* name);

// The system's number for the calling thread, as log lines show it.
quint64 currentThreadNumber();

} // namespace engine
