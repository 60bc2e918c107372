// Converting the list: Start, Stop, Pause, Resume, the engine's reports written into the rows,
// and the action after the last file.
#include "MainWindow.h"
#include "MainWindowUi.h"

#include "FFmpegVCL.h"
#include "OptionsDialog.h"
#include "PlatformServices.h"
#include "PreviewScreen.h"
#include "ProgramFolders.h"

#include <QCoreApplication>
#include <QDir>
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
    FFVCL->Start(ok && threads > 0 ? threads : 1);
}

void TForm1::button28Click() {
    // Every row becomes a task, in row order, so that task i reports into row i. The engine
    // checks each input again when its task runs.
    FFVCL->ClearTasks();
    for (const medialist::PlannedTask& t : fileList_.planRun(FileOutPutPath, optionOverwrite())) {
        const int task = FFVCL->AddTask(t.input.FileName, t.input);
        if (task < 0) {
            // keep task i on row i: the row's task only reports why it cannot run
            FFVCL->AddFailedTask(t.input.FileName, FFVCL->LastErrMsg());
        } else {
            // a refused output stays with its task and is reported when the run reaches it
            FFVCL->SetOutputFile(task, t.outputPath, t.output);
        }
    }
}

void TForm1::btnStopClick() {
    // A run ended by Stop gets no final report, so no completion action follows; the list is
    // a list with rows again at once.
    enterState(appstate::WindowState::Stopped);
    running_ = false;
    FFVCL->Stop(true);
    ui_->liveScreen->clearFrame();
    // the next Start shows "暂停" again, whichever of the two was seen
    ui_->tbResume->hide();
    ui_->tbPause->show();
}

void TForm1::btnPauseClick() {
    enterState(appstate::WindowState::Paused);
    FFVCL->Pause();
    ui_->tbPause->hide();
    ui_->tbResume->show();
}

void TForm1::btnResumeClick() {
    enterState(appstate::WindowState::Converting);
    FFVCL->Resume();
    ui_->tbResume->hide();
    ui_->tbPause->show();
}

// ---------------------------------------------------------------------------------------------
// Reports

void TForm1::FFVCLProgress(const engine::TProgressInfo& p) {
    if (p.TaskIndex >= 0 && p.TaskIndex < fileList_.size())
        fileList_.setProgress(p.TaskIndex, p);
}

void TForm1::FFVCLTerminate(const engine::TTerminateInfo& t) {
    if (t.TaskIndex < 0) {
        enterState(appstate::WindowState::Finished);
        running_ = false;
        ui_->liveScreen->clearFrame();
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
    } else if (t.Finished && t.TaskIndex < fileList_.size()) {
        fileList_.setFinished(t.TaskIndex);
    }
    if (t.Exception)
        services_.message(this, QMessageBox::Warning, windowTitle(), t.ExceptionMsg);
}

void TForm1::FFLoggerLog(quint64 threadId, int level, const QString& message) {
    ui_->mmoLog->appendPlainText(
        QStringLiteral("#%1.%2: %3").arg(threadId).arg(level).arg(message));
}

// ---------------------------------------------------------------------------------------------
// Completion actions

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
