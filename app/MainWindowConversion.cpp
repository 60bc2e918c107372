// Converting the list: the output folder, Start, Stop, Pause, Resume, the engine's reports
// written into the rows, the whole run's progress in the caption, and the action after the last
// file.
#include "MainWindow.h"
#include "MainWindowUi.h"

#include "FileListView.h"

#include "FFmpegVCL.h"
#include "OptionsDialog.h"
#include "PlatformServices.h"
#include "PreviewScreen.h"
#include "Product.h"
#include "ProgramFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>

void TForm1::btnStartClick() {
    static constexpr engine::TThreadPriority kPriorities[] = {engine::tpIdle, engine::tpLowest,
                                                              engine::tpLower, engine::tpNormal};
    const int priority = optionPriority();
    if (priority >= 0 && priority < 4)
        FFVCL->SetThreadPriority(kPriorities[priority]);
    button28Click();
    enterState(appstate::WindowState::Converting);
    bool ok = false;
    const int threads = optionThreadCountText().toInt(&ok);
    running_ = true;
    ui_->lvFiles->startFollowing();
    run_->clock.start();
    runCaptionTimer_.start();
    showRunProgress();
    FFVCL->Start(ok && threads > 0 ? threads : 1);
}

void TForm1::button28Click() {
    // The rows become tasks in row order (rows converted before a restore sit it out); the run
    // remembers which row each task converts. The tasks are made here and only here; the
    // engine checks each input again when its task runs.
    FFVCL->ClearTasks();
    run_.emplace();
    for (const medialist::PlannedTask& t : fileList_.planRun(FileOutPutPath, optionOverwrite())) {
        run_->rows.push_back(t.row);
        run_->shares.push_back({fileList_.at(t.row).probe.durationUs, 0, false});
        const conversion::TaskOptions& o = t.options;
        const int task = FFVCL->AddTask(o.input.FileName, o.input);
        if (task < 0) {
            // keep task i on row i: the row's task only reports why it cannot run
            FFVCL->AddFailedTask(o.input.FileName, FFVCL->LastErrMsg());
        } else {
            // a refused output stays with its task and is reported when the run reaches it
            FFVCL->SetOutputFile(task, o.outputPath, o.output);
        }
    }
}

void TForm1::btnStopClick() {
    // A run ended by Stop gets no final report, so no completion action follows; the list is
    // a list with rows again at once.
    enterState(appstate::WindowState::Stopped);
    running_ = false;
    FFVCL->Stop(true);
    // a row stopped before its end has nothing to show for it: its partial file is gone
    fileList_.runStopped();
    endRun(false);
    ui_->liveScreen->clearFrame();
    // the next Start shows "暂停" again, whichever of the two was seen
    ui_->tbResume->hide();
    ui_->tbPause->show();
}

void TForm1::btnPauseClick() {
    enterState(appstate::WindowState::Paused);
    FFVCL->Pause();
    if (run_ && !run_->paused) {
        run_->pausedMs += run_->clock.elapsed();
        run_->paused = true;
    }
    ui_->tbPause->hide();
    ui_->tbResume->show();
}

void TForm1::btnResumeClick() {
    enterState(appstate::WindowState::Converting);
    FFVCL->Resume();
    if (run_ && run_->paused) {
        run_->clock.restart();
        run_->paused = false;
    }
    ui_->tbResume->hide();
    ui_->tbPause->show();
}

// ---------------------------------------------------------------------------------------------
// Reports

int TForm1::rowOfTask(int taskIndex) const {
    if (!run_ || taskIndex < 0 || taskIndex >= static_cast<int>(run_->rows.size()))
        return -1;
    const int row = run_->rows[static_cast<std::size_t>(taskIndex)];
    return row < fileList_.size() ? row : -1;
}

void TForm1::FFVCLProgress(const engine::TProgressInfo& p) {
    const int row = rowOfTask(p.TaskIndex);
    if (row < 0)
        return;
    fileList_.setProgress(row, p);
    conversion::RunShare& share = run_->shares[static_cast<std::size_t>(p.TaskIndex)];
    if (p.TotalDuration > 0)
        share.durationUs = p.TotalDuration;
    share.doneUs = p.CurrentDuration;
    ui_->lvFiles->followRow(row);
    showRunProgress();
}

void TForm1::FFVCLTerminate(const engine::TTerminateInfo& t) {
    if (t.TaskIndex < 0) {
        enterState(appstate::WindowState::Finished);
        running_ = false;
        ui_->liveScreen->clearFrame();
        endRun(true);
        switch (optionAfterDone()) {
        case 0:
            Button20Click();
            break;
        case 1:
            Button25Click();
            break;
        case 2:
            Button29Click();
            break;
        default:
            break;
        }
    } else if (const int row = rowOfTask(t.TaskIndex); row >= 0) {
        run_->shares[static_cast<std::size_t>(t.TaskIndex)].ended = true;
        if (t.Finished) {
            ++run_->converted;
            fileList_.setFinished(row);
        } else {
            ++run_->failed;
            fileList_.setFailed(row, t.ExceptionMsg);
        }
        showRunProgress();
    }
    if (t.Exception)
        services_.message(this, QMessageBox::Warning, QString::fromUtf8(about::ProductTitle),
                          t.ExceptionMsg);
}

TForm1::Run::Run() = default;

qint64 TForm1::Run::runningMs() const {
    return pausedMs + (paused || !clock.isValid() ? 0 : clock.elapsed());
}

void TForm1::showRunProgress() {
    if (!run_ || !running_)
        return;
    setWindowTitle(conversion::runCaption(QString::fromUtf8(about::ProductTitle),
                                          conversion::runProgress(run_->shares, run_->runningMs()),
                                          run_->failed));
}

void TForm1::endRun(bool completed) {
    runCaptionTimer_.stop();
    setWindowTitle(QString::fromUtf8(about::ProductTitle));
    if (!run_)
        return;
    const Run run = *run_;
    run_.reset();
    // A run that ended with failures keeps saying how many in the caption until the next run
    // or the next Clear, so a user who comes back sees it.
    if (completed && run.failed > 0)
        setWindowTitle(conversion::endCaption(QString::fromUtf8(about::ProductTitle), run.failed));
    // Said on the desktop only when the user is not looking at the window; a Stop is the
    // user's own doing and says nothing.
    if (completed && !isActiveWindow() && services_.notifier)
        services_.notifier->Notify(QString::fromUtf8(about::ProductTitle),
                                   QStringLiteral("转换结束：%1 个文件转换成功，%2 个文件失败")
                                       .arg(run.converted)
                                       .arg(run.failed));
}

void TForm1::FFLoggerLog(quint64 threadId, int level, const QString& message) {
    ui_->mmoLog->appendPlainText(
        QStringLiteral("#%1.%2: %3").arg(threadId).arg(level).arg(message));
}

// ---------------------------------------------------------------------------------------------
// The output folder, and the completion actions

void TForm1::bsSkinButton5Click() {
    const QString folder =
        services_.existingDirectory(this, QStringLiteral("选择输出目录"), folderChooserStart_);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return;
    folderChooserStart_ = folder;
    const QString native = QDir::toNativeSeparators(folder);
    ui_->Video_OutPut_Folder_Edit->setText(native);
    FileOutPutPath = native;
    Button16Click();
    ui_->lvFiles->setFocus();
}

void TForm1::Video_OutPut_Folder_EditClick() {
    ui_->lvFiles->setFocus();
}

void TForm1::btnOpenFolderClick() {
    Button20Click();
    ui_->lvFiles->setFocus();
}

void TForm1::Button20Click() {
    services_.openUrl(QUrl::fromLocalFile(FileOutPutPath));
}

void TForm1::Button25Click() {
    if (!services_.power)
        return;
    const QString privilege = QStringLiteral("SeShutdownPrivilege");
    services_.power->SetPrivilege(privilege, true);
    if (!services_.power->PowerOff())
        services_.power->SetPrivilege(privilege, false);
}

void TForm1::Button29Click() {
    if (services_.sound)
        services_.sound->PlayAsync(platform::programDataFile(QStringLiteral("sounds/ring001.wav")));
}

// ---------------------------------------------------------------------------------------------
// What the Options dialog's controls say; the defaults of the dialog when there is none.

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
