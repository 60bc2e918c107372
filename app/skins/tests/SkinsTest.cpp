/*
 * Tests the skins with GoogleTest under a running QApplication. It covers the name list, that
 * every resource is compressed and complete, and that text contrasts with what it is drawn on. It
 * also checks that skins repaint open and new windows, that combo popups and check indicators stay
 * usable, the index rule for stored settings, and the chooser flow with an injected or the real
 * dialog. The render, differingShare and meanLightness helpers grab widgets into images and
 * compare them by pixels, and SkinEngineTest gives each test its own settings file in a temporary
 * directory.
 */
#include "Skins.h"
#include "SkinChooserDialog.h"

#include "QtPrinters.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QResource>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace skins;

namespace {

// Resource names in skin index order, spelled out so that the test opens each resource by its path
// instead of trusting LoadSkin.
const char* const kResourceFiles[SkinCount] = {
    "office2007_remix.json", "imetal2.json",          "easylinecolor.json", "snowleopard.json",
    "ampix2.json",           "ampix3.json",           "ampix.json",         "powerform_green.json",
    "cyberobject.json",      "office2007_silver.json"};

// A small main window with one of each control the program's windows use.
std::unique_ptr<QMainWindow> sampleWindow() {
    auto window = std::make_unique<QMainWindow>();
    // The fixed size makes every grab of this window the same size, which differingShare needs to
    // compare them at all.
    window->setFixedSize(420, 300);
    window->menuBar()->addMenu(QStringLiteral("文件"))->addAction(QStringLiteral("退出"));
    window->menuBar()->addMenu(QStringLiteral("帮助"));
    QToolBar* tools = window->addToolBar(QStringLiteral("tools"));
    tools->addAction(QStringLiteral("添加"));
    tools->addAction(QStringLiteral("开始"));
    auto* central = new QWidget;
    auto* list = new QTreeWidget;
    list->setHeaderLabels({QStringLiteral("文件名"), QStringLiteral("进度")});
    list->addTopLevelItem(new QTreeWidgetItem({QStringLiteral("clip.avi"), QStringLiteral("50%")}));
    list->setCurrentItem(list->topLevelItem(0));
    auto* group = new QGroupBox(QStringLiteral("预置选项"));
    auto* combo = new QComboBox;
    combo->addItem(QStringLiteral("320*240"));
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setValue(30);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(combo);
    groupLayout->addWidget(new QLineEdit(QStringLiteral("/out")));
    groupLayout->addWidget(slider);
    groupLayout->addWidget(new QPushButton(QStringLiteral("浏览")));
    auto* layout = new QHBoxLayout(central);
    layout->addWidget(list);
    layout->addWidget(group);
    window->setCentralWidget(central);
    // The window must be shown, or grab would not paint its real laid-out controls.
    window->show();
    return window;
}

QImage render(QWidget& w) {
    // Lets the pending repolish and relayout from a sheet change finish before the grab.
    QApplication::processEvents();
    // Converting gives both images the same format, so pixel reads compare like with like.
    return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

double differingShare(const QImage& a, const QImage& b) {
    // Images of different sizes count as entirely different.
    if (a.size() != b.size())
        return 1.0;
    qint64 differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            // A pixel differs when its channel differences sum to more than 40 out of 765. For
            // example, (100,100,100) against (120,110,100) sums to 30 and is not counted.
            if (std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                    std::abs(qBlue(p) - qBlue(q)) >
                40)
                ++differing;
        }
    // Returns a share from 0 to 1 of all pixels.
    return double(differing) / (double(a.width()) * a.height());
}

double meanLightness(const QImage& image) {
    double sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            sum += QColor(image.pixel(x, y)).lightnessF();
    // The average HSL lightness, from 0 for black to 1 for white.
    return sum / (double(image.width()) * image.height());
}

// Collects every warning Qt prints (a style sheet it cannot parse says so this way).
struct WarningCatcher {
    // The list lives in a function-local static because the handler below is a captureless lambda,
    // which it must be to convert to the plain function pointer QtMessageHandler.
    static std::vector<QString>& caught() {
        static std::vector<QString> c;
        return c;
    }
    QtMessageHandler previous;
    WarningCatcher() {
        caught().clear();
        previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext&, const QString& text) {
                // Debug and info messages are ignored; warnings, criticals and fatals are kept.
                if (type != QtDebugMsg && type != QtInfoMsg)
                    caught().push_back(text);
            });
    }
    // Restoring the previous handler when the catcher leaves scope means later tests print their
    // warnings normally again.
    ~WarningCatcher() { qInstallMessageHandler(previous); }
};

TEST(Skins, TenNamedSkinsInListOrder) {
    EXPECT_EQ(SkinNames(),
              (QStringList{QStringLiteral("OFFICE2007蓝色"), QStringLiteral("金属光泽"),
                           QStringLiteral("银色天地"), QStringLiteral("Mac风格"),
                           QStringLiteral("条纹色调"), QStringLiteral("纹理风格"),
                           QStringLiteral("Ampix效果"), QStringLiteral("绿色世界"),
                           QStringLiteral("深蓝色彩"), QStringLiteral("OFFICE2007")}));
    EXPECT_TRUE(SkinName(-1).isEmpty());
    EXPECT_TRUE(SkinName(10).isEmpty());
}

TEST(Skins, EverySkinIsCompiledInCompressedAndComplete) {
    for (int i = 0; i < SkinCount; ++i) {
        SCOPED_TRACE(SkinName(i).toStdString());
        LoadSkin(i); // makes sure the resource is registered
        const QResource data(QStringLiteral(":/skins/") + QLatin1String(kResourceFiles[i]));
        ASSERT_TRUE(data.isValid());
        EXPECT_NE(data.compressionAlgorithm(), QResource::NoCompression);

        const SkinLook look = LoadSkin(i);
        // A filled template is long, so a short sheet means the template failed to load.
        EXPECT_GT(look.styleSheet.size(), 3000);
        EXPECT_FALSE(look.styleSheet.contains(QStringLiteral("${"))) << "unfilled slot";
        for (const char* control : {"QMenuBar", "QMenu", "QToolBar", "QTreeView", "QComboBox",
                                    "QPushButton", "QGroupBox", "QSlider", "QMessageBox"})
            EXPECT_TRUE(look.styleSheet.contains(QLatin1String(control))) << control;
        // Text stays readable on what it is drawn on.
        const std::pair<QPalette::ColorRole, QPalette::ColorRole> pairs[] = {
            {QPalette::Window, QPalette::WindowText},
            {QPalette::Base, QPalette::Text},
            {QPalette::Button, QPalette::ButtonText},
            {QPalette::Highlight, QPalette::HighlightedText},
            {QPalette::ToolTipBase, QPalette::ToolTipText}};
        // On the 0 to 1 lightness scale, each background and foreground pair must differ by more
        // than 0.35.
        for (const auto& [back, fore] : pairs)
            EXPECT_GT(std::abs(look.palette.color(back).lightnessF() -
                               look.palette.color(fore).lightnessF()),
                      0.35)
                << back << "/" << fore;
    }
    // Skin 10 is past the end, so the sheet must come back empty.
    EXPECT_TRUE(LoadSkin(10).styleSheet.isEmpty());
    const QResource sheet(QStringLiteral(":/skins/template.qss"));
    EXPECT_NE(sheet.compressionAlgorithm(), QResource::NoCompression);
}

class SkinEngineTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Declared after dir, so dir already exists when the file's path is built from it. The file
    // goes away with the directory at the end of each test.
    settings::SettingsFile file{dir.filePath(QStringLiteral("option.ini"))};

    void put(const QByteArray& bytes) {
        QFile f(file.path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray bytes() const {
        QFile f(file.path());
        // A missing file reads as "<no file>", so a comparison can tell it apart from an empty
        // file.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<no file>");
    }
};

TEST_F(SkinEngineTest, EverySheetParsesAndEverySkinLooksClearlyDifferent) {
    SkinEngine engine;
    const auto window = sampleWindow();
    std::vector<QImage> shots;
    {
        WarningCatcher warnings;
        for (int i = 0; i < SkinCount; ++i) {
            // Each pass ends with skin i in force. For most skins the first call applies it and
            // the second is a no-op. Skin 1 was applied by the constructor before the catcher
            // existed, so its pass first targets 0 (already active after pass 0) and the second
            // call then reapplies 1 while the catcher listens.
            engine.SelectSkin(i == InitialSkin ? 0 : i);
            engine.SelectSkin(i);
            shots.push_back(render(*window));
        }
        // The catcher is destroyed at the closing brace, before the pixel comparisons run.
        EXPECT_EQ(warnings.caught(), std::vector<QString>{});
    }
    // Every one of the 45 pairs of skins must differ in more than a quarter of the pixels.
    for (int a = 0; a < SkinCount; ++a)
        for (int b = a + 1; b < SkinCount; ++b)
            EXPECT_GT(differingShare(shots[a], shots[b]), 0.25)
                << SkinName(a).toStdString() << " vs " << SkinName(b).toStdString();
}

TEST_F(SkinEngineTest, IndexRuleKeepsTheSkinForTheSameOrAnOutOfRangeIndex) {
    SkinEngine engine;
    EXPECT_EQ(engine.activeIndex(), InitialSkin);
    EXPECT_EQ(qApp->styleSheet(), LoadSkin(InitialSkin).styleSheet);
    QSignalSpy changed(&engine, &SkinEngine::activeSkinChanged);

    // Index 1 is the active skin, and the other three lie outside 0..9. None of them may change
    // anything or emit the signal.
    for (int index : {1, -1, 10, 12}) {
        EXPECT_FALSE(engine.SelectSkin(index)) << index;
        EXPECT_EQ(engine.activeIndex(), InitialSkin);
        EXPECT_EQ(qApp->styleSheet(), LoadSkin(InitialSkin).styleSheet);
    }
    EXPECT_TRUE(engine.SelectSkin(9));
    EXPECT_EQ(engine.activeIndex(), 9);
    EXPECT_EQ(qApp->styleSheet(), LoadSkin(9).styleSheet);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window),
              LoadSkin(9).palette.color(QPalette::Window));
    // Only the switch to skin 9 emitted the signal.
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].toInt(), 9);
}

TEST_F(SkinEngineTest, OpenWindowsAndMessageBoxesFollowTheSkinAtOnce) {
    SkinEngine engine;
    engine.SelectSkin(2); // light silver
    const auto window = sampleWindow();
    const QImage before = render(*window);
    QMessageBox lightBox(QMessageBox::Information, QStringLiteral("提示"),
                         QStringLiteral("文件列表已满"), QMessageBox::Ok);
    lightBox.show();
    const double lightBoxLightness = meanLightness(render(lightBox));

    engine.SelectSkin(8); // dark navy
    EXPECT_GT(differingShare(before, render(*window)), 0.5);
    // The message box opened under the light skin must darken by more than 0.3 lightness, without
    // being reopened.
    EXPECT_LT(meanLightness(render(lightBox)), lightBoxLightness - 0.3);
    QMessageBox newBox(QMessageBox::Question, QStringLiteral("提示"), QStringLiteral("确定？"),
                       QMessageBox::Yes | QMessageBox::No);
    newBox.show();
    EXPECT_LT(meanLightness(render(newBox)), 0.35);
    // The skin changes only the look; the box keeps Qt's own button texts.
    EXPECT_EQ(newBox.button(QMessageBox::Yes)->text(), QStringLiteral("&Yes"));
    EXPECT_EQ(newBox.button(QMessageBox::No)->text(), QStringLiteral("&No"));
}

TEST_F(SkinEngineTest, DropDownListsShowEightRowsInEverySkin) {
    SkinEngine engine;
    QComboBox combo;
    // 19 items with 8 visible leave more items than rows, so the popup has to scroll.
    for (int n = 1; n <= 19; ++n)
        combo.addItem(QString::number(n));
    combo.setMaxVisibleItems(8);
    combo.show();
    for (int i = 0; i < SkinCount; ++i) {
        engine.SelectSkin(i);
        combo.showPopup();
        QApplication::processEvents();
        const QAbstractItemView* view = combo.view();
        int whole = 0;
        for (int row = 0; row < combo.count(); ++row)
            if (view->viewport()->rect().contains(view->visualRect(combo.model()->index(row, 0))))
                ++whole;
        EXPECT_EQ(whole, 8) << SkinName(i).toStdString();
        combo.hidePopup();
    }
}

TEST_F(SkinEngineTest, CheckAndRadioIndicatorsStayVisibleInEverySkin) {
    SkinEngine engine;
    QDialog window;
    auto* radio = new QRadioButton(&window);
    auto* check = new QCheckBox(&window);
    radio->setGeometry(10, 10, 24, 24);
    check->setGeometry(10, 40, 24, 24);
    window.resize(80, 80);
    window.show();
    for (int i = 0; i < SkinCount; ++i) {
        engine.SelectSkin(i);
        const QImage image = render(window);
        for (const QWidget* w : {static_cast<QWidget*>(radio), static_cast<QWidget*>(check)}) {
            // Unchecked and without text, all there is to see is the indicator itself; the
            // window's backgrounds run top to bottom, so each row is compared with its own
            // background to the right of the control.
            int strongest = 0;
            for (int y = w->y(); y <= w->geometry().bottom(); ++y) {
                // x = 70 lies right of both 24-pixel-wide controls, which start at x = 10, in the
                // 80-pixel-wide window, so it samples the row's own background.
                const QRgb back = image.pixel(70, y);
                for (int x = w->x(); x <= w->geometry().right(); ++x) {
                    const QRgb p = image.pixel(x, y);
                    strongest = std::max(strongest, std::abs(qRed(p) - qRed(back)) +
                                                        std::abs(qGreen(p) - qGreen(back)) +
                                                        std::abs(qBlue(p) - qBlue(back)));
                }
            }
            // An indicator is visible when some pixel differs from its background by more than 90
            // in summed channels.
            EXPECT_GT(strongest, 90)
                << SkinName(i).toStdString() << " " << w->metaObject()->className();
        }
    }
}

TEST_F(SkinEngineTest, StoredSkinIsAppliedByTheIndexRule) {
    struct Case {
        const char* content; // nullptr: no file
        int active;
        const char* after; // nullptr: unchanged
    };
    // After a rejected stored value, the file must stay exactly as written. Only the no-file case
    // expects the "0" write-back.
    const Case cases[] = {
        {"[Skin]\nSetSkin=9\n", 9, nullptr},
        {"[Skin]\nSetSkin=12\n", InitialSkin, nullptr},
        {"[Skin]\nSetSkin=-3\n", InitialSkin, nullptr},
        {"[Skin]\nSetSkin=blue\n", InitialSkin, nullptr},
        {"[Skin]\nSetSkin=1\n", 1, nullptr},
        {nullptr, 0, "[Skin]\nSetSkin=0\n"},
    };
    for (const Case& c : cases) {
        QFile::remove(file.path());
        if (c.content)
            put(c.content);
        SkinEngine engine;
        // An empty return means no write-back failed.
        EXPECT_EQ(LoadSkinSetting(engine, file), QString());
        EXPECT_EQ(engine.activeIndex(), c.active) << (c.content ? c.content : "<no file>");
        EXPECT_EQ(qApp->styleSheet(), LoadSkin(c.active).styleSheet);
        EXPECT_EQ(bytes(), QByteArray(c.after ? c.after : c.content));
    }
    // After the cases, index 9 is checked against the name shown for it.
    put("[Skin]\nSetSkin=9\n");
    SkinEngine engine;
    LoadSkinSetting(engine, file);
    EXPECT_EQ(SkinName(engine.activeIndex()), QStringLiteral("OFFICE2007"));
}

TEST_F(SkinEngineTest, ChooserStoresTheSkinInForceWhetherConfirmedOrCancelled) {
    // 12 is out of range, so the engine keeps skin 1, and the cancelled chooser below must still
    // store 1 over the 12.
    put("[Skin]\nSetSkin=12\n");
    SkinEngine engine;
    LoadSkinSetting(engine, file);
    ASSERT_EQ(engine.activeIndex(), InitialSkin);

    int offered = -1;
    ChooseSkin(engine, file, nullptr, [&](QWidget*, int active) -> std::optional<int> {
        offered = active;
        return std::nullopt;
    });
    EXPECT_EQ(offered, InitialSkin);
    EXPECT_EQ(engine.activeIndex(), InitialSkin);
    EXPECT_EQ(bytes(), QByteArray("[Skin]\nSetSkin=1\n"));

    ChooseSkin(engine, file, nullptr, [](QWidget*, int) { return std::optional<int>(4); });
    EXPECT_EQ(engine.activeIndex(), 4);
    EXPECT_EQ(qApp->styleSheet(), LoadSkin(4).styleSheet);
    EXPECT_EQ(bytes(), QByteArray("[Skin]\nSetSkin=4\n"));

    // A store that fails is reported; the chosen skin stays applied.
    const settings::SettingsFile nowhere(dir.filePath(QStringLiteral("gone/option.ini")));
    EXPECT_THROW(
        ChooseSkin(engine, nowhere, nullptr, [](QWidget*, int) { return std::optional<int>(7); }),
        settings::SettingsWriteError);
    EXPECT_EQ(engine.activeIndex(), 7);
}

TEST_F(SkinEngineTest, SelectSkinDialogPreselectsTheActiveSkinAndPreviewsTheSelection) {
    SkinEngine engine;
    SkinChooserDialog dialog(engine.activeIndex());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("选择皮肤"));
    EXPECT_EQ(dialog.font().family(), QStringLiteral("Arial"));
    EXPECT_EQ(dialog.font().pixelSize(), 14);
    ASSERT_EQ(dialog.list()->count(), SkinCount);
    for (int i = 0; i < SkinCount; ++i)
        EXPECT_EQ(dialog.list()->item(i)->text(), SkinName(i));
    EXPECT_EQ(dialog.chosenIndex(), InitialSkin);
    EXPECT_EQ(dialog.preview()->styleSheet(), LoadSkin(InitialSkin).styleSheet);

    dialog.show();
    // Captured before the row changes, so the preview can be compared under two skins.
    const QImage metal = render(*dialog.preview());
    // Changing the row runs showPreview through currentRowChanged, with no need to show or click
    // anything else.
    dialog.list()->setCurrentRow(7);
    EXPECT_EQ(dialog.preview()->styleSheet(), LoadSkin(7).styleSheet);
    EXPECT_GT(differingShare(metal, render(*dialog.preview())), 0.25);
    // Previewing changes nothing else.
    EXPECT_EQ(engine.activeIndex(), InitialSkin);
    EXPECT_EQ(qApp->styleSheet(), LoadSkin(InitialSkin).styleSheet);

    const auto* buttons = dialog.findChild<QDialogButtonBox*>();
    ASSERT_TRUE(buttons);
    EXPECT_EQ(buttons->button(QDialogButtonBox::Ok)->text(), QStringLiteral("确定"));
    EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
    // Clicking OK goes through the accepted connection to QDialog::accept.
    buttons->button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.chosenIndex(), 7);
}

// Closes whatever modal dialog is up once the event loop runs, choosing row `row` first.
void answerChooser(int row, bool confirm) {
    // A zero-delay timer fires only once exec's event loop is running. If the chooser is not yet
    // the active modal widget, the callback schedules itself again.
    QTimer::singleShot(0, [=] {
        auto* dialog = qobject_cast<SkinChooserDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return answerChooser(row, confirm);
        dialog->list()->setCurrentRow(row);
        // The row is set before closing, so even a rejected dialog has a changed row. This lets
        // the test show that cancelling still returns nothing.
        confirm ? dialog->accept() : dialog->reject();
    });
}

TEST_F(SkinEngineTest, RealChooserReturnsTheChoiceOrNothing) {
    answerChooser(5, true);
    // The dialog opens with row 2 preselected but returns 5, the row chosen in it.
    EXPECT_EQ(ExecSkinChooser(nullptr, 2), 5);
    answerChooser(5, false);
    EXPECT_EQ(ExecSkinChooser(nullptr, 2), std::nullopt);
}

} // namespace
