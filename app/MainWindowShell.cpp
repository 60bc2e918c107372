// The window's shell: making the window and connecting its controls and components to the
// handlers, start-up and closing, the event filter that watches the controls, skins, help and
// About. The handlers live beside the parts they serve; this file only calls them.
#include "MainWindow.h"
#include "WindowControls.h"

#include "FileDrops.h"
#include "FileListModel.h"
#include "FileListView.h"
#include "Glyphs.h"
#include "OfficeComboBox.h"
#include "PreviewScreen.h"
#include "RateModePanel.h"
#include "SnapshotNotice.h"

#include "AboutBox.h"
#include "EngineProbe.h"
#include "FFPlayer.h"
#include "FFmpegVCL.h"
#include "ListRecovery.h"
#include "OptionsDialog.h"
#include "Product.h"
#include "QualitySampler.h"
#include "Skins.h"
#include "TaskOptions.h"

#include <QAbstractButton>
#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QToolButton>

using appstate::WindowState;

TForm1::TForm1(settings::SettingsFile ini, WindowServices services, QWidget* parent)
    : QMainWindow(parent), FFVCL(new engine::TFFmpegVCL(this)),
      FFLogger(new engine::TFFLogger(this)), FFPlayer(new engine::TFFPlayer(this)),
      ui_(std::make_unique<Ui>()), ini_(std::move(ini)), services_(std::move(services)) {
    setObjectName(QStringLiteral("Form1"));
    // skin 1 is in force while the window is built; the stored one follows in FormCreate
    skin_ = new skins::SkinEngine(this);
    // at most as many probes at once as the machine has cores
    adds_ = std::make_unique<medialist::AddQueue>(
        fileList_, services_.probeFile ? services_.probeFile : probeWithEngine,
        QThread::idealThreadCount(), addSteps());
    setWindowTitle(QString::fromUtf8(about::ProductTitle));
    setWindowIcon(glyphs::appIcon());
    // A fixed window with only a minimise button on its caption bar.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint |
                   Qt::CustomizeWindowHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(Ui::kClientWidth, Ui::kClientHeight);
    ui_->build(this, &fileList_);

    // Every group starts disabled and is then put into the Empty state, so that each control
    // and glyph is set once from the state table.
    for (auto& g : groups_)
        g = {true, true};
    applyGroups(appstate::GroupStates{});
    enterState(WindowState::Empty);

    connectHandlers();
    FormCreate();

    // The list is kept beside the settings file from now on; what a crash left there is
    // offered by offerRecovery().
    recovery_ = std::make_unique<medialist::ListRecovery>(&fileList_,
                                                          QFileInfo(ini_.path()).absolutePath());
    adds_->setRecovery(recovery_.get());
    if (!recovery_->leftoverProblem().isEmpty()) {
        const QString line =
            QStringLiteral("***File list not restored: ") + recovery_->leftoverProblem();
        log(line);
        qWarning().noquote() << line;
    }
    // rows in the quality mode get their estimate from a sample encode, one at a time
    sampler_ = std::make_unique<medialist::QualitySampler>(
        &fileList_, services_.sampleQuality ? services_.sampleQuality : sampleWithEngine);
    runCaptionTimer_.setInterval(1000);
    connect(&runCaptionTimer_, &QTimer::timeout, this, &TForm1::showRunProgress);

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect avail = screen->availableGeometry();
        move(avail.center() - QPoint(Ui::kClientWidth / 2, Ui::kClientHeight / 2));
    }
}

TForm1::~TForm1() {
    // The list's file keeps the last change (a window that goes without closing is a crash to
    // it); probes still under way end before the window's parts go; the view lets go of the
    // list before the list goes.
    recovery_.reset();
    adds_.reset();
    sampler_.reset();
    ui_->lvFiles->setModel(nullptr);
    delete ui_->lvFilesModel;
}

medialist::AddQueue::Steps TForm1::addSteps() {
    medialist::AddQueue::Steps steps;
    steps.shownChoice = [this] { return choice_; };
    steps.checkInput = [this](const QString& path) {
        return FFVCL->CheckInput(path, engine::TInputOptions{}) ? QString() : FFVCL->LastErrMsg();
    };
    steps.checkOutput = [this](const QString& path, const conversion::RowSettings& settings) {
        // the same records Start will hand the engine for this row
        const auto task = conversion::taskOptions(path, FileOutPutPath, settings);
        return FFVCL->CheckOutput(path, task.outputPath, task.output) ? QString()
                                                                      : FFVCL->LastErrMsg();
    };
    steps.newFile = [this](const QString& path) { return profileForAddedFile(path); };
    return steps;
}

void TForm1::connectHandlers() {
    Ui& u = *ui_;
    connect(FFVCL, &engine::TFFmpegVCL::OnProgress, this, &TForm1::FFVCLProgress);
    connect(FFVCL, &engine::TFFmpegVCL::OnTerminate, this, &TForm1::FFVCLTerminate);
    connect(FFVCL, &engine::TFFmpegVCL::OnPreviewFrame, this, [this](int, const QImage& frame) {
        if (FFVCL->Preview() && run_.active())
            ui_->liveScreen->showFrame(frame);
    });
    connect(FFLogger, &engine::TFFLogger::OnLog, this, &TForm1::FFLoggerLog);
    connect(FFPlayer, &engine::TFFPlayer::OnFileOpen, this, &TForm1::FFPlayerFileOpen);
    connect(FFPlayer, &engine::TFFPlayer::OnOpenDone, this, &TForm1::FFPlayerOpenDone);
    connect(FFPlayer, &engine::TFFPlayer::OnPosition, this, &TForm1::FFPlayerPosition);
    connect(FFPlayer, &engine::TFFPlayer::OnState, this,
            [this](engine::TPlayState state) { FFPlayerState(static_cast<int>(state)); });

    using medialist::AddQueue;
    connect(adds_.get(), &AddQueue::began, this, [this] { enterState(WindowState::Adding); });
    connect(adds_.get(), &AddQueue::ended, this, &TForm1::addEnded);
    connect(adds_.get(), &AddQueue::rowAdded, this, &TForm1::rowAdded);
    connect(adds_.get(), &AddQueue::notice, this,
            [this](const QString& text, const QString& tip) { ui_->showListNotice(text, tip); });
    connect(adds_.get(), &AddQueue::message, this, &TForm1::info);
    connect(adds_.get(), &AddQueue::logLine, this, &TForm1::log);

    // Menus, tool bar and the list's buttons: a menu item and its button run one handler.
    const auto both = [this](QAction* item, QAbstractButton* button, void (TForm1::*slot)()) {
        if (item)
            connect(item, &QAction::triggered, this, slot);
        if (button)
            connect(button, &QAbstractButton::clicked, this, slot);
    };
    connect(u.actExit, &QAction::triggered, this, &QWidget::close);
    for (QAction* a : {u.actAddOne, u.ddAddOne})
        both(a, nullptr, &TForm1::btnAddClick);
    for (QAction* a : {u.actAddMany, u.ddAddMany})
        both(a, nullptr, &TForm1::Button8Click);
    for (QAction* a : {u.actAddFolder, u.ddAddFolder})
        both(a, nullptr, &TForm1::Button12Click);
    both(u.actMoveUp, u.bsSkinButton3, &TForm1::bsSkinButton3Click);
    both(u.actMoveDown, u.bsSkinButton4, &TForm1::bsSkinButton4Click);
    both(u.actRemove, u.tbRemove, &TForm1::btnRemoveClick);
    both(u.actClear, u.tbClear, &TForm1::btnClearClick);
    both(u.N26, nullptr, &TForm1::N26Click);
    both(nullptr, u.bsSkinButton21, &TForm1::bsSkinButton21Click);
    both(u.actEditRow, u.btnEditRow, &TForm1::editRowClick);
    both(u.ctxEditRow, nullptr, &TForm1::editRowClick);
    both(u.actStart, u.tbStart, &TForm1::btnStartClick);
    both(u.actStop, u.tbStop, &TForm1::btnStopClick);
    both(u.actPause, u.tbPause, &TForm1::btnPauseClick);
    both(u.actResume, u.tbResume, &TForm1::btnResumeClick);
    both(u.N24, u.tbOptions, &TForm1::bsSkinButton19Click);
    both(u.N23, u.tbSkin, &TForm1::bsSkinButton9Click);
    both(u.actApplyToAll, nullptr, &TForm1::applyFormatToAllClick);
    both(u.N15, nullptr, &TForm1::N15Click);
    both(u.N19, nullptr, &TForm1::N19Click);
    both(u.N5, nullptr, &TForm1::N5Click);
    connect(u.lblSite, &QLabel::linkActivated, this, &TForm1::N19Click);

    // The list, the output folder and the catalogue lists. A user's choice of a category or a
    // format runs its handler also when the position stays the same; a preset's when the
    // shown text changes.
    connect(u.lvFiles->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TForm1::selectionChanged);
    connect(u.lvFiles, &QAbstractItemView::doubleClicked, this, &TForm1::lvFilesDblClick);
    connect(u.lvFiles, &FileListView::listClicked, this, &TForm1::lvFilesClick);
    connect(u.edt, &QLineEdit::returnPressed, this, &TForm1::edtExit);
    both(nullptr, u.bsSkinButton5, &TForm1::bsSkinButton5Click);
    both(nullptr, u.btnOpenFolder, &TForm1::btnOpenFolderClick);
    connect(u.bsSkinOfficeComboBox2, &QComboBox::activated, this,
            &TForm1::bsSkinOfficeComboBox2Change);
    connect(u.bsSkinOfficeComboBox1, &QComboBox::activated, this,
            &TForm1::bsSkinOfficeComboBox1Change);
    for (catalogue::PresetKind k : catalogue::kPresetFillOrder)
        connect(u.presetCombo(k), &QComboBox::activated, this,
                [this, k](int position) { selectPreset(k, position); });
    both(nullptr, u.rateModeButton, &TForm1::rateModeButtonClick);
    connect(u.ratePanel, &RateModePanel::chosen, this, &TForm1::rateModeChosen);

    // The preview pane and its snapshot menu.
    both(nullptr, u.bsSkinButton13, &TForm1::bsSkinButton13Click);
    both(nullptr, u.bsSkinButton14, &TForm1::bsSkinButton14Click);
    both(nullptr, u.bsSkinButton15, &TForm1::bsSkinButton15Click);
    both(nullptr, u.bsSkinButton16, &TForm1::bsSkinButton16Click);
    both(nullptr, u.bsSkinButton20, &TForm1::bsSkinButton20Click);
    both(nullptr, u.bsSkinButton22, &TForm1::bsSkinButton22Click);
    both(nullptr, u.bsSkinButton23, &TForm1::bsSkinButton23Click);
    both(u.MenuItem1, nullptr, &TForm1::MenuItem1Click);
    both(u.MenuItem2, nullptr, &TForm1::MenuItem2Click);
    const QAction* pictureItems[] = {u.BMP1, u.JPG1, u.GIF1, u.PNG1};
    for (int i = 0; i < 4; ++i)
        connect(pictureItems[i], &QAction::triggered, this, [this, i] { pictureItemClick(i); });
    connect(u.snapshotNotice, &SnapshotNotice::folderClicked, this,
            [this](const QString& folder) { services_.openUrl(QUrl::fromLocalFile(folder)); });

    // dropped files are added as "添加多个文件" adds them, while files can be added
    u.drops->setAccepting([this] { return appstate::at(groups_, appstate::Group::Add).menu; });
    connect(u.drops, &FileDrops::dropped, this, &TForm1::addPaths);
    for (QObject* watched : std::initializer_list<QObject*>{
             u.edt, u.bsSkinSlider1, u.Video_OutPut_Folder_Edit, u.bsSkinButton23})
        watched->installEventFilter(this);
}

// ---------------------------------------------------------------------------------------------
// Start-up and closing

void TForm1::FormCreate() {
    Button15Click();
    Button17Click();
    Button21Click();
    Button3Click();
    Button2Click();
    bsSkinSlider1_down_UP = QStringLiteral("UP");
}

void TForm1::closeEvent(QCloseEvent* event) {
    FormCloseQuery();
    event->accept();
}

void TForm1::FormCloseQuery() {
    // Handlers are detached before the engine is stopped, so that nothing reaches the closing
    // window while its workers wind down.
    if (detached_)
        return;
    detached_ = true;
    disconnect(FFPlayer, nullptr, this, nullptr);
    disconnect(FFVCL, nullptr, this, nullptr);
    adds_->cancel();
    FFVCL->Stop(true);
    FFPlayer->Stop(true);
    disconnect(FFLogger, nullptr, this, nullptr);
    // an orderly end: the next start opens with an empty list, as it always has
    if (recovery_)
        recovery_->finish();
}

void TForm1::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    if (FFPlayer)
        FFPlayer->UpdateScreenPosition();
}

// ---------------------------------------------------------------------------------------------
// What the window watches for its controls: the slider's mouse buttons, the rename editor's
// focus and keys, the output folder box's click, the snapshot button's menu.

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == ui_->bsSkinSlider1) {
        if (type == QEvent::MouseButtonPress)
            bsSkinSlider1MouseDown();
        else if (type == QEvent::MouseButtonRelease)
            bsSkinSlider1MouseUp();
    } else if (watched == ui_->bsSkinButton23 && type == QEvent::MouseButtonPress) {
        bsSkinButton23MouseDown(static_cast<QMouseEvent*>(event)->button());
    } else if (watched == ui_->edt && type == QEvent::FocusOut) {
        edtExit();
    } else if (watched == ui_->edt && type == QEvent::KeyPress &&
               static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        cancelRenaming();
        ui_->lvFiles->setFocus();
        return true;
    } else if (watched == ui_->Video_OutPut_Folder_Edit && type == QEvent::MouseButtonPress) {
        Video_OutPut_Folder_EditClick();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// Shell commands, dialogs and skins

void TForm1::N15Click() {
    services_.openUrl(about::HelpFileUrl());
}

void TForm1::N19Click() {
    services_.openUrl(about::ProductWebSiteUrl());
}

void TForm1::N5Click() {
    if (Form2)
        services_.execDialog(Form2);
}

void TForm1::bsSkinButton19Click() {
    if (Form5)
        services_.execDialog(Form5);
}

void TForm1::bsSkinButton9Click() {
    // A confirmed choice is applied; the active skin is stored either way.
    const auto chooser = services_.skinChooser ? services_.skinChooser : skins::ExecSkinChooser;
    if (const auto chosen = chooser(this, skin_->activeIndex()))
        skin_->SelectSkin(*chosen);
    Button4Click();
}
