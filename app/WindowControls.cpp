// The main window's controls built in their fixed places (WindowControls.h says what is where).
#include "WindowControls.h"

#include "FileDrops.h"
#include "FileListModel.h"
#include "FileListView.h"
#include "Glyphs.h"
#include "OfficeComboBox.h"
#include "PreviewScreen.h"
#include "ProgressDelegate.h"
#include "RateModePanel.h"
#include "SnapshotNotice.h"

#include "Formats.h"
#include "MediaRow.h"
#include "Product.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QToolButton>

using appstate::Group;
using catalogue::PresetKind;

namespace {

// The menu bar is fixed to this height in buildMenus, and place() subtracts it, so both must stay
// equal.
constexpr int kMenuHeight = 22;
const char* const kSiteUrl = about::ProductWebSite;

// Children of the client widget are placed in window client coordinates; the client widget
// itself starts under the menu bar.
void place(QWidget* w, int x, int y, int width, int height) {
    // The tool bar is placed at y 22 and lands at client y 0; the list panel at 87 lands at 65.
    w->setGeometry(x, y - kMenuHeight, width, height);
}

QToolButton* makeToolButton(QWidget* parent, const QString& caption, int x) {
    auto* b = new QToolButton(parent);
    b->setText(caption);
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setIconSize(QSize(32, 32));
    b->setAutoRaise(true);
    // Each tool button is 74 x 55 at y 2, so it fits the tool bar's 59 px height. The x values
    // passed in are 80 apart, except Add to Remove, which is 84.
    b->setGeometry(x, 2, 74, 55);
    // The buttons take no focus, so a click leaves the keyboard where it was, for example in the
    // file list.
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

// The order of these calls matters. buildMenus comes first because buildListPanel connects its
// join and unjoin actions and buildPreviewPanel reads actEditRow. buildSnapshotMenu needs
// bsSkinButton23 from buildPreviewPanel. collectGroups comes after all of these, because it
// gathers tool buttons, menu and context-menu actions and the list panel's bsSkinButton21.
void WindowControls::build(QMainWindow* window, medialist::MediaList* list) {
    auto* client = new QWidget(window);
    client->setObjectName(QStringLiteral("client"));
    window->setCentralWidget(client);
    buildMenus(window);
    buildToolBar(client);
    buildListPanel(client, window, list);
    buildOutputPanel(client);
    buildPresetsPanel(client, window);
    buildPreviewPanel(client);
    buildHiddenPanel(client);
    buildSnapshotMenu(window);
    collectGroups();
    // Drops are watched on the list's viewport and also on the empty-list picture, because the
    // picture covers the list while the list is empty.
    drops = new FileDrops(window);
    drops->watch(lvFiles->viewport());
    drops->watch(pnlEmptyList);
}

void WindowControls::buildMenus(QMainWindow* window) {
    QMenuBar* bar = window->menuBar();
    bar->setFixedHeight(kMenuHeight);

    menuFile = bar->addMenu(QStringLiteral("文件"));
    actAddOne = menuFile->addAction(QStringLiteral("添加一个文件"));
    actAddMany = menuFile->addAction(QStringLiteral("添加多个文件"));
    actAddFolder = menuFile->addAction(QStringLiteral("添加整个目录"));
    menuFile->addSeparator();
    actExit = menuFile->addAction(QStringLiteral("退出"));

    menuEdit = bar->addMenu(QStringLiteral("编辑"));
    actMoveUp = menuEdit->addAction(QStringLiteral("上移文件"));
    actMoveDown = menuEdit->addAction(QStringLiteral("下移文件"));
    menuEdit->addSeparator();
    actRemove = menuEdit->addAction(QStringLiteral("删除选择"));
    actClear = menuEdit->addAction(QStringLiteral("清空文件"));
    menuEdit->addSeparator();
    N26 = menuEdit->addAction(QStringLiteral("重新命名"));
    // The edit, join and unjoin actions also exist in the list's context menu; all of them fall
    // into the Rename group in collectGroups.
    actEditRow =
        menuEdit->addAction(glyphs::small(glyphs::Small::Edit, false), QStringLiteral("编辑视频…"));
    actEditRow->setToolTip(QStringLiteral("剪切、裁剪、旋转，选择音轨和字幕"));
    actJoinRows = menuEdit->addAction(glyphs::small(glyphs::Small::Join, false),
                                      QStringLiteral("合并为一个文件"));
    actUnjoinRow = menuEdit->addAction(QStringLiteral("取消合并"));

    menuAction = bar->addMenu(QStringLiteral("动作"));
    actStart = menuAction->addAction(QStringLiteral("开始转换"));
    actStop = menuAction->addAction(QStringLiteral("停止转换"));
    menuAction->addSeparator();
    actPause = menuAction->addAction(QStringLiteral("暂停转换"));
    actResume = menuAction->addAction(QStringLiteral("继续继续"));

    menuFunction = bar->addMenu(QStringLiteral("功能"));
    N24 = menuFunction->addAction(QStringLiteral("转换设置"));
    N23 = menuFunction->addAction(QStringLiteral("软件皮肤"));
    menuFunction->addSeparator();
    actApplyToAll = menuFunction->addAction(QStringLiteral("将当前格式应用到所有文件"));

    menuHelp = bar->addMenu(QStringLiteral("帮助"));
    N15 = menuHelp->addAction(QStringLiteral("帮助系统"));
    N15->setShortcut(QKeySequence(Qt::Key_F1));
    N15->setShortcutContext(Qt::ApplicationShortcut);
    menuHelp->addSeparator();
    N19 = menuHelp->addAction(QStringLiteral("官方网站"));
    N5 = menuHelp->addAction(QStringLiteral("关于软件"));
}

void WindowControls::buildToolBar(QWidget* client) {
    auto* bar = new QFrame(client);
    bar->setObjectName(QStringLiteral("toolBar"));
    place(bar, 0, 22, kClientWidth, 59);

    tbAdd = makeToolButton(bar, QStringLiteral("添加"), 15);
    // The three dd actions duplicate the File menu's add actions, and collectGroups puts all six
    // into the Add group, so they switch together.
    addMenu = new QMenu(tbAdd);
    ddAddOne = addMenu->addAction(QStringLiteral("添加一个文件"));
    ddAddMany = addMenu->addAction(QStringLiteral("添加多个文件"));
    ddAddFolder = addMenu->addAction(QStringLiteral("添加整个目录"));
    tbAdd->setMenu(addMenu);
    // With InstantPopup, a click on 添加 opens this menu at once; the button itself triggers
    // nothing.
    tbAdd->setPopupMode(QToolButton::InstantPopup);

    tbRemove = makeToolButton(bar, QStringLiteral("删除"), 99);
    tbClear = makeToolButton(bar, QStringLiteral("清空"), 175);
    tbStart = makeToolButton(bar, QStringLiteral("开始"), 255);
    tbStop = makeToolButton(bar, QStringLiteral("停止"), 335);
    // "暂停" lies on top of "继续"; only one of the two is seen at a time.
    tbResume = makeToolButton(bar, QStringLiteral("继续"), 415);
    tbPause = makeToolButton(bar, QStringLiteral("暂停"), 415);
    tbResume->hide();
    tbOptions = makeToolButton(bar, QStringLiteral("选项"), 495);
    tbSkin = makeToolButton(bar, QStringLiteral("皮肤"), 575);
    // Only these two tool buttons get an icon here. The others get their glyphs only through their
    // group entries below, each with a normal and a greyed picture.
    tbOptions->setIcon(glyphs::tool(glyphs::Tool::Options, false));
    tbSkin->setIcon(glyphs::tool(glyphs::Tool::Skin, false));
}

void WindowControls::collectGroups() {
    WindowControls& u = *this;
    // Each entry is stored at the index of its Group value: the tool button, the menu actions that
    // go with it, and the normal and greyed pictures.
    auto group = [&u](Group g, QToolButton* tool, std::vector<QAction*> menu, QPixmap normal,
                      QPixmap greyed) {
        u.groups[static_cast<std::size_t>(g)] = {tool, std::move(menu), std::move(normal),
                                                 std::move(greyed)};
    };
    auto toolGroup = [&](Group g, QToolButton* tool, std::vector<QAction*> menu, glyphs::Tool t) {
        // The normal and greyed pictures are the same Tool glyph, asked for with the greyed flag
        // off and on.
        group(g, tool, std::move(menu), glyphs::tool(t, false), glyphs::tool(t, true));
    };
    toolGroup(Group::Add, u.tbAdd,
              {u.actAddOne, u.actAddMany, u.actAddFolder, u.ddAddOne, u.ddAddMany, u.ddAddFolder},
              glyphs::Tool::Add);
    toolGroup(Group::Remove, u.tbRemove, {u.actRemove}, glyphs::Tool::Remove);
    // A row is edited when it could be renamed: not while the list converts.
    group(Group::Rename, u.bsSkinButton21,
          {u.N26, u.actEditRow, u.ctxEditRow, u.actJoinRows, u.actUnjoinRow, u.ctxJoinRows,
           u.ctxUnjoinRow},
          glyphs::small(glyphs::Small::Rename, false), glyphs::small(glyphs::Small::Rename, true));
    toolGroup(Group::Clear, u.tbClear, {u.actClear}, glyphs::Tool::Clear);
    toolGroup(Group::Start, u.tbStart, {u.actStart}, glyphs::Tool::Start);
    toolGroup(Group::Stop, u.tbStop, {u.actStop}, glyphs::Tool::Stop);
    toolGroup(Group::Pause, u.tbPause, {u.actPause}, glyphs::Tool::Pause);
    toolGroup(Group::Resume, u.tbResume, {u.actResume}, glyphs::Tool::Resume);
}

void WindowControls::buildListPanel(QWidget* client, QWidget* window, medialist::MediaList* rows) {
    auto* panel = new QFrame(client);
    panel->setObjectName(QStringLiteral("listPanel"));
    panel->setFrameShape(QFrame::StyledPanel);
    place(panel, 8, 87, 558, 260);

    lvFiles = new FileListView(panel);
    FileListView* list = lvFiles;
    list->setObjectName(QStringLiteral("lvFiles"));
    list->setGeometry(7, 10, 521, 202);
    list->setRootIsDecorated(false);
    list->setItemsExpandable(false);
    list->setUniformRowHeights(true);
    list->setAllColumnsShowFocus(true);
    // Single selection, whole rows: RowJoining::selectedRow reads only the first selected row.
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The view never opens its own editors; renaming uses the edt line edit that showRenameEditor
    // places.
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The view's own horizontal bar stays hidden; listScroll below stands in for it, in a slot of
    // its own.
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // grid lines
    list->setStyleSheet(QStringLiteral("QTreeView::item { border-right: 1px solid palette(mid); "
                                       "border-bottom: 1px solid palette(mid); }"
                                       "QTreeView::item:selected { background: palette(highlight); "
                                       "color: palette(highlighted-text); }"));
    // The model is parented to the window, not to the view.
    lvFilesModel = new FileListModel(rows, window);
    list->setModel(lvFilesModel);
    QHeaderView* header = list->header();
    header->setStretchLastSection(false);
    header->setSectionsMovable(false);
    header->setMinimumSectionSize(0);
    for (int i = 0; i < medialist::kColumnCount; ++i) {
        const int width = FileListModel::columnWidth(i);
        list->setColumnWidth(i, width);
        // For example, a column whose width is 0 is fixed and hidden, so the user cannot drag it
        // open.
        if (width == 0) {
            // hidden columns carry the row's settings and cannot be widened
            header->setSectionResizeMode(i, QHeaderView::Fixed);
            list->setColumnHidden(i, true);
        }
    }
    list->setItemDelegateForColumn(medialist::columnOf(conversion::SubItem::Progress),
                                   new ProgressDelegate(list));

    // The list's horizontal scroll bar sits beside the three list buttons.
    listScroll = new QScrollBar(Qt::Horizontal, panel);
    listScroll->setGeometry(7, 226, 453, 17);
    QScrollBar* own = lvFiles->horizontalScrollBar();
    // The outer bar copies the hidden bar's range and value, and moving it sets the hidden bar's
    // value. The loop settles because setValue with an unchanged value emits nothing.
    QObject::connect(own, &QScrollBar::rangeChanged, listScroll, &QScrollBar::setRange);
    QObject::connect(own, &QScrollBar::valueChanged, listScroll, &QScrollBar::setValue);
    QObject::connect(listScroll, &QScrollBar::valueChanged, own, &QScrollBar::setValue);
    // rangeChanged reports only later changes, so the current range is copied once here.
    listScroll->setRange(own->minimum(), own->maximum());

    // The three image buttons sit at x 466, 497 and 528, each 25 wide, right of the 453-wide bar
    // that starts at x 7.
    bsSkinButton4 = makeImageButton(panel, QStringLiteral("下移"), QRect(466, 226, 25, 25),
                                    glyphs::small(glyphs::Small::MoveDown, false));
    bsSkinButton3 = makeImageButton(panel, QStringLiteral("上移"), QRect(497, 226, 25, 25),
                                    glyphs::small(glyphs::Small::MoveUp, false));
    bsSkinButton21 = makeImageButton(panel, QStringLiteral("重命名"), QRect(528, 226, 25, 25),
                                     glyphs::small(glyphs::Small::Rename, false));

    // The list's context menu: the row under the mouse is selected by the click.
    lvFilesMenu = new QMenu(list);
    ctxEditRow = lvFilesMenu->addAction(glyphs::small(glyphs::Small::Edit, false),
                                        QStringLiteral("编辑视频…"));
    ctxJoinRows = lvFilesMenu->addAction(glyphs::small(glyphs::Small::Join, false),
                                         QStringLiteral("合并为一个文件"));
    ctxUnjoinRow = lvFilesMenu->addAction(QStringLiteral("取消合并"));
    // RowJoining gets the same list and view, and both the menu and the context-menu versions of
    // join and unjoin call it.
    rowJoining = new RowJoining(*rows, list, window);
    for (QAction* a : {actJoinRows, ctxJoinRows})
        QObject::connect(a, &QAction::triggered, rowJoining, &RowJoining::joinRows);
    for (QAction* a : {actUnjoinRow, ctxUnjoinRow})
        QObject::connect(a, &QAction::triggered, rowJoining, &RowJoining::unjoinRow);
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(list, &QWidget::customContextMenuRequested, list, [this](const QPoint& at) {
        // The point arrives in viewport coordinates, so it is mapped through the viewport. A right
        // click below the last row finds no index and shows no menu.
        if (lvFiles->indexAt(at).isValid())
            lvFilesMenu->popup(lvFiles->viewport()->mapToGlobal(at));
    });

    // edt is a child of the viewport, so visualRect's viewport coordinates place it directly. It
    // stays hidden until showRenameEditor.
    edt = new QLineEdit(lvFiles->viewport());
    edt->setObjectName(QStringLiteral("edt"));
    edt->setFrame(false);
    edt->hide();

    // The picture is a child of the client, not of the list panel. It is placed one pixel lower
    // and one shorter than the panel, and raised so it covers the list.
    pnlEmptyList = new QLabel(client);
    pnlEmptyList->setObjectName(QStringLiteral("pnlEmptyList"));
    place(pnlEmptyList, 8, 88, 558, 259);
    pnlEmptyList->setPixmap(glyphs::emptyListPicture(QSize(558, 259)));
    pnlEmptyList->raise();
    // over the picture's line of supported formats, while an add runs into the empty list
    emptyListStatus = new QLabel(pnlEmptyList);
    emptyListStatus->setObjectName(QStringLiteral("emptyListStatus"));
    // The label is centred on the 558 px picture: 558 − 300 = 258, which leaves 129 on each side.
    emptyListStatus->setGeometry(129, 198, 300, 26);
    emptyListStatus->setFixedSize(300, 26); // its texts never resize it
    emptyListStatus->setAlignment(Qt::AlignCenter);
    // the picture keeps its own colours on every skin, and so does this
    emptyListStatus->setStyleSheet(QStringLiteral(
        "QLabel#emptyListStatus { background: rgb(236, 242, 251); color: rgb(60, 80, 115); "
        "border: 1px solid rgb(170, 185, 210); border-radius: 4px; }"));
    // Stays hidden until showListNotice gives it non-empty text.
    emptyListStatus->hide();
}

void WindowControls::buildOutputPanel(QWidget* client) {
    auto* panel = new QFrame(client);
    panel->setObjectName(QStringLiteral("outputPanel"));
    panel->setFrameShape(QFrame::StyledPanel);
    place(panel, 8, 356, 558, 166);

    makeLabel(panel, QStringLiteral("输出格式："), QRect(10, 17, 68, 60))
        ->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    bsSkinOfficeComboBox2 = new OfficeComboBox(60, false, panel);
    bsSkinOfficeComboBox2->setObjectName(QStringLiteral("bsSkinOfficeComboBox2"));
    bsSkinOfficeComboBox2->setGeometry(79, 17, 119, 60);
    // One entry per catalogue category, with an empty first string, the category's caption and its
    // picture; the first category starts selected.
    for (const auto& c : catalogue::categories())
        bsSkinOfficeComboBox2->addOfficeItem(QString(), QString::fromUtf8(c.caption),
                                             glyphs::categoryImage(c.imageIndex));
    bsSkinOfficeComboBox2->setCurrentIndex(0);

    bsSkinOfficeComboBox1 = new OfficeComboBox(60, true, panel);
    bsSkinOfficeComboBox1->setObjectName(QStringLiteral("bsSkinOfficeComboBox1"));
    bsSkinOfficeComboBox1->setGeometry(204, 17, 341, 60);
    // The drop-down list is at least as wide as the 341 px box.
    bsSkinOfficeComboBox1->view()->setMinimumWidth(341);

    makeLabel(panel, QStringLiteral("输出目录："), QRect(10, 90, 68, 24))
        ->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Video_OutPut_Folder_Edit = new QLineEdit(panel);
    Video_OutPut_Folder_Edit->setObjectName(QStringLiteral("Video_OutPut_Folder_Edit"));
    Video_OutPut_Folder_Edit->setGeometry(79, 90, 350, 24);
    // Read-only, so the folder changes only through code, not by typing.
    Video_OutPut_Folder_Edit->setReadOnly(true);
    bsSkinButton5 = new QPushButton(QStringLiteral("浏览"), panel);
    bsSkinButton5->setGeometry(436, 90, 52, 24);
    btnOpenFolder = new QPushButton(QStringLiteral("打开"), panel);
    btnOpenFolder->setGeometry(493, 90, 52, 24);

    makeLabel(panel, QStringLiteral("软件网站："), QRect(10, 128, 68, 24))
        ->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lblSite = new QLabel(panel);
    lblSite->setGeometry(79, 128, 350, 24);
    // The site string serves as both the link's target and its text.
    lblSite->setText(QStringLiteral("<a href=\"%1\">%1</a>").arg(QString::fromUtf8(kSiteUrl)));
    // openExternalLinks is left off, so a click only emits linkActivated for other code to handle.
    lblSite->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    lblSite->setCursor(Qt::PointingHandCursor);
}

void WindowControls::buildPresetsPanel(QWidget* client, QWidget* window) {
    auto* box = new QGroupBox(QStringLiteral("预置选项"), client);
    box->setObjectName(QStringLiteral("presetsPanel"));
    place(box, 572, 87, 219, 206);

    struct Row {
        const char* label;
        QComboBox** combo;
        const char* name;
    };
    // Each entry ties a caption to the member that receives the combo and to the combo's object
    // name; presetCombo hands out the same members by PresetKind.
    const Row rows[] = {
        {"视频分辨率：", &bsSkinComboBox1, "bsSkinComboBox1"},
        {"视频比特率：", &bsSkinComboBox2, "bsSkinComboBox2"},
        {"视频帧率：", &bsSkinComboBox9, "bsSkinComboBox9"},
        {"音频比特率：", &bsSkinComboBox3, "bsSkinComboBox3"},
        {"音频采样率：", &bsSkinComboBox10, "bsSkinComboBox10"},
        {"视频缩放：", &bsSkinComboBox4, "bsSkinComboBox4"},
    };
    int y = 24;
    for (const Row& r : rows) {
        makeLabel(box, QString::fromUtf8(r.label), QRect(8, y, 76, 24))
            ->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto* combo = new QComboBox(box);
        combo->setObjectName(QString::fromLatin1(r.name));
        combo->setGeometry(86, y, 124, 24);
        combo->setMaxVisibleItems(12);
        // With combobox-popup set to 0 the list drops down as a plain list, so
        // setMaxVisibleItems(12) holds even on styles that would otherwise show a menu-like popup.
        combo->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
        *r.combo = combo;
        // The rows sit at y 24, 53, 82, 111, 140 and 169. The last one ends at 193, inside the 206
        // px box.
        y += 29;
    }

    // The rate mode sits on the group's caption line, so the six lists stay where they are.
    rateModeButton = new QToolButton(box);
    rateModeButton->setObjectName(QStringLiteral("rateModeButton"));
    // At y 0 the button sits on the caption line, from x 104 to 214 of the 219 px box.
    rateModeButton->setGeometry(104, 0, 110, 20);
    rateModeButton->setAutoRaise(true);
    rateModeButton->setFocusPolicy(Qt::NoFocus);
    rateModeButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    rateModeButton->setToolTip(
        QStringLiteral("码率方式：按预置的比特率、按目标大小（文件不超过这个大小）或按固定画质"));
    // The panel belongs to the window and starts hidden; it is only created here.
    ratePanel = new RateModePanel(window);
    ratePanel->hide();
}

void WindowControls::buildPreviewPanel(QWidget* client) {
    bsSkinPanel3 = new QGroupBox(QStringLiteral("视频预览"), client);
    bsSkinPanel3->setObjectName(QStringLiteral("bsSkinPanel3"));
    place(bsSkinPanel3, 572, 296, 219, 226);

    // The screen is a child of the window itself and lies above the group box.
    Panel6 = new QWidget(client);
    Panel6->setObjectName(QStringLiteral("Panel6"));
    // The screen is 200 x 124 at window point 581, 323, inside the group box, which spans 572..791
    // by 296..522.
    place(Panel6, 581, 323, 200, 124);
    Panel6->setAutoFillBackground(true);
    QPalette pal = Panel6->palette();
    pal.setColor(QPalette::Window, Qt::black);
    Panel6->setPalette(pal);
    Panel6->setAttribute(Qt::WA_StyledBackground, true);
    // Black is set both through the palette with auto-fill and through a style sheet with a styled
    // background, so the screen stays black whichever of the two decides the background.
    Panel6->setStyleSheet(QStringLiteral("#Panel6 { background: black; }"));
    Panel6->raise();
    // the pictures of a running conversion, when the Options dialog asks for them
    liveScreen = new PreviewScreen(Panel6);
    // The live screen fills the whole 200 x 124 panel.
    liveScreen->setGeometry(0, 0, Panel6->width(), Panel6->height());
    liveScreen->hide();
    // over the lower edge of the picture, above the screen
    snapshotNotice = new SnapshotNotice(client);
    // 323 + 124 = 447, and 447 − 22 = 425, so the band covers the last 22 px of the screen.
    place(snapshotNotice, 581, 425, 200, 22);
    // over the screen while the player opens a file, until its first picture or its failure
    previewOpeningText = new QLabel(QStringLiteral("正在打开…"), client);
    previewOpeningText->setObjectName(QStringLiteral("previewOpeningText"));
    previewOpeningText->setAlignment(Qt::AlignCenter);
    // The text lets mouse clicks through to whatever lies below it, on the same rectangle as
    // Panel6.
    previewOpeningText->setAttribute(Qt::WA_TransparentForMouseEvents);
    previewOpeningText->setStyleSheet(QStringLiteral(
        "QLabel#previewOpeningText { background: transparent; color: rgb(215, 215, 215); }"));
    place(previewOpeningText, 581, 323, 200, 124);
    previewOpeningText->hide();

    bsSkinSlider1 = new QSlider(Qt::Horizontal, bsSkinPanel3);
    bsSkinSlider1->setObjectName(QStringLiteral("bsSkinSlider1"));
    bsSkinSlider1->setGeometry(7, 154, 200, 31);
    bsSkinSlider1->setRange(0, 200);
    bsSkinSlider1->setSingleStep(5);

    using glyphs::Small;
    auto button = [this](const char* hint, int x, Small s) {
        return makeImageButton(bsSkinPanel3, QString::fromUtf8(hint), QRect(x, 186, 30, 30),
                               glyphs::small(s, false));
    };
    // The buttons stand in one row at y 186, with x values 5, 39, 73, 109, 145 and 181.
    bsSkinButton13 = button("播放", 5, Small::Play);
    bsSkinButton14 = button("暂停", 39, Small::Pause);
    bsSkinButton15 = button("停止", 73, Small::Stop);
    bsSkinButton16 = button("静音", 109, Small::Mute);
    // Mute and Unmute share x 109, and only the Mute button shows at the start, as with pause and
    // resume.
    bsSkinButton20 = button("静音", 109, Small::Unmute);
    bsSkinButton20->hide();
    bsSkinButton22 = button("快照", 145, Small::Snapshot);
    bsSkinButton23 = button("设置", 181, Small::Settings);

    // The selected row's editor, in the group box's title row; on and off with its menu item.
    btnEditRow = new QToolButton(bsSkinPanel3);
    btnEditRow->setObjectName(QStringLiteral("btnEditRow"));
    btnEditRow->setIcon(glyphs::small(glyphs::Small::Edit, false));
    btnEditRow->setText(QStringLiteral("编辑"));
    btnEditRow->setEnabled(actEditRow->isEnabled());
    // The button copies actEditRow's enabled state now and follows enabledChanged afterwards, so
    // actEditRow must already exist.
    QObject::connect(actEditRow, &QAction::enabledChanged, btnEditRow, &QWidget::setEnabled);
    btnEditRow->setToolTip(QStringLiteral("编辑所选文件：剪切、裁剪、旋转、音轨和字幕"));
    btnEditRow->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    btnEditRow->setAutoRaise(true);
    // The button takes x 149..213 of the 219 px box, in its title row.
    btnEditRow->setGeometry(149, 0, 64, 22);
}

void WindowControls::buildHiddenPanel(QWidget* client) {
    // Lies outside the visible client area: nothing in the program shows it.
    auto* hidden = new QWidget(client);
    hidden->setObjectName(QStringLiteral("hiddenPanel"));
    // kClientWidth + 100 lies past the client's right edge.
    hidden->setGeometry(kClientWidth + 100, 0, 300, 300);
    mmoLog = new QPlainTextEdit(hidden);
    mmoLog->setObjectName(QStringLiteral("mmoLog"));
    mmoLog->setGeometry(0, 0, 300, 200);
    mmoLog->setReadOnly(true);
    cboVideoDriver = new QComboBox(hidden);
    cboVideoDriver->addItems(
        {QStringLiteral("Default"), QStringLiteral("DDraw"), QStringLiteral("GDI")});
    cboVideoDriver->setGeometry(0, 210, 100, 22);
    cboAudioDriver = new QComboBox(hidden);
    cboAudioDriver->addItems(
        {QStringLiteral("Default"), QStringLiteral("DSound"), QStringLiteral("waveOut")});
    cboAudioDriver->setGeometry(110, 210, 100, 22);
    chkOpenPaused = new QCheckBox(QStringLiteral("Open Paused"), hidden);
    // Starts ticked.
    chkOpenPaused->setChecked(true);
    chkOpenPaused->setGeometry(0, 240, 120, 22);
}

void WindowControls::buildSnapshotMenu(QWidget* window) {
    bsSkinPopupMenu2 = new QMenu(window);
    MenuItem1 = bsSkinPopupMenu2->addAction(QStringLiteral("打开快照目录"));
    MenuItem2 = bsSkinPopupMenu2->addAction(QStringLiteral("设置快照目录"));
    bsSkinPopupMenu2->addSeparator();
    QMenu* N27 = bsSkinPopupMenu2->addMenu(QStringLiteral("快照保存类型"));
    auto* group = new QActionGroup(N27);
    // Ticking one format unticks the others; the group is owned by the submenu.
    group->setExclusive(true);
    const char* names[] = {"BMP文件", "JPG文件", "GIF文件", "PNG文件"};
    QAction** items[] = {&BMP1, &JPG1, &GIF1, &PNG1};
    // The order here fixes the format numbers that checkPictureItem takes: 0 BMP, 1 JPG, 2 GIF, 3
    // PNG.
    for (int i = 0; i < 4; ++i) {
        QAction* a = N27->addAction(QString::fromUtf8(names[i]));
        a->setCheckable(true);
        group->addAction(a);
        *items[i] = a;
    }
    // BMP is ticked to begin with.
    BMP1->setChecked(true);
    bsSkinButton23->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(bsSkinButton23, &QWidget::customContextMenuRequested, bsSkinPopupMenu2,
                     [this] { bsSkinPopupMenu2->popup(QCursor::pos()); });
}
// Gives each PresetKind the combo that buildPresetsPanel stored for it.
QComboBox* WindowControls::presetCombo(PresetKind kind) const {
    switch (kind) {
    case PresetKind::FrameSize:
        return bsSkinComboBox1;
    case PresetKind::VideoBitrate:
        return bsSkinComboBox2;
    case PresetKind::FrameRate:
        return bsSkinComboBox9;
    case PresetKind::AudioBitrate:
        return bsSkinComboBox3;
    case PresetKind::SampleRate:
        return bsSkinComboBox10;
    case PresetKind::Aspect:
        return bsSkinComboBox4;
    }
    // Reached only by a value outside the named kinds.
    return nullptr;
}

void WindowControls::showListNotice(const QString& text, const QString& toolTip) {
    // The text goes both to the list view and to the label over the picture; empty text hides the
    // label.
    lvFiles->setNotice(text, toolTip);
    // while the list is empty the picture lies over it: the text stands on the picture
    emptyListStatus->setText(text);
    emptyListStatus->setToolTip(toolTip);
    emptyListStatus->setVisible(!text.isEmpty());
}

void WindowControls::checkPictureItem(int format) {
    QAction* items[] = {BMP1, JPG1, GIF1, PNG1};
    // A number outside 0..3 leaves the ticked item as it was.
    if (format >= 0 && format < 4)
        items[format]->setChecked(true);
}

void WindowControls::showRenameEditor(int row, const QString& name) {
    // right of the first three columns, as wide as the fourth and as tall as the row
    const QHeaderView* header = lvFiles->header();
    // The left edge is the width of the first three columns, minus the header's scroll offset,
    // plus 2. For example, 30 + 200 + 60 − 50 + 2 = 242.
    const int left = header->sectionSize(0) + header->sectionSize(1) + header->sectionSize(2) -
                     header->offset() + 2;
    // The row's cell in column 0 gives its top and height in viewport coordinates, the same
    // coordinates edt lives in.
    const QRect cell = lvFiles->visualRect(lvFilesModel->index(row, 0));
    edt->setGeometry(left, cell.top(), header->sectionSize(3), cell.height());
    edt->setText(name);
    edt->show();
    edt->raise();
    // edt is raised above the rows and given the focus, so typing goes to it at once.
    edt->setFocus();
}
