#pragma once
// What a row of the file list converts with, as one plain value owned by the row: its format
// and six preset entries (the choice), the profile that choice gives, and its output file
// name. Everything the engine is handed for the row comes from this value (TaskOptions.h), the
// list file keeps its fields by name, and the list's columns show texts made from it.
//
// One rule keeps the list honest: a row's profile is always what its format and its stored
// positions give, so the six entries the drop-downs show for the selected row are the ones it
// converts with, and nothing but that row's own choice ever rewrites it.

#include "EditSettings.h"
#include "ListColumns.h"
#include "RateSettings.h"

#include "PresetChoice.h"
#include "Presets.h"
#include "Profile.h"

#include <optional>

namespace conversion {

// The choice a row keeps: its format and the six positions of its preset entries.
struct RowChoice {
    catalogue::FormatPositions format{0, 0}; // category and format list positions
    catalogue::PresetPositions presets{};

    int formatCode() const;
    friend bool operator==(const RowChoice&, const RowChoice&) = default;
};

// The choice of a format with its default entries; nothing for positions that name no format.
std::optional<RowChoice> defaultChoice(int categoryPosition, int formatPosition);

// The profile a choice converts with: the format's profile row, then the six entries at the
// stored positions through the mapping rules. `outputExt` receives the naming extension.
// Nothing for a choice that names no format or a position outside its list.
std::optional<catalogue::Profile> profileForChoice(const RowChoice& choice,
                                                   QString* outputExt = nullptr);

struct RowSettings {
    RowChoice choice;
    catalogue::Profile profile; // what `choice` gives; its two file-name fields stay empty
    QString outputName;         // the output file, without its folder
    EditSettings edit;          // trim, crop, turn, sound track, subtitles: none by default
    RateSettings rate;          // bit-rate presets by default, or a size or quality target

    friend bool operator==(const RowSettings&, const RowSettings&) = default;
};

// What the list shows of the settings in a sub-item: "输出文件", "视频类别", "视频选项" and the
// hidden profile columns 10-23 (bit rates in decimal, "视频能否" "True" or "False"). Empty for
// the sub-items that are not settings.
QString settingsText(const RowSettings& settings, SubItem item);

} // namespace conversion
