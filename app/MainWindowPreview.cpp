// The preview pane: the selected file opened paused in the player, its buttons and slider, and
// snapshots of the frame on show.
#include "MainWindow.h"
#include "WindowControls.h"

#include "FileListView.h"

#include "FFPlayer.h"
#include "PreviewScreen.h"
#include "SettingRules.h"
#include "Snapshot.h"
#include "SnapshotNotice.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QToolButton>

namespace {
const char* const kStateNames[] = {"Play", "Pause", "Resume", "Step", "Stop", "End"};
} // namespace

void TForm1::Button31Click() {
    if (!FFPlayer->AVLibLoaded() &&
        !FFPlayer->LoadAVLib(
            QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("LibAV")))) {
        log(FFPlayer->LastErrMsg());
        return;
    }
    FScreenControl = findChild<QWidget*>(QStringLiteral("Panel6"));
    const int v = ui_->cboVideoDriver->currentIndex(), a = ui_->cboAudioDriver->currentIndex();
    FFPlayer->SetVideoDriver(v == 1   ? engine::vdDirectDraw
                             : v == 2 ? engine::vdGDI
                                      : engine::vdDefault);
    FFPlayer->SetAudioDriver(a == 1   ? engine::adDirectSound
                             : a == 2 ? engine::adWaveOut
                                      : engine::adDefault);
    openPreview(T_Movie_PLayer_FileName, ui_->chkOpenPaused->isChecked());
}

void TForm1::openPreview(const QString& file, bool paused) {
    // The player opens the file on a thread of its own and answers through FFPlayerOpenDone,
    // so a file that hangs (a dead network share) or reads slowly never holds the window. An
    // open, a stop or an emptied list since cancels this opening; the player reports nothing
    // of it then.
    previewOpening_ = true;
    ui_->previewOpeningText->show();
    ui_->previewOpeningText->raise();
    if (!FFPlayer->Open(file, FScreenControl ? FScreenControl : ui_->Panel6, paused)) {
        endPreviewOpening();
        log(FFPlayer->LastErrMsg());
    }
}

void TForm1::endPreviewOpening() {
    previewOpening_ = false;
    ui_->previewOpeningText->hide();
}

void TForm1::FFPlayerOpenDone(bool opened) {
    endPreviewOpening();
    if (!opened)
        log(FFPlayer->LastErrMsg());
}

void TForm1::stopPreview() {
    endPreviewOpening();
    FFPlayer->Stop(true);
}

void TForm1::FFPlayerFileOpen(qint64 duration, int frameWidth, int frameHeight, int* screenWidth,
                              int* screenHeight) {
    log(FFPlayer->FileInfoText());
    log(QString::asprintf("duration: %f, frame size: %dx%d",
                          static_cast<double>(duration) / 1000000.0, frameWidth, frameHeight));
    *screenWidth = FScreenControl ? FScreenControl->width() : ui_->Panel6->width();
    *screenHeight = FScreenControl ? FScreenControl->height() : ui_->Panel6->height();
    FDuration = duration;
    ui_->bsSkinSlider1->setSingleStep(5);
    ui_->bsSkinSlider1->setMaximum(ui_->bsSkinSlider1->width());
    ui_->bsSkinSlider1->setValue(0);
}

void TForm1::FFPlayerPosition(qint64 pts) {
    // the slider does not jump under a held mouse button
    if (bsSkinSlider1_down_UP != QLatin1String("UP"))
        return;
    if (pts >= 0 && FDuration > 0)
        ui_->bsSkinSlider1->setValue(
            static_cast<int>(static_cast<qint64>(ui_->bsSkinSlider1->maximum()) * pts / FDuration));
}

void TForm1::FFPlayerState(int state) {
    if (state >= 0 && state < 6)
        log(QString::fromLatin1(kStateNames[state]));
    if (state == engine::psStop) {
        if (FFPlayer->ScreenHandle() != 0 && FScreenControl)
            FScreenControl->repaint();
    } else if (state == engine::psEnd) {
        // at the end the pane goes back to the start and waits
        FFPlayer->Seek(0, engine::sfAny, false);
        FFPlayer->Pause();
    }
}

void TForm1::bsSkinButton13Click() {
    FFPlayer->Resume();
    ui_->lvFiles->setFocus();
}

void TForm1::bsSkinButton14Click() {
    FFPlayer->Pause();
    ui_->lvFiles->setFocus();
}

void TForm1::bsSkinButton15Click() {
    if (selectedRowIndex() < 0)
        return;
    stopPreview();
    openPreview(T_Movie_PLayer_FileName, true);
    ui_->lvFiles->setFocus();
}

void TForm1::bsSkinButton16Click() {
    FFPlayer->SetMute(true);
    ui_->bsSkinButton20->show();
    ui_->bsSkinButton16->hide();
}

void TForm1::bsSkinButton20Click() {
    FFPlayer->SetMute(false);
    ui_->bsSkinButton16->show();
    ui_->bsSkinButton20->hide();
}

void TForm1::bsSkinSlider1MouseDown() {
    bsSkinSlider1_down_UP = QStringLiteral("Down");
    FFPlayer->Pause();
}

void TForm1::bsSkinSlider1MouseUp() {
    FFPlayer->Pause();
    const int maximum = std::max(1, ui_->bsSkinSlider1->maximum());
    FFPlayer->Seek(FDuration * ui_->bsSkinSlider1->value() / maximum, 0, false);
    FFPlayer->Resume();
    bsSkinSlider1_down_UP = QStringLiteral("UP");
}

// ---------------------------------------------------------------------------------------------
// Snapshots

void TForm1::bsSkinButton22Click() {
    const QImage picture = FFPlayer->CurrentFrame();
    const auto folder = settings::ReadSnapshotFolder(ini_);
    reportError(folder.writeError);
    const auto format = settings::ReadPictureFormat(ini_);
    reportError(format.writeError);
    ui_->checkPictureItem(static_cast<int>(format.value));
    if (picture.isNull() || picture.width() == 0)
        return;
    const QString path =
        preview::nextSnapshotPath(folder.value, T_Movie_PLayer_FileName, format.value);
    QString error;
    if (preview::writeSnapshot(picture, path, format.value, &error))
        ui_->snapshotNotice->showSaved(path, folder.value);
    else
        reportError(error);
}

void TForm1::bsSkinButton23MouseDown(Qt::MouseButton button) {
    // the left button opens the snapshot menu where the mouse is; it is also the context menu
    if (button == Qt::LeftButton)
        ui_->bsSkinPopupMenu2->popup(QCursor::pos());
}

void TForm1::bsSkinButton23Click() {
    const auto format = settings::ReadPictureFormat(ini_);
    reportError(format.writeError);
    ui_->checkPictureItem(static_cast<int>(format.value));
}

void TForm1::pictureItemClick(int format) {
    try {
        settings::WritePictureFormat(ini_, static_cast<settings::PictureFormat>(format));
    } catch (const settings::SettingsWriteError& e) {
        reportError(e.text());
    }
    ui_->checkPictureItem(format);
}

void TForm1::MenuItem1Click() {
    const auto folder = settings::ReadSnapshotFolder(ini_);
    reportError(folder.writeError);
    services_.openUrl(QUrl::fromLocalFile(folder.value));
}

void TForm1::MenuItem2Click() {
    // the same chooser as "浏览": it opens where it was last confirmed for either purpose
    const QString folder =
        services_.existingDirectory(this, QStringLiteral("选择输出目录"), folderChooserStart_);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return;
    folderChooserStart_ = folder;
    try {
        settings::WriteSnapshotFolder(ini_, QDir::toNativeSeparators(folder));
    } catch (const settings::SettingsWriteError& e) {
        reportError(e.text());
    }
}
