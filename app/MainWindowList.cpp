// The file list: adding files and folders, moving, removing, clearing, renaming and selecting
// rows. The rows live in the window's MediaList; the view shows them through FileListModel. The
// adds run in the window's AddQueue, which probes on worker threads and appends the rows; the
// handlers here start them and show how they end.
#include "MainWindow.h"
#include "WindowControls.h"

#include "FileListModel.h"
#include "FileListView.h"

#include "FFmpegVCL.h"
#include "ListRecovery.h"
#include "OutputNaming.h"
#include "Product.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QScopedValueRollback>

#include <algorithm>

void TForm1::selectRow(int index) {
    if (index < 0 || index >= fileList_.size())
        return;
    {
        const QScopedValueRollback fromCode(selectingFromCode_, true);
        ui_->lvFiles->selectionModel()->setCurrentIndex(ui_->lvFilesModel->index(index, 0),
                                                        QItemSelectionModel::ClearAndSelect |
                                                            QItemSelectionModel::Rows);
    }
    // selecting from code runs the selection handling, as a user's click does, also when the
    // row was selected already
    lvFilesSelectItem();
}

void TForm1::selectionChanged() {
    if (!selectingFromCode_)
        lvFilesSelectItem();
}

void TForm1::Button15Click() {
    // the option records live in the rows: emptying the store empties the list
    fileList_.clear();
}

// ---------------------------------------------------------------------------------------------
// Adding

void TForm1::btnAddClick() {
    Button6Click();
    if (!ensureEngineLoaded())
        return;
    const QString path =
        services_.openFileName(this, QStringLiteral("打开文件"), openDialogFilters_);
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return;
    adds_->queue({medialist::AddQueue::Kind::OneFile, {path}, {}, {}, {}});
}

void TForm1::Button8Click() {
    Button6Click();
    if (!ensureEngineLoaded())
        return;
    QStringList files =
        services_.openFileNames(this, QStringLiteral("打开文件"), openDialogFilters_);
    if (files.isEmpty() || !QFileInfo(files.first()).isFile())
        return;
    // taken from the last of the dialog's list to the first
    std::reverse(files.begin(), files.end());
    adds_->queue({medialist::AddQueue::Kind::SeveralFiles, files, {}, {}, {}});
}

void TForm1::Button12Click() {
    Button6Click();
    if (!ensureEngineLoaded())
        return;
    const QString folder = services_.existingDirectory(this, QStringLiteral("选择目录"), QString());
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return;
    adds_->queue({medialist::AddQueue::Kind::Folder, {}, folder, {}, {}});
}

void TForm1::addPaths(const QStringList& paths) {
    // Dropped or named on the command line: folders as "添加整个目录", files as "添加多个文件".
    if (!appstate::at(groups_, appstate::Group::Add).menu || !ensureEngineLoaded())
        return;
    // A row names its input by its full path, so that the list still finds it after a restart
    // from another working folder.
    QStringList files;
    for (const QString& path : paths) {
        const QFileInfo p(path);
        if (p.isDir())
            adds_->queue({medialist::AddQueue::Kind::Folder, {}, p.absoluteFilePath(), {}, {}});
        else
            files.prepend(p.absoluteFilePath());
    }
    if (!files.isEmpty())
        adds_->queue({medialist::AddQueue::Kind::SeveralFiles, files, {}, {}, {}});
}

void TForm1::offerRecovery() {
    if (!recovery_)
        return;
    std::vector<medialist::MediaRow> rows = recovery_->leftover();
    const std::vector<medialist::RefusedRow> refused = recovery_->refusedRows();
    recovery_->dropLeftover();
    if (rows.empty()) {
        adds_->showRefused(refused);
        return;
    }
    const bool restore =
        services_.question &&
        services_.question(this, QStringLiteral("提示"),
                           QStringLiteral("上次的文件列表没有正常关闭，是否恢复？"));
    if (!restore || !ensureEngineLoaded()) {
        recovery_->saveNow(); // the list as it is now: an empty one leaves no file
        return;
    }
    // The rows come back through the probe, which also tells which inputs have gone.
    adds_->queue(medialist::AddQueue::restoreOf(std::move(rows), refused));
}

void TForm1::addEnded(medialist::AddQueue::Selection select) {
    enterListState();
    if (select == medialist::AddQueue::Selection::None)
        return;
    // a restored list opens at its top; an add selects its last row
    selectRow(select == medialist::AddQueue::Selection::First ? 0 : fileList_.size() - 1);
    ui_->lvFiles->setFocus();
}

void TForm1::rowAdded(int row) {
    ui_->pnlEmptyList->hide();
    if (row == 0)
        enterListState();
}

// ---------------------------------------------------------------------------------------------
// Editing

void TForm1::bsSkinButton3Click() {
    const int i = selectedRowIndex();
    if (conversionRunning() || !fileList_.moveUp(i))
        return;
    selectRow(i - 1);
    ui_->lvFiles->setFocus();
}

void TForm1::bsSkinButton4Click() {
    const int i = selectedRowIndex();
    if (conversionRunning() || !fileList_.moveDown(i))
        return;
    selectRow(i + 1);
    ui_->lvFiles->setFocus();
}

void TForm1::btnRemoveClick() {
    const int i = selectedRowIndex();
    if (i < 0) {
        info(QStringLiteral("请先选择您需要删除的项目！"));
        return;
    }
    cancelRenaming();
    // Only a row of the last run has a task of its own; rows added since, and rows that sat
    // the run out, have none yet.
    const int task = fileList_.at(i).taskNumber - 1;
    if (task >= 0 && task < FFVCL->TaskCount())
        FFVCL->RemoveTask(task);
    fileList_.remove(i);
    enterListState();
    ui_->lvFiles->setFocus();
    if (!fileList_.isEmpty()) {
        selectRow(0);
        ui_->lvFiles->setFocus();
    } else {
        listBecameEmpty();
    }
}

void TForm1::btnClearClick() {
    adds_->cancel();
    FFVCL->ClearTasks();
    setWindowTitle(QString::fromUtf8(about::ProductTitle)); // a finished run's failures go too
    cancelRenaming();
    fileList_.clear();
    enterState(appstate::WindowState::Empty);
    Button15Click();
    listBecameEmpty();
}

void TForm1::listBecameEmpty() {
    ui_->pnlEmptyList->show();
    ui_->pnlEmptyList->raise();
    stopPreview();
    ui_->bsSkinSlider1->setValue(0);
}

void TForm1::startRenaming(bool fromButton) {
    const int i = selectedRowIndex();
    if (i < 0) {
        if (fromButton)
            info(QStringLiteral("请先选中您需要重命名的项目！"));
        return;
    }
    renaming_ = true;
    ui_->showRenameEditor(i, QFileInfo(fileList_.at(i).settings.outputName).completeBaseName());
}

void TForm1::cancelRenaming() {
    // Esc, or the row going away: the name stays as it was
    renaming_ = false;
    ui_->edt->hide();
}

void TForm1::bsSkinButton21Click() {
    startRenaming(true);
}
void TForm1::N26Click() {
    startRenaming(true);
}
void TForm1::lvFilesDblClick() {
    startRenaming(false);
}

void TForm1::edtExit() {
    if (!renaming_)
        return;
    const QString text = ui_->edt->text();
    const QString ext = choice_.formatExtension();
    const int row = selectedRowIndex();
    if (const auto why = row >= 0 ? fileList_.renameProblem(row, text, ext)
                                  : conversion::outputNameProblem(text, ext)) {
        // Nothing changes and the editor stays for a correction. The message box takes the
        // focus from it: that is no second commit.
        {
            const QScopedValueRollback quiet(renaming_, false);
            info(*why);
        }
        if (ui_->edt->isVisible())
            ui_->edt->setFocus();
        return;
    }
    renaming_ = false;
    ui_->edt->hide();
    if (row >= 0)
        fileList_.rename(row, text + ext);
}

void TForm1::applyFormatToAllClick() {
    if (!appstate::at(groups_, appstate::Group::Settings).tool)
        return;
    cancelRenaming();
    // A size target the shown format cannot meet for some rows is refused before any row
    // changes, naming those rows and what they would need.
    const QStringList lost =
        fileList_.targetsLostByApplyToAll(choice_, FileOutPutPath, optionOverwrite());
    if (!lost.isEmpty()) {
        info(QStringLiteral("没有应用到所有文件：\n") + lost.mid(0, 5).join(QLatin1Char('\n')) +
             (lost.size() > 5 ? QStringLiteral("\n……等 %1 个文件").arg(lost.size()) : QString()));
        return;
    }
    fileList_.applyToAll(choice_, FileOutPutPath, optionOverwrite());
    // files of an add still under way take it too
    adds_->setChoice(choice_);
    ui_->lvFiles->setFocus();
}

void TForm1::lvFilesSelectItem() {
    const int i = selectedRowIndex();
    if (i < 0 || !restoreRowChoices(i))
        return;
    ui_->bsSkinSlider1->setValue(0);
    T_Movie_PLayer_FileName = fileList_.at(i).inputPath;
    Button31Click();
}

void TForm1::lvFilesClick() {
    if (selectedRowIndex() < 0)
        stopPreview();
}
