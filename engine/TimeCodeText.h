#pragma once
// The one text of a moment or a length to the millisecond, shared by the engine's description of
// a file and by everything that shows or takes a trim point. Plain Qt Core: the conversion
// library reaches it without the engine.

#include <QString>

#include <cstdint>

namespace engine {

// "HH:MM:SS.mmm", rounded down to the millisecond; hours are whole (a day and more read 24 and
// more), a negative time reads as zero.
QString timeCodeText(int64_t microseconds);

} // namespace engine
