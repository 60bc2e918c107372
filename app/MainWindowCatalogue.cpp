// The category, format and preset lists and the chains that run when any of them changes.
// The window's one catalogue choice (conversion::CatalogueChoice) holds what the lists show and
// writes the selected row; the lists only mirror it.
#include "MainWindow.h"
#include "WindowControls.h"

#include "FileListView.h"
#include "Glyphs.h"
#include "OfficeComboBox.h"
#include "RateModePanel.h"

#include "Formats.h"
#include "PresetChoice.h"
#include "QualitySampler.h"
#include "SizeEstimate.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <QToolButton>

using catalogue::PresetKind;

void TForm1::selectCategory(int position) {
    {
        const QSignalBlocker block(ui_->bsSkinOfficeComboBox2);
        ui_->bsSkinOfficeComboBox2->setCurrentIndex(position);
    }
    bsSkinOfficeComboBox2Change();
}

void TForm1::selectFormat(int position) {
    {
        const QSignalBlocker block(ui_->bsSkinOfficeComboBox1);
        ui_->bsSkinOfficeComboBox1->setCurrentIndex(position);
    }
    bsSkinOfficeComboBox1Change();
}

void TForm1::selectPreset(PresetKind kind, int position) {
    const auto k = static_cast<std::size_t>(catalogue::index(kind));
    const QString before = choice_.shownTexts()[k];
    if (!choice_.choosePreset(kind, position))
        return;
    {
        const QSignalBlocker block(ui_->presetCombo(kind));
        ui_->presetCombo(kind)->setCurrentIndex(position);
    }
    // the drop-down's handler runs only when the text it shows changes
    if (choice_.shownTexts()[k] == before)
        return;
    // indexed by PresetKind
    static constexpr void (TForm1::*kChange[])() = {
        &TForm1::bsSkinComboBox1Change,  &TForm1::bsSkinComboBox2Change,
        &TForm1::bsSkinComboBox9Change,  &TForm1::bsSkinComboBox3Change,
        &TForm1::bsSkinComboBox10Change, &TForm1::bsSkinComboBox4Change};
    (this->*kChange[k])();
}

void TForm1::bsSkinOfficeComboBox2Change() {
    choice_.chooseCategory(ui_->bsSkinOfficeComboBox2->currentIndex());
    Button2Click();
}

void TForm1::showFormatsOf(int categoryPosition) {
    OfficeComboBox* formats = ui_->bsSkinOfficeComboBox1;
    const QSignalBlocker block(formats);
    formats->clear();
    formats->update();
    int position = 0;
    for (const auto& f : catalogue::formatsOfCategory(categoryPosition)) {
        formats->addOfficeItem(QString::fromUtf8(f.title), QString::fromUtf8(f.caption),
                               glyphs::formatImage(position % 2));
        ++position;
    }
}

void TForm1::Button2Click() {
    showFormatsOf(ui_->bsSkinOfficeComboBox2->currentIndex());
    selectFormat(0);
}

void TForm1::bsSkinOfficeComboBox1Change() {
    const int position = ui_->bsSkinOfficeComboBox1->currentIndex();
    const int row = selectedRowIndex();
    if (row < 0) {
        choice_.chooseFormat(position);
        Button18Click();
        return;
    }
    // The selected row takes what the lists now show: the format, its default entries and
    // the profile that follows from them, with the format's extension on its output name.
    conversion::RowSettings settings = fileList_.at(row).settings;
    choice_.chooseFormat(position, settings);
    Button18Click();
    takeRowSettings(row, settings);
    ui_->lvFiles->setFocus();
}

bool TForm1::takeRowSettings(int row, const conversion::RowSettings& settings) {
    // A size target that the change makes impossible is refused at once, where the row
    // changed; the lists show the row as it was.
    const QString lost = fileList_.setSettingsKeepingTarget(row, settings);
    if (!lost.isEmpty() && row == selectedRowIndex())
        restoreRowChoices(row);
    if (!lost.isEmpty())
        info(lost);
    return lost.isEmpty();
}

// ---------------------------------------------------------------------------------------------
// The profile of the file being added: the steps every added file takes, for the choice the
// lists showed when its add began.

void TForm1::Button6Click() {
    newFile_ = {};
}

void TForm1::Button5Click() {
    newFile_ = adds_->choice().prepareNewFile(
        adds_->naming(Video_AddFileName, FileOutPutPath, optionOverwrite()));
}

void TForm1::Button13Click() {
    // the build took the shown entries already: applying them again changes nothing
    catalogue::applyPresetTexts(newFile_.settings.profile, adds_->choice().shownTexts());
}

conversion::RowSettings TForm1::profileForAddedFile(const QString& path) {
    Video_AddFileName = path;
    T_Movie_PLayer_FileName = path;
    Button6Click();
    Button5Click();
    Button13Click();
    return newFile_.settings;
}

// ---------------------------------------------------------------------------------------------
// The preset lists and the rate mode

void TForm1::Button18Click() {
    // A fill enables the lists the format uses, but never while a conversion keeps the
    // settings locked.
    const bool settingsOn = appstate::at(groups_, appstate::Group::Settings).tool;
    for (PresetKind k : catalogue::kPresetFillOrder) {
        QComboBox* combo = ui_->presetCombo(k);
        const QSignalBlocker block(combo);
        combo->clear();
        combo->addItems(choice_.entries(k));
        combo->setCurrentIndex(choice_.current().presets[static_cast<std::size_t>(index(k))]);
        combo->setEnabled(settingsOn && choice_.presetEnabled(k));
    }
    showRateMode();
}

void TForm1::showRateMode() {
    const conversion::RateSettings& rate = choice_.rate();
    ui_->rateModeButton->setText(conversion::rateSummary(rate) + QStringLiteral(" ▾"));
    // the video bit-rate list says when the mode leaves it aside
    ui_->bsSkinComboBox2->setToolTip(rate.mode == conversion::RateMode::Bitrate
                                         ? QString()
                                         : QStringLiteral("%1模式下不使用这里的视频比特率")
                                               .arg(conversion::rateModeName(rate.mode)));
}

void TForm1::rateModeButtonClick() {
    if (!appstate::at(groups_, appstate::Group::Settings).tool)
        return;
    ui_->ratePanel->popUp(choice_.rate(),
                          choice_.presetEnabled(catalogue::PresetKind::VideoBitrate),
                          ui_->rateModeButton);
}

void TForm1::chooseRate(const conversion::RateSettings& rate) {
    rateModeChosen(rate);
}

void TForm1::rateModeChosen(const conversion::RateSettings& rate) {
    // like the lists, the mode is locked while a run converts
    if (!appstate::at(groups_, appstate::Group::Settings).tool)
        return;
    const int row = selectedRowIndex();
    if (row < 0) {
        // taken by the files added next, as a preset is
        choice_.chooseRate(rate);
        showRateMode();
        return;
    }
    // The selected row takes it with the rest of the shown choice; a target its file cannot
    // meet is refused at once, naming the smallest size that works.
    conversion::RowSettings settings = fileList_.at(row).settings;
    conversion::CatalogueChoice trial = choice_;
    trial.chooseRate(rate, settings);
    const QString refusal = conversion::sizeTargetRefusal(
        settings, medialist::sourceFactsOf(fileList_.at(row).probe), conversion::SizeUnit::List);
    if (!refusal.isEmpty()) {
        info(refusal);
        return;
    }
    choice_ = trial;
    fileList_.setSettings(row, settings);
    showRateMode();
    ui_->lvFiles->setFocus();
}

bool TForm1::sampling() const {
    return sampler_ && sampler_->busy();
}

void TForm1::showChoice() {
    const conversion::RowChoice& c = choice_.current();
    {
        const QSignalBlocker block(ui_->bsSkinOfficeComboBox2);
        ui_->bsSkinOfficeComboBox2->setCurrentIndex(c.format.category);
    }
    showFormatsOf(c.format.category);
    {
        const QSignalBlocker block(ui_->bsSkinOfficeComboBox1);
        ui_->bsSkinOfficeComboBox1->setCurrentIndex(c.format.format);
    }
    Button18Click();
}

void TForm1::presetChanged(PresetKind kind) {
    const int row = selectedRowIndex();
    if (row < 0)
        return;
    conversion::RowSettings settings = fileList_.at(row).settings;
    const int position = choice_.current().presets[static_cast<std::size_t>(index(kind))];
    choice_.choosePreset(kind, position, settings);
    takeRowSettings(row, settings);
    ui_->lvFiles->setFocus();
}

void TForm1::bsSkinComboBox1Change() {
    presetChanged(PresetKind::FrameSize);
}
void TForm1::bsSkinComboBox2Change() {
    presetChanged(PresetKind::VideoBitrate);
}
void TForm1::bsSkinComboBox3Change() {
    presetChanged(PresetKind::AudioBitrate);
}
void TForm1::bsSkinComboBox4Change() {
    presetChanged(PresetKind::Aspect);
}
void TForm1::bsSkinComboBox9Change() {
    presetChanged(PresetKind::FrameRate);
}
void TForm1::bsSkinComboBox10Change() {
    presetChanged(PresetKind::SampleRate);
}

bool TForm1::restoreRowChoices(int row) {
    // A row whose choice names no format, or a position outside its lists, restores nothing.
    conversion::RowSettings settings = fileList_.at(row).settings;
    if (!choice_.restore(settings))
        return false;
    showChoice();
    fileList_.setSettings(row, settings);
    return true;
}
