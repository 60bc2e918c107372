#include "TaskOptions.h"
#include "CatalogueChoice.h"
#include "Formats.h"
#include "OptionDifferences.h"
#include "PresetChoice.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace conversion;
using engine::TOutputOptions;

namespace {

using testsupport::differences;

// A record of the engine's defaults with some fields set.
template <typename Set> TOutputOptions with(Set set) {
    TOutputOptions r;
    set(r);
    return r;
}

// A file added with the choice of `code` and its default entries.
CatalogueChoice::NewFile addWithDefaults(int code, const QString& input = "/in/clip.mkv") {
    CatalogueChoice choice;
    const auto pos = catalogue::positionsOfFormat(code);
    EXPECT_TRUE(pos);
    EXPECT_TRUE(choice.chooseCategory(pos->category));
    EXPECT_TRUE(choice.chooseFormat(pos->format));
    OutputNameRequest naming;
    naming.folder = "/nonexistent-out";
    naming.inputPath = input;
    return choice.prepareNewFile(naming);
}

} // namespace

TEST(TaskOptions, OddRowsFieldByField) {
    struct Case {
        int code;
        const char* outputName;
        TOutputOptions expected;
    };
    const Case cases[] = {
        {1100, "clip.flv", with([](TOutputOptions& r) {
             r.FileExt = ".flv";
             r.AudioCodec = "libmp3lame";
             r.AudioVolume = 256;
             r.AudioChannels = 2;
             r.AudioSampleRate = 22050;
             r.AudioBitrate = 128000;
             r.FrameRate = "25.00";
             r.VideoBitrate = 816000;
         })},
        {0, "clip.avi", with([](TOutputOptions& r) {
             r.FileExt = ".avi";
             r.AudioCodec = "libmp3lame";
             r.AudioVolume = 256;
             r.AudioChannels = 2;
             r.AudioSampleRate = 44100;
             r.AudioBitrate = 128000;
             r.VideoCodec = "mpeg4";
             r.FrameRate = "25.00";
             r.VideoBitrate = 816000;
             r.VideoTag = "XVID";
         })},
        // The disc target leaves codecs and container to the engine; the shown entries still
        // apply.
        {11, "clip.mpg", with([](TOutputOptions& r) {
             r.AudioVolume = 256;
             r.AudioSampleRate = 44100;
             r.AudioBitrate = 128000;
             r.FrameRate = "29.97";
             r.FrameSize = "704*480";
             r.VideoBitrate = 1200000;
             r.TargetType = engine::ttDVD;
             r.NormType = engine::ntPAL;
         })},
        {14, "clip.rm", with([](TOutputOptions& r) {
             r.AudioVolume = 256;
             r.AudioSampleRate = 44100;
             r.AudioBitrate = 128000;
             r.VideoCodec = "rv20";
             r.FrameRate = "25.00";
             r.FrameSize = "320*240";
             r.VideoBitrate = 528000;
         })},
        // "无视频" is -1000 in the profile, which leaves the engine's default.
        {100, "clip.mp3", with([](TOutputOptions& r) {
             r.FileExt = ".mp3";
             r.AudioCodec = "libmp3lame";
             r.AudioVolume = 256;
             r.AudioChannels = 2;
             r.AudioSampleRate = 44100;
             r.AudioBitrate = 128000;
             r.DisableVideo = true;
         })},
        // named ".ra" by its title, written in the ".rm" container
        {106, "clip.ra", with([](TOutputOptions& r) {
             r.FileExt = ".rm";
             r.AudioVolume = 256;
             r.AudioChannels = 2;
             r.AudioSampleRate = 44100;
             r.AudioBitrate = 112000;
             r.DisableVideo = true;
         })},
        {112, "clip.amr", with([](TOutputOptions& r) {
             r.FileExt = ".amr";
             r.AudioCodec = "libopencore_amrnb";
             r.AudioVolume = 256;
             r.AudioChannels = 1;
             r.AudioSampleRate = 8000;
             r.AudioBitrate = 7400;
             r.DisableVideo = true;
         })},
        {2403, "clip.mp4", with([](TOutputOptions& r) {
             r.FileExt = ".mp4";
             r.AudioCodec = "libfaac";
             r.AudioVolume = 256;
             r.AudioChannels = 2;
             r.AudioSampleRate = 48000;
             r.AudioBitrate = 128000;
             r.VideoCodec = "libx264";
             r.VideoPreset = "libx264-default";
             r.FrameRate = "29.97";
             r.FrameSize = "800*600";
             r.VideoBitrate = 1500000;
         })},
        {2502, "clip.mp4", with([](TOutputOptions& r) {
             r.FileExt = ".mp4";
             r.AudioCodec = "libfaac";
             r.AudioVolume = 256;
             r.AudioChannels = 2;
             r.AudioSampleRate = 48000;
             r.AudioBitrate = 128000;
             r.VideoCodec = "mpeg4";
             r.FrameAspectRatio = "16:9";
             r.VideoBitrate = 1200000;
         })},
    };
    for (const auto& c : cases) {
        const auto added = addWithDefaults(c.code);
        EXPECT_EQ(added.settings.outputName, c.outputName) << c.code;
        const TaskOptions t = taskOptions("/in/clip.mkv", "/out", added.settings);
        const QString path = QStringLiteral("/out/") + QString::fromUtf8(c.outputName);
        EXPECT_EQ(t.outputPath, path) << c.code;
        EXPECT_EQ(t.input.FileName, "/in/clip.mkv");
        TOutputOptions expected = c.expected;
        expected.FileName = path;
        EXPECT_EQ(differences(t.output, expected), "") << "format " << c.code;
    }
}

// A row whose format changed after it was added converts exactly as a row added with the new
// format: nothing of the old format (a disc target, a codec, a frame size that the new entry
// leaves to the source) is left over.
TEST(TaskOptions, AChangedRowConvertsAsTheNewFormatsOwn) {
    const int fromCodes[] = {13 /* VCD */, 11 /* DVD */, 14 /* RM 320*240 */, 100 /* MP3 */};
    for (int to : catalogue::allFormatCodes()) {
        const auto pos = catalogue::positionsOfFormat(to);
        const TOutputOptions own =
            taskOptions("/in/clip.mkv", "/out", addWithDefaults(to).settings).output;
        for (int from : fromCodes) {
            RowSettings row = addWithDefaults(from).settings;
            CatalogueChoice choice;
            choice.restore(row);
            ASSERT_TRUE(choice.chooseCategory(pos->category, row));
            ASSERT_TRUE(choice.chooseFormat(pos->format, row));
            TOutputOptions changed = taskOptions("/in/clip.mkv", "/out", row).output;
            // the name: a changed row takes the extension of the format's title, which for
            // 2400 is not the one a file added with it gets
            changed.FileName = own.FileName;
            EXPECT_EQ(differences(changed, own), "") << from << " -> " << to;
        }
    }
}

// The profile's own words for "leave it to the engine", and the names of targets and norms.
TEST(TaskOptions, AutoSentinelsAndNamesOfTheProfile) {
    RowSettings s;
    s.outputName = "x.mkv";
    catalogue::Profile& p = s.profile;
    p.Video_VideoCodec = "libx264";
    p.Video_VideoTag = "XVID"; // libx264 writes its own tag
    p.Video_AudioCodec = "AUTO";
    p.Video_AudioSampleRate = "AUTO";
    p.Video_AudioChannels = "zwei"; // not a number: the engine's default
    p.Video_AudioBitrate = -1000;
    p.Video_VideoBitrate = -1000;
    p.Video_TargetType = "laserdisc";
    p.Video_NormType = "SECAM";
    p.Video_VideoFilters = "hflip";
    TOutputOptions r = taskOptions("/in/a.avi", "/o", s).output;
    EXPECT_EQ(differences(r, with([](TOutputOptions& d) {
                              d.FileName = "/o/x.mkv";
                              d.VideoCodec = "libx264";
                              d.VideoPreset = "libx264-default";
                              d.AudioVolume = 256;
                              d.VideoFilters = "hflip";
                          })),
              "");

    p.Video_VideoCodec = "mpeg4";
    p.Video_TargetType = "svcd";
    p.Video_NormType = "pal"; // only "PAL" and "NTSC" name a norm
    p.Video_DisableVideo = true;
    r = taskOptions("/in/a.avi", "/o", s).output;
    EXPECT_EQ(r.VideoTag, "XVID");
    EXPECT_EQ(r.VideoPreset, "");
    EXPECT_EQ(r.TargetType, engine::ttSVCD);
    EXPECT_EQ(r.NormType, engine::ntAuto);
    EXPECT_TRUE(r.DisableVideo);
    p.Video_NormType = "NTSC";
    EXPECT_EQ(taskOptions("/in/a.avi", "/o", s).output.NormType, engine::ntNTSC);
}
