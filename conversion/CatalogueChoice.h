#pragma once
// The catalogue choice the main window shows: category, format and the six preset entries.
// The window keeps one of these, calls it from its handlers and mirrors it into its lists; the
// selected row's settings follow from it here, so the entries shown for the selected row are
// always the ones that row converts with, and only the selected row's own choice ever rewrites
// it. The command-line converter makes its choice through the same calls.
//
// Lives on the user-interface thread with the window; plain value otherwise.

#include "OutputNaming.h"
#include "RowSettings.h"

#include "Presets.h"
#include "Profile.h"

namespace conversion {

class CatalogueChoice {
public:
    CatalogueChoice(); // "Flash视频", its first format 1100, that format's default entries

    const RowChoice& current() const { return current_; }
    int formatCode() const { return current_.formatCode(); }
    // The entries of one drop-down for the current format, and the shown ones.
    QStringList entries(catalogue::PresetKind kind) const;
    catalogue::PresetTexts shownTexts() const;
    // False for the four video drop-downs of a format without video.
    bool presetEnabled(catalogue::PresetKind kind) const;
    // The extension in the current format's title (what a row's output name takes).
    QString formatExtension() const;
    // The profile the current choice converts with (table row, then the shown entries).
    catalogue::Profile profile() const;

    // Category changed: its first format with that format's defaults. False, and nothing
    // changed, for a position that is not a category.
    bool chooseCategory(int categoryPosition);
    // Format changed within the current category, with that format's defaults; as above.
    bool chooseFormat(int formatPosition);
    // A preset drop-down changed. False, and nothing changed, for a position outside the list.
    bool choosePreset(catalogue::PresetKind kind, int position);

    // How the rates are chosen (the bit-rate presets, a target size or a quality). It belongs
    // to the choice like the six entries, but a new format keeps it: it is the user's, not the
    // format's.
    const RateSettings& rate() const { return rate_; }
    void chooseRate(const RateSettings& rate) { rate_ = rate; }
    // The same for the selected row, which takes it with the rest of the shown choice.
    void chooseRate(const RateSettings& rate, RowSettings& selectedRow);

    // The same changes for the selected row: it takes the whole new choice and the profile
    // that follows; its output name takes the format's extension (a preset keeps it).
    bool chooseCategory(int categoryPosition, RowSettings& selectedRow);
    bool chooseFormat(int formatPosition, RowSettings& selectedRow);
    bool choosePreset(catalogue::PresetKind kind, int position, RowSettings& selectedRow);

    // A row became selected: show its stored choice and rate mode. The row's profile is made
    // again from that choice (a no-op for a row made here) and its output name takes the
    // format's extension.
    // False, and neither the choice nor the row changed, when its choice names no format or a
    // position lies outside its list.
    bool restore(RowSettings& row);

    // Adding a file: the numbered output path and the new row's settings for the current
    // choice. Touches no existing row. `naming.extension` is filled in here: the extension in
    // the format's title, which a row's output name keeps whenever its choice is shown.
    struct NewFile {
        QString outputPath;
        RowSettings settings;
    };
    NewFile prepareNewFile(OutputNameRequest naming) const;

private:
    void writeSelectedRow(RowSettings& row) const;

    RowChoice current_;
    RateSettings rate_;
};

} // namespace conversion
