// Converting the list: the output folder, Start, Stop, Pause, Resume, the engine's reports
// handed to the list's run (medialist::ListRun, which writes them into the rows), the whole
// run's progress in the caption, and the action after the last file.
#include "MainWindow.h"
#include "WindowControls.h"

#include "FileListView.h"

#include "FFmpegVCL.h"
#include "OptionsDialog.h"
#include "PlatformServices.h"
#include "PreviewScreen.h"
#include "Product.h"
#include "ProgramFolders.h"
#include "QualitySampler.h"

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
    // a run wants the cores; estimates wait until it ends
    sampler_->setHeld(true);
    ui_->lvFiles->startFollowing();
    run_.start();
    runCaptionTimer_.start();
    showRunProgress();
    FFVCL->Start(ok && threads > 0 ? threads : 1);
}

void TForm1::button28Click() {
    // The rows become tasks in row order (rows converted before a restore sit it out); the run
    // remembers which row each task converts. The tasks are made here and only here; the
    // engine checks each input again when its task runs.
    FFVCL->ClearTasks();
    for (const conversion::TaskOptions& o : run_.plan(FileOutPutPath, optionOverwrite())) {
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
    FFVCL->Stop(true);
    // a row stopped before its end has nothing to show for it: its partial file is gone
    endRun(run_.stop(), false);
    ui_->liveScreen->clearFrame();
    // the next Start shows "暂停" again, whichever of the two was seen
    ui_->tbResume->hide();
    ui_->tbPause->show();
}

void TForm1::btnPauseClick() {
    enterState(appstate::WindowState::Paused);
    FFVCL->Pause();
    run_.pause();
    ui_->tbPause->hide();
    ui_->tbResume->show();
}

void TForm1::btnResumeClick() {
    enterState(appstate::WindowState::Converting);
    FFVCL->Resume();
    run_.resume();
    ui_->tbResume->hide();
    ui_->tbPause->show();
}

// ---------------------------------------------------------------------------------------------
// Reports

void TForm1::FFVCLProgress(const engine::TProgressInfo& p) {
    const int row = run_.progress(p);
    if (row < 0)
        return;
    ui_->lvFiles->followRow(row);
    showRunProgress();
}

void TForm1::FFVCLTerminate(const engine::TTerminateInfo& t) {
    if (t.TaskIndex < 0) {
        enterState(appstate::WindowState::Finished);
        ui_->liveScreen->clearFrame();
        endRun(run_.finish(), true);
        // "转换后打开文件夹", "关机", "播放提示音"; 3 is "无动作"
        static constexpr void (TForm1::*kAfterDone[])() = {
            &TForm1::Button20Click, &TForm1::Button25Click, &TForm1::Button29Click};
        if (const int action = optionAfterDone(); action >= 0 && action < 3)
            (this->*kAfterDone[action])();
    } else if (run_.taskEnded(t.TaskIndex, t.Finished, t.ExceptionMsg) >= 0) {
        showRunProgress();
    }
    if (t.Exception)
        services_.message(this, QMessageBox::Warning, QString::fromUtf8(about::ProductTitle),
                          t.ExceptionMsg);
}

void TForm1::showRunProgress() {
    if (run_.active())
        setWindowTitle(run_.caption(QString::fromUtf8(about::ProductTitle)));
}

void TForm1::endRun(const std::optional<medialist::ListRun::Outcome>& run, bool completed) {
    runCaptionTimer_.stop();
    sampler_->setHeld(false);
    setWindowTitle(QString::fromUtf8(about::ProductTitle));
    if (!run)
        return;
    // A run that ended with failures keeps saying how many in the caption until the next run
    // or the next Clear, so a user who comes back sees it.
    if (completed && run->failed > 0)
        setWindowTitle(conversion::endCaption(QString::fromUtf8(about::ProductTitle), run->failed));
    // Said on the desktop only when the user is not looking at the window; a Stop is the
    // user's own doing and says nothing.
    if (completed && !isActiveWindow() && services_.notifier)
        services_.notifier->Notify(QString::fromUtf8(about::ProductTitle),
                                   QStringLiteral("转换结束：%1 个文件转换成功，%2 个文件失败")
                                       .arg(run->converted)
                                       .arg(run->failed));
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
