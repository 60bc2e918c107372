/*
 * Keeps the main window's current catalogue choice (category, format, preset positions) and the
 * user's rate settings, and copies them into a row's settings on request. The setters check a
 * candidate through the catalogue lookups and only then replace `current_`. Because of that check,
 * the getters can dereference the lookups for `current_` without testing them. The row-taking
 * overloads first change the shown choice, then copy it, its profile and the rate into the row.
 * Only the category, format and restore paths go through `writeSelectedRow`, so only they reset
 * the output name's extension.
 */
#include "CatalogueChoice.h"

#include "Formats.h"

#include <QFileInfo>

#include <algorithm>

namespace conversion {

using catalogue::PresetKind;

// Dereferenced without a check, so the catalogue must give a default choice for category 0, format
// 0.
CatalogueChoice::CatalogueChoice() : current_(*defaultChoice(0, 0)) {}

QStringList CatalogueChoice::entries(PresetKind kind) const {
    return catalogue::presetEntries(formatCode(), kind);
}

catalogue::PresetTexts CatalogueChoice::shownTexts() const {
    // Dereferenced unchecked: every path that sets `current_` has already checked that these
    // preset positions give texts.
    return *catalogue::presetTextsAt(formatCode(), current_.presets);
}

bool CatalogueChoice::presetEnabled(PresetKind kind) const {
    const auto* a = catalogue::presetAssignment(formatCode());
    if (!a || !a->videoListsDisabled)
        return true;
    const auto& video = catalogue::kVideoPresetKinds;
    // For a format whose video lists are disabled, a kind is enabled only if it is not one of the
    // video kinds.
    return std::find(video.begin(), video.end(), kind) == video.end();
}

QString CatalogueChoice::formatExtension() const {
    const auto* f = catalogue::formatAt(current_.format.category, current_.format.format);
    return catalogue::FormatExtension(QString::fromUtf8(f->title));
}

catalogue::Profile CatalogueChoice::profile() const {
    return *profileForChoice(current_);
}

void CatalogueChoice::writeSelectedRow(RowSettings& row) const {
    row.choice = current_;
    row.profile = profile();
    row.rate = rate_;
    // The extension follows the current format's title, so after a category or format change the
    // row's output name gets the new format's extension.
    row.outputName = withExtension(row.outputName, formatExtension());
}

bool CatalogueChoice::chooseCategory(int categoryPosition) {
    const auto choice = defaultChoice(categoryPosition, 0);
    if (!choice)
        return false;
    current_ = *choice;
    return true;
}

bool CatalogueChoice::chooseFormat(int formatPosition) {
    const auto choice = defaultChoice(current_.format.category, formatPosition);
    if (!choice)
        return false;
    current_ = *choice;
    return true;
}

bool CatalogueChoice::choosePreset(PresetKind kind, int position) {
    RowChoice next = current_;
    // The change is made on a copy, so a position the catalogue rejects leaves `current_`
    // untouched.
    next.presets[static_cast<std::size_t>(catalogue::index(kind))] = position;
    if (!catalogue::presetTextsAt(next.formatCode(), next.presets))
        return false;
    current_ = next;
    return true;
}

bool CatalogueChoice::chooseCategory(int categoryPosition, RowSettings& selectedRow) {
    if (!chooseCategory(categoryPosition))
        return false;
    writeSelectedRow(selectedRow);
    return true;
}

bool CatalogueChoice::chooseFormat(int formatPosition, RowSettings& selectedRow) {
    if (!chooseFormat(formatPosition))
        return false;
    writeSelectedRow(selectedRow);
    return true;
}

bool CatalogueChoice::choosePreset(PresetKind kind, int position, RowSettings& selectedRow) {
    if (!choosePreset(kind, position))
        return false;
    // the row takes the whole shown choice; its output name keeps its extension
    selectedRow.choice = current_;
    selectedRow.profile = profile();
    selectedRow.rate = rate_;
    return true;
}

void CatalogueChoice::chooseRate(const RateSettings& rate, RowSettings& selectedRow) {
    rate_ = rate;
    selectedRow.choice = current_;
    selectedRow.profile = profile();
    selectedRow.rate = rate_;
}

bool CatalogueChoice::restore(RowSettings& row) {
    // A stored choice that gives no profile is refused before anything is assigned, so neither
    // `current_`, the rate nor the row changes.
    if (!profileForChoice(row.choice))
        return false;
    current_ = row.choice;
    rate_ = row.rate;
    writeSelectedRow(row);
    return true;
}

CatalogueChoice::NewFile CatalogueChoice::prepareNewFile(OutputNameRequest naming) const {
    NewFile f;
    f.settings.choice = current_;
    // `current_` has already been checked, so its profile lookup is dereferenced directly.
    f.settings.profile = *profileForChoice(current_);
    // The format's title names the file, as the row's output name always follows it.
    naming.extension = formatExtension();
    f.settings.rate = rate_;
    f.outputPath = outputPathForNewFile(naming);
    // The row keeps only the file name of the numbered path that `outputPathForNewFile` chose.
    f.settings.outputName = QFileInfo(f.outputPath).fileName();
    return f;
}

} // namespace conversion
