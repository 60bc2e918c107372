// The file list: adding files and folders, moving, removing, clearing, renaming and selecting
// rows. The rows live in the window's MediaList; the view shows them through FileListModel.
//
// Adding: the files are probed on worker threads (FileProber) and come back in the order the
// add takes them, a few milliseconds' worth per turn of the event loop; each finished probe
// becomes a row here (AddMediaFile), so the window paints and answers while it adds, whatever
// the files are like.
#include "MainWindow.h"
#include "MainWindowUi.h"

#include "FileListModel.h"
#include "FileListView.h"

#include "FFmpegVCL.h"
#include "ListRecovery.h"
#include "OutputNaming.h"
#include "Product.h"
#include "RowTexts.h"
#include "TaskOptions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QSlider>

#include <algorithm>

namespace {
const char* const kInfoCaption = "提示";
// How many names of skipped files the notice's tool tip lists.
constexpr int kSkippedNamesShown = 20;
} // namespace

void TForm1::info(const QString& text) {
    services_.message(this, QMessageBox::Information, QString::fromUtf8(kInfoCaption), text);
}

void TForm1::logFramed(const QString& line) {
    log(QString());
    log(line);
    log(QString());
}

int TForm1::selectedRowIndex() const {
    const QModelIndexList rows = ui_->lvFiles->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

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
// Adding

void TForm1::btnAddClick() {
    if (!ensureEngineLoaded())
        return;
    const QString path = services_.openFileName(this, QStringLiteral("打开文件"));
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return;
    queueAdd({AddKind::OneFile, {path}, {}, {}});
}

void TForm1::Button8Click() {
    if (!ensureEngineLoaded())
        return;
    QStringList files = services_.openFileNames(this, QStringLiteral("打开文件"));
    if (files.isEmpty() || !QFileInfo(files.first()).isFile())
        return;
    // taken from the last of the dialog's list to the first
    std::reverse(files.begin(), files.end());
    queueAdd({AddKind::SeveralFiles, files, {}, {}});
}

void TForm1::Button12Click() {
    if (!ensureEngineLoaded())
        return;
    const QString folder = services_.existingDirectory(this, QStringLiteral("选择目录"), QString());
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return;
    queueAdd({AddKind::Folder, {}, folder, {}});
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
            queueAdd({AddKind::Folder, {}, p.absoluteFilePath(), {}});
        else
            files.prepend(p.absoluteFilePath());
    }
    if (!files.isEmpty())
        queueAdd({AddKind::SeveralFiles, files, {}, {}});
}

void TForm1::offerRecovery() {
    if (!recovery_)
        return;
    std::vector<medialist::MediaRow> rows = recovery_->leftover();
    const std::vector<medialist::RefusedRow> refused = recovery_->refusedRows();
    recovery_->dropLeftover();
    if (rows.empty()) {
        if (!refused.empty()) {
            const auto notice = medialist::restoreNotice({}, refused, kSkippedNamesShown);
            showListStatus(notice.text, notice.toolTip);
        }
        return;
    }
    const bool restore =
        services_.question &&
        services_.question(this, QString::fromUtf8(kInfoCaption),
                           QStringLiteral("上次的文件列表没有正常关闭，是否恢复？"));
    if (!restore || !ensureEngineLoaded()) {
        recovery_->saveNow(); // the list as it is now: an empty one leaves no file
        return;
    }
    // The rows come back through the probe, which also tells which inputs have gone; until
    // all are back the file keeps the whole list, should the program die again meanwhile.
    recovery_->hold(true);
    refusedOnRestore_ = refused;
    PendingAdd add{AddKind::Restore, {}, {}, std::move(rows)};
    for (const medialist::MediaRow& r : add.restoring)
        add.files << r.inputPath;
    queueAdd(std::move(add));
}

TForm1::AddRun::AddRun() = default;

void TForm1::queueAdd(PendingAdd add) {
    if (addRun_) {
        addQueue_.push_back(std::move(add));
        return;
    }
    // a new request: the notice of the last one goes
    skipped_.clear();
    vanished_.clear();
    beginAdd(add);
}

void TForm1::beginAdd(const PendingAdd& add) {
    AddRun run;
    run.kind = add.kind;
    run.rowsBefore = fileList_.size();
    run.total = add.kind == AddKind::Folder ? -1 : static_cast<int>(add.files.size());
    run.choice = choice_; // every file of this add gets what the lists show now
    run.restoring = add.restoring;
    addRun_ = std::move(run);
    enterState(appstate::WindowState::Adding);
    showAddProgress();
    if (add.kind == AddKind::Folder)
        prober_->probeFolder(add.folder);
    else
        prober_->probeFiles(add.files);
}

void TForm1::fileListed(int count) {
    if (!addRun_)
        return;
    addRun_->total = count;
    showAddProgress();
}

void TForm1::fileProbed(int index, const QString& path, const medialist::ProbeResult& result) {
    if (!addRun_)
        return;
    ++addRun_->taken;
    const bool restoring = addRun_->kind == AddKind::Restore;
    const AddResult added =
        restoring && index >= 0 && index < static_cast<int>(addRun_->restoring.size())
            ? restoreRow(addRun_->restoring[static_cast<std::size_t>(index)], result)
            : AddMediaFile(path, result);
    switch (added) {
    case AddResult::Added:
        ++addRun_->added;
        break;
    case AddResult::Skipped:
        (restoring ? vanished_ : skipped_) << path;
        break;
    case AddResult::Stop:
        // the add ends here, keeping the rows added so far, and selects nothing
        addRun_->stopped = true;
        prober_->cancel();
        endAdd();
        return;
    }
    showAddProgress();
}

void TForm1::endAdd() {
    if (!addRun_)
        return;
    const AddRun run = *addRun_;
    addRun_.reset();
    enterListState();
    if (run.kind == AddKind::Restore && recovery_)
        recovery_->hold(false);
    if (run.kind == AddKind::Restore) {
        // the restored list opens at its top
        if (!fileList_.isEmpty()) {
            selectRow(0);
            ui_->lvFiles->setFocus();
        }
    } else if (!run.stopped) {
        if (run.kind != AddKind::OneFile || run.added > 0)
            selectLastRowAndFocus();
        if (run.kind == AddKind::Folder && fileList_.size() <= run.rowsBefore)
            info(QStringLiteral("在该目录没有发现可以用的视频或音频文件！"));
    }
    if (!addQueue_.empty()) {
        const PendingAdd next = addQueue_.front();
        addQueue_.pop_front();
        beginAdd(next);
        return;
    }
    if (!vanished_.isEmpty() || !refusedOnRestore_.empty()) {
        // Said once, without a box: which inputs and rows of the restored list did not return.
        const medialist::ListNotice notice =
            medialist::restoreNotice(vanished_, refusedOnRestore_, kSkippedNamesShown);
        refusedOnRestore_.clear();
        showListStatus(notice.text, notice.toolTip);
        return;
    }
    if (skipped_.isEmpty()) {
        showListStatus(QString());
        return;
    }
    // Said once, without a box: how many files could not be added, and which.
    QStringList names;
    for (const QString& p : skipped_.mid(0, kSkippedNamesShown))
        names << QDir::toNativeSeparators(p);
    if (skipped_.size() > kSkippedNamesShown)
        names << QStringLiteral("……等 %1 个文件").arg(skipped_.size());
    showListStatus(
        QStringLiteral("有 %1 个文件无法添加，它们不是可以转换的音视频文件").arg(skipped_.size()),
        names.join(QLatin1Char('\n')));
}

void TForm1::cancelAdds() {
    addQueue_.clear();
    skipped_.clear();
    vanished_.clear();
    refusedOnRestore_.clear();
    if (prober_)
        prober_->cancel();
    if (recovery_)
        recovery_->hold(false); // a restore that will not go on
    if (addRun_) {
        addRun_.reset();
        enterListState();
    }
    showListStatus(QString());
}

void TForm1::showAddProgress() {
    if (!addRun_)
        return;
    const QString text =
        addRun_->total < 0
            ? QStringLiteral("正在添加…")
            : QStringLiteral("正在添加 %1/%2").arg(addRun_->taken).arg(addRun_->total);
    showListStatus(text);
}

void TForm1::showListStatus(const QString& text, const QString& toolTip) {
    ui_->lvFiles->setNotice(text, toolTip);
    // while the list is empty the picture lies over it: the text stands on the picture
    ui_->emptyListStatus->setText(text);
    ui_->emptyListStatus->setToolTip(toolTip);
    ui_->emptyListStatus->setVisible(!text.isEmpty());
}

TForm1::AddResult TForm1::AddMediaFile(const QString& path, const medialist::ProbeResult& probe) {
    using Outcome = medialist::ProbeResult::Outcome;
    if (probe.outcome == Outcome::Missing)
        return AddResult::Stop; // a chosen file that disappeared ends the add silently
    if (fileList_.isFull()) {
        info(QStringLiteral("文件列表已满，最多只能添加501个文件！"));
        return AddResult::Stop;
    }
    if (probe.outcome == Outcome::Failed) {
        logFramed(QStringLiteral("***File load error: ") + probe.error);
        return AddResult::Skipped;
    }
    if (!probe.convertible()) {
        // opens, but holds nothing a task could convert: skipped like a file that fails
        logFramed(QStringLiteral("***File load error: ") +
                  QStringLiteral("文件“%1”中没有可以转换的视频或音频").arg(path));
        return AddResult::Skipped;
    }
    // The checks the engine makes of a task's input, without a task: Start makes the tasks.
    if (!checkInput(path, probe))
        return AddResult::Stop;
    T_Movie_PLayer_FileName = path;

    // The numbered output name for this file, with the six entries the lists showed when the
    // add began; no row already in the list changes.
    conversion::OutputNameRequest naming;
    naming.folder = FileOutPutPath;
    naming.inputPath = path;
    naming.overwrite = optionOverwrite();
    naming.takenFileNames = fileList_.outputNames();
    // The inputs of the list are never an output. Only those whose file is named like this
    // file's output can be one (every candidate is this file's name, numbered or not, with the
    // format's extension); the others are left out, so that naming does not look up every
    // input of a long list on disk again for each file added.
    const QString stem = QFileInfo(path).completeBaseName();
    for (const medialist::MediaRow& r : fileList_.rows()) {
        const QString name = QFileInfo(r.probe.canonicalPath).fileName();
        if (name.isEmpty() || name.startsWith(stem, Qt::CaseInsensitive))
            naming.inputsToKeep.insert(r.inputPath);
    }
    naming.inputsToKeep.insert(path);
    const auto added =
        addRun_ ? addRun_->choice.prepareNewFile(naming) : choice_.prepareNewFile(naming);
    if (!checkOutput(path, added.settings))
        return AddResult::Stop;

    medialist::MediaRow row;
    row.inputPath = path;
    row.settings = added.settings;
    appendRow(std::move(row), probe);
    return AddResult::Added;
}

bool TForm1::checkInput(const QString& path, const medialist::ProbeResult& probe) {
    if (!FFVCL->CheckInput(path, engine::TInputOptions{})) {
        logFramed(QStringLiteral("***File open error: ") + FFVCL->LastErrMsg());
        return false;
    }
    log(QString());
    log(probe.infoText);
    return true;
}

bool TForm1::checkOutput(const QString& path, const conversion::RowSettings& settings) {
    // the same records Start will hand the engine for this row
    const conversion::TaskOptions task = conversion::taskOptions(path, FileOutPutPath, settings);
    if (FFVCL->CheckOutput(path, task.outputPath, task.output))
        return true;
    logFramed(QStringLiteral("***Cannot do convert, error: ") + FFVCL->LastErrMsg());
    return false;
}

void TForm1::appendRow(medialist::MediaRow row, const medialist::ProbeResult& probe) {
    ui_->pnlEmptyList->hide();
    row.probe = probe;
    row.probe.infoText.clear(); // in the log already; the row does not need it
    row.taskNumber = fileList_.nextTaskNumber();
    const bool firstRow = fileList_.isEmpty();
    fileList_.append(std::move(row));
    if (firstRow)
        enterListState();
    logFramed(QStringLiteral("***Can do convert."));
}

TForm1::AddResult TForm1::restoreRow(const medialist::MediaRow& stored,
                                     const medialist::ProbeResult& probe) {
    // A row of the list a crash left: it comes back as it was, with what probing finds now.
    const QString& path = stored.inputPath;
    if (!probe.convertible()) {
        logFramed(
            QStringLiteral("***File load error: ") +
            (probe.error.isEmpty() ? QStringLiteral("文件“%1”已不存在").arg(path) : probe.error));
        return AddResult::Skipped;
    }
    if (fileList_.isFull())
        return AddResult::Stop;
    if (!checkInput(path, probe) || !checkOutput(path, stored.settings))
        return AddResult::Skipped;
    appendRow(stored, probe);
    return AddResult::Added;
}

void TForm1::selectLastRowAndFocus() {
    if (fileList_.isEmpty())
        return;
    selectRow(fileList_.size() - 1);
    ui_->lvFiles->setFocus();
}

// ---------------------------------------------------------------------------------------------
// Editing

bool TForm1::conversionRunning() const {
    // Converting or Paused: progress is written by row position, so rows stay where they are.
    return appstate::at(groups_, appstate::Group::Stop).tool;
}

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
    cancelAdds();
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
    FileListView* list = ui_->lvFiles;
    const QHeaderView* header = list->header();
    const int left = header->sectionSize(0) + header->sectionSize(1) + header->sectionSize(2) -
                     header->offset() + 2;
    // as tall as the row, so that the name reads whole
    const QRect cell = list->visualRect(ui_->lvFilesModel->index(i, 0));
    ui_->edt->setGeometry(left, cell.top(), header->sectionSize(3), cell.height());
    ui_->edt->setText(QFileInfo(fileList_.at(i).settings.outputName).completeBaseName());
    renaming_ = true;
    ui_->edt->show();
    ui_->edt->raise();
    ui_->edt->setFocus();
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
    // the name a row already has is taken back as it is, whatever the input's name was like
    const bool unchanged = row >= 0 && text + ext == fileList_.at(row).settings.outputName;
    if (const auto why = unchanged ? std::nullopt : conversion::outputNameProblem(text, ext)) {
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
    if (addRun_)
        addRun_->choice = choice_;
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
