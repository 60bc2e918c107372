#pragma once
// The inputs checked before anything converts, where the request asks more of them than that
// they open: with edit flags, every input is probed and the settings must fit it (a start
// inside it and before the end, a crop inside its picture, a sound track and a subtitle stream
// it has, a subtitle file that reads as subtitles), and "--crop auto" finds each input's black
// bars; with --target-size, the target must be one the input can meet. Needs the engine.

#include "ConversionPlan.h"

#include <functional>

namespace cli {

// Whether the request needs checkInputs: edit flags or a size target.
bool needsInputChecks(const ConvertRequest& request);

// Checks each input of `plan` that opens as media (one that does not fails alone when its turn
// comes, as it would without these checks) and gives those with black bars found
// their own crop. Returns one line naming the first file that does not fit and why; empty when
// all fit. `note` receives lines worth telling (a file without black bars); may be empty.
QString checkInputs(const ConvertRequest& request, Plan& plan,
                    const std::function<void(const QString&)>& note = {});

// The size the input's file should come to, as the window's list estimates it: from the rates,
// the size target, or in the quality mode from a sample encode of a few seconds. Nothing when
// the input does not open as media or its size cannot be told.
std::optional<int64_t> expectedBytes(const Plan& plan, const PlannedInput& input);

} // namespace cli
