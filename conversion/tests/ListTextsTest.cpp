// The list's texts of durations and sizes, which the command-line converter shows too.
#include "ListTexts.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace conversion;

// Hours are not wrapped at 24 or limited to two digits, as 100:00:00 shows, and negative seconds
// read as zero.
TEST(ListTexts, SecToDateKeepsItsHoursWholePastADay) {
    struct Case {
        int64_t s;
        const char* text;
    } cases[] = {{0, "00:00:00"},       {90, "00:01:30"},      {3599, "00:59:59"},
                 {3600, "01:00:00"},    {86399, "23:59:59"},   {86400, "24:00:00"},
                 {143'165, "39:46:05"}, {169'022, "46:57:02"}, {100 * 3600, "100:00:00"},
                 {-5, "00:00:00"}};
    for (const auto& c : cases)
        EXPECT_EQ(SecToDate(c.s), QString::fromLatin1(c.text)) << c.s;
}

// durationText takes microseconds. The fraction of a second is dropped, not rounded, so 90'999'999
// gives 00:01:30 rather than 00:01:31, and zero or negative gives N/A.
TEST(ListTexts, DurationIsNotAvailableUnlessPositive) {
    EXPECT_EQ(durationText(0), QStringLiteral("N/A"));
    EXPECT_EQ(durationText(-1), QStringLiteral("N/A"));
    EXPECT_EQ(durationText(90'999'999), QStringLiteral("00:01:30"));
    EXPECT_EQ(durationText(169'022'500'000), QStringLiteral("46:57:02"));
}

// Megabytes are bytes over 1'048'576, kept to two decimals with trailing zeros dropped. For
// example, 13'107'200 is exactly 12.5, and 5'000'000'000 is 4768.3716, shown as 4768.37.
TEST(ListTexts, SizeInMegabytesToHundredthsInShortestForm) {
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
