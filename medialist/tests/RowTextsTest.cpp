#include "RowTexts.h"
#include "QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace medialist;

TEST(RowTexts, SecToDateWrapsAtADay) {
    struct Case {
        int64_t s;
        const char* text;
    } cases[] = {{0, "00:00:00"},         {90, "00:01:30"},
                 {3599, "00:59:59"},      {3600, "01:00:00"},
                 {86399, "23:59:59"},     {86400, "00:00:00"},
                 {25 * 3600, "01:00:00"}, {36 * 3600 + 61, "12:01:01"}};
    for (const auto& c : cases)
        EXPECT_EQ(SecToDate(c.s), QString::fromLatin1(c.text)) << c.s;
}

TEST(RowTexts, DurationIsNotAvailableUnlessPositive) {
    EXPECT_EQ(durationText(0), QStringLiteral("N/A"));
    EXPECT_EQ(durationText(-1), QStringLiteral("N/A"));
    EXPECT_EQ(durationText(90'999'999), QStringLiteral("00:01:30"));
}

TEST(RowTexts, SizeInMegabytesToHundredthsInShortestForm) {
    struct Case {
        int64_t bytes;
        const char* text;
    } cases[] = {
        {13'107'200, "12.5MB"},
        {3'145'728, "3MB"},
        {0, "0MB"},
        {1'048'576 + 10'486, "1.01MB"}, // 1.0100002 MB
        // exact ties at the thousandths go to the even hundredth
        {static_cast<int64_t>(1.125 * 1048576), "1.12MB"},
        {static_cast<int64_t>(1.375 * 1048576), "1.38MB"},
        {static_cast<int64_t>(2.5 * 1048576), "2.5MB"},
        {5'000'000'000LL, "4768.37MB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sizeText(c.bytes), QString::fromLatin1(c.text)) << c.bytes;
}

TEST(OpenFilters, FortyTwoEntriesStartingWithAllFiles) {
    const auto filters = openDialogFilters();
    ASSERT_EQ(filters.size(), 42u);
    const QString s = openDialogFilterString();
    EXPECT_TRUE(
        s.startsWith(QStringLiteral("所有文件格式 (*.*)|*.*|支持的视频/音频文件格式|*.AVI;")));
    EXPECT_TRUE(s.endsWith(QStringLiteral("|AIFF音频编码格式(*.aif; *.aiff)|*.aif; *.aiff|")));
    EXPECT_EQ(s.count(QLatin1Char('|')), 84);
    // entry 38 has an ideographic space before its bracket
    EXPECT_EQ(QString::fromUtf8(filters[37].description),
              QStringLiteral("Flac无损压缩音频格式") + QChar(0x3000) + QStringLiteral("(*.flac)"));
}

// What the open dialogs show: every description with its patterns once, in the blank-separated
// form the dialog reads them from.
TEST(OpenFilters, DialogFiltersShowTheirPatternsOnce) {
    const QStringList qt = openDialogNameFilters();
    ASSERT_EQ(qt.size(), 42);
    EXPECT_EQ(qt[0], QStringLiteral("所有文件格式 (*.*)"));
    EXPECT_TRUE(qt[1].startsWith(QStringLiteral("支持的视频/音频文件格式 (*.AVI *.ASF *.asx ")));
    EXPECT_EQ(qt[4], QStringLiteral("AVI文件 (*.avi)"));
    EXPECT_EQ(qt[26], QStringLiteral("微软数字视频格式 (*.dvr-ms)"));
    EXPECT_EQ(qt[36], QStringLiteral("Monkey音频格式 (*.ape *.cue)"));
    EXPECT_EQ(qt[37], QStringLiteral("Flac无损压缩音频格式 (*.flac)"));
    EXPECT_EQ(qt.last(), QStringLiteral("AIFF音频编码格式 (*.aif *.aiff)"));
    for (const QString& f : qt)
        EXPECT_EQ(f.count(QLatin1Char('(')), 1) << f.toStdString();
}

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
    got.sort();
    const QString base = tmp.path() + QDir::separator();
    EXPECT_EQ(got,
              QStringList({base + ".hidden.mp4", base + "a.txt", base + "b.avi", base + "noext"}));
    EXPECT_TRUE(
        GetFilenames(tmp.path() + QStringLiteral("/missing"), QStringLiteral("*.*")).isEmpty());
}
