// A row's edit settings: the times people type, what the list file keeps of them, what they
// hand the engine, how long the converted span lasts and which settings an input refuses.
#include "EditSettings.h"
#include "OptionDifferences.h"
#include "QtPrinters.h"
#include "TaskOptions.h"
#include "TimeCode.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

#include <functional>

using namespace conversion;

namespace {

// Every edit field is set away from its default, so a round trip or engine mapping that drops any
// field shows as a difference; the span 5.25 s to 12 s is 6.75 s long.
EditSettings everything() {
    EditSettings e;
    e.startUs = 5'250'000;
    e.endUs = 12'000'000;
    e.crop = QRect(40, 20, 240, 160);
    e.rotate = 270;
    e.flipHorizontal = true;
    e.flipVertical = true;
    e.audioTrack = 2;
    e.subtitleFile = QStringLiteral("/电影/字幕.srt");
    e.subtitleStream = 3;
    e.subtitleCharset = QStringLiteral("GB18030");
    e.toSdr = true;
    return e;
}

// A 360×640 picture with two audio tracks and two subtitle streams, the second of them a
// picture-based stream that the check test refuses to burn in.
SourceFacts facts() {
    SourceFacts f;
    f.picture = QSize(360, 640); // a phone's portrait clip
    f.rotation = 90;
    f.audio = {{"aac", "chi", "国语", 2, true}, {"ac3", "eng", "", 6, true}};
    f.subtitles = {{"subrip", "chi", "", 0, true}, {"hdmv_pgs_subtitle", "eng", "", 0, false}};
    return f;
}

} // namespace

// Seconds, or colon-separated clock times whose leading field may exceed 59. For example,
// "01:02:03.250" is 3600 + 120 + 3.25 = 3723.25 s = 3'723'250'000 µs. Empty or negative text, a
// later field of 60 or more, four fields, more than three decimals and a decimal comma are all
// refused.
TEST(TimeCode, SecondsAndClockTimesAreRead) {
    struct Case {
        const char* text;
        std::optional<int64_t> us;
    } cases[] = {
        {"90", 90'000'000},
        {" 90.5 ", 90'500'000},
        {"0.05", 50'000},
        {"1:30", 90'000'000},
        {"90:00", 5'400'000'000},
        {"01:02:03.250", 3'723'250'000},
        {"1:02:03.2", 3'723'200'000},
        {"0", 0},
        {"", std::nullopt},
        {"-5", std::nullopt},
        {"1:75", std::nullopt},
        {"1:60:00", std::nullopt},
        {"1:2:3:4", std::nullopt},
        {"1.2345", std::nullopt},
        {"1,5", std::nullopt},
        {"abc", std::nullopt},
        {"1:", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseTimeCode(QString::fromUtf8(c.text)), c.us) << c.text;
    // Sub-millisecond digits are cut, not rounded (…250'999 µs prints .250), and hours run past 24
    // without wrapping.
    EXPECT_EQ(timeCodeText(3'723'250'999), QStringLiteral("01:02:03.250"));
    EXPECT_EQ(timeCodeText(100LL * 3600 * 1'000'000), QStringLiteral("100:00:00.000"));
    // Text written at millisecond precision reads back to the same value.
    EXPECT_EQ(parseTimeCode(timeCodeText(5'400'123'000)), 5'400'123'000);
}

// Default settings write an empty object, and reading an empty object resets every field to its
// default.
TEST(EditSettingsFile, EverySettingComesBackAndNoneWritesNothing) {
    const EditSettings e = everything();
    EditSettings back;
    QString why;
    ASSERT_TRUE(fromJson(toJson(e), &back, &why)) << why.toStdString();
    EXPECT_EQ(back, e);
    EXPECT_TRUE(toJson(EditSettings{}).isEmpty());
    // `back` starts full, so the check below proves that the empty object clears fields rather
    // than leaving them as they were.
    back = e;
    ASSERT_TRUE(fromJson(QJsonObject{}, &back, &why));
    EXPECT_EQ(back, EditSettings{});
}

TEST(EditSettingsFile, FieldsOfTheWrongKindAreRefusedWithTheReason) {
    struct Case {
        const char* json;
        const char* reason;
    } cases[] = {
        {R"({"startUs": "5"})", "\"startUs\" is not a whole number"},
        {R"({"startUs": 1.5})", "\"startUs\" is not a whole number"},
        {R"({"startUs": -1})", "\"startUs\" is out of range"},
        {R"({"startUs": 5, "endUs": 5})", "\"endUs\" is not after startUs"},
        {R"({"crop": [0, 0, 2, 2]})", "\"crop\" is not an object"},
        {R"({"crop": {"x": 0, "y": 0, "width": 0, "height": 2}})", "\"crop\""},
        {R"({"crop": {"x": 0, "y": 0, "width": 2}})", "\"crop\" lacks"},
        {R"({"rotate": 45})", "\"rotate\" is no quarter turn"},
        {R"({"rotate": 360})", "\"rotate\" is out of range"},
        {R"({"flipHorizontal": 1})", "\"flipHorizontal\" is not true or false"},
        {R"({"audioTrack": "2"})", "\"audioTrack\" is not a whole number"},
        {R"({"subtitleFile": 3})", "\"subtitleFile\" is not text"},
        {R"({"subtitleCharset": null})", "\"subtitleCharset\" is not text"},
        {R"({"toSdr": "yes"})", "\"toSdr\" is not true or false"},
    };
    for (const Case& c : cases) {
        // Each case starts from full settings, so the check that a refused object changes nothing
        // has something to compare against.
        EditSettings s = everything();
        QString why;
        EXPECT_FALSE(fromJson(QJsonDocument::fromJson(c.json).object(), &s, &why)) << c.json;
        EXPECT_TRUE(why.contains(QString::fromUtf8(c.reason)))
            << c.json << ": " << why.toStdString();
        EXPECT_EQ(s, everything()) << "a refused object changes nothing";
    }
}

// Edited and plain options for the same row are compared, and only the listed engine fields may
// differ; an empty difference text means equal.
TEST(EditSettingsTask, TheEditReachesTheEngineRecords) {
    RowSettings settings;
    settings.outputName = QStringLiteral("out.mp4");
    const TaskOptions plain =
        taskOptions(QStringLiteral("/in/a.mov"), QStringLiteral("/o"), settings);
    settings.edit = everything();
    const TaskOptions edited =
        taskOptions(QStringLiteral("/in/a.mov"), QStringLiteral("/o"), settings);

    engine::TInputOptions in = plain.input;
    in.TimeStart = 5'250'000;
    // The row's second track (1-based) becomes 1 in the engine.
    in.AudioTrack = 1; // 0-based in the engine
    EXPECT_EQ(testsupport::differences(edited.input, in), "");
    engine::TOutputOptions out = plain.output;
    // The length runs from the start: 12'000'000 − 5'250'000 = 6'750'000 µs.
    out.TimeLength = 6'750'000; // the span, from its start
    out.CropX = 40;
    out.CropY = 20;
    out.CropWidth = 240;
    out.CropHeight = 160;
    out.Rotate = 270;
    out.FlipHorizontal = out.FlipVertical = true;
    // `everything()` sets both a subtitle file and stream 3, yet only the file is expected, so
    // SubtitleStream keeps its plain value.
    out.SubtitleFile = QStringLiteral("/电影/字幕.srt"); // a file before a stream
    out.SubtitleCharset = QStringLiteral("GB18030");
    out.ConvertToSdr = true;
    EXPECT_EQ(testsupport::differences(edited.output, out), "");

    // A stream of the input, 0-based in the engine; an end without a start.
    settings.edit = EditSettings{};
    // Stream 2 of the row becomes stream 1 in the engine.
    settings.edit.subtitleStream = 2;
    // An end without a start gives a length of 3 s from the input's beginning, and TimeStart keeps
    // its plain value.
    settings.edit.endUs = 3'000'000;
    const TaskOptions stream =
        taskOptions(QStringLiteral("/in/a.mov"), QStringLiteral("/o"), settings);
    EXPECT_EQ(stream.output.SubtitleStream, 1);
    EXPECT_EQ(stream.output.TimeLength, 3'000'000);
    EXPECT_EQ(stream.input.TimeStart, plain.input.TimeStart);
}

// The span is cut to the input's length: with a 90 s source, a start of 80 s and an end of 120 s
// give 90 − 80 = 10 s. An unknown source yields −1 unless the end is set, and a start past the end
// gives 0, never a negative length.
TEST(EditSettingsSpan, TheDurationToConvertIsTheTrimmedSpan) {
    struct Case {
        int64_t source, start, end, expected;
    } cases[] = {
        {90'000'000, 0, 0, 90'000'000},          // untrimmed
        {-1, 0, 0, -1},                          // unknown stays unknown
        {90'000'000, 30'000'000, 0, 60'000'000}, // to the end
        {90'000'000, 30'000'000, 45'500'000, 15'500'000},
        {90'000'000, 80'000'000, 120'000'000, 10'000'000}, // an end past the input's
        {-1, 10'000'000, 25'000'000, 15'000'000},          // unknown input, known span
        {-1, 10'000'000, 0, -1},
        {90'000'000, 95'000'000, 0, 0}, // a start past the end converts nothing
    };
    for (const Case& c : cases) {
        EditSettings e;
        e.startUs = c.start;
        e.endUs = c.end;
        EXPECT_EQ(durationToConvertUs(c.source, e), c.expected)
            << c.source << " " << c.start << " " << c.end;
    }
}

// editProblem returns an empty text when the settings fit the input, else a message naming the
// setting; each case checks that its expected words appear in it.
TEST(EditSettingsCheck, EachSettingThatDoesNotFitTheInputIsNamed) {
    const int64_t length = 60'000'000;
    struct Case {
        const char* what;
        std::function<void(EditSettings&)> edit;
        const char* problem; // empty: fits
    } cases[] = {
        {"nothing", [](EditSettings&) {}, ""},
        {"everything that fits",
         [](EditSettings& e) {
             e = everything();
             e.audioTrack = 2;
             e.subtitleFile.clear();
             e.subtitleStream = 1;
             // The crop fits the 360×640 picture: 100 + 440 = 540 rows. Beside it, the "too wide"
             // case reaches 2 + 360 = 362 columns and the "beyond the bottom" case reaches 600 +
             // 42 = 642 rows.
             e.crop = QRect(0, 100, 360, 440);
         },
         ""},
        {"start at the end", [](EditSettings& e) { e.startUs = e.endUs = 5'000'000; },
         "必须早于结束时间"},
        {"start past the input", [](EditSettings& e) { e.startUs = length; }, "超出了文件的长度"},
        {"crop too wide", [](EditSettings& e) { e.crop = QRect(2, 0, 360, 100); },
         "超出了 360×640"},
        {"crop beyond the bottom", [](EditSettings& e) { e.crop = QRect(0, 600, 100, 42); },
         "超出了"},
        {"crop odd", [](EditSettings& e) { e.crop = QRect(1, 0, 100, 100); }, "偶数"},
        {"turn by 45", [](EditSettings& e) { e.rotate = 45; }, "45"},
        {"third track", [](EditSettings& e) { e.audioTrack = 3; }, "只有 2 条音轨，没有第 3 条"},
        {"third subtitles", [](EditSettings& e) { e.subtitleStream = 3; }, "只有 2 个字幕流"},
        {"picture subtitles", [](EditSettings& e) { e.subtitleStream = 2; }, "图像字幕"},
    };
    for (const Case& c : cases) {
        EditSettings e;
        c.edit(e);
        EXPECT_TRUE(editProblem(e, length, facts()).contains(QString::fromUtf8(c.problem)))
            << c.what << ": " << editProblem(e, length, facts()).toStdString();
        // An empty expected problem is contained in any text, so those cases also require the
        // result to be exactly empty.
        if (!*c.problem) {
            EXPECT_EQ(editProblem(e, length, facts()), QString()) << c.what;
        }
    }
    // Without a picture nothing can be cropped or subtitled; without sound no track chosen.
    SourceFacts sound;
    EditSettings crop;
    crop.crop = QRect(0, 0, 2, 2);
    EXPECT_TRUE(editProblem(crop, length, sound).contains(QStringLiteral("没有视频画面")));
    EditSettings track;
    track.audioTrack = 1;
    EXPECT_TRUE(editProblem(track, length, sound).contains(QStringLiteral("没有音轨")));
    // An input of unknown length takes any start.
    EditSettings late;
    late.startUs = 999'000'000;
    // With a length of −1, meaning unknown, no start is refused.
    EXPECT_EQ(editProblem(late, -1, facts()), QString());
}

// Labels number streams from 1 and list codec, channels and [language]; a title in quotes appears
// only when it is non-empty. The summary lists each setting that is set and names the subtitle by
// its file name alone.
TEST(EditSettingsText, StreamsAreOfferedWithTheirLanguageAndTitle) {
    EXPECT_EQ(audioTrackLabel(facts().audio[0], 1),
              QStringLiteral("第 1 条音轨：aac，2 声道 [chi] “国语”"));
    EXPECT_EQ(audioTrackLabel(facts().audio[1], 2),
              QStringLiteral("第 2 条音轨：ac3，6 声道 [eng]"));
    EXPECT_EQ(subtitleStreamLabel(facts().subtitles[1], 2),
              QStringLiteral("第 2 个字幕流：hdmv_pgs_subtitle（图像字幕，不能烧录） [eng]"));
    EXPECT_EQ(editSummary(EditSettings{}), QString());
    EXPECT_EQ(editSummary(everything()),
              QStringLiteral("剪切 00:00:05.250–00:00:12.000，裁剪 240×160，顺时针旋转 270°，"
                             "水平翻转，垂直翻转，第 2 条音轨，字幕 字幕.srt，转换为SDR"));
}
