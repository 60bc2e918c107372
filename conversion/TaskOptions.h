#pragma once
// How a conversion's settings reach the engine's output record: from the profile when a file
// is added, and from the row's hidden columns when Start rebuilds the tasks.

#include "RowColumns.h"

#include "EngineTypes.h"
#include "Profile.h"

namespace conversion {

// The add path: writes the profile's fields into `record`, which holds the engine's defaults
// (or whatever the caller put there); a field whose profile value is empty, "AUTO" or -1000
// keeps its value.
void applyProfile(const catalogue::Profile& profile, engine::TOutputOptions& record);

// The Start path: writes the row's sub-items 10-23 into `record`, which holds the record kept
// since the row was added. A column that is empty, "AUTO", "-1000" or not a number where a
// number is wanted leaves its field alone.
void applyRowColumns(const RowColumns& row, engine::TOutputOptions& record);

// The record a row converts with at Start: the record kept since the row was added, with every
// field that the columns carry first put back to the engine's default and then written from
// the columns. So an empty or "AUTO" column means the engine's default, never a value left from
// the format or entries the row had when it was added (a row added as VCD and changed to FLV
// is no disc any more; "保持原分辨率" keeps the source's size). The fields no column carries
// (file name, container name, volume, filters) stay as kept.
engine::TOutputOptions recordForRun(const RowColumns& row, const engine::TOutputOptions& kept);

// The disc target and television norm names of the profile.
engine::TOptionTargetType targetTypeOf(const QString& text); // "vcd", "svcd", "dvd", else ttIgnore
engine::TOptionNormType normTypeOf(const QString& text);     // "PAL", "NTSC", else ntAuto

} // namespace conversion
