#pragma once
// Times as people write them when they cut a clip: "90", "90.5", "1:30", "01:02:03.250".

#include "EngineTypes.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace conversion {

// Seconds ("75", "75.5") or [[HH:]MM:]SS[.mmm] ("1:15", "00:01:15.500") to microseconds.
// Minutes and seconds after a colon are below 60; at most three decimals count (more are
// refused, not rounded). Nothing for anything else, negative times included.
std::optional<int64_t> parseTimeCode(const QString& text);

// "HH:MM:SS.mmm": the engine's one time code text, which the editor and the command line show.
using engine::timeCodeText;

} // namespace conversion
