#include "MainWindow.h"
#include "FileListView.h"
#include "OfficeComboBox.h"
#include "QtPrinters.h"
#include "QtTranslations.h"
#include "SettingRules.h"
#include "SkinChooserDialog.h"
#include "Skins.h"
#include "WindowControls.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTranslator>
#include <QTreeView>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

using appstate::Group;
using appstate::WindowState;

namespace {

WindowServices quietServices() {
    WindowServices s;
    s.openFileName = [](QWidget*, const QString&, const QStringList&) { return QString(); };
    s.openFileNames = [](QWidget*, const QString&, const QStringList&) { return QStringList(); };
    s.existingDirectory = [](QWidget*, const QString&, const QString&) { return QString(); };
    s.message = [](QWidget*, QMessageBox::Icon, const QString&, const QString&) {};
    s.openUrl = [](const QUrl&) {};
    s.errorReport = [](QWidget*, const QString&) {};
    s.skinChooser = [](QWidget*, int) { return std::optional<int>(); };
    s.execDialog = [](QWidget*) {};
    return s;
}

struct Expect {
    bool tool, menu;
};

// What each group shows in each state, as the user sees it; 'K' marks "as before".
struct StateRow {
    WindowState state;
    const char* groups; // Add Remove Rename Clear Start Stop Pause Resume Settings: 1, 0, t, K
};

const StateRow kStates[] = {
    {WindowState::Empty, "100000001"},      {WindowState::Ready, "111110001"},
    {WindowState::Converting, "000001100"}, {WindowState::Paused, "000001010"},
    {WindowState::Stopped, "111110001"},    {WindowState::Finished, "0001K0001"},
    {WindowState::Adding, "0KK100001"},
};

std::vector<QAction*> menuItems(TForm1& w, Group g) {
    switch (g) {
    case Group::Add:
        return {w.testUi().actAddOne, w.testUi().actAddMany, w.testUi().actAddFolder,
                w.testUi().ddAddOne,  w.testUi().ddAddMany,  w.testUi().ddAddFolder};
    case Group::Remove:
        return {w.testUi().actRemove};
    case Group::Rename:
        return {w.testUi().N26};
    case Group::Clear:
        return {w.testUi().actClear};
    case Group::Start:
        return {w.testUi().actStart};
    case Group::Stop:
        return {w.testUi().actStop};
    case Group::Pause:
        return {w.testUi().actPause};
    case Group::Resume:
        return {w.testUi().actResume};
    case Group::Settings:
        return {};
    }
    return {};
}

QWidget* toolOf(TForm1& w, Group g) {
    switch (g) {
    case Group::Add:
        return w.testUi().tbAdd;
    case Group::Remove:
        return w.testUi().tbRemove;
    case Group::Rename:
        return w.testUi().bsSkinButton21;
    case Group::Clear:
        return w.testUi().tbClear;
    case Group::Start:
        return w.testUi().tbStart;
    case Group::Stop:
        return w.testUi().tbStop;
    case Group::Pause:
        return w.testUi().tbPause;
    case Group::Resume:
        return w.testUi().tbResume;
    case Group::Settings:
        return w.testUi().bsSkinButton5;
    }
    return nullptr;
}

void expectGroup(TForm1& w, Group g, Expect e, const std::string& where) {
    const std::string name = std::string(appstate::groupName(g)) + " in " + where;
    if (g == Group::Settings) {
        for (QWidget* c : std::initializer_list<QWidget*>{
                 w.testUi().bsSkinComboBox1, w.testUi().bsSkinComboBox2, w.testUi().bsSkinComboBox3,
                 w.testUi().bsSkinComboBox4, w.testUi().bsSkinComboBox9,
                 w.testUi().bsSkinComboBox10, w.testUi().bsSkinOfficeComboBox2,
                 w.testUi().bsSkinOfficeComboBox1, w.testUi().bsSkinButton5})
            EXPECT_EQ(c->isEnabled(), e.tool) << name << " " << c->objectName().toStdString();
        // one format for all rows goes with the settings
        EXPECT_EQ(w.testUi().actApplyToAll->isEnabled(), e.tool) << name << " apply to all";
        return;
    }
    EXPECT_EQ(toolOf(w, g)->isEnabled(), e.tool) << name << " tool button";
    EXPECT_EQ(w.showsNormalGlyph(g), e.tool) << name << " glyph";
    for (QAction* a : menuItems(w, g))
        EXPECT_EQ(a->isEnabled(), e.menu) << name << " menu " << a->text().toStdString();
}

void expectRow(TForm1& w, const StateRow& row, const appstate::GroupStates& before) {
    for (int g = 0; g < appstate::kGroupCount; ++g) {
        const Group group = static_cast<Group>(g);
        Expect e{};
        switch (row.groups[g]) {
        case '1':
            e = {true, true};
            break;
        case '0':
            e = {false, false};
            break;
        case 't':
            e = {true, false};
            break;
        case 'K':
            e = {appstate::at(before, group).tool, appstate::at(before, group).menu};
            break;
        }
        expectGroup(w, group, e, std::string(appstate::stateName(row.state)));
    }
}

} // namespace

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override { w = makeWindow(); }
    std::unique_ptr<TForm1> makeWindow() {
        return std::make_unique<TForm1>(
            settings::SettingsFile(dir.filePath(QStringLiteral("option.ini"))), quietServices());
    }
    QTemporaryDir dir;
    std::unique_ptr<TForm1> w;
};

TEST_F(MainWindowTest, OpensEmptyAtFlashVideoWithFormat1100) {
    EXPECT_EQ(w->windowTitle(), QStringLiteral("晨帆FLV视频转换器"));
    EXPECT_EQ(w->size(), QSize(804, 542));
    EXPECT_EQ(w->minimumSize(), w->maximumSize());
    EXPECT_EQ(w->testUi().bsSkinOfficeComboBox2->currentIndex(), 0);
    EXPECT_EQ(w->testUi().bsSkinOfficeComboBox2->caption(0), QStringLiteral("Flash视频"));
    ASSERT_EQ(w->testUi().bsSkinOfficeComboBox1->count(), 4);
    EXPECT_EQ(w->testUi().bsSkinOfficeComboBox1->currentIndex(), 0);
    EXPECT_EQ(w->currentFormatCode(), 1100);
    EXPECT_EQ(w->testUi().bsSkinOfficeComboBox1->title(0),
              QStringLiteral("FLV在线网络视频(*.flv)"));
    EXPECT_EQ(w->testUi().bsSkinOfficeComboBox1->title(3),
              QStringLiteral("SWF动画视频FLASH动画音频格式(*.swf)"));
    expectRow(*w, kStates[0], w->groupStates());
    EXPECT_TRUE(w->testUi().pnlEmptyList->isVisibleTo(w.get()));
    EXPECT_EQ(w->sliderState(), QStringLiteral("UP"));
    // "暂停" is the one seen of the two stacked buttons
    EXPECT_TRUE(w->testUi().tbPause->isVisibleTo(w.get()));
    EXPECT_FALSE(w->testUi().tbResume->isVisibleTo(w.get()));
}

TEST_F(MainWindowTest, MenusHoldTheirItemsInOrder) {
    const QList<QAction*> menus = w->menuBar()->actions();
    ASSERT_EQ(menus.size(), 5);
    auto texts = [](QMenu* m) {
        QStringList t;
        for (QAction* a : m->actions())
            t << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return t;
    };
    EXPECT_EQ(texts(w->testUi().menuFile),
              QStringList({"添加一个文件", "添加多个文件", "添加整个目录", "-", "退出"}));
    // the row editor and joining come after the menu's own items
    EXPECT_EQ(texts(w->testUi().menuEdit),
              QStringList({"上移文件", "下移文件", "-", "删除选择", "清空文件", "-", "重新命名",
                           "编辑视频…", "合并为一个文件", "取消合并"}));
    EXPECT_EQ(texts(w->testUi().menuAction),
              QStringList({"开始转换", "停止转换", "-", "暂停转换", "继续继续"}));
    EXPECT_EQ(texts(w->testUi().menuFunction),
              QStringList({"转换设置", "软件皮肤", "-", "将当前格式应用到所有文件"}));
    EXPECT_EQ(texts(w->testUi().menuHelp), QStringList({"帮助系统", "-", "官方网站", "关于软件"}));
    EXPECT_EQ(w->testUi().N15->shortcut(), QKeySequence(Qt::Key_F1));
    EXPECT_EQ(texts(w->testUi().addMenu),
              QStringList({"添加一个文件", "添加多个文件", "添加整个目录"}));
}

TEST_F(MainWindowTest, EveryStateEnablesExactlyItsGroups) {
    // Walk the states in the orders a run takes, checking every group after each step.
    const std::vector<std::vector<int>> paths = {
        {1, 2, 4, 5},    // Ready, Converting, Stopped (a list with rows again), Finished
        {1, 2, 3, 4},    // ... Paused, Stopped
        {1, 2, 5, 0},    // Converting, Finished, Empty (Clear)
        {1, 2, 4, 2, 5}, // Stopped, then Start again, then Finished
        {6, 1, 6, 0},    // adding to the empty list, rows came, adding more, Clear
    };
    for (const auto& path : paths) {
        w = makeWindow();
        for (int s : path) {
            const auto before = w->groupStates();
            w->enterState(kStates[s].state);
            expectRow(*w, kStates[s], before);
        }
    }
}

TEST_F(MainWindowTest, PauseAndResumeSwapTheStackedButtons) {
    w->enterState(WindowState::Ready);
    w->enterState(WindowState::Converting);
    const auto afterStart = w->groupStates();
    w->testUi().actPause->trigger();
    EXPECT_FALSE(w->testUi().tbPause->isVisibleTo(w.get()));
    EXPECT_TRUE(w->testUi().tbResume->isVisibleTo(w.get()));
    expectGroup(*w, Group::Pause, {false, false}, "after pause");
    expectGroup(*w, Group::Resume, {true, true}, "after pause");
    w->testUi().tbResume->click();
    EXPECT_TRUE(w->testUi().tbPause->isVisibleTo(w.get()));
    EXPECT_FALSE(w->testUi().tbResume->isVisibleTo(w.get()));
    EXPECT_EQ(w->groupStates(), afterStart);
}

TEST_F(MainWindowTest, CategoryChangeRefillsTheFormatsAndSelectsTheFirst) {
    w->selectCategory(2);
    EXPECT_EQ(w->testUi().bsSkinOfficeComboBox1->count(), 13);
    EXPECT_EQ(w->testUi().bsSkinOfficeComboBox1->currentIndex(), 0);
    EXPECT_EQ(w->testUi().bsSkinOfficeComboBox1->title(0),
              QStringLiteral("MP3 - MPEG Layer-3音频格式(*.mp3)"));
    EXPECT_EQ(w->currentFormatCode(), 100);

    w->selectFormat(12);
    EXPECT_EQ(w->currentFormatCode(), 112);
    // a user's choice of the same category refills the list and starts again at position 0
    w->testUi().bsSkinOfficeComboBox2->activated(2);
    EXPECT_EQ(w->testUi().bsSkinOfficeComboBox1->currentIndex(), 0);
    EXPECT_EQ(w->currentFormatCode(), 100);

    w->selectCategory(6);
    EXPECT_EQ(w->testUi().bsSkinOfficeComboBox1->count(), 13);
    w->selectFormat(12);
    EXPECT_EQ(w->currentFormatCode(), 2512);
    w->selectCategory(3);
    EXPECT_EQ(w->testUi().bsSkinOfficeComboBox1->count(), 16);
    EXPECT_EQ(w->currentFormatCode(), 2400);
}

TEST_F(MainWindowTest, ListHasTheVisibleAndHiddenColumns) {
    QTreeView* list = w->testUi().lvFiles;
    const QAbstractItemModel* model = list->model();
    ASSERT_EQ(model->columnCount(), 25);
    auto caption = [model](int column) {
        return model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    };
    const QStringList visible = {"输入文件", "视频时间", "文件大小", "输出文件",
                                 "转换进度", "当前时间", "转换大小"};
    QStringList shown;
    for (int i = 0; i < 25; ++i) {
        if (!list->isColumnHidden(i))
            shown << caption(i);
        else // hidden columns cannot be widened
            EXPECT_EQ(list->header()->sectionResizeMode(i), QHeaderView::Fixed) << i;
    }
    EXPECT_EQ(shown, visible);
    EXPECT_EQ(caption(9), QStringLiteral("视频类别"));
    EXPECT_EQ(caption(24), QStringLiteral("NormType"));
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);
}

// "皮肤": a confirmed skin is applied and stored; a cancelled chooser changes nothing, and the
// active skin is stored all the same.
TEST_F(MainWindowTest, TheSkinDialogAppliesAChoiceAndStoresTheActiveSkin) {
    std::optional<int> answer = 4;
    WindowServices s = quietServices();
    s.skinChooser = [&answer](QWidget*, int) { return answer; };
    const settings::SettingsFile ini(dir.filePath(QStringLiteral("skins.ini")));
    TForm1 window(ini, s);
    window.testUi().tbSkin->click();
    EXPECT_EQ(window.skinEngine()->activeIndex(), 4);
    EXPECT_EQ(settings::ReadSkinIndex(ini).value, 4);

    answer.reset();
    ini.WriteValue(QStringLiteral("Skin"), QStringLiteral("SetSkin"), QStringLiteral("7"));
    window.testUi().N23->trigger();
    EXPECT_EQ(window.skinEngine()->activeIndex(), 4);
    EXPECT_EQ(settings::ReadSkinIndex(ini).value, 4);
}

// "设置" over the preview opens the snapshot menu on the left button; the others leave it shut.
TEST_F(MainWindowTest, TheSnapshotMenuOpensOnTheLeftButton) {
    w->show();
    QToolButton* settingsButton = w->testUi().bsSkinButton23;
    for (Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton, Qt::LeftButton}) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5),
                          settingsButton->mapToGlobal(QPointF(5, 5)), button, button,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(settingsButton, &press);
        EXPECT_EQ(w->testUi().bsSkinPopupMenu2->isVisible(), button == Qt::LeftButton) << button;
    }
    w->testUi().bsSkinPopupMenu2->close();
}

// Qt's own texts (message-box buttons, the open dialog's labels and buttons) speak Chinese once
// Qt's translation is installed, as the program does at start.
TEST(QtChinese, MessageBoxesAndTheOpenDialogSpeakChinese) {
    QTranslator* chinese = installQtChinese(qApp);
    ASSERT_TRUE(chinese) << "Qt's Chinese translation (qt6-translations-l10n) is missing";
    {
        QMessageBox box(QMessageBox::Information, QStringLiteral("提示"), QStringLiteral("x"),
                        QMessageBox::Ok);
        EXPECT_EQ(box.button(QMessageBox::Ok)->text(), QStringLiteral("确定"));
        const auto dialog = makeOpenDialog(nullptr, QStringLiteral("打开文件"), true, {});
        QStringList texts;
        for (const char* name : {"lookInLabel", "fileNameLabel", "fileTypeLabel"}) {
            const auto* label = dialog->findChild<QLabel*>(QLatin1String(name));
            ASSERT_TRUE(label) << name;
            texts << label->text();
        }
        for (const auto* button : dialog->findChildren<QPushButton*>())
            if (!button->text().isEmpty())
                texts << button->text();
        for (const QString& t : texts)
            EXPECT_FALSE(t.contains(QRegularExpression(QStringLiteral("[A-Za-z]{3,}"))))
                << t.toStdString() << " is still English";
        EXPECT_TRUE(texts.contains(QStringLiteral("取消"))) << texts.join('|').toStdString();
        // the type column beside a folder, which Qt's translation leaves out
        EXPECT_EQ(QCoreApplication::translate("QAbstractFileIconProvider", "Folder"),
                  QStringLiteral("文件夹"));
        // CHENFAN_SCREENSHOTS=DIR keeps pictures of them for a look
        if (const QString shots = qEnvironmentVariable("CHENFAN_SCREENSHOTS"); !shots.isEmpty()) {
            box.show();
            box.grab().save(shots + QStringLiteral("/message-box.png"));
            dialog->show();
            QTest::qWait(300); // the folder's files are listed
            dialog->grab().save(shots + QStringLiteral("/open-dialog.png"));
            skins::SkinChooserDialog chooser(1);
            chooser.show();
            chooser.grab().save(shots + QStringLiteral("/skin-chooser.png"));
        }
    }
    QCoreApplication::removeTranslator(chinese);
    delete chinese;
}

namespace {

// The share of an image's pixels that stand out from its commonest grey by a clear step: how
// much of a button is its glyph, as an eye tells it from the ground.
double standingOut(const QImage& image, int step = 60) {
    const QImage img = image.convertToFormat(QImage::Format_RGB32);
    std::map<int, int> greys;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            ++greys[qGray(img.pixel(x, y)) / 8];
    const int ground = std::max_element(
                           greys.begin(), greys.end(),
                           [](auto a, auto b) {
                               return a.second < b.second;
                           })->first *
                           8 +
                       4;
    int out = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            out += std::abs(qGray(img.pixel(x, y)) - ground) >= step;
    return double(out) / (img.width() * img.height());
}

// The commonest grey of an image, to the nearest 8.
int groundOf(const QImage& img) {
    std::map<int, int> greys;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            ++greys[qGray(img.pixel(x, y)) / 8];
    return std::max_element(
               greys.begin(), greys.end(),
               [](auto a, auto b) {
                   return a.second < b.second;
               })->first *
               8 +
           4;
}

// How far the pixel that differs most from the ground is from it: a caption that reads has
// strokes well away from its ground.
int strongest(const QImage& image) {
    const QImage img = image.convertToFormat(QImage::Format_RGB32);
    const int ground = groundOf(img);
    int most = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            most = std::max(most, std::abs(qGray(img.pixel(x, y)) - ground));
    return most;
}

// A widget as the user sees it, over the window's ground (a widget's own picture leaves what
// it does not paint transparent, and so do the translucent grounds of some skins' boxes).
QImage shown(QWidget* widget) {
    QWidget* window = widget->window();
    return window->grab(QRect(widget->mapTo(window, QPoint(0, 0)), widget->size())).toImage();
}

double differing(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    if (x.size() != y.size())
        return 1;
    int n = 0;
    for (int r = 0; r < x.height(); ++r)
        for (int c = 0; c < x.width(); ++c)
            n += std::abs(qGray(x.pixel(c, r)) - qGray(y.pixel(c, r))) > 24;
    return double(n) / (x.width() * x.height());
}

} // namespace

// In every skin the preview's play, pause, stop and mute glyphs stand out from their buttons,
// and the 编辑 button over the preview reads when it is on and looks different when it is off.
TEST_F(MainWindowTest, PreviewGlyphsShowAndTheEditButtonShowsWhenItIsOffInEverySkin) {
    TForm1::Ui& ui = w->testUi();
    w->show();
    for (int skin = 0; skin < skins::SkinCount; ++skin) {
        w->skinEngine()->SelectSkin(skin);
        QApplication::processEvents();
        const std::string name = skins::SkinName(skin).toStdString();
        for (QToolButton* b :
             {ui.bsSkinButton13, ui.bsSkinButton14, ui.bsSkinButton15, ui.bsSkinButton16})
            EXPECT_GE(standingOut(shown(b)), 0.05) << name << " " << b->toolTip().toStdString();
        ui.btnEditRow->setEnabled(true);
        const QImage on = shown(ui.btnEditRow);
        ui.btnEditRow->setEnabled(false);
        const QImage off = shown(ui.btnEditRow);
        // its caption, right of the scissors, reads when it is on
        const int textLeft = ui.btnEditRow->iconSize().width() + 6;
        const QImage caption = on.copy(textLeft, 0, on.width() - textLeft, on.height());
        EXPECT_GE(strongest(caption), 80) << name;
        EXPECT_GE(differing(on, off), 0.1) << name;
        if (const QString shots = qEnvironmentVariable("CHENFAN_SCREENSHOTS"); !shots.isEmpty()) {
            on.save(QStringLiteral("%1/edit-on-%2.png").arg(shots).arg(skin));
            off.save(QStringLiteral("%1/edit-off-%2.png").arg(shots).arg(skin));
            shown(ui.bsSkinPanel3).save(QStringLiteral("%1/preview-%2.png").arg(shots).arg(skin));
        }
    }
}
