// The selected row's editor: opened from the 编辑 menu, the list's context menu and the button
// over the preview; what it decides becomes the row's edit settings.
#include "MainWindow.h"
#include "WindowControls.h"

#include "FFPlayer.h"
#include "RowEditor.h"

RowEditor* TForm1::rowEditor() const {
    return rowEditor_.data();
}

void TForm1::editRowClick() {
    const int row = selectedRowIndex();
    if (row < 0 || conversionRunning() || rowEditor_)
        return;
    const medialist::MediaRow& r = fileList_.at(row);
    const EditorServices editorServices{services_.openSubtitleFile, services_.message};
    // The window's preview holds still while the editor plays its own.
    FFPlayer->Pause();
    if (r.joined()) // its parts' editor
        return ui_->rowJoining->editParts(row, editorServices);
    auto* editor = new RowEditor(r.inputPath, r.probe, r.settings.edit, editorServices, this);
    editor->offerSdrFor(r.settings.choice.formatCode());
    editor->setAttribute(Qt::WA_DeleteOnClose);
    rowEditor_ = editor;
    connect(editor, &QDialog::accepted, this, [this, editor, row, input = r.inputPath] {
        // The editor holds the window's input, so the row is where it was; a file of the same
        // name elsewhere in the list is not taken for it.
        if (row >= fileList_.size() || fileList_.at(row).inputPath != input)
            return;
        conversion::RowSettings settings = fileList_.at(row).settings;
        settings.edit = editor->settings();
        if (!takeRowSettings(row, settings))
            return;
        const QString summary = conversion::editSummary(settings.edit);
        log(QStringLiteral("***Edit: %1 %2")
                .arg(input, summary.isEmpty() ? QStringLiteral("(none)") : summary));
    });
    // Shown window-modal and at once: the window's thread goes on (a run reports, an add
    // probes) while the editor is up.
    editor->open();
}
