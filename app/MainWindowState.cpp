// What every handler of the window leans on: the window states and their control groups, the
// hidden log, message boxes, the selected row, the Options dialog's choices, and the steps that
// read and write the settings file. Nothing here calls a handler of another part of the window.
#include "MainWindow.h"
#include "WindowControls.h"

#include "FileListView.h"
#include "OfficeComboBox.h"
#include "RateModePanel.h"

#include "FFmpegVCL.h"
#include "OptionsDialog.h"
#include "RowTexts.h"
#include "SettingRules.h"
#include "Skins.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

using appstate::Group;
using appstate::WindowState;

// ---------------------------------------------------------------------------------------------
// Groups and states

void TForm1::enterState(WindowState state) {
    applyGroups(appstate::enter(state, groups_));
}

void TForm1::enterListState() {
    enterState(fileList_.isEmpty() ? WindowState::Empty : WindowState::Ready);
    if (adds_ && adds_->active())
        enterState(WindowState::Adding);
}

void TForm1::applyGroups(const appstate::GroupStates& next) {
    for (int g = 0; g < appstate::kGroupCount; ++g) {
        const Group group = static_cast<Group>(g);
        if (group == Group::Settings)
            continue;
        const auto& want = appstate::at(next, group);
        auto& have = appstate::at(groups_, group);
        if (want == have)
            continue;
        const Ui::GroupMembers& m = ui_->groups[static_cast<std::size_t>(g)];
        m.tool->setEnabled(want.tool);
        for (QAction* a : m.menu)
            a->setEnabled(want.menu);
        // the tool button shows the glyph that matches its state
        m.tool->setIcon(want.tool ? m.normal : m.greyed);
        m.tool->setProperty("normalGlyph", want.tool);
        m.tool->update();
        have = want;
    }
    const auto& settings = appstate::at(next, Group::Settings);
    if (!(settings == appstate::at(groups_, Group::Settings))) {
        appstate::at(groups_, Group::Settings) = settings;
        if (settings.tool)
            Button23Click();
        else
            Button22Click();
    }
}

bool TForm1::showsNormalGlyph(Group group) const {
    const QToolButton* tool = ui_->groups[static_cast<std::size_t>(group)].tool;
    return tool && tool->property("normalGlyph").toBool();
}

bool TForm1::conversionRunning() const {
    // Converting or Paused: progress is written by row position, so rows stay where they are.
    return appstate::at(groups_, Group::Stop).tool;
}

void TForm1::setSettingsEnabled(bool on) {
    using catalogue::PresetKind;
    // a format without video keeps its four video lists greyed
    for (PresetKind k : {PresetKind::FrameSize, PresetKind::VideoBitrate, PresetKind::AudioBitrate,
                         PresetKind::Aspect, PresetKind::FrameRate, PresetKind::SampleRate})
        ui_->presetCombo(k)->setEnabled(on && choice_.presetEnabled(k));
    ui_->bsSkinOfficeComboBox2->setEnabled(on);
    ui_->bsSkinOfficeComboBox2->update();
    ui_->bsSkinOfficeComboBox1->setEnabled(on);
    ui_->bsSkinButton5->setEnabled(on);
    ui_->actApplyToAll->setEnabled(on);
    ui_->rateModeButton->setEnabled(on);
    if (!on)
        ui_->ratePanel->close();
}

void TForm1::Button22Click() {
    setSettingsEnabled(false);
}

void TForm1::Button23Click() {
    setSettingsEnabled(true);
}

// ---------------------------------------------------------------------------------------------
// The log, messages, the selected row, the engine's libraries

void TForm1::log(const QString& line) {
    ui_->mmoLog->appendPlainText(line);
}

void TForm1::logFramed(const QString& line) {
    log(QString());
    log(line);
    log(QString());
}

QStringList TForm1::logLines() const {
    return ui_->mmoLog->toPlainText().split(QLatin1Char('\n'));
}

void TForm1::info(const QString& text) {
    services_.message(this, QMessageBox::Information, QStringLiteral("提示"), text);
}

void TForm1::reportError(const QString& text) {
    if (!text.isEmpty() && services_.errorReport)
        services_.errorReport(this, text);
}

int TForm1::selectedRowIndex() const {
    const QModelIndexList rows = ui_->lvFiles->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

bool TForm1::ensureEngineLoaded() {
    if (FFVCL->AVLibLoaded())
        return true;
    if (FFVCL->LoadAVLib(
            QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("LibAV"))))
        return true;
    log(FFVCL->LastErrMsg());
    return false;
}

// ---------------------------------------------------------------------------------------------
// What the Options dialog's controls say; the defaults of the dialog when there is none.

void TForm1::setDialogs(about::TForm2* aboutBox, settings::TForm5* options) {
    Form2 = aboutBox;
    Form5 = options;
}

int TForm1::optionPriority() const {
    return Form5 ? Form5->priority() : 3;
}
QString TForm1::optionThreadCountText() const {
    return Form5 ? Form5->threadCountText() : QStringLiteral("1");
}
bool TForm1::optionOverwrite() const {
    return Form5 && Form5->overwrite();
}
int TForm1::optionAfterDone() const {
    return Form5 ? Form5->afterDone() : 0;
}

// ---------------------------------------------------------------------------------------------
// Steps whose rules live in the settings library and the skins

void TForm1::Button17Click() {
    const auto folder = settings::LoadOutputFolder(ini_);
    ui_->Video_OutPut_Folder_Edit->setText(folder.value);
    FileOutPutPath = folder.value;
    folderChooserStart_ = folder.value;
    reportError(folder.writeError);
}

void TForm1::Button16Click() {
    try {
        settings::SaveOutputFolder(ini_, FileOutPutPath);
    } catch (const settings::SettingsWriteError& e) {
        reportError(QString::fromUtf8(e.what()));
    }
}

void TForm1::Button3Click() {
    reportError(skins::LoadSkinSetting(*skin_, ini_));
}

void TForm1::Button4Click() {
    try {
        skins::SaveSkinSetting(*skin_, ini_);
    } catch (const settings::SettingsWriteError& e) {
        reportError(e.text());
    }
}

void TForm1::Button21Click() {
    // the one-file and the several-files dialog offer the same list, its first entry chosen
    openDialogFilters_ = medialist::openDialogNameFilters();
}
