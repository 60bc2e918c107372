#pragma once
// The engine's analysis of inputs, for the window and the command line: what an input holds
// (its streams, the picture's own orientation), the geometry of a shaped picture, a task's
// plan and the size arithmetic on it, the quality mode's sample encode, black borders,
// subtitles and their cues, and the priority of the threads that run this work. Everything
// here runs on the caller's thread (a worker of its own, never the window's where it opens a
// file).

#include "../CropDetect.h"
#include "../EditFilters.h"
#include "../QualitySample.h"
#include "../SizeBudget.h"
#include "../SourceStreams.h"
#include "../SubtitleSource.h"
#include "../TaskPlan.h"
#include "../ThreadPriority.h"
