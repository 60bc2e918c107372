#pragma once
// What a row's file will come to before it converts, and whether its size target can work:
// the list shows the one in "转换大小" until the row converts, the window and the command line
// refuse the other before anything is written. Both come from the engine's plan of the row's
// task (TaskPlan.h) on what probing found of the row's input, and the engine's size arithmetic
// (SizeBudget.h).

#include "RowSettings.h"

#include "Analysis.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace conversion {

// What the engine plans of the input a probe described.
engine::PlanSource planSourceOf(const SourceFacts& source);

// The engine's plan of the row's task on this input; nothing (with *error) when the row's
// records cannot work on it.
std::optional<engine::TaskPlan> taskPlanOf(const RowSettings& settings, const SourceFacts& source,
                                           QString* error = nullptr);

// The size facts of that plan (empty ones, of no duration, when there is none).
engine::SizeFacts sizeFactsOf(const RowSettings& settings, const SourceFacts& source);

// The bytes the row's file should hold: from its rates in the bit-rate mode, what its target
// leaves in the size mode, and in the quality mode from `sampledVideoBitrate` (the picture's
// rate a sample encode measured; until it is known, nothing). Nothing when it cannot be told:
// an unknown duration, a target that cannot work, lossless sound.
std::optional<int64_t> estimatedBytes(const RowSettings& settings, const SourceFacts& source,
                                      std::optional<int64_t> sampledVideoBitrate = std::nullopt);
// The same from the row's plan, made already.
std::optional<int64_t> estimatedBytes(const RowSettings& settings, const engine::TaskPlan& plan,
                                      std::optional<int64_t> sampledVideoBitrate = std::nullopt);

// How a refusal names sizes: in decimal megabytes, as the command line's "M" counts, or in the
// list's (ListTexts.h), as the window counts.
enum class SizeUnit { Decimal, List };

// Why the row's size target cannot work, naming the smallest size that does; empty when it can,
// and for a row not in the size mode or whose input's duration is not known yet.
QString sizeTargetRefusal(const RowSettings& settings, const SourceFacts& source,
                          SizeUnit unit = SizeUnit::Decimal);

// Why a change from `before` to `after` cannot be made to a row: its size target fitted and no
// longer does (a format, an entry, an edit or a rate mode that takes more room), in the list's
// unit. Empty when it can: also when the target did not fit before (the change may be the way
// out), and when the row is not in the size mode.
QString sizeTargetLostBy(const RowSettings& before, const RowSettings& after,
                         const SourceFacts& source);

// Whether a sample encode of `a` tells the picture's rate of `b` too: the same format, entries,
// profile, shaping and quality (the output name and the target do not change the picture).
bool samePicture(const RowSettings& a, const RowSettings& b);

// Whether the row's estimate rests on a sample encode: the quality mode, for a picture.
bool needsSample(const RowSettings& settings, const SourceFacts& source);

// The estimate as "转换大小" shows it: "≈" and the size in the list's own unit ("≈12.3MB").
QString estimateText(int64_t bytes);

} // namespace conversion
