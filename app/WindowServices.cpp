/*
 * Builds the desktop set of window services. Each service is a lambda or function stored in a
 * WindowServices value, which is returned by value. The services are open-file and folder dialogs,
 * message boxes, a yes/no question, URL opening, and hooks to the error report, skin chooser,
 * engine probe, power control, sound player and notifier. makeOpenDialog builds the non-native
 * open dialog that openFileName and openFileNames share.
 */
#include "WindowServices.h"

#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QGuiApplication>
#include <QPushButton>

#include <QComboBox>

#include "EngineProbe.h"
#include "ErrorReport.h"
#include "PlatformServices.h"
#include "RowTexts.h"
#include "Skins.h"

std::unique_ptr<QFileDialog> makeOpenDialog(QWidget* parent, const QString& title, bool multiple,
                                            const QStringList& filters) {
    // The caller owns the dialog through the unique_ptr, and the dialog is also parented to
    // `parent`.
    auto dialog = std::make_unique<QFileDialog>(parent, title);
    // A desktop's own dialog shows a filter the way it likes; Qt's shows what it is given.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setFileMode(multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilters(filters);
    // The dialog opens on the first filter; with an empty list it keeps Qt's default.
    if (!filters.isEmpty())
        dialog->selectNameFilter(filters.first());
    // Qt reads the patterns from the brackets at the end of each filter and would show that
    // bracket too, or tidy the description's own spaces away: the list shows the descriptions
    // as they are written. The dialog keeps choosing filters by their position.
    if (auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) {
        // Item i of the type box gets entry i's description. The loop stops at the shorter list,
        // so with 3 items and 5 entries only items 0 to 2 are renamed.
        const auto entries = medialist::openDialogFilters();
        for (int i = 0; i < types->count() && i < static_cast<int>(entries.size()); ++i)
            types->setItemText(i,
                               QString::fromUtf8(entries[static_cast<std::size_t>(i)].description));
    }
    return dialog;
}

WindowServices WindowServices::desktop() {
    WindowServices s;
    s.openFileName = [](QWidget* parent, const QString& title, const QStringList& filters) {
        const auto dialog = makeOpenDialog(parent, title, false, filters);
        // A cancel or an empty selection yields an empty QString, which callers can test with
        // isEmpty.
        return dialog->exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty()
                   ? dialog->selectedFiles().first()
                   : QString();
    };
    s.openFileNames = [](QWidget* parent, const QString& title, const QStringList& filters) {
        const auto dialog = makeOpenDialog(parent, title, true, filters);
        // A cancel gives an empty list, not a partial selection.
        return dialog->exec() == QDialog::Accepted ? dialog->selectedFiles() : QStringList();
    };
    s.openSubtitleFile = [](QWidget* parent, const QString& title, const QString& start) {
        // This uses Qt's static helper, so the dialog may be the desktop's own, unlike
        // makeOpenDialog's.
        return QFileDialog::getOpenFileName(
            parent, title, start,
            QStringLiteral("字幕文件 (*.srt *.ass *.ssa *.vtt);;所有文件 (*)"));
    };
    s.existingDirectory = [](QWidget* parent, const QString& title, const QString& start) {
        return QFileDialog::getExistingDirectory(parent, title, start);
    };
    s.message = [](QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                   const QString& text) {
        QMessageBox box(icon, caption, text, QMessageBox::Ok, parent);
        box.exec();
    };
    s.question = [](QWidget* parent, const QString& caption, const QString& text) {
        QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No,
                        parent);
        // The standard buttons are relabelled, and Yes is made the default, so Enter answers yes.
        box.button(QMessageBox::Yes)->setText(QStringLiteral("是"));
        box.button(QMessageBox::No)->setText(QStringLiteral("否"));
        box.setDefaultButton(QMessageBox::Yes);
        // Any result other than Yes counts as a no.
        return box.exec() == QMessageBox::Yes;
    };
    s.openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    s.errorReport = settings::ShowErrorReport;
    s.skinChooser = skins::ExecSkinChooser;
    // A widget that is not a QDialog is silently ignored.
    s.execDialog = [](QWidget* dialog) {
        if (auto* d = qobject_cast<QDialog*>(dialog))
            d->exec();
    };
    s.probeFile = probeWithEngine;
    s.power = platform::makeSystemPowerControl();
    s.sound = platform::makeSystemSoundPlayer();
    // The notifier is labelled with the application's display name and desktop file name.
    s.notifier = platform::makeDesktopNotifier(QGuiApplication::applicationDisplayName(),
                                               QGuiApplication::desktopFileName());
    return s;
}
