#include "RowSettings.h"
#include "CatalogueChoice.h"
#include "Formats.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace conversion;
using catalogue::PresetKind;

namespace {

// The sub-item the list shows for the profile field `kind` feeds.
SubItem presetColumn(PresetKind kind) {
    switch (kind) {
    case PresetKind::FrameSize:
        return SubItem::FrameSize;
    case PresetKind::VideoBitrate:
        return SubItem::VideoBitrate;
    case PresetKind::FrameRate:
        return SubItem::FrameRate;
    case PresetKind::AudioBitrate:
        return SubItem::AudioBitrate;
    case PresetKind::SampleRate:
        return SubItem::SampleRate;
    case PresetKind::Aspect:
        break;
    }
    return SubItem::Aspect;
}

// What the list shows of a row's settings.
struct Shown {
    const RowSettings& row;
    QString operator[](SubItem item) const { return settingsText(row, item); }
};

catalogue::PresetTexts presetColumnsOf(const RowSettings& row) {
    catalogue::PresetTexts t;
    for (PresetKind k : catalogue::kPresetFillOrder)
        t[static_cast<std::size_t>(catalogue::index(k))] = settingsText(row, presetColumn(k));
    return t;
}

// A row as the window adds it: the current choice, a file and its numbered name.
RowSettings addRow(const CatalogueChoice& choice, const QString& input) {
    OutputNameRequest naming;
    naming.folder = "/nonexistent-out";
    naming.inputPath = input;
    return choice.prepareNewFile(naming).settings;
}

void choose(CatalogueChoice& c, int code, RowSettings* selected) {
    const auto pos = catalogue::positionsOfFormat(code);
    ASSERT_TRUE(pos);
    if (selected) {
        ASSERT_TRUE(c.chooseCategory(pos->category, *selected));
        ASSERT_TRUE(c.chooseFormat(pos->format, *selected));
    } else {
        ASSERT_TRUE(c.chooseCategory(pos->category));
        ASSERT_TRUE(c.chooseFormat(pos->format));
    }
}

} // namespace

TEST(SettingsColumns, TheListShowsTheProfileAsText) {
    RowSettings row;
    row.outputName = "clip.avi";
    row.choice = *defaultChoice(0, 0);
    const Shown shown{row};
    ASSERT_TRUE(catalogue::buildProfile(row.profile, 1100));
    EXPECT_EQ(presetColumnsOf(row),
              (catalogue::PresetTexts{"", "1200000", "25", "128000", "22050", ""}));
    EXPECT_EQ(shown[SubItem::AudioCodec], "libmp3lame");
    EXPECT_EQ(shown[SubItem::DisableVideo], "False");
    EXPECT_EQ(shown[SubItem::FileExt], ".flv");
    EXPECT_EQ(shown[SubItem::OutputFile], "clip.avi");
    EXPECT_EQ(shown[SubItem::FormatKey], "100");
    EXPECT_EQ(shown[SubItem::PresetPositions], "000310000901");
    // not settings: the list fills these from the row's own values
    EXPECT_EQ(shown[SubItem::Duration], "");
    EXPECT_EQ(shown[SubItem::TaskNumber], "");

    ASSERT_TRUE(catalogue::buildProfile(row.profile, 100));
    EXPECT_EQ(shown[SubItem::DisableVideo], "True");
    ASSERT_TRUE(catalogue::buildProfile(row.profile, 11));
    EXPECT_EQ(shown[SubItem::TargetType], "dvd");
    EXPECT_EQ(shown[SubItem::NormType], "PAL");
    EXPECT_EQ(shown[SubItem::VideoBitrate], "-1000");
    EXPECT_EQ(shown[SubItem::AudioChannels], "");
    row.choice.presets[0] = -1; // "0-1": the text of nothing chosen
    EXPECT_EQ(shown[SubItem::PresetPositions], "0-10310000901");
}

TEST(RowChoice, ChoicesOutsideTheCatalogueRestoreNothing) {
    CatalogueChoice c;
    choose(c, 2409, nullptr);
    const RowSettings good = addRow(c, "/in/a.avi");
    ASSERT_TRUE(profileForChoice(good.choice));

    struct Case {
        int category, format, kind, position;
    } bad[] = {
        {3, 9, 2, 7},  // frame rate 7: 2409's list has seven entries, 0-6
        {3, 9, 0, -1}, // nothing chosen
        {7, 16, 2, 0}, // the eighth category has six formats
        {8, 0, 2, 0},  // no ninth category
        {-1, 0, 2, 0},
    };
    for (const auto& b : bad) {
        RowSettings row = good;
        row.choice.format = {b.category, b.format};
        row.choice.presets[static_cast<std::size_t>(b.kind)] = b.position;
        EXPECT_FALSE(profileForChoice(row.choice)) << b.category << " " << b.format;

        // The shown choice stays what it was, and the row is not touched.
        CatalogueChoice shown;
        choose(shown, 2403, nullptr);
        const RowChoice before = shown.current();
        const RowSettings untouched = row;
        EXPECT_FALSE(shown.restore(row));
        EXPECT_EQ(shown.current(), before);
        EXPECT_EQ(row, untouched);
    }
}

TEST(MendedSelection, NewRowConvertsWithTheShownEntriesAlsoAfterItsSelection) {
    CatalogueChoice c; // 1100, untouched presets: "816 kbps" shown
    RowSettings row = addRow(c, "/in/clip.avi");
    const Shown shown{row};
    EXPECT_EQ(shown[SubItem::VideoBitrate], "816000");
    EXPECT_EQ(shown[SubItem::FormatKey], "100");
    EXPECT_EQ(shown[SubItem::PresetPositions], "000310000901");
    EXPECT_EQ(shown[SubItem::OutputFile], "clip.flv");

    const RowSettings added = row;
    ASSERT_TRUE(c.restore(row)); // the selection that ends adding
    EXPECT_EQ(row, added);
    EXPECT_EQ(shown[SubItem::VideoBitrate], "816000");
}

TEST(MendedSelection, AddingAFileLeavesTheSelectedRowAlone) {
    CatalogueChoice c;
    choose(c, 2403, nullptr);
    RowSettings a = addRow(c, "/in/a.avi");
    ASSERT_TRUE(c.restore(a));
    ASSERT_TRUE(c.choosePreset(PresetKind::VideoBitrate, 9, a)); // "2500 kbps"
    ASSERT_TRUE(c.choosePreset(PresetKind::FrameSize, 12, a));   // "640*480"
    const RowSettings aBefore = a;

    // A stays selected while B is added: B takes the shown choice, A is not rewritten.
    RowSettings b = addRow(c, "/in/b.avi");
    EXPECT_EQ(a, aBefore);
    EXPECT_EQ(a.profile.Video_VideoBitrate, 2500000);
    EXPECT_EQ(a.profile.Video_FrameSize, "640*480");
    EXPECT_EQ(b.profile.Video_VideoBitrate, 2500000);

    // B's own change, then selecting A again: A shows and keeps its own entries.
    ASSERT_TRUE(c.restore(b));
    ASSERT_TRUE(c.choosePreset(PresetKind::VideoBitrate, 0, b)); // "192 kbps"
    ASSERT_TRUE(c.restore(a));
    EXPECT_EQ(a, aBefore);
    EXPECT_EQ(c.shownTexts()[catalogue::index(PresetKind::VideoBitrate)], "2500 kbps");
    EXPECT_EQ(b.profile.Video_VideoBitrate, 192000);
}

TEST(MendedSelection, RestoringStoredPositionsWritesWhatTheDropDownsShow) {
    // A row whose profile holds the table's raw values but whose positions name other
    // entries: selecting it must end with a profile equal to the shown entries.
    RowSettings row;
    row.outputName = "clip.flv";
    row.choice = *defaultChoice(0, 0);
    ASSERT_TRUE(catalogue::buildProfile(row.profile, 1100));
    catalogue::PresetPositions& stored = row.choice.presets;
    stored[catalogue::index(PresetKind::FrameSize)] = 11;   // "640*480"
    stored[catalogue::index(PresetKind::VideoBitrate)] = 6; // "1800 kbps"
    stored[catalogue::index(PresetKind::FrameRate)] = 3;    // "15.00"
    stored[catalogue::index(PresetKind::Aspect)] = 2;       // "宽屏视频16:9模式"
    const catalogue::PresetPositions positions = stored;

    CatalogueChoice c;
    choose(c, 2502, nullptr); // the lists show something else before the selection
    ASSERT_TRUE(c.restore(row));
    EXPECT_EQ(c.formatCode(), 1100);
    EXPECT_EQ(c.shownTexts(), (catalogue::PresetTexts{"640*480", "1800 kbps", "15.00", "128 kbps",
                                                      "22050", "宽屏视频16:9模式"}));
    EXPECT_EQ(presetColumnsOf(row),
              (catalogue::PresetTexts{"640*480", "1800000", "15.00", "128000", "22050", "16:9"}));
    EXPECT_EQ(row.choice.presets, positions);
    EXPECT_EQ(row.outputName, "clip.flv");
}

TEST(MendedSelection, FormatChangeOfTheSelectedRowTakesTheNewDefaultsWhole) {
    CatalogueChoice c; // 0 (AVI) then 2400: "128 kbps" stays shown but moves from 10 to 2
    choose(c, 0, nullptr);
    RowSettings row = addRow(c, "/in/clip.mkv");
    const Shown shown{row};
    ASSERT_TRUE(c.restore(row));
    EXPECT_EQ(shown[SubItem::OutputFile], "clip.avi");

    choose(c, 2400, &row);
    EXPECT_EQ(shown[SubItem::FormatKey], "400");
    EXPECT_EQ(row.choice.presets, *catalogue::defaultPresetPositions(2400));
    EXPECT_EQ(presetColumnsOf(row),
              (catalogue::PresetTexts{"", "1000000", "25.00", "128000", "48000", ""}));
    EXPECT_EQ(shown[SubItem::VideoCodec], "libx264");
    EXPECT_EQ(shown[SubItem::FileExt], ".avi");
    EXPECT_EQ(shown[SubItem::OutputFile], "clip.mp4"); // the title's extension, as before

    choose(c, 110, &row); // FLAC
    EXPECT_EQ(shown[SubItem::OutputFile], "clip.flac");
    EXPECT_EQ(shown[SubItem::DisableVideo], "True");
    EXPECT_FALSE(c.presetEnabled(PresetKind::FrameRate));
    EXPECT_TRUE(c.presetEnabled(PresetKind::SampleRate));
}

TEST(NewCodecs, ASelectedRowMovesIntoTheEighthCategoryAndIsRestoredFromIt) {
    CatalogueChoice c;
    choose(c, 1, nullptr); // MP4
    RowSettings row = addRow(c, "/in/clip.avi");
    const Shown shown{row};
    ASSERT_TRUE(c.restore(row));
    EXPECT_EQ(shown[SubItem::OutputFile], "clip.mp4");

    choose(c, 3004, &row); // VP9 in WebM
    EXPECT_EQ(shown[SubItem::OutputFile], "clip.webm");
    EXPECT_EQ(shown[SubItem::FormatKey], "804");
    EXPECT_EQ(shown[SubItem::VideoCodec], "libvpx-vp9");
    EXPECT_EQ(shown[SubItem::AudioCodec], "libopus");
    EXPECT_EQ(shown[SubItem::FileExt], ".webm");

    choose(c, 3005, &row); // Opus: sound only
    EXPECT_EQ(shown[SubItem::OutputFile], "clip.opus");
    EXPECT_EQ(shown[SubItem::FormatKey], "805");
    EXPECT_EQ(shown[SubItem::DisableVideo], "True");
    EXPECT_FALSE(c.presetEnabled(PresetKind::FrameSize));
    ASSERT_TRUE(c.choosePreset(PresetKind::SampleRate, 0, row));
    EXPECT_EQ(shown[SubItem::SampleRate], "16000");

    // Selected again later, from another choice: the row's own format and entry come back.
    CatalogueChoice other;
    ASSERT_TRUE(other.restore(row));
    EXPECT_EQ(other.formatCode(), 3005);
    EXPECT_EQ(other.shownTexts()[catalogue::index(PresetKind::SampleRate)], "16000");
    EXPECT_EQ(shown[SubItem::SampleRate], "16000");

    choose(other, 3000, &row); // HEVC in MP4, tagged for Apple's players
    EXPECT_EQ(shown[SubItem::OutputFile], "clip.mp4");
    EXPECT_EQ(shown[SubItem::FormatKey], "800");
    EXPECT_EQ(shown[SubItem::VideoTag], "hvc1");
    EXPECT_EQ(shown[SubItem::DisableVideo], "False");
}

TEST(PresetChange, WritesThePositionAndTheColumnOfTheSelectedRow) {
    CatalogueChoice c;
    RowSettings row = addRow(c, "/in/clip.avi");
    const Shown shown{row};
    ASSERT_TRUE(c.choosePreset(PresetKind::VideoBitrate, 4, row)); // "1200 kbps"
    EXPECT_EQ(shown[SubItem::VideoBitrate], "1200000");
    EXPECT_EQ(shown[SubItem::PresetPositions].mid(2, 2), "04");
    EXPECT_EQ(c.profile().Video_VideoBitrate, 1200000);

    // Outside the list: nothing changes.
    const RowSettings before = row;
    EXPECT_FALSE(c.choosePreset(PresetKind::Aspect, 5, row));
    EXPECT_EQ(row, before);

    // Without a selected row only the shown choice moves; the next added file takes it.
    ASSERT_TRUE(c.choosePreset(PresetKind::Aspect, 3)); // "宽屏视频37:20模式"
    EXPECT_EQ(row, before);
    EXPECT_EQ(addRow(c, "/in/next.avi").profile.Video_FrameAspectRatio, "37:20");

    // An entry whose text is a rate with a decimal point.
    choose(c, 112, &row);
    EXPECT_EQ(shown[SubItem::AudioBitrate], "7400");
    ASSERT_TRUE(c.choosePreset(PresetKind::AudioBitrate, 7, row)); // "12.2 kbps"
    EXPECT_EQ(shown[SubItem::AudioBitrate], "12200");
    EXPECT_EQ(shown[SubItem::PresetPositions].mid(4, 2), "07");
    EXPECT_FALSE(c.choosePreset(PresetKind::AudioBitrate, 8, row));
}

TEST(ListColumns, CaptionsOfTheHiddenColumns) {
    EXPECT_EQ(subItemCaption(SubItem::FormatKey), "视频类别");
    EXPECT_EQ(subItemCaption(SubItem::PresetPositions), "视频选项");
    EXPECT_EQ(subItemCaption(SubItem::DisableVideo), "视频能否");
    EXPECT_EQ(subItemCaption(SubItem::NormType), "NormType");
    EXPECT_EQ(subItemCaption(SubItem::Fps), "");
}
