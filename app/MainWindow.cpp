// The window's shell: creating and laying out the controls, menus and tool bar, the window
// states and their groups, the close path, the settings steps, skins, help and About, and the
// event filter that watches the controls.
#include "MainWindow.h"
#include "MainWindowUi.h"

#include "FileListModel.h"
#include "FileListView.h"
#include "Glyphs.h"
#include "OfficeComboBox.h"
#include "SnapshotNotice.h"

#include "AboutBox.h"
#include "EngineProbe.h"
#include "FFPlayer.h"
#include "FFmpegVCL.h"
#include "Formats.h"
#include "ListRecovery.h"
#include "OptionsDialog.h"
#include "PreviewScreen.h"
#include "Product.h"
#include "ProgressDelegate.h"
#include "SettingRules.h"
#include "Skins.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSlider>
#include <QThread>
#include <QToolButton>

using appstate::Group;
using appstate::WindowState;

namespace {

// The fixed outer size. The constructor centres the window by subtracting half of each dimension.
constexpr int kClientWidth = 804;
constexpr int kClientHeight = 542;
// The height the menu bar is fixed to in buildMenus(). place() subtracts it from every y, so a
// control given at y 87 sits at y 65 inside the client widget.
constexpr int kMenuHeight = 22;
const char* const kSiteUrl = about::ProductWebSite;

// Children of the client widget are placed in window client coordinates; the client widget
// itself starts under the menu bar.
void place(QWidget* w, int x, int y, int width, int height) {
    w->setGeometry(x, y - kMenuHeight, width, height);
}

// Makes a 74 x 55 tool-bar button with its text under a 32 x 32 icon at the given x, 2 px from the
// top. Because it takes no focus, clicking it leaves keyboard focus where it was.
QToolButton* makeToolButton(QWidget* parent, const QString& caption, int x) {
    auto* b = new QToolButton(parent);
    b->setText(caption);
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setIconSize(QSize(32, 32));
    b->setAutoRaise(true);
    b->setGeometry(x, 2, 74, 55);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

QToolButton* makeImageButton(QWidget* parent, const QString& hint, QRect geometry,
                             const QPixmap& glyph) {
    auto* b = new QToolButton(parent);
    // The hint text uses "@" as its line separator.
    b->setToolTip(QString(hint).replace(QLatin1Char('@'), QLatin1Char('\n')));
    b->setGeometry(geometry);
    b->setIcon(glyph);
    b->setIconSize(QSize(20, 20));
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

QLabel* makeLabel(QWidget* parent, const QString& text, QRect geometry) {
    auto* l = new QLabel(text, parent);
    l->setGeometry(geometry);
    return l;
}

} // namespace

TForm1::TForm1(settings::SettingsFile ini, WindowServices services, QWidget* parent)
    : QMainWindow(parent), FFVCL(new engine::TFFmpegVCL(this)),
      FFLogger(new engine::TFFLogger(this)), FFPlayer(new engine::TFFPlayer(this)),
      ui_(std::make_unique<Ui>()), ini_(std::move(ini)), services_(std::move(services)) {
    setObjectName(QStringLiteral("Form1"));
    // skin 1 is in force while the window is built; the stored one follows in FormCreate
    skin_ = new skins::SkinEngine(this);
    // Without an injected probe function, the engine's own probe is used.
    if (!services_.probeFile)
        services_.probeFile = probeWithEngine;
    // at most as many probes at once as the machine has cores
    prober_ =
        std::make_unique<medialist::FileProber>(services_.probeFile, QThread::idealThreadCount());
    setWindowTitle(QString::fromUtf8(about::ProductTitle));
    setWindowIcon(glyphs::appIcon());
    // A fixed window with only a minimise button on its caption bar.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint |
                   Qt::CustomizeWindowHint | Qt::MSWindowsFixedSizeDialogHint);
    // The fixed size matches the layout constants. Every control is placed at absolute
    // coordinates, so nothing relayouts.
    setFixedSize(kClientWidth, kClientHeight);

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setCentralWidget(client);

    // buildMenus, buildToolBar and buildListPanel create the actions and buttons (including
    // bsSkinButton21) that collectGroups() stores, so they must run first.
    buildMenus();
    buildToolBar(client);
    buildListPanel(client);
    buildOutputPanel(client);
    buildPresetsPanel(client);
    buildPreviewPanel(client);
    buildHiddenPanel(client);
    buildPreviewMenu();
    collectGroups();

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
    // A non-empty leftoverProblem is written to the hidden log and to Qt's warning output;
    // start-up continues either way.
    if (!recovery_->leftoverProblem().isEmpty()) {
        const QString line =
            QStringLiteral("***File list not restored: ") + recovery_->leftoverProblem();
        log(line);
        qWarning().noquote() << line;
    }
    // While running, the timer calls showRunProgress once a second.
    runCaptionTimer_.setInterval(1000);
    connect(&runCaptionTimer_, &QTimer::timeout, this, &TForm1::showRunProgress);

    // Centres the window in the primary screen's available area. For an area of 1920 x 1040 at
    // origin 0,0, the top-left lands at (558, 249). Without a primary screen, the position is left
    // to the window system.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect avail = screen->availableGeometry();
        move(avail.center() - QPoint(kClientWidth / 2, kClientHeight / 2));
    }
}

TForm1::~TForm1() {
    // The list's file keeps the last change (a window that goes without closing is a crash to
    // it); probes still under way end before the window's parts go; the view lets go of the
    // list before the list goes.
    recovery_.reset();
    prober_.reset();
    ui_->lvFiles->setModel(nullptr);
    delete ui_->lvFilesModel;
}

// Creates the five menus and their actions in ui_. Exit, pause/resume, the settings and skin
// items, apply-to-all and the help items are wired here; the add, move, remove, clear, rename,
// start and stop actions are wired in connectHandlers().
void TForm1::buildMenus() {
    QMenuBar* bar = menuBar();
    // Fixed at kMenuHeight so that place() can offset the controls by a known amount.
    bar->setFixedHeight(kMenuHeight);

    ui_->menuFile = bar->addMenu(QStringLiteral("文件"));
    ui_->actAddOne = ui_->menuFile->addAction(QStringLiteral("添加一个文件"));
    ui_->actAddMany = ui_->menuFile->addAction(QStringLiteral("添加多个文件"));
    ui_->actAddFolder = ui_->menuFile->addAction(QStringLiteral("添加整个目录"));
    ui_->menuFile->addSeparator();
    ui_->actExit = ui_->menuFile->addAction(QStringLiteral("退出"));
    connect(ui_->actExit, &QAction::triggered, this, &QWidget::close);

    ui_->menuEdit = bar->addMenu(QStringLiteral("编辑"));
    ui_->actMoveUp = ui_->menuEdit->addAction(QStringLiteral("上移文件"));
    ui_->actMoveDown = ui_->menuEdit->addAction(QStringLiteral("下移文件"));
    ui_->menuEdit->addSeparator();
    ui_->actRemove = ui_->menuEdit->addAction(QStringLiteral("删除选择"));
    ui_->actClear = ui_->menuEdit->addAction(QStringLiteral("清空文件"));
    ui_->menuEdit->addSeparator();
    ui_->N26 = ui_->menuEdit->addAction(QStringLiteral("重新命名"));

    ui_->menuAction = bar->addMenu(QStringLiteral("动作"));
    ui_->actStart = ui_->menuAction->addAction(QStringLiteral("开始转换"));
    ui_->actStop = ui_->menuAction->addAction(QStringLiteral("停止转换"));
    ui_->menuAction->addSeparator();
    ui_->actPause = ui_->menuAction->addAction(QStringLiteral("暂停转换"));
    ui_->actResume = ui_->menuAction->addAction(QStringLiteral("继续继续"));
    connect(ui_->actPause, &QAction::triggered, this, &TForm1::btnPauseClick);
    connect(ui_->actResume, &QAction::triggered, this, &TForm1::btnResumeClick);

    ui_->menuFunction = bar->addMenu(QStringLiteral("功能"));
    ui_->N24 = ui_->menuFunction->addAction(QStringLiteral("转换设置"));
    ui_->N23 = ui_->menuFunction->addAction(QStringLiteral("软件皮肤"));
    ui_->menuFunction->addSeparator();
    ui_->actApplyToAll = ui_->menuFunction->addAction(QStringLiteral("将当前格式应用到所有文件"));
    connect(ui_->N24, &QAction::triggered, this, &TForm1::bsSkinButton19Click);
    connect(ui_->N23, &QAction::triggered, this, &TForm1::bsSkinButton9Click);
    connect(ui_->actApplyToAll, &QAction::triggered, this, &TForm1::applyFormatToAllClick);

    ui_->menuHelp = bar->addMenu(QStringLiteral("帮助"));
    ui_->N15 = ui_->menuHelp->addAction(QStringLiteral("帮助系统"));
    ui_->N15->setShortcut(QKeySequence(Qt::Key_F1));
    // ApplicationShortcut makes F1 open help from any of the application's windows, not only while
    // this window has focus.
    ui_->N15->setShortcutContext(Qt::ApplicationShortcut);
    ui_->menuHelp->addSeparator();
    ui_->N19 = ui_->menuHelp->addAction(QStringLiteral("官方网站"));
    ui_->N5 = ui_->menuHelp->addAction(QStringLiteral("关于软件"));
    connect(ui_->N15, &QAction::triggered, this, &TForm1::N15Click);
    connect(ui_->N19, &QAction::triggered, this, &TForm1::N19Click);
    connect(ui_->N5, &QAction::triggered, this, &TForm1::N5Click);
}

void TForm1::buildToolBar(QWidget* client) {
    // The bar is the full window width and 59 px high, under the menu. Its buttons sit at x 15,
    // 99, 175, 255, 335, 415, 495 and 575.
    auto* bar = new QFrame(client);
    bar->setObjectName(QStringLiteral("toolBar"));
    place(bar, 0, 22, kClientWidth, 59);

    ui_->tbAdd = makeToolButton(bar, QStringLiteral("添加"), 15);
    ui_->addMenu = new QMenu(ui_->tbAdd);
    ui_->ddAddOne = ui_->addMenu->addAction(QStringLiteral("添加一个文件"));
    ui_->ddAddMany = ui_->addMenu->addAction(QStringLiteral("添加多个文件"));
    ui_->ddAddFolder = ui_->addMenu->addAction(QStringLiteral("添加整个目录"));
    ui_->tbAdd->setMenu(ui_->addMenu);
    // With InstantPopup, a press on Add only opens its menu; the three entries in that menu carry
    // the add commands.
    ui_->tbAdd->setPopupMode(QToolButton::InstantPopup);

    ui_->tbRemove = makeToolButton(bar, QStringLiteral("删除"), 99);
    ui_->tbClear = makeToolButton(bar, QStringLiteral("清空"), 175);
    ui_->tbStart = makeToolButton(bar, QStringLiteral("开始"), 255);
    ui_->tbStop = makeToolButton(bar, QStringLiteral("停止"), 335);
    // "暂停" lies on top of "继续"; only one of the two is seen at a time.
    ui_->tbResume = makeToolButton(bar, QStringLiteral("继续"), 415);
    ui_->tbPause = makeToolButton(bar, QStringLiteral("暂停"), 415);
    ui_->tbResume->hide();
    ui_->tbOptions = makeToolButton(bar, QStringLiteral("选项"), 495);
    ui_->tbSkin = makeToolButton(bar, QStringLiteral("皮肤"), 575);
    // Options and Skin belong to no group, so their icons are set once here. Every grouped button
    // gets its glyph from applyGroups.
    ui_->tbOptions->setIcon(glyphs::tool(glyphs::Tool::Options, false));
    ui_->tbSkin->setIcon(glyphs::tool(glyphs::Tool::Skin, false));

    // Pause and Resume are wired here because they share one place and only one of them shows; the
    // other tool buttons are wired in connectHandlers().
    connect(ui_->tbPause, &QToolButton::clicked, this, &TForm1::btnPauseClick);
    connect(ui_->tbResume, &QToolButton::clicked, this, &TForm1::btnResumeClick);
    connect(ui_->tbOptions, &QToolButton::clicked, this, &TForm1::bsSkinButton19Click);
    connect(ui_->tbSkin, &QToolButton::clicked, this, &TForm1::bsSkinButton9Click);
}

void TForm1::collectGroups() {
    // Records, for each group, its tool button, the menu actions it governs and its normal and
    // greyed glyphs in ui_->groups, indexed by the Group value. applyGroups switches all of these
    // together.
    Ui& u = *ui_;
    auto group = [&u](Group g, QToolButton* tool, std::vector<QAction*> menu, QPixmap normal,
                      QPixmap greyed) {
        u.groups[static_cast<std::size_t>(g)] = {tool, std::move(menu), std::move(normal),
                                                 std::move(greyed)};
    };
    auto toolGroup = [&](Group g, QToolButton* tool, std::vector<QAction*> menu, glyphs::Tool t) {
        group(g, tool, std::move(menu), glyphs::tool(t, false), glyphs::tool(t, true));
    };
    // Adding governs six actions: the three in the File menu and the same three in the Add
    // button's drop-down.
    toolGroup(Group::Add, u.tbAdd,
              {u.actAddOne, u.actAddMany, u.actAddFolder, u.ddAddOne, u.ddAddMany, u.ddAddFolder},
              glyphs::Tool::Add);
    toolGroup(Group::Remove, u.tbRemove, {u.actRemove}, glyphs::Tool::Remove);
    // Rename's tool is the small rename button under the list, so it takes the 20 x 20 small
    // glyphs instead of tool-bar ones.
    group(Group::Rename, u.bsSkinButton21, {u.N26}, glyphs::small(glyphs::Small::Rename, false),
          glyphs::small(glyphs::Small::Rename, true));
    toolGroup(Group::Clear, u.tbClear, {u.actClear}, glyphs::Tool::Clear);
    toolGroup(Group::Start, u.tbStart, {u.actStart}, glyphs::Tool::Start);
    toolGroup(Group::Stop, u.tbStop, {u.actStop}, glyphs::Tool::Stop);
    toolGroup(Group::Pause, u.tbPause, {u.actPause}, glyphs::Tool::Pause);
    toolGroup(Group::Resume, u.tbResume, {u.actResume}, glyphs::Tool::Resume);
}

void TForm1::buildListPanel(QWidget* client) {
    // The list shows the rows of fileList_ through FileListModel: one row selected at a time,
    // whole-row selection, and no edit triggers.
    auto* panel = new QFrame(client);
    panel->setObjectName(QStringLiteral("listPanel"));
    panel->setFrameShape(QFrame::StyledPanel);
    place(panel, 8, 87, 558, 260);

    ui_->lvFiles = new FileListView(panel);
    FileListView* list = ui_->lvFiles;
    list->setObjectName(QStringLiteral("lvFiles"));
    list->setGeometry(7, 10, 521, 202);
    list->setRootIsDecorated(false);
    list->setItemsExpandable(false);
    list->setUniformRowHeights(true);
    list->setAllColumnsShowFocus(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The view's own horizontal bar is hidden but still tracks the range and value; listScroll,
    // created below, mirrors it.
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // grid lines
    list->setStyleSheet(QStringLiteral("QTreeView::item { border-right: 1px solid palette(mid); "
                                       "border-bottom: 1px solid palette(mid); }"
                                       "QTreeView::item:selected { background: palette(highlight); "
                                       "color: palette(highlighted-text); }"));
    ui_->lvFilesModel = new FileListModel(&fileList_, this);
    list->setModel(ui_->lvFilesModel);
    QHeaderView* header = list->header();
    header->setStretchLastSection(false);
    header->setSectionsMovable(false);
    header->setMinimumSectionSize(0);
    // Each column takes the width the model gives. setMinimumSectionSize(0) above lets a width of
    // 0 hold, and such a column is also fixed and hidden.
    for (int i = 0; i < medialist::kColumnCount; ++i) {
        const int width = FileListModel::columnWidth(i);
        list->setColumnWidth(i, width);
        if (width == 0) {
            // hidden columns carry the row's settings and cannot be widened
            header->setSectionResizeMode(i, QHeaderView::Fixed);
            list->setColumnHidden(i, true);
        }
    }
    // The progress column is painted by ProgressDelegate; every other column uses the default
    // delegate.
    list->setItemDelegateForColumn(medialist::columnOf(conversion::SubItem::Progress),
                                   new ProgressDelegate(list));

    // The list's horizontal scroll bar sits beside the three list buttons.
    ui_->listScroll = new QScrollBar(Qt::Horizontal, panel);
    ui_->listScroll->setGeometry(7, 226, 453, 17);
    QScrollBar* own = ui_->lvFiles->horizontalScrollBar();
    // These three connections keep the two bars in step both ways. The setValue round trip ends
    // because QScrollBar emits valueChanged only when the value actually changes. The setRange
    // call afterwards copies the range the view already has, since rangeChanged only reports later
    // changes.
    connect(own, &QScrollBar::rangeChanged, ui_->listScroll, &QScrollBar::setRange);
    connect(own, &QScrollBar::valueChanged, ui_->listScroll, &QScrollBar::setValue);
    connect(ui_->listScroll, &QScrollBar::valueChanged, own, &QScrollBar::setValue);
    ui_->listScroll->setRange(own->minimum(), own->maximum());

    // Move down, move up and rename sit at x 466, 497 and 528, 31 px apart, to the right of the
    // 453 px scroll bar.
    ui_->bsSkinButton4 = makeImageButton(panel, QStringLiteral("下移"), QRect(466, 226, 25, 25),
                                         glyphs::small(glyphs::Small::MoveDown, false));
    ui_->bsSkinButton3 = makeImageButton(panel, QStringLiteral("上移"), QRect(497, 226, 25, 25),
                                         glyphs::small(glyphs::Small::MoveUp, false));
    ui_->bsSkinButton21 = makeImageButton(panel, QStringLiteral("重命名"), QRect(528, 226, 25, 25),
                                          glyphs::small(glyphs::Small::Rename, false));

    // The frameless rename editor is a child of the list's viewport and stays hidden until a
    // rename shows it.
    ui_->edt = new QLineEdit(ui_->lvFiles->viewport());
    ui_->edt->setObjectName(QStringLiteral("edt"));
    ui_->edt->setFrame(false);
    ui_->edt->hide();

    // The empty-list picture is a sibling of the list panel at almost the same rectangle (8,88 at
    // 558 x 259 against 8,87 at 558 x 260). It is raised, so while shown it covers the list.
    ui_->pnlEmptyList = new QLabel(client);
    ui_->pnlEmptyList->setObjectName(QStringLiteral("pnlEmptyList"));
    place(ui_->pnlEmptyList, 8, 88, 558, 259);
    ui_->pnlEmptyList->setPixmap(glyphs::emptyListPicture(QSize(558, 259)));
    ui_->pnlEmptyList->raise();
    // over the picture's line of supported formats, while an add runs into the empty list
    ui_->emptyListStatus = new QLabel(ui_->pnlEmptyList);
    ui_->emptyListStatus->setObjectName(QStringLiteral("emptyListStatus"));
    ui_->emptyListStatus->setGeometry(129, 198, 300, 26);
    ui_->emptyListStatus->setFixedSize(300, 26); // its texts never resize it
    ui_->emptyListStatus->setAlignment(Qt::AlignCenter);
    // the picture keeps its own colours on every skin, and so does this
    ui_->emptyListStatus->setStyleSheet(QStringLiteral(
        "QLabel#emptyListStatus { background: rgb(236, 242, 251); color: rgb(60, 80, 115); "
        "border: 1px solid rgb(170, 185, 210); border-radius: 4px; }"));
    ui_->emptyListStatus->hide();
}

void TForm1::buildOutputPanel(QWidget* client) {
    // Holds the category combo on the left, the format combo on the right, the output folder row
    // and the site link.
    auto* panel = new QFrame(client);
    panel->setObjectName(QStringLiteral("outputPanel"));
    panel->setFrameShape(QFrame::StyledPanel);
    place(panel, 8, 356, 558, 166);

    makeLabel(panel, QStringLiteral("输出格式："), QRect(10, 17, 68, 60))
        ->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    ui_->bsSkinOfficeComboBox2 = new OfficeComboBox(60, false, panel);
    ui_->bsSkinOfficeComboBox2->setObjectName(QStringLiteral("bsSkinOfficeComboBox2"));
    ui_->bsSkinOfficeComboBox2->setGeometry(79, 17, 119, 60);
    // The category combo is filled from catalogue::categories() with each caption and category
    // image; the format combo is left empty here.
    for (const auto& c : catalogue::categories())
        ui_->bsSkinOfficeComboBox2->addOfficeItem(QString(), QString::fromUtf8(c.caption),
                                                  glyphs::categoryImage(c.imageIndex));
    ui_->bsSkinOfficeComboBox2->setCurrentIndex(0);

    ui_->bsSkinOfficeComboBox1 = new OfficeComboBox(60, true, panel);
    ui_->bsSkinOfficeComboBox1->setObjectName(QStringLiteral("bsSkinOfficeComboBox1"));
    ui_->bsSkinOfficeComboBox1->setGeometry(204, 17, 341, 60);
    // The drop-down list is at least as wide as the 341 px combo.
    ui_->bsSkinOfficeComboBox1->view()->setMinimumWidth(341);

    // A user's choice runs the change handler, also when the position stays the same.
    connect(ui_->bsSkinOfficeComboBox2, &QComboBox::activated, this,
            &TForm1::bsSkinOfficeComboBox2Change);
    connect(ui_->bsSkinOfficeComboBox1, &QComboBox::activated, this,
            &TForm1::bsSkinOfficeComboBox1Change);

    makeLabel(panel, QStringLiteral("输出目录："), QRect(10, 90, 68, 24))
        ->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    ui_->Video_OutPut_Folder_Edit = new QLineEdit(panel);
    ui_->Video_OutPut_Folder_Edit->setObjectName(QStringLiteral("Video_OutPut_Folder_Edit"));
    ui_->Video_OutPut_Folder_Edit->setGeometry(79, 90, 350, 24);
    // The folder box is read-only, so it cannot be typed into; a mouse press on it is caught in
    // eventFilter.
    ui_->Video_OutPut_Folder_Edit->setReadOnly(true);
    ui_->bsSkinButton5 = new QPushButton(QStringLiteral("浏览"), panel);
    ui_->bsSkinButton5->setGeometry(436, 90, 52, 24);
    ui_->btnOpenFolder = new QPushButton(QStringLiteral("打开"), panel);
    ui_->btnOpenFolder->setGeometry(493, 90, 52, 24);

    makeLabel(panel, QStringLiteral("软件网站："), QRect(10, 128, 68, 24))
        ->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    ui_->lblSite = new QLabel(panel);
    ui_->lblSite->setGeometry(79, 128, 350, 24);
    // The site address is shown as its own link text. Activating the link calls N19Click, which
    // opens the site through services_.openUrl, because the label itself does not open external
    // links.
    ui_->lblSite->setText(QStringLiteral("<a href=\"%1\">%1</a>").arg(QString::fromUtf8(kSiteUrl)));
    ui_->lblSite->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    ui_->lblSite->setCursor(Qt::PointingHandCursor);
    connect(ui_->lblSite, &QLabel::linkActivated, this, &TForm1::N19Click);
}

void TForm1::buildPresetsPanel(QWidget* client) {
    // Six labelled preset combos are stacked 29 px apart, at y 24, 53, 82, 111, 140 and 169. Each
    // is stored in ui_ through the pointer in its Row.
    auto* box = new QGroupBox(QStringLiteral("预置选项"), client);
    box->setObjectName(QStringLiteral("presetsPanel"));
    place(box, 572, 87, 219, 206);

    struct Row {
        const char* label;
        QComboBox** combo;
        const char* name;
    };
    const Row rows[] = {
        {"视频分辨率：", &ui_->bsSkinComboBox1, "bsSkinComboBox1"},
        {"视频比特率：", &ui_->bsSkinComboBox2, "bsSkinComboBox2"},
        {"视频帧率：", &ui_->bsSkinComboBox9, "bsSkinComboBox9"},
        {"音频比特率：", &ui_->bsSkinComboBox3, "bsSkinComboBox3"},
        {"音频采样率：", &ui_->bsSkinComboBox10, "bsSkinComboBox10"},
        {"视频缩放：", &ui_->bsSkinComboBox4, "bsSkinComboBox4"},
    };
    int y = 24;
    for (const Row& r : rows) {
        makeLabel(box, QString::fromUtf8(r.label), QRect(8, y, 76, 24))
            ->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto* combo = new QComboBox(box);
        combo->setObjectName(QString::fromLatin1(r.name));
        combo->setGeometry(86, y, 124, 24);
        combo->setMaxVisibleItems(12);
        // combobox-popup: 0 asks for a plain list popup, which honours setMaxVisibleItems(12) on
        // styles that would otherwise show a menu-like popup.
        combo->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
        *r.combo = combo;
        y += 29;
    }
}

void TForm1::buildPreviewPanel(QWidget* client) {
    // The group box frames the preview. The black screen, the snapshot notice and the opening text
    // are siblings in the client widget laid over its upper part; the slider and player buttons
    // are children of the group box.
    ui_->bsSkinPanel3 = new QGroupBox(QStringLiteral("视频预览"), client);
    ui_->bsSkinPanel3->setObjectName(QStringLiteral("bsSkinPanel3"));
    place(ui_->bsSkinPanel3, 572, 296, 219, 226);

    // The screen is a child of the window itself and lies above the group box.
    ui_->Panel6 = new QWidget(client);
    ui_->Panel6->setObjectName(QStringLiteral("Panel6"));
    place(ui_->Panel6, 581, 323, 200, 124);
    // Auto-fill with a black Window colour paints the screen black behind the pictures.
    ui_->Panel6->setAutoFillBackground(true);
    QPalette pal = ui_->Panel6->palette();
    pal.setColor(QPalette::Window, Qt::black);
    ui_->Panel6->setPalette(pal);
    ui_->Panel6->setAttribute(Qt::WA_StyledBackground, true);
    ui_->Panel6->setStyleSheet(QStringLiteral("#ui_->Panel6 { background: black; }"));
    // raise() keeps the screen above the group box it lies inside.
    ui_->Panel6->raise();
    // over the lower edge of the picture, above the screen
    ui_->snapshotNotice = new SnapshotNotice(client);
    // At y 425 the notice's 22 px cover the bottom strip of the screen, which spans y 323 to 447.
    place(ui_->snapshotNotice, 581, 425, 200, 22);
    connect(ui_->snapshotNotice, &SnapshotNotice::folderClicked, this,
            [this](const QString& folder) { services_.openUrl(QUrl::fromLocalFile(folder)); });
    // over the screen while the player opens a file, until its first picture or its failure
    ui_->previewOpeningText = new QLabel(QStringLiteral("正在打开…"), client);
    ui_->previewOpeningText->setObjectName(QStringLiteral("previewOpeningText"));
    ui_->previewOpeningText->setAlignment(Qt::AlignCenter);
    ui_->previewOpeningText->setAttribute(Qt::WA_TransparentForMouseEvents);
    ui_->previewOpeningText->setStyleSheet(QStringLiteral(
        "QLabel#previewOpeningText { background: transparent; color: rgb(215, 215, 215); }"));
    // Same rectangle as Panel6. Mouse events pass through it to the screen beneath.
    place(ui_->previewOpeningText, 581, 323, 200, 124);
    ui_->previewOpeningText->hide();

    ui_->bsSkinSlider1 = new QSlider(Qt::Horizontal, ui_->bsSkinPanel3);
    ui_->bsSkinSlider1->setObjectName(QStringLiteral("bsSkinSlider1"));
    ui_->bsSkinSlider1->setGeometry(7, 154, 200, 31);
    // A range of 0..200 with steps of 5.
    ui_->bsSkinSlider1->setRange(0, 200);
    ui_->bsSkinSlider1->setSingleStep(5);

    using glyphs::Small;
    // Each preview button is 30 x 30 on the group box at y 186, at the given x.
    auto button = [this](const char* hint, int x, Small s) {
        return makeImageButton(ui_->bsSkinPanel3, QString::fromUtf8(hint), QRect(x, 186, 30, 30),
                               glyphs::small(s, false));
    };
    ui_->bsSkinButton13 = button("播放", 5, Small::Play);
    ui_->bsSkinButton14 = button("暂停", 39, Small::Pause);
    ui_->bsSkinButton15 = button("停止", 73, Small::Stop);
    ui_->bsSkinButton16 = button("静音", 109, Small::Mute);
    // Shares x 109 with the mute button and starts hidden, so only one of the two shows at first.
    ui_->bsSkinButton20 = button("静音", 109, Small::Unmute);
    ui_->bsSkinButton20->hide();
    ui_->bsSkinButton22 = button("快照", 145, Small::Snapshot);
    ui_->bsSkinButton23 = button("设置", 181, Small::Settings);
}

void TForm1::buildHiddenPanel(QWidget* client) {
    // Lies outside the visible client area: nothing in the program shows it.
    auto* hidden = new QWidget(client);
    hidden->setObjectName(QStringLiteral("hiddenPanel"));
    hidden->setGeometry(kClientWidth + 100, 0, 300, 300);
    // The hidden log: log() appends lines here and logLines() reads them back.
    ui_->mmoLog = new QPlainTextEdit(hidden);
    ui_->mmoLog->setObjectName(QStringLiteral("mmoLog"));
    ui_->mmoLog->setGeometry(0, 0, 300, 200);
    ui_->mmoLog->setReadOnly(true);
    ui_->cboVideoDriver = new QComboBox(hidden);
    ui_->cboVideoDriver->addItems(
        {QStringLiteral("Default"), QStringLiteral("DDraw"), QStringLiteral("GDI")});
    ui_->cboVideoDriver->setGeometry(0, 210, 100, 22);
    ui_->cboAudioDriver = new QComboBox(hidden);
    ui_->cboAudioDriver->addItems(
        {QStringLiteral("Default"), QStringLiteral("DSound"), QStringLiteral("waveOut")});
    ui_->cboAudioDriver->setGeometry(110, 210, 100, 22);
    ui_->chkOpenPaused = new QCheckBox(QStringLiteral("Open Paused"), hidden);
    ui_->chkOpenPaused->setChecked(true);
    ui_->chkOpenPaused->setGeometry(0, 240, 120, 22);
}

// ---------------------------------------------------------------------------------------------
// Start-up and closing

void TForm1::FormCreate() {
    // Start-up steps in order. Button17Click loads the output folder, and Button3Click loads the
    // stored skin, which replaces skin 1 set in the constructor.
    Button15Click();
    Button17Click();
    Button3Click();
    Button2Click();
    bsSkinSlider1_down_UP = QStringLiteral("UP");
}

void TForm1::closeEvent(QCloseEvent* event) {
    // The close query runs first, and the close is then always accepted, so it cannot be refused.
    FormCloseQuery();
    event->accept();
}

void TForm1::FormCloseQuery() {
    // Handlers are detached before the engine is stopped, so that nothing reaches the closing
    // window while its workers wind down.
    if (detached_)
        return;
    // detached_ makes any later call return at once, so the engine is stopped and the list
    // finished only once.
    detached_ = true;
    disconnect(FFPlayer, nullptr, this, nullptr);
    disconnect(FFVCL, nullptr, this, nullptr);
    cancelAdds();
    FFVCL->Stop(true);
    FFPlayer->Stop(true);
    // The logger is cut loose only after both engines have stopped, so lines they log while
    // stopping still reach the log.
    disconnect(FFLogger, nullptr, this, nullptr);
    // an orderly end: the next start opens with an empty list, as it always has
    if (recovery_)
        recovery_->finish();
}

void TForm1::moveEvent(QMoveEvent* event) {
    // After the base handling, the player is told to update its screen position for the window's
    // new place.
    QMainWindow::moveEvent(event);
    if (FFPlayer)
        FFPlayer->UpdateScreenPosition();
}

void TForm1::setDialogs(about::TForm2* aboutBox, settings::TForm5* options) {
    // Until these are set, N5Click and bsSkinButton19Click do nothing, because they check Form2
    // and Form5 for null.
    Form2 = aboutBox;
    Form5 = options;
}

void TForm1::reportError(const QString& text) {
    // Empty texts, and a missing errorReport service, are ignored. Callers can therefore pass a
    // result's error text whether or not it is empty, as Button17Click and Button3Click do.
    if (!text.isEmpty() && services_.errorReport)
        services_.errorReport(this, text);
}

void TForm1::connectHandlers() {
    // Wires the engine signals and the remaining controls to their handlers, installs the event
    // filter on the watched widgets, and creates the live preview screen.
    connect(FFVCL, &engine::TFFmpegVCL::OnProgress, this, &TForm1::FFVCLProgress);
    connect(FFVCL, &engine::TFFmpegVCL::OnTerminate, this, &TForm1::FFVCLTerminate);
    connect(FFVCL, &engine::TFFmpegVCL::OnPreviewFrame, this, [this](int, const QImage& frame) {
        // Converter frames are shown only while Preview() is on and running_ is set; they go to
        // the live screen inside Panel6.
        if (FFVCL->Preview() && running_)
            ui_->liveScreen->showFrame(frame);
    });
    connect(FFLogger, &engine::TFFLogger::OnLog, this, &TForm1::FFLoggerLog);
    connect(FFPlayer, &engine::TFFPlayer::OnFileOpen, this, &TForm1::FFPlayerFileOpen);
    connect(FFPlayer, &engine::TFFPlayer::OnOpenDone, this, &TForm1::FFPlayerOpenDone);
    connect(FFPlayer, &engine::TFFPlayer::OnPosition, this, &TForm1::FFPlayerPosition);
    connect(FFPlayer, &engine::TFFPlayer::OnState, this,
            [this](engine::TPlayState state) { FFPlayerState(static_cast<int>(state)); });

    // Each add command is reachable from the File menu and from the Add drop-down; both actions go
    // to the same slot.
    for (QAction* a : {ui_->actAddOne, ui_->ddAddOne})
        connect(a, &QAction::triggered, this, &TForm1::btnAddClick);
    for (QAction* a : {ui_->actAddMany, ui_->ddAddMany})
        connect(a, &QAction::triggered, this, &TForm1::Button8Click);
    for (QAction* a : {ui_->actAddFolder, ui_->ddAddFolder})
        connect(a, &QAction::triggered, this, &TForm1::Button12Click);
    connect(ui_->actMoveUp, &QAction::triggered, this, &TForm1::bsSkinButton3Click);
    connect(ui_->actMoveDown, &QAction::triggered, this, &TForm1::bsSkinButton4Click);
    connect(ui_->bsSkinButton3, &QToolButton::clicked, this, &TForm1::bsSkinButton3Click);
    connect(ui_->bsSkinButton4, &QToolButton::clicked, this, &TForm1::bsSkinButton4Click);
    connect(ui_->actRemove, &QAction::triggered, this, &TForm1::btnRemoveClick);
    connect(ui_->tbRemove, &QToolButton::clicked, this, &TForm1::btnRemoveClick);
    connect(ui_->actClear, &QAction::triggered, this, &TForm1::btnClearClick);
    connect(ui_->tbClear, &QToolButton::clicked, this, &TForm1::btnClearClick);
    connect(ui_->N26, &QAction::triggered, this, &TForm1::N26Click);
    connect(ui_->bsSkinButton21, &QToolButton::clicked, this, &TForm1::bsSkinButton21Click);
    connect(ui_->actStart, &QAction::triggered, this, &TForm1::btnStartClick);
    connect(ui_->tbStart, &QToolButton::clicked, this, &TForm1::btnStartClick);
    connect(ui_->actStop, &QAction::triggered, this, &TForm1::btnStopClick);
    connect(ui_->tbStop, &QToolButton::clicked, this, &TForm1::btnStopClick);
    connect(ui_->bsSkinButton5, &QPushButton::clicked, this, &TForm1::bsSkinButton5Click);
    connect(ui_->btnOpenFolder, &QPushButton::clicked, this, &TForm1::btnOpenFolderClick);

    // selectionModel() exists only because setModel ran in buildListPanel before this.
    connect(ui_->lvFiles->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TForm1::selectionChanged);
    connect(ui_->lvFiles, &QAbstractItemView::doubleClicked, this, &TForm1::lvFilesDblClick);
    connect(ui_->lvFiles, &FileListView::listClicked, this, &TForm1::lvFilesClick);
    connect(ui_->edt, &QLineEdit::returnPressed, this, &TForm1::edtExit);
    connect(prober_.get(), &medialist::FileProber::listed, this, &TForm1::fileListed);
    connect(prober_.get(), &medialist::FileProber::probed, this, &TForm1::fileProbed);
    connect(prober_.get(), &medialist::FileProber::finished, this, &TForm1::endAdd);
    // Drops are watched on the list's viewport and on the empty-list picture, which both accept
    // drops; eventFilter decides for each event.
    ui_->lvFiles->viewport()->installEventFilter(this);
    ui_->lvFiles->viewport()->setAcceptDrops(true);
    ui_->pnlEmptyList->setAcceptDrops(true);
    ui_->pnlEmptyList->installEventFilter(this);
    ui_->edt->installEventFilter(this);
    ui_->Video_OutPut_Folder_Edit->installEventFilter(this);
    ui_->bsSkinSlider1->installEventFilter(this);
    ui_->bsSkinButton23->installEventFilter(this);

    // a user's choice of a preset runs its handler when the shown text changes
    for (catalogue::PresetKind k : catalogue::kPresetFillOrder)
        connect(presetCombo(k), &QComboBox::activated, this,
                [this, k](int position) { selectPreset(k, position); });

    connect(ui_->bsSkinButton13, &QToolButton::clicked, this, &TForm1::bsSkinButton13Click);
    connect(ui_->bsSkinButton14, &QToolButton::clicked, this, &TForm1::bsSkinButton14Click);
    connect(ui_->bsSkinButton15, &QToolButton::clicked, this, &TForm1::bsSkinButton15Click);
    connect(ui_->bsSkinButton16, &QToolButton::clicked, this, &TForm1::bsSkinButton16Click);
    connect(ui_->bsSkinButton20, &QToolButton::clicked, this, &TForm1::bsSkinButton20Click);
    connect(ui_->bsSkinButton22, &QToolButton::clicked, this, &TForm1::bsSkinButton22Click);
    connect(ui_->bsSkinButton23, &QToolButton::clicked, this, &TForm1::bsSkinButton23Click);

    ui_->liveScreen = new PreviewScreen(ui_->Panel6);
    // The live screen fills Panel6 and starts hidden.
    ui_->liveScreen->setGeometry(0, 0, ui_->Panel6->width(), ui_->Panel6->height());
    ui_->liveScreen->hide();
}

// ---------------------------------------------------------------------------------------------
// Groups and states

void TForm1::enterState(WindowState state) {
    // appstate::enter works out the group states of the new window state from the current ones,
    // and applyGroups puts them on screen.
    applyGroups(appstate::enter(state, groups_));
}

void TForm1::enterListState() {
    // The list decides between Empty and Ready. Adding is then entered on top while an add run is
    // under way, so it is applied last.
    enterState(fileList_.isEmpty() ? WindowState::Empty : WindowState::Ready);
    if (addRun_)
        enterState(WindowState::Adding);
}

void TForm1::applyGroups(const appstate::GroupStates& next) {
    // Only groups whose wanted state differs from groups_ are touched: the tool button's enabled
    // state, every member action, and the normal or greyed glyph.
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
        // The normalGlyph property records which glyph is shown; showsNormalGlyph() reads it back.
        m.tool->setProperty("normalGlyph", want.tool);
        m.tool->update();
        // groups_ is updated group by group, so the next call compares against what is on screen.
        have = want;
    }
    const auto& settings = appstate::at(next, Group::Settings);
    // Settings has no entry to switch in ui_->groups. A change to it is recorded first, then
    // switches the settings controls through Button23Click (on) or Button22Click (off).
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
    // False when the group has no tool button, or when applyGroups has never set the property on
    // it.
    return tool && tool->property("normalGlyph").toBool();
}

void TForm1::setSettingsEnabled(bool on) {
    using catalogue::PresetKind;
    // a format without video keeps its four video lists greyed
    for (PresetKind k : {PresetKind::FrameSize, PresetKind::VideoBitrate, PresetKind::AudioBitrate,
                         PresetKind::Aspect, PresetKind::FrameRate, PresetKind::SampleRate})
        presetCombo(k)->setEnabled(on && choice_.presetEnabled(k));
    ui_->bsSkinOfficeComboBox2->setEnabled(on);
    ui_->bsSkinOfficeComboBox2->update();
    ui_->bsSkinOfficeComboBox1->setEnabled(on);
    ui_->bsSkinButton5->setEnabled(on);
    ui_->actApplyToAll->setEnabled(on);
}

void TForm1::Button22Click() {
    setSettingsEnabled(false);
}
void TForm1::Button23Click() {
    setSettingsEnabled(true);
}

// ---------------------------------------------------------------------------------------------
// Log

void TForm1::log(const QString& line) {
    ui_->mmoLog->appendPlainText(line);
}

QStringList TForm1::logLines() const {
    // The log is split on newlines. An empty log gives one empty string.
    return ui_->mmoLog->toPlainText().split(QLatin1Char('\n'));
}

// ---------------------------------------------------------------------------------------------
// Shell commands

void TForm1::N15Click() {
    // Help and the site are opened through the injected openUrl service.
    services_.openUrl(about::HelpFileUrl());
}

void TForm1::N19Click() {
    services_.openUrl(about::ProductWebSiteUrl());
}

void TForm1::N5Click() {
    // The About box and the options dialog are run through the injected execDialog service.
    if (Form2)
        services_.execDialog(Form2);
}

void TForm1::bsSkinButton19Click() {
    if (Form5)
        services_.execDialog(Form5);
}

void TForm1::bsSkinButton9Click() {
    try {
        // Choosing a skin can write the settings file. A failed write is caught and reported, so
        // it does not leave the slot as an exception.
        skins::ChooseSkin(*skin_, ini_, this, services_.skinChooser);
    } catch (const settings::SettingsWriteError& e) {
        reportError(e.text());
    }
}

// ---------------------------------------------------------------------------------------------
// Steps whose rules live in the settings library

void TForm1::Button17Click() {
    // The loaded folder fills the edit box, FileOutPutPath and the folder chooser's start folder.
    // The write error, if any, is reported afterwards.
    const auto folder = settings::LoadOutputFolder(ini_);
    ui_->Video_OutPut_Folder_Edit->setText(folder.value);
    FileOutPutPath = folder.value;
    folderChooserStart_ = folder.value;
    reportError(folder.writeError);
}

void TForm1::Button16Click() {
    try {
        // A failed save is reported instead of propagating out of the handler.
        settings::SaveOutputFolder(ini_, FileOutPutPath);
    } catch (const settings::SettingsWriteError& e) {
        reportError(QString::fromUtf8(e.what()));
    }
}

void TForm1::Button3Click() {
    // LoadSkinSetting's returned text goes straight to reportError, which ignores it when it is
    // empty.
    reportError(skins::LoadSkinSetting(*skin_, ini_));
}

// ---------------------------------------------------------------------------------------------
// What the window watches for its controls: drops, the slider's mouse buttons, the rename
// editor's focus and keys, the output folder box's click, the snapshot button's menu.

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == ui_->bsSkinSlider1) {
        // Slider presses and releases are passed on but not consumed, so the slider still handles
        // them.
        if (type == QEvent::MouseButtonPress)
            bsSkinSlider1MouseDown();
        else if (type == QEvent::MouseButtonRelease)
            bsSkinSlider1MouseUp();
    } else if (watched == ui_->bsSkinButton23 && type == QEvent::MouseButtonPress) {
        // A left press pops bsSkinPopupMenu2 up at the cursor; the press still reaches the button.
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            ui_->bsSkinPopupMenu2->popup(QCursor::pos());
    } else if (watched == ui_->edt && type == QEvent::FocusOut) {
        // Losing focus commits the rename, just as Return does through returnPressed.
        edtExit();
    } else if (watched == ui_->edt && type == QEvent::KeyPress &&
               static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // Escape abandons the rename and moves focus back to the list. It is consumed, so the
        // editor never sees it.
        cancelRenaming();
        ui_->lvFiles->setFocus();
        return true;
    } else if (watched == ui_->Video_OutPut_Folder_Edit && type == QEvent::MouseButtonPress) {
        // The press is consumed, so the read-only box does not take it; it runs the folder box's
        // click handler instead.
        Video_OutPut_Folder_EditClick();
        return true;
    } else if (watched == ui_->lvFiles->viewport() || watched == ui_->pnlEmptyList) {
        if (type == QEvent::DragEnter || type == QEvent::DragMove) {
            auto* e = static_cast<QDropEvent*>(event);
            // A drag is accepted only when it carries URLs and the Add group's menu actions are
            // enabled, so drops are refused in states that disable adding.
            if (e->mimeData()->hasUrls() && appstate::at(groups_, appstate::Group::Add).menu) {
                e->acceptProposedAction();
                return true;
            }
        } else if (type == QEvent::Drop) {
            auto* e = static_cast<QDropEvent*>(event);
            QStringList paths;
            // Only local files are kept, and any other URLs are dropped. addPaths is called even
            // when no paths remain.
            for (const QUrl& url : e->mimeData()->urls())
                if (url.isLocalFile())
                    paths << url.toLocalFile();
            e->acceptProposedAction();
            addPaths(paths);
            return true;
        }
    }
    // Events not consumed above go on to the base class.
    return QMainWindow::eventFilter(watched, event);
}
