/*
 * Checks the file-open dialogs' filter table and the folder scan. openDialogFilters is checked as
 * written, 42 entries with "*.*" first. openDialogNameFilters is checked as the form Qt's dialogs
 * read: each description with one bracket of blank-separated patterns. GetFilenames is checked on
 * a temporary folder for which of its entries it lists.
 */
#include "RowTexts.h"
#include "QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace medialist;

TEST(OpenFilters, FortyTwoEntriesStartingWithAllFiles) {
    const auto filters = openDialogFilters();
    ASSERT_EQ(filters.size(), 42u);
    EXPECT_EQ(QString::fromUtf8(filters[0].description), QStringLiteral("所有文件格式 (*.*)"));
    EXPECT_EQ(QString::fromUtf8(filters[0].patterns), QStringLiteral("*.*"));
    EXPECT_EQ(QString::fromUtf8(filters[1].description), QStringLiteral("支持的视频/音频文件格式"));
    EXPECT_TRUE(QString::fromUtf8(filters[1].patterns).startsWith(QStringLiteral("*.AVI;*.ASF;")));
    EXPECT_EQ(QString::fromUtf8(filters[41].description),
              QStringLiteral("AIFF音频编码格式(*.aif; *.aiff)"));
    EXPECT_EQ(QString::fromUtf8(filters[41].patterns), QStringLiteral("*.aif; *.aiff"));
    // entry 38 has an ideographic space before its bracket
    EXPECT_EQ(QString::fromUtf8(filters[37].description),
              QStringLiteral("Flac无损压缩音频格式") + QChar(0x3000) + QStringLiteral("(*.flac)"));
}

// What the open dialogs read: every filter's patterns once, blank-separated, in the bracket that
// ends it. (What they show, the descriptions as written, is the window's test.)
TEST(OpenFilters, DialogFiltersHoldTheirPatternsOnceSeparatedByBlanks) {
    const QStringList qt = openDialogNameFilters();
    ASSERT_EQ(qt.size(), 42);
    EXPECT_EQ(qt[0], QStringLiteral("所有文件格式 (*.*)"));
    EXPECT_TRUE(qt[1].startsWith(QStringLiteral("支持的视频/音频文件格式 (*.AVI *.ASF *.asx ")));
    EXPECT_EQ(qt[4], QStringLiteral("AVI文件 (*.avi)"));
    EXPECT_EQ(qt[26], QStringLiteral("微软数字视频格式 (*.dvr-ms)"));
    EXPECT_EQ(qt[36], QStringLiteral("Monkey音频格式 (*.ape *.cue)"));
    EXPECT_EQ(qt[37], QStringLiteral("Flac无损压缩音频格式 (*.flac)"));
    EXPECT_EQ(qt.last(), QStringLiteral("AIFF音频编码格式 (*.aif *.aiff)"));
    // Each filter must have exactly one opening bracket, so no entry keeps its written bracket and
    // also gets a generated one.
    for (const QString& f : qt)
        EXPECT_EQ(f.count(QLatin1Char('(')), 1) << f.toStdString();
}

// Only plain files directly in the folder count: sub and its c.avi are left out, while the hidden
// file and the file with no extension are listed.
TEST(FolderScan, EveryFileDirectlyInTheFolderHiddenIncluded) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    QDir d(tmp.path());
    for (const char* name : {"b.avi", "a.txt", ".hidden.mp4", "noext"}) {
        QFile f(d.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(d.mkpath(QStringLiteral("sub")));
    QFile inner(d.filePath(QStringLiteral("sub/c.avi")));
    ASSERT_TRUE(inner.open(QIODevice::WriteOnly));

    QStringList got = GetFilenames(tmp.path(), QStringLiteral("*.*"));
    // The scan's order is not fixed, so the result is sorted before it is compared.
    got.sort();
    const QString base = tmp.path() + QDir::separator();
    EXPECT_EQ(got,
              QStringList({base + ".hidden.mp4", base + "a.txt", base + "b.avi", base + "noext"}));
    // A folder that does not exist gives an empty list, not an error.
    EXPECT_TRUE(
        GetFilenames(tmp.path() + QStringLiteral("/missing"), QStringLiteral("*.*")).isEmpty());
}
