/*
 * Tests the About box as a real dialog: each control's place, font and text, the logo and icon
 * pixels, left-click-only link opening through a recording opener, centring, edge snapping and
 * roll-up. The magnetic-edge rule is also checked on its own through snapToEdges with fixed
 * rectangles. Tests that call open() show the dialog without blocking and end with accept() to
 * hide it.
 */
#include "AboutBox.h"
#include "LinkLabel.h"
#include "Logo.h"
#include "MagneticEdges.h"

#include "QtPrinters.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <set>
#include <vector>

using namespace about;

namespace {

// Searches all descendant labels, not only direct children. With no match it records a non-fatal
// failure and returns null, so callers check before use.
QLabel* labelWithText(const QWidget& parent, const QString& text) {
    for (QLabel* label : parent.findChildren<QLabel*>())
        if (label->text() == text)
            return label;
    ADD_FAILURE() << "no label \"" << text.toStdString() << '"';
    return nullptr;
}

// A one-line label stands at its place: same left edge and vertical centre; it may be larger
// than the place where this system's font needs more room.
void expectPlaced(const QLabel* label, const QRect& place) {
    // The left edge is exact because place() widens only to the right. The centre may shift by a
    // pixel because place() puts an odd growth's extra pixel above: a growth of 3 goes 2 up and 1
    // down.
    EXPECT_EQ(label->x(), place.x()) << label->text().toStdString();
    EXPECT_LE(std::abs(label->geometry().center().y() - place.center().y()), 1)
        << label->text().toStdString();
    EXPECT_GE(label->width(), place.width());
    EXPECT_GE(label->height(), place.height());
}

// Records each address it is asked to open and returns `succeed`. The lambda captures this, so the
// opener must outlive the dialog holding the function.
struct RecordingOpener {
    std::vector<QUrl> opened;
    bool succeed = true;
    UrlOpener fn() {
        return [this](const QUrl& url) {
            opened.push_back(url);
            return succeed;
        };
    }
};

TEST(AboutBox, ControlsSitAtTheirPlacesWithTheirTexts) {
    TForm2 box;
    EXPECT_EQ(box.windowTitle(), QStringLiteral("关于软件"));
    // Equal minimum and maximum sizes are how setFixedSize shows.
    EXPECT_EQ(box.minimumSize(), QSize(332, 231));
    EXPECT_EQ(box.maximumSize(), QSize(332, 231));

    const QLabel* title = labelWithText(box, QStringLiteral("晨帆FLV视频转换器"));
    const QLabel* version = labelWithText(box, QStringLiteral("Ver:17.1.0.0"));
    const QLabel* site = labelWithText(box, QStringLiteral("官方网站："));
    const QLabel* logo = box.findChild<QLabel*>(QStringLiteral("logo"));
    // The roll button is a QToolButton, so the only QPushButton found is 确定.
    const auto* ok = box.findChild<QPushButton*>();
    ASSERT_TRUE(title && version && site && logo && ok);
    expectPlaced(title, {99, 20, 170, 20});
    EXPECT_EQ(title->font().pixelSize(), 20);
    expectPlaced(version, {154, 72, 132, 19});
    EXPECT_EQ(version->font().pixelSize(), 19);
    EXPECT_TRUE(version->font().bold());
    expectPlaced(site, {48, 124, 60, 13});
    EXPECT_EQ(logo->geometry(), QRect(48, 58, 53, 57));
    EXPECT_EQ(box.link()->geometry(), QRect(107, 112, 153, 33));
    EXPECT_EQ(box.link()->text(), QString::fromLatin1(ProductWebSite));
    EXPECT_TRUE(box.link()->font().underline());
    EXPECT_EQ(box.link()->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(box.link()->alignment(), Qt::AlignCenter);
    EXPECT_EQ(ok->text(), QStringLiteral("确定"));
    EXPECT_EQ(ok->geometry(), QRect(228, 180, 69, 25));
}

TEST(AboutBox, EveryTextFitsItsLabelAndTheChineseFontHasTheGlyphs) {
    TForm2 box;
    for (const QLabel* label : box.findChildren<QLabel*>()) {
        // The logo label carries only a pixmap and has no text to measure.
        if (label->text().isEmpty())
            continue;
        SCOPED_TRACE(label->text().toStdString());
        const QFontMetrics fm(label->font());
        // The wrapped label (the link) is checked by its height for its width; one-line labels are
        // checked by advance and height, with one pixel of height slack.
        if (label->wordWrap()) {
            EXPECT_LE(label->heightForWidth(label->width()), label->height());
        } else {
            EXPECT_LE(fm.horizontalAdvance(label->text()), label->width());
            EXPECT_LE(fm.height(), label->height() + 1);
        }
        // place() widens labels to the right, so this catches a label pushed past the box's edge.
        EXPECT_TRUE(box.rect().contains(label->geometry()));
        // inFont fails where none of the chosen font families has the glyph.
        for (QChar c : label->text())
            EXPECT_TRUE(fm.inFont(c)) << "no glyph for U+" << std::hex << int(c.unicode());
    }
}

TEST(AboutBox, LogoIsDrawnOnATransparentBackground) {
    const QImage logo = ChenfanLogo().toImage();
    EXPECT_EQ(logo.size(), QSize(53, 57));
    // (0,0) and (52,56) lie outside the tile, which spans x 2 to 51 and y 4 to 53 on the grid, so
    // they stay transparent; (26,30) lies on the mast inside the tile.
    EXPECT_EQ(qAlpha(logo.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(logo.pixel(52, 56)), 0);
    EXPECT_EQ(qAlpha(logo.pixel(26, 30)), 255);
    std::set<QRgb> colours;
    for (int y = 0; y < logo.height(); ++y)
        for (int x = 0; x < logo.width(); ++x)
            colours.insert(logo.pixel(x, y));
    // Gradients and antialiased edges give many distinct pixels, while a flat fill would give only
    // a few.
    EXPECT_GT(colours.size(), 50u); // a picture, not a filled box
}

TEST(AboutBox, IconIsTheLogoCentredOnATransparentSquare) {
    for (int side : {16, 32, 48, 128}) {
        const QImage icon = ChenfanIcon(side).toImage();
        ASSERT_EQ(icon.size(), QSize(side, side));
        EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0);
        EXPECT_EQ(qAlpha(icon.pixel(side - 1, side - 1)), 0);
        EXPECT_EQ(qAlpha(icon.pixel(side / 2, side / 2)), 255);
        // As much margin left as right: the tile's first and last opaque columns.
        int first = side;
        int last = -1;
        for (int x = 0; x < side; ++x)
            if (qAlpha(icon.pixel(x, side / 2)) > 128) {
                first = std::min(first, x);
                last = x;
            }
        EXPECT_LE(std::abs(first - (side - 1 - last)), 1) << side;
    }
}

TEST(AboutBox, LinkOpensTheProductsAddressAndOkCloses) {
    RecordingOpener opener;
    // Even with the opener reporting failure, the box stays open and shows nothing.
    opener.succeed = false; // a failure is not reported
    TForm2 box(nullptr, opener.fn());
    box.open();
    // mouseClick presses and releases at the label's centre. A right press never arms the click,
    // so nothing opens.
    QTest::mouseClick(box.link(), Qt::RightButton);
    EXPECT_TRUE(opener.opened.empty());
    QTest::mouseClick(box.link(), Qt::LeftButton);
    EXPECT_EQ(opener.opened,
              std::vector<QUrl>{QUrl(QStringLiteral("https://chenfan-converter.example/"))});
    // Clicking the link does not close the box; only 确定 accepts it.
    EXPECT_TRUE(box.isVisible());

    box.findChild<QPushButton*>()->click();
    EXPECT_FALSE(box.isVisible());
    EXPECT_EQ(box.result(), QDialog::Accepted);
}

TEST(AboutBox, OpensCentredOnTheDesktopNotOnItsParent) {
    QWidget window;
    // The parent's centre is near (150, 100), far from the desktop's centre on a normal screen, so
    // centring on the parent would fail the 2-pixel check.
    window.setGeometry(0, 0, 300, 200);
    window.show();
    TForm2 box(&window);
    box.open();
    const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
    EXPECT_LE((box.frameGeometry().center() - centre).manhattanLength(), 2);
    box.accept();
}

TEST(MagneticEdges, EdgesWithinTheDistanceArePulledFlush) {
    const QRect area(0, 0, 1000, 700); // right edge after x 999, bottom after y 699
    struct Case {
        QPoint at;
        QPoint expected;
        const char* what;
    };
    // The cases expect a gap of up to 10 px, inclusive, to be pulled flush and 11 px to stay. The
    // fourth case starts at x 662 and is pulled to 668; the fifth is pulled back from 9 and 10 px
    // past the edges to (668, 469).
    const Case cases[] = {
        {{10, 10}, {0, 0}, "10 px from the top-left corner"},
        {{11, 300}, {11, 300}, "11 px from the left edge stays"},
        {{-8, 300}, {0, 300}, "partly outside on the left"},
        {{1000 - 332 - 6, 300}, {1000 - 332, 300}, "6 px from the right edge"},
        {{1000 - 332 + 9, 700 - 231 + 10}, {1000 - 332, 700 - 231}, "past the bottom-right"},
        {{400, 700 - 231 - 11}, {400, 700 - 231 - 11}, "11 px above the bottom stays"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(snapToEdges(QRect(c.at, QSize(332, 231)), area, 10), c.expected);
    }
    // A window taller than the area keeps its top on the area's top.
    EXPECT_EQ(snapToEdges(QRect(50, 4, 332, 900), area, 10), QPoint(50, 0));
    // An area that does not start at the origin (a panel on the left and at the top).
    EXPECT_EQ(snapToEdges(QRect(60, 30, 332, 231), QRect(64, 24, 900, 600), 10), QPoint(64, 24));
}

TEST(AboutBox, SnapsToTheDesktopsEdgesWhenMovedNearThem) {
    TForm2 box;
    box.open();
    const QRect desk = QGuiApplication::primaryScreen()->availableGeometry();
    // The move lands 7 and 9 px from the corner, within 10 px, so moveEvent moves the box again
    // onto the corner.
    box.move(desk.topLeft() + QPoint(7, 9));
    EXPECT_EQ(box.frameGeometry().topLeft(), desk.topLeft());
    const QPoint free = desk.topLeft() + QPoint(40, 40);
    box.move(free);
    // 40 px from both edges is beyond the distance, so the box stays where it was put.
    EXPECT_EQ(box.frameGeometry().topLeft(), free);
    box.accept();
}

TEST(AboutBox, RollUpLeavesAStripAndEachShowingStartsUnrolled) {
    TForm2 box;
    box.open();
    QToolButton* roll = box.rollButton();
    ASSERT_TRUE(roll);
    EXPECT_TRUE(box.rect().contains(roll->geometry()));
    const QRect titleArea(99, 20, 170, 20);
    // The button at (308, 3) lies right of the title's area, which ends at x 269.
    EXPECT_FALSE(roll->geometry().intersects(titleArea));

    QTest::mouseClick(roll, Qt::LeftButton);
    EXPECT_TRUE(box.isRolledUp());
    EXPECT_EQ(box.size(), QSize(332, TForm2::RolledUpHeight));
    EXPECT_TRUE(box.rect().contains(roll->geometry())); // the way back stays in reach
    // 确定 starts at y 180, far below the 22-pixel strip, so it is cut off.
    EXPECT_FALSE(box.rect().intersects(box.findChild<QPushButton*>()->geometry()));
    for (const QLabel* label : box.findChildren<QLabel*>())
        EXPECT_FALSE(label->isVisible()) << label->text().toStdString(); // no cut-off text
    EXPECT_EQ(roll->toolTip(), QStringLiteral("展开"));

    QTest::mouseClick(roll, Qt::LeftButton);
    EXPECT_FALSE(box.isRolledUp());
    EXPECT_EQ(box.size(), QSize(332, 231));
    EXPECT_TRUE(box.link()->isVisible());

    // Rolls up again so the reopening below must unroll it; showEvent does so on each showing.
    QTest::mouseClick(roll, Qt::LeftButton);
    box.accept();
    box.open();
    EXPECT_FALSE(box.isRolledUp());
    EXPECT_EQ(box.size(), QSize(332, 231));
    box.accept();
}

TEST(ShellCommands, HelpFileLiesBesideTheProgram) {
    // fromLocalFile gives a file URL; whether the file exists is not checked.
    EXPECT_EQ(HelpFileUrl(),
              QUrl::fromLocalFile(QCoreApplication::applicationDirPath() + "/help.chm"));
    EXPECT_EQ(ProductWebSiteUrl(), QUrl(QStringLiteral("https://chenfan-converter.example/")));
}

} // namespace
