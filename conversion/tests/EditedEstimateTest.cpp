// The quality mode's estimate of an edited row against the file the row converts to: the
// sample encode measures the picture as the row shapes it (cropped, turned, subtitles burned
// in) over the span it keeps. The clip is made so that what is cut away differs from what is
// kept: its right half is noise for its first three seconds, its left half flat grey. A sample
// of the whole picture or of the whole clip would miss by several times.
#include "Analysis.h"
#include "CatalogueChoice.h"
#include "EngineConversion.h"
#include "EngineFacts.h"
#include "FFmpegVCL.h"
#include "PresetChoice.h"
#include "QtPrinters.h"
#include "SizeEstimate.h"
#include "TaskOptions.h"
#include "TestMedia.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>

namespace {

struct Case {
    const char* name;
    conversion::EditSettings edit;
};

class EditedEstimate : public ::testing::TestWithParam<Case> {
protected:
    static void SetUpTestSuite() {
        dir = std::make_unique<QTemporaryDir>();
        clip = dir->filePath("clip.mkv");
        // Left: flat grey. Right: a moving pattern, under heavy noise until 3 s. Pink noise for
        // the sound, which keeps its encoder at its rate.
        const QString picture = "color=c=gray:size=320x360:rate=25:duration=6[l];"
                                "testsrc2=size=320x360:rate=25:duration=6,"
                                "noise=alls=90:allf=t+u:enable='lt(t,3)'[r];[l][r]hstack";
        made = testmedia::makeClip(
            clip, {"-f", "lavfi", "-i", picture, "-f", "lavfi", "-i", "anoisesrc=d=6:c=pink:a=0.3"},
            {"-ac", "2", "-ar", "44100", "-c:v", "libx264", "-preset", "ultrafast", "-crf", "10",
             "-c:a", "flac", "-shortest"});
        QFile srt(dir->filePath("words.srt"));
        made = made && srt.open(QIODevice::WriteOnly);
        srt.write("1\n00:00:00,000 --> 00:00:10,000\n字幕在画面上 Subtitles on the picture\n\n");
    }
    static void TearDownTestSuite() { dir.reset(); }
    static std::unique_ptr<QTemporaryDir> dir;
    static QString clip;
    static bool made;
};
std::unique_ptr<QTemporaryDir> EditedEstimate::dir;
QString EditedEstimate::clip;
bool EditedEstimate::made = false;

conversion::RowSettings qualityRow(const QString& input, const conversion::EditSettings& edit) {
    conversion::CatalogueChoice choice;
    const auto at = catalogue::positionsOfFormat(1004); // MP4 H.264
    choice.chooseCategory(at->category);
    choice.chooseFormat(at->format);
    conversion::RateSettings rate;
    rate.mode = conversion::RateMode::Quality;
    rate.quality = 23;
    choice.chooseRate(rate);
    conversion::OutputNameRequest naming;
    naming.folder = QFileInfo(input).absolutePath();
    naming.inputPath = input;
    conversion::RowSettings row = choice.prepareNewFile(naming).settings;
    row.edit = edit;
    return row;
}

TEST_P(EditedEstimate, TheSampledEstimateMeasuresWhatTheRowConverts) {
    ASSERT_TRUE(made);
    Case c = GetParam();
    if (c.edit.subtitleFile == "words.srt")
        c.edit.subtitleFile = dir->filePath("words.srt");
    engine::TAVProbe probe;
    ASSERT_TRUE(probe.LoadFile(clip));
    const conversion::SourceFacts facts = conversion::sourceFactsOf(probe);
    const conversion::RowSettings row = qualityRow(clip, c.edit);
    ASSERT_TRUE(conversion::needsSample(row, facts));

    const QString out = dir->filePath(QString::fromLatin1(c.name));
    const conversion::TaskOptions t = conversion::taskOptions(clip, out, row);
    const std::atomic<bool> goOn{false};
    const int64_t sampled = engine::sampleVideoBitrate(t.input, t.output, goOn);
    const auto estimate = conversion::estimatedBytes(row, facts, sampled);
    ASSERT_TRUE(estimate);

    ASSERT_TRUE(QDir().mkpath(out));
    ASSERT_TRUE(convertWithEngine(t, 120000));
    const double bytes = static_cast<double>(QFileInfo(t.outputPath).size());
    std::printf("%s: estimate/file %.3f\n", c.name, double(*estimate) / bytes);
    EXPECT_NEAR(double(*estimate) / bytes, 1.0, 0.25)
        << "estimate " << *estimate << ", file " << bytes;
}

conversion::EditSettings edited(QRect crop, int64_t startUs, int rotate, const char* subtitles) {
    conversion::EditSettings e;
    e.crop = crop;
    if (startUs > 0) {
        e.startUs = startUs;
        e.endUs = 6'000'000;
    }
    e.rotate = rotate;
    e.subtitleFile = QString::fromLatin1(subtitles);
    return e;
}

// The turned row keeps the calm seconds, the subtitled one the flat half: only what the shape
// adds tells their samples from a plain row's.
INSTANTIATE_TEST_SUITE_P(Edit, EditedEstimate,
                         ::testing::Values(Case{"cropped", edited(QRect(0, 0, 320, 360), 0, 0, "")},
                                           Case{"trimmed", edited({}, 4'000'000, 0, "")},
                                           Case{"turned", edited({}, 4'000'000, 90, "")},
                                           Case{"subtitled",
                                                edited(QRect(0, 0, 320, 360), 0, 0, "words.srt")}),
                         [](const auto& c) { return std::string(c.param.name); });

} // namespace
