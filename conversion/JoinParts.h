#pragma once
// The parts of a joined conversion as the engine takes them: a file with its span and its own
// edits, made from the records a row (or a planned input) of that file converts with.

#include "EngineTypes.h"
#include "TaskOptions.h"

#include <QList>
#include <QString>

#include <cstdint>

namespace conversion {

// The part that converts what `task` would convert of its input (its span and edits); its
// chapter is named `title` (empty: the file's name).
engine::TJoinPart joinPartOf(const TaskOptions& task, const QString& title = {});

// `task`'s part cut to the span from `startUs` to `endUs` of its input, named "片段 N" with N
// = `number`.
engine::TJoinPart spanPartOf(const TaskOptions& task, int64_t startUs, int64_t endUs, int number);

} // namespace conversion
