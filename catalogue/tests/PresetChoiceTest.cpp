/*
 * Checks how the text of a preset entry becomes profile fields. Kbps texts become whole bits per
 * second, word entries clear fields or mark no video, and shown entries override what buildProfile
 * took from the table. Chosen positions are stored as two characters per drop-down.
 */
#include "PresetChoice.h"
#include "Formats.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace catalogue;

// Decimals are scaled by 1000 exactly: "4.75" gives 4750. A fourth decimal is allowed only as a
// zero, so "1.5000" gives 1500 while "1.2345" (not whole bits) fails. Spaces around the number and
// before kbps are optional.
TEST(PresetMapping, KbpsTextsAreReadAsDecimals) {
    struct Case {
        const char* text;
        int32_t bits;
    } cases[] = {
        {"7.4 kbps", 7400},  {"4.75 kbps", 4750},      {"5.15 kbps", 5150},   {"5.9 kbps", 5900},
        {"7.95 kbps", 7950}, {"10.2 kbps", 10200},     {"12.2 kbps", 12200},  {"816 kbps", 816000},
        {"8 kbps", 8000},    {" 1200 kbps ", 1200000}, {"2000kbps", 2000000}, {"1.5000 kbps", 1500},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kbpsToBitsPerSecond(QString::fromUtf8(c.text)), c.bits) << c.text;
    // "9999999 kbps" would be 9,999,999,000 bits, beyond int32_t, so it fails like a sign, a comma
    // or a dot with no digits after it.
    for (const char* bad :
         {"", "kbps", "abc kbps", "1.2345 kbps", "-8 kbps", "1,5 kbps", "9999999 kbps", "1. kbps"})
        EXPECT_FALSE(kbpsToBitsPerSecond(QString::fromUtf8(bad))) << bad;
}

TEST(PresetMapping, EveryBitRateEntryGivesWholeBits) {
    // Checked against floating point with rounding, which the real rule must never need.
    for (int code : allFormatCodes()) {
        for (PresetKind kind : {PresetKind::VideoBitrate, PresetKind::AudioBitrate}) {
            for (const QString& e : presetEntries(code, kind)) {
                // The no-video entry of a video bit-rate list is a word, not a rate, so it has no
                // bits to compare.
                if (e == "无视频")
                    continue;
                const auto bits = kbpsToBitsPerSecond(e);
                ASSERT_TRUE(bits) << e.toStdString();
                const double approx = e.section(' ', 0, 0).toDouble() * 1000.0;
                EXPECT_EQ(*bits, static_cast<int32_t>(std::lround(approx))) << e.toStdString();
            }
        }
    }
}

TEST(PresetMapping, WordEntries) {
    Profile p;
    p.Video_FrameSize = "640*480";
    p.Video_FrameRate = "25";
    p.Video_FrameAspectRatio = "4:3";
    p.Video_VideoBitrate = 816000;
    // An audio format's drop-downs.
    EXPECT_TRUE(
        applyPresetTexts(p, {"该格式无视频", "无视频", "无视频", "7.4 kbps", "8000", "无视频"}));
    // The no-video words clear size, frame rate and aspect and set the video bit rate to -1000,
    // while the audio texts set their own fields.
    EXPECT_TRUE(p.Video_FrameSize.isEmpty());
    EXPECT_TRUE(p.Video_FrameRate.isEmpty());
    EXPECT_TRUE(p.Video_FrameAspectRatio.isEmpty());
    EXPECT_EQ(p.Video_VideoBitrate, -1000);
    EXPECT_EQ(p.Video_AudioBitrate, 7400);
    EXPECT_EQ(p.Video_AudioSampleRate, "8000");

    struct AspectCase {
        const char* entry;
        const char* field;
    } aspects[] = {{"普通视频4:3模式", "4:3"},
                   {"宽屏视频16:9模式", "16:9"},
                   {"宽屏视频37:20模式", "37:20"},
                   {"宽屏视频47:20模式", "47:20"},
                   {"保持原视频模式", ""}};
    for (const auto& a : aspects) {
        // Seeding "x" makes the keep-source entry's empty result visible as a change.
        p.Video_FrameAspectRatio = "x";
        EXPECT_TRUE(applyPresetText(p, PresetKind::Aspect, QString::fromUtf8(a.entry)));
        EXPECT_EQ(p.Video_FrameAspectRatio, QString::fromUtf8(a.field)) << a.entry;
    }
    EXPECT_TRUE(applyPresetText(p, PresetKind::FrameRate, "保持原帧速率"));
    EXPECT_TRUE(p.Video_FrameRate.isEmpty());
    EXPECT_TRUE(applyPresetText(p, PresetKind::FrameRate, "12"));
    EXPECT_EQ(p.Video_FrameRate, "12");
    EXPECT_TRUE(applyPresetText(p, PresetKind::FrameSize, "保持原分辨率"));
    EXPECT_TRUE(p.Video_FrameSize.isEmpty());

    // A text that is no rate leaves the field as it was.
    p.Video_AudioBitrate = 128000;
    EXPECT_FALSE(applyPresetText(p, PresetKind::AudioBitrate, "快"));
    EXPECT_EQ(p.Video_AudioBitrate, 128000);
}

TEST(PresetMapping, ShownEntriesOverwriteTheTableValues) {
    // 1100's table says 1200000, its default entry says 816 kbps: what converts is the entry.
    Profile p;
    // buildProfile fills the fields from 1100's table row, then the default entries replace only
    // the six preset fields.
    ASSERT_TRUE(buildProfile(p, 1100));
    ASSERT_TRUE(applyPresetTexts(p, *presetTextsAt(1100, *defaultPresetPositions(1100))));
    EXPECT_EQ(p.Video_VideoBitrate, 816000);
    EXPECT_EQ(p.Video_FrameRate, "25.00");
    EXPECT_EQ(p.Video_AudioSampleRate, "22050");
    EXPECT_EQ(p.Video_AudioCodec, "libmp3lame"); // not a preset: the table's value stays
}

TEST(PresetPositionsText, TwoDigitsPerDropDownInStoredOrder) {
    // Format 0's defaults: size 0, video rate 3, audio rate 10, aspect 0, frame rate 9, sample
    // rate 4 -- stored in that order although the drop-downs fill in another.
    const PresetPositions zero = *defaultPresetPositions(0);
    // Each position is written as two digits, so 0 gives "00" and 10 gives "10"; six of them make
    // 12 characters.
    EXPECT_EQ(encodePresetPositions(zero), "000310000904");
    for (int code : allFormatCodes())
        EXPECT_EQ(encodePresetPositions(*defaultPresetPositions(code)).size(), 12) << code;

    PresetPositions p = zero;
    p[index(PresetKind::FrameSize)] = 27;
    p[index(PresetKind::SampleRate)] = -1;
    // -1 still takes two characters, "-1", keeping the text at 12 characters.
    EXPECT_EQ(encodePresetPositions(p), "27031000090-1");
}
