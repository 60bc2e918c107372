/*
 * Pins the format catalogue's shape: the extension each title yields, the codes and row keys
 * derived from category and list positions, the category codes and image indexes, and which
 * formats are audio only. Each test reads the catalogue through its free functions, so these
 * counts and numbers fail as soon as the tables change.
 */
#include "Formats.h"
#include "QtPrinters.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

#include <set>

using namespace catalogue;

TEST(Formats, EveryTitleGivesTheExtensionInItsBrackets) {
    // The rule looks at four fixed characters; for every title of the catalogue it must give
    // exactly what the brackets say, so a title typed with a stray character shows up here.
    const QRegularExpression bracket(QStringLiteral("\\(\\*(\\.[a-z0-9]+)\\)$"));
    int seen = 0;
    for (const auto& c : categories()) {
        for (const auto& f : c.formats) {
            const QString title = QString::fromUtf8(f.title);
            const auto m = bracket.match(title);
            ASSERT_TRUE(m.hasMatch()) << f.title;
            // FormatExtension is compared with the bracketed capture, so both must agree for every
            // title. A title whose brackets do not end the text fails the ASSERT first.
            EXPECT_EQ(FormatExtension(title), m.captured(1)) << f.title;
            ++seen;
        }
    }
    EXPECT_EQ(seen, 77);
}

// Hand-made titles pin the rule's result for each ending. The expected extension need not be
// spelled out in the brackets, as the .alac case shows.
TEST(Formats, FixedEndingsOfTheExtensionRule) {
    struct Case {
        const char* title;
        const char* ext;
    } cases[] = {
        {"X(*.flac)", ".flac"}, {"X(*.rm)", ".rm"},     {"X(*.ra)", ".ra"},
        {"X(*.aiff)", ".aiff"}, {"X(*.mpeg)", ".mpeg"}, {"X(*.lac))", ".alac"},
        {"X(*.mp4)", ".mp4"},   {"X(*.webm)", ".webm"}, {"X(*.opus)", ".opus"},
        {"X(*.mkv)", ".mkv"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatExtension(QString::fromUtf8(c.title)), QString::fromUtf8(c.ext)) << c.title;
}

TEST(Formats, LiveCodesComeFromTheListPositions) {
    std::set<int> expected;
    auto range = [&](int a, int b) {
        for (int i = a; i <= b; ++i)
            expected.insert(i);
    };
    range(1100, 1103);
    range(0, 14);
    range(100, 112);
    range(2400, 2415);
    range(1000, 1004);
    range(500, 504);
    range(2500, 2512);
    range(3000, 3005);

    std::set<int> fromPositions;
    std::set<int> keys;
    for (int cat = 0; cat < static_cast<int>(categories().size()); ++cat) {
        const auto list = formatsOfCategory(cat);
        for (int pos = 0; pos < static_cast<int>(list.size()); ++pos) {
            const int code = formatCode(cat, pos);
            EXPECT_EQ(code, list[static_cast<std::size_t>(pos)].code) << cat << "/" << pos;
            fromPositions.insert(code);
            // Row keys are (category + 1) × 100 + position, as the checks below show (2/3 gives
            // 303); 77 distinct keys means no two rows share one.
            keys.insert(rowFormatKey(cat, pos));
            EXPECT_EQ(findFormat(code), &list[static_cast<std::size_t>(pos)]);
        }
    }
    EXPECT_EQ(fromPositions, expected);
    EXPECT_EQ(keys.size(), 77u);
    // Codes are categoryCode × 100 + position: category 3 has code 24, so 3/3 gives 2403, and
    // category 2 has code 1, so 2/3 gives 103.
    EXPECT_EQ(formatCode(3, 3), 2403);
    EXPECT_EQ(formatCode(2, 3), 103);
    EXPECT_EQ(rowFormatKey(2, 3), 303);
    EXPECT_EQ(formatCode(6, 12), 2512);
    EXPECT_EQ(rowFormatKey(6, 12), 712);
    // The eighth category: code 30 at list position 7, row keys 800 and up.
    EXPECT_EQ(formatCode(7, 0), 3000);
    EXPECT_EQ(rowFormatKey(7, 0), 800);
    EXPECT_EQ(formatCode(7, 5), 3005);
    EXPECT_EQ(rowFormatKey(7, 5), 805);
    // Out of range gives -1: category 7 holds six formats, there is no category 8, and category 0
    // holds four.
    EXPECT_EQ(formatCode(7, 6), -1);
    EXPECT_EQ(formatCode(8, 0), -1);
    EXPECT_EQ(formatCode(0, 4), -1);
    EXPECT_EQ(findFormat(15), nullptr);
}

TEST(Formats, CategoryCodesAreNotPositions) {
    const int codes[] = {11, 0, 1, 24, 10, 5, 25, 30};
    const int images[] = {11, 0, 1, 12, 10, 5, 13, 14};
    ASSERT_EQ(categories().size(), 8u);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(categoryCode(i), codes[i]);
        // Image indexes equal the category code for codes up to 11, but codes 24, 25 and 30 get
        // 12, 13 and 14.
        EXPECT_EQ(categoryAt(i)->imageIndex, images[i]);
    }
    EXPECT_EQ(categoryCode(-1), -1);
    EXPECT_EQ(categoryCode(8), -1);
    EXPECT_STREQ(categoryAt(0)->caption, "Flash视频");
    EXPECT_STREQ(categoryAt(6)->caption, "平板电脑");
    EXPECT_STREQ(categoryAt(7)->caption, "新一代格式");
}

TEST(Formats, AudioOnlyFormats) {
    int audio = 0;
    for (int code : allFormatCodes())
        audio += isAudioOnlyFormat(code) ? 1 : 0;
    // Eighteen audio-only formats in all; 2415 and 3005 are audio only while their neighbours 2414
    // and 3004 are not.
    EXPECT_EQ(audio, 2 + 13 + 2 + 1);
    EXPECT_TRUE(isAudioOnlyFormat(3005));
    EXPECT_FALSE(isAudioOnlyFormat(3004));
    EXPECT_FALSE(isAudioOnlyFormat(15));
    EXPECT_TRUE(isAudioOnlyFormat(2415));
    EXPECT_FALSE(isAudioOnlyFormat(2414));
    EXPECT_FALSE(isAudioOnlyFormat(1100));
}
