#pragma once
// The main window's controls under the names of the window's design, and the fixed layout that
// makes them: menus, tool bar, list, output, presets and preview panels, the hidden panel and
// the snapshot menu. Only the controls' own links are made here (the list's scroll bar, its
// context menu); the window connects its handlers. The widgets are owned by their parents; this
// keeps the pointers. Included by the window's own files and by tests.

#include "Presets.h"
#include "RowJoining.h"
#include "WindowStates.h"

#include <QPixmap>

#include <array>
#include <vector>

class FileDrops;
class FileListModel;
class FileListView;
class OfficeComboBox;
class PreviewScreen;
class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QMainWindow;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QScrollBar;
class QSlider;
class QToolButton;
class QWidget;
class RateModePanel;
class SnapshotNotice;
namespace medialist {
class MediaList;
}

struct WindowControls {
    static constexpr int kClientWidth = 804;
    static constexpr int kClientHeight = 542;

    // Makes every control of `window` in its place; the file list shows `list`.
    void build(QMainWindow* window, medialist::MediaList* list);
    // The preset drop-down of a kind.
    QComboBox* presetCombo(catalogue::PresetKind kind) const;
    // The notice under the list's rows (on the picture while the list is empty); empty: none.
    void showListNotice(const QString& text, const QString& toolTip);
    // The rename editor over the "输出文件" cell of `row`, holding `name`, with the focus.
    void showRenameEditor(int row, const QString& name);
    // Checks the snapshot menu's entry of a picture format (0 BMP, 1 JPG, 2 GIF, 3 PNG).
    void checkPictureItem(int format);

    // File list panel.
    FileListView* lvFiles = nullptr;
    FileListModel* lvFilesModel = nullptr;
    QScrollBar* listScroll = nullptr;
    QToolButton* bsSkinButton4 = nullptr;  // "下移"
    QToolButton* bsSkinButton3 = nullptr;  // "上移"
    QToolButton* bsSkinButton21 = nullptr; // "重命名"
    QLineEdit* edt = nullptr;              // in-place editor of an output name
    QLabel* pnlEmptyList = nullptr;        // the picture over an empty list
    QLabel* emptyListStatus = nullptr;     // what an add is doing, over the picture's hint
    FileDrops* drops = nullptr;            // files dropped on the list or the picture
    QMenu* lvFilesMenu = nullptr;          // the list's context menu
    QAction* ctxEditRow = nullptr;         // its "编辑视频…"
    QAction* ctxJoinRows = nullptr;        // its "合并为一个文件"
    QAction* ctxUnjoinRow = nullptr;       // its "取消合并"
    // Joining rows and editing a joined row (RowJoining.h); owned by the window.
    RowJoining* rowJoining = nullptr;

    // Output panel.
    OfficeComboBox* bsSkinOfficeComboBox2 = nullptr; // categories
    OfficeComboBox* bsSkinOfficeComboBox1 = nullptr; // formats of the chosen category
    QLineEdit* Video_OutPut_Folder_Edit = nullptr;
    QPushButton* bsSkinButton5 = nullptr; // "浏览"
    QPushButton* btnOpenFolder = nullptr; // "打开"
    QLabel* lblSite = nullptr;

    // Presets panel.
    QComboBox* bsSkinComboBox1 = nullptr;  // frame size
    QComboBox* bsSkinComboBox2 = nullptr;  // video bit rate
    QComboBox* bsSkinComboBox9 = nullptr;  // frame rate
    QComboBox* bsSkinComboBox3 = nullptr;  // audio bit rate
    QComboBox* bsSkinComboBox10 = nullptr; // sample rate
    QComboBox* bsSkinComboBox4 = nullptr;  // aspect mode
    QToolButton* rateModeButton = nullptr; // the rate mode, on the group's caption line
    RateModePanel* ratePanel = nullptr;    // what the mode button opens

    // Tool bar.
    QToolButton* tbAdd = nullptr;
    QToolButton* tbRemove = nullptr;
    QToolButton* tbClear = nullptr;
    QToolButton* tbStart = nullptr;
    QToolButton* tbStop = nullptr;
    QToolButton* tbPause = nullptr;
    QToolButton* tbResume = nullptr;
    QToolButton* tbOptions = nullptr;
    QToolButton* tbSkin = nullptr;
    QMenu* addMenu = nullptr; // the "添加" drop-down

    // Preview panel.
    QGroupBox* bsSkinPanel3 = nullptr; // "视频预览"
    QWidget* Panel6 = nullptr;         // the video screen
    PreviewScreen* liveScreen = nullptr;
    QLabel* previewOpeningText = nullptr; // over the screen while the player opens a file
    QSlider* bsSkinSlider1 = nullptr;
    QToolButton* bsSkinButton13 = nullptr;    // 播放
    QToolButton* bsSkinButton14 = nullptr;    // 暂停
    QToolButton* bsSkinButton15 = nullptr;    // 停止
    QToolButton* bsSkinButton16 = nullptr;    // 静音
    QToolButton* bsSkinButton20 = nullptr;    // 静音 (unmute)
    QToolButton* bsSkinButton22 = nullptr;    // 快照
    QToolButton* bsSkinButton23 = nullptr;    // 设置
    SnapshotNotice* snapshotNotice = nullptr; // the saved snapshot's name, for a few seconds
    QToolButton* btnEditRow = nullptr;        // "编辑": the selected row's editor

    // Menus.
    QMenu* menuFile = nullptr;
    QMenu* menuEdit = nullptr;
    QMenu* menuAction = nullptr;
    QMenu* menuFunction = nullptr;
    QMenu* menuHelp = nullptr;
    QAction* actAddOne = nullptr;
    QAction* actAddMany = nullptr;
    QAction* actAddFolder = nullptr;
    QAction* actExit = nullptr;
    QAction* actMoveUp = nullptr;
    QAction* actMoveDown = nullptr;
    QAction* actRemove = nullptr;
    QAction* actClear = nullptr;
    QAction* N26 = nullptr;        // 重新命名
    QAction* actEditRow = nullptr; // 编辑视频…: trim, crop, turn, sound track, subtitles
    QAction* actJoinRows = nullptr; // 合并为一个文件: several rows, or spans of one, into one file
    QAction* actUnjoinRow = nullptr; // 取消合并: a joined row's rows back
    QAction* actStart = nullptr;
    QAction* actStop = nullptr;
    QAction* actPause = nullptr;
    QAction* actResume = nullptr;
    QAction* N24 = nullptr;           // 转换设置
    QAction* N23 = nullptr;           // 软件皮肤
    QAction* actApplyToAll = nullptr; // 将当前格式应用到所有文件
    QAction* N15 = nullptr;           // 帮助系统
    QAction* N19 = nullptr;           // 官方网站
    QAction* N5 = nullptr;            // 关于软件
    QAction* ddAddOne = nullptr;
    QAction* ddAddMany = nullptr;
    QAction* ddAddFolder = nullptr;

    // Hidden panel outside the visible client area.
    QPlainTextEdit* mmoLog = nullptr;
    QComboBox* cboVideoDriver = nullptr;
    QComboBox* cboAudioDriver = nullptr;
    QCheckBox* chkOpenPaused = nullptr;

    // The snapshot settings menu.
    QMenu* bsSkinPopupMenu2 = nullptr;
    QAction* MenuItem1 = nullptr;
    QAction* MenuItem2 = nullptr;
    QAction* BMP1 = nullptr;
    QAction* JPG1 = nullptr;
    QAction* GIF1 = nullptr;
    QAction* PNG1 = nullptr;

    // The tool button and menu items of each group, in Group order, and their two glyphs.
    struct GroupMembers {
        QToolButton* tool = nullptr;
        std::vector<QAction*> menu;
        QPixmap normal, greyed;
    };
    std::array<GroupMembers, appstate::kGroupCount> groups;

private:
    void buildMenus(QMainWindow* window);
    void buildToolBar(QWidget* client);
    void buildListPanel(QWidget* client, QWidget* window, medialist::MediaList* list);
    void buildOutputPanel(QWidget* client);
    void buildPresetsPanel(QWidget* client, QWidget* window);
    void buildPreviewPanel(QWidget* client);
    void buildHiddenPanel(QWidget* client);
    void buildSnapshotMenu(QWidget* window);
    void collectGroups();
};
