#pragma once
// What a command-line program needs to know about the terminal it writes to.

namespace platform {

enum class StandardStream { Output, Error };

// True when the stream goes to a terminal that can move its cursor: a terminal device, and
// TERM neither unset nor "dumb".
bool isCursorTerminal(StandardStream stream);

// True when the stream goes to a terminal device of any kind.
bool isTerminal(StandardStream stream);

// The terminal's width in columns; 80 when the stream is no terminal or does not say.
int terminalColumns(StandardStream stream);

} // namespace platform
