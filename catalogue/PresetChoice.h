#pragma once
// How the entries shown in the six preset drop-downs become profile fields, and the text the
// list shows of a row's choice of entries.

#include "Presets.h"
#include "Profile.h"

#include <QString>

#include <optional>

namespace catalogue {

// "816 kbps" -> 816000, "7.4 kbps" -> 7400, "4.75 kbps" -> 4750. Read as decimal text, so no
// rounding creeps in. Nothing when the number is not a whole number of bits per second.
std::optional<int32_t> kbpsToBitsPerSecond(const QString& text);

// Sets the profile field that `kind` feeds from a shown entry (the drop-down's change handler,
// step 4). False, and the field unchanged, for a bit-rate text that is not a rate.
bool applyPresetText(Profile& profile, PresetKind kind, const QString& shownText);

// All six shown entries into the profile, in the order frame size, frame rate,
// video bit rate, sample rate, audio bit rate, aspect. False when a bit-rate text is not a
// rate (the other fields are still applied).
bool applyPresetTexts(Profile& profile, const PresetTexts& shown);

// "视频选项": two characters per drop-down in the order frame size, video bit rate, audio bit
// rate, aspect, frame rate, sample rate. A position below 10 gets a leading "0"; -1 (nothing
// chosen) is written "0-1" and makes the text unreadable on purpose.
QString encodePresetPositions(const PresetPositions& positions);

// A format's place in the lists: category list position and format position ("视频类别" shows
// (category + 1) * 100 + format).
struct FormatPositions {
    int category;
    int format;
    friend bool operator==(const FormatPositions&, const FormatPositions&) = default;
};
// The list positions that select format `code`; nothing for a code that is not live.
std::optional<FormatPositions> positionsOfFormat(int code);

} // namespace catalogue
