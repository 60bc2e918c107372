/*
 * Checks the preset lists of every live format: six non-empty lists, each with a default inside
 * it. It also checks the default texts of chosen codes and list contents that particular formats
 * depend on. Texts are read through presetTextsAt at the default positions, and lookups go through
 * findPresetEntry, which gives a position or -1.
 */
#include "Presets.h"
#include "Formats.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace catalogue;

namespace {
// Dereferences both optionals, so it is only called with live codes whose default positions lie
// inside their lists.
PresetTexts defaultTexts(int code) {
    return *presetTextsAt(code, *defaultPresetPositions(code));
}
} // namespace

TEST(Presets, EveryFormatHasSixListsWithADefaultInside) {
    int seen = 0;
    for (int code : allFormatCodes()) {
        const PresetAssignment* a = presetAssignment(code);
        ASSERT_NE(a, nullptr) << code;
        // The video lists are disabled exactly for the audio-only formats.
        EXPECT_EQ(a->videoListsDisabled, isAudioOnlyFormat(code)) << code;
        for (const auto& list : a->lists) {
            EXPECT_FALSE(list.entries.empty()) << code;
            EXPECT_GE(list.defaultPosition, 0) << code;
            EXPECT_LT(list.defaultPosition, static_cast<int>(list.entries.size())) << code;
        }
        ++seen;
    }
    EXPECT_EQ(seen, 77);
    // 15 and 2416 lie outside the live ranges, so there is no assignment, an empty entry list and
    // no default positions.
    EXPECT_EQ(presetAssignment(15), nullptr);
    EXPECT_TRUE(presetEntries(15, PresetKind::FrameSize).isEmpty());
    EXPECT_FALSE(defaultPresetPositions(2416));
}

TEST(Presets, DefaultEntriesInWords) {
    struct Case {
        int code;
        PresetTexts texts;
    } cases[] = {
        {1100, {"保持原分辨率", "816 kbps", "25.00", "128 kbps", "22050", "保持原视频模式"}},
        {112, {"该格式无视频", "无视频", "无视频", "7.4 kbps", "8000", "无视频"}},
        {2403, {"800*600", "1500 kbps", "29.97", "128 kbps", "48000", "保持原视频模式"}},
        {2502,
         {"保持原分辨率", "1200 kbps", "保持原帧速率", "128 kbps", "48000", "宽屏视频16:9模式"}},
        // The new codecs keep the source's size and rate; AAC at 128 kbps, Opus at 96 kbps.
        {3000,
         {"保持原分辨率", "1200 kbps", "保持原帧速率", "128 kbps", "48000", "保持原视频模式"}},
        {3001, {"保持原分辨率", "1600 kbps", "保持原帧速率", "96 kbps", "48000", "保持原视频模式"}},
        {3002,
         {"保持原分辨率", "1000 kbps", "保持原帧速率", "128 kbps", "48000", "保持原视频模式"}},
        {3003, {"保持原分辨率", "1000 kbps", "保持原帧速率", "96 kbps", "48000", "保持原视频模式"}},
        {3004, {"保持原分辨率", "1200 kbps", "保持原帧速率", "96 kbps", "48000", "保持原视频模式"}},
        {3005, {"该格式无视频", "无视频", "无视频", "96 kbps", "48000", "无视频"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(defaultTexts(c.code), c.texts) << c.code;
}

TEST(Presets, PhoneFormatsOfferWholeFrameRatesOnly) {
    for (int code : {9, 2409}) {
        EXPECT_EQ(presetEntries(code, PresetKind::FrameRate),
                  (QStringList{"1", "2", "3", "5", "10", "12", "15"}))
            << code;
        EXPECT_EQ(defaultTexts(code)[index(PresetKind::FrameRate)], "12") << code;
        // These lists hold no keep-source entry, so looking it up gives -1.
        EXPECT_EQ(findPresetEntry(code, PresetKind::FrameRate, "保持原帧速率"), -1);
    }
}

TEST(Presets, PspCannotKeepTheSourceSize) {
    for (int code = 500; code <= 504; ++code) {
        const QStringList sizes = presetEntries(code, PresetKind::FrameSize);
        EXPECT_EQ(sizes.size(), 5) << code;
        EXPECT_EQ(sizes.value(0), "320*240") << code;
        // Only fixed sizes are offered, so the source size is never kept.
        EXPECT_FALSE(sizes.contains("保持原分辨率")) << code;
    }
}

TEST(Presets, DoubledEntryIsKeptAndFoundFirst) {
    const QStringList fs7 = presetEntries(2408, PresetKind::FrameSize);
    EXPECT_EQ(fs7.size(), 28);
    EXPECT_EQ(fs7.count("1920*1200"), 2);
    EXPECT_FALSE(fs7.contains("1920*1440"));
    // The list keeps both copies and the lookup returns the first, position 24 of 28.
    EXPECT_EQ(findPresetEntry(2408, PresetKind::FrameSize, "1920*1200"), 24);
    // Format 1100's size list does hold the size missing from 2408's.
    EXPECT_TRUE(presetEntries(1100, PresetKind::FrameSize).contains("1920*1440"));
}

TEST(Presets, OpusOffersOnlyWhatLibopusTakes) {
    // libopus encodes at 48000, 24000, 16000, 12000 or 8000 Hz and up to 256 kbps per channel
    // pair; an entry outside that would be changed without a word.
    for (int code : {3001, 3003, 3004, 3005}) {
        // Only three of the five rates libopus takes are offered, and bit rates stay between 32
        // and 256 kbps.
        for (const QString& rate : presetEntries(code, PresetKind::SampleRate))
            EXPECT_TRUE(QStringList({"48000", "24000", "16000"}).contains(rate)) << code;
        for (const QString& rate : presetEntries(code, PresetKind::AudioBitrate)) {
            const int kbps = rate.section(' ', 0, 0).toInt();
            EXPECT_GE(kbps, 32) << code;
            EXPECT_LE(kbps, 256) << code;
        }
    }
}

TEST(Presets, PositionsOutsideTheListsShowNothing) {
    PresetPositions p = *defaultPresetPositions(500);
    p[index(PresetKind::FrameSize)] = 5; // FS9 has five sizes
    // Position 5 is one past the end. Both it and -1 give no texts at all rather than a partial
    // set.
    EXPECT_FALSE(presetTextsAt(500, p));
    p[index(PresetKind::FrameSize)] = -1;
    EXPECT_FALSE(presetTextsAt(500, p));
}
