// A row's rate mode: the sizes the command line takes, what the list file keeps, what reaches
// the engine's records, and the arithmetic that plans a size and refuses one that cannot work.
#include "RateSettings.h"
#include "Analysis.h"
#include "CatalogueChoice.h"
#include "QtPrinters.h"
#include "SizeEstimate.h"
#include "TaskOptions.h"

#include "PresetChoice.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace conversion;

namespace {

struct SizeCase {
    const char* text;
    int64_t bytes; // -1: refused
};

class TargetSizeText : public ::testing::TestWithParam<SizeCase> {};

TEST_P(TargetSizeText, ReadsDecimalAndBinaryUnits) {
    const SizeCase c = GetParam();
    const auto bytes = parseTargetSize(QString::fromUtf8(c.text));
    if (c.bytes < 0)
        EXPECT_FALSE(bytes) << c.text;
    else
        EXPECT_EQ(bytes.value_or(-1), c.bytes) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Rate, TargetSizeText,
    ::testing::Values(SizeCase{"8M", 8'000'000}, SizeCase{"25MB", 25'000'000},
                      SizeCase{"700k", 700'000}, SizeCase{"1.5G", 1'500'000'000},
                      SizeCase{"8 mb", 8'000'000}, SizeCase{"100MiB", 104'857'600},
                      SizeCase{"64KiB", 65'536}, SizeCase{"2GiB", 2'147'483'648},
                      SizeCase{"123456", 123'456}, SizeCase{"0.5M", 500'000},
                      // not sizes, or sizes no file is planned at
                      SizeCase{"", -1}, SizeCase{"M", -1}, SizeCase{"8X", -1}, SizeCase{"-5M", -1},
                      SizeCase{"8 MiBs", -1}, SizeCase{"1e6", -1}, SizeCase{"iB", -1},
                      SizeCase{"5k", -1}, SizeCase{"0", -1}, SizeCase{"20T", -1}));

TEST(RateSettingsFile, KeepsModeAndBothValuesAndDefaultsWhatIsMissing) {
    RateSettings s;
    s.mode = RateMode::TargetSize;
    s.targetBytes = 25'000'000;
    s.quality = 30;
    // through text, as the list file holds it
    const QJsonObject kept = QJsonDocument::fromJson(QJsonDocument(toJson(s)).toJson()).object();
    RateSettings back;
    QString why;
    ASSERT_TRUE(fromJson(kept, &back, &why)) << why.toStdString();
    EXPECT_EQ(back, s);

    // a list written before rows had rate modes, and a part of one
    ASSERT_TRUE(fromJson(QJsonObject{}, &back, &why));
    EXPECT_EQ(back, RateSettings{});
    ASSERT_TRUE(fromJson(QJsonObject{{"mode", "quality"}}, &back, &why));
    EXPECT_EQ(back.mode, RateMode::Quality);
    EXPECT_EQ(back.quality, kDefaultQuality);
}

TEST(RateSettingsFile, RefusesFieldsOfTheWrongKindOrRange) {
    const QJsonObject broken[] = {
        {{"mode", "fast"}},   {{"mode", 1}},     {{"targetBytes", 12.5}}, {{"targetBytes", "8M"}},
        {{"targetBytes", 5}}, {{"quality", 52}}, {{"quality", -1}},       {{"quality", "23"}},
    };
    for (const QJsonObject& o : broken) {
        RateSettings s;
        QString why;
        EXPECT_FALSE(fromJson(o, &s, &why)) << QJsonDocument(o).toJson().toStdString();
        EXPECT_FALSE(why.isEmpty());
    }
}

RowSettings rowFor(int code, const RateSettings& rate) {
    CatalogueChoice choice;
    const auto at = catalogue::positionsOfFormat(code);
    EXPECT_TRUE(at);
    choice.chooseCategory(at->category);
    choice.chooseFormat(at->format);
    choice.chooseRate(rate);
    OutputNameRequest naming;
    naming.folder = "/nonexistent-out";
    naming.inputPath = "/v/clip.avi";
    return choice.prepareNewFile(naming).settings;
}

TEST(RateSettingsTask, TheBitRateModeLeavesTheRecordsAsTheyWere) {
    // A row nobody switched converts exactly as before: the rate fields keep the engine's
    // defaults (the records' other fields are TaskOptionsTest's).
    for (int code : {1004, 3000, 100, 11, 112}) {
        const TaskOptions t = taskOptions("/v/clip.avi", "/out", rowFor(code, RateSettings{}));
        const engine::TOutputOptions reset;
        EXPECT_EQ(t.output.RateMode, reset.RateMode) << code;
        EXPECT_EQ(t.output.TargetSize, reset.TargetSize) << code;
        EXPECT_EQ(t.output.Quality, reset.Quality) << code;
        EXPECT_EQ(t.output.AudioBitrates, reset.AudioBitrates) << code;
    }
}

TEST(RateSettingsTask, ASizeTargetTakesTheFormatsSoundRatesAndAQualityItsLevel) {
    RateSettings size;
    size.mode = RateMode::TargetSize;
    size.targetBytes = 10'000'000;
    const TaskOptions amr = taskOptions("/v/a.wav", "/out", rowFor(112, size));
    EXPECT_EQ(amr.output.RateMode, engine::rmTargetSize);
    EXPECT_EQ(amr.output.TargetSize, 10'000'000);
    // AMR's list, "4.75 kbps" to "12.2 kbps", as bits per second
    EXPECT_EQ(amr.output.AudioBitrates,
              (QList<int>{4750, 5150, 5900, 6700, 7400, 7950, 10200, 12200}));

    RateSettings quality;
    quality.mode = RateMode::Quality;
    quality.quality = 18;
    const TaskOptions h264 = taskOptions("/v/a.avi", "/out", rowFor(1004, quality));
    EXPECT_EQ(h264.output.RateMode, engine::rmQuality);
    EXPECT_EQ(h264.output.Quality, 18);
}

TEST(RateChoice, ANewFormatKeepsTheModeAndTheSelectedRowTakesIt) {
    CatalogueChoice choice;
    RateSettings size;
    size.mode = RateMode::TargetSize;
    size.targetBytes = 16'000'000;
    RowSettings row = rowFor(1004, RateSettings{});
    choice.restore(row);
    choice.chooseRate(size, row);
    EXPECT_EQ(row.rate, size);
    const auto mp3 = catalogue::positionsOfFormat(100);
    ASSERT_TRUE(choice.chooseCategory(mp3->category, row));
    ASSERT_TRUE(choice.chooseFormat(mp3->format, row));
    EXPECT_EQ(row.rate, size);
    EXPECT_EQ(choice.rate(), size);
    // a row selected later shows its own mode
    RowSettings other = rowFor(3000, RateSettings{});
    ASSERT_TRUE(choice.restore(other));
    EXPECT_EQ(choice.rate(), RateSettings{});
}

// ---- the arithmetic of a size

engine::SizeFacts soundOnly(int64_t seconds) {
    engine::SizeFacts f;
    f.durationUs = seconds * 1'000'000;
    f.container = "mp3";
    f.audio = true;
    f.audioEncoder = "libmp3lame";
    f.audioBitrate = 128000;
    f.audioBitrates = {16000,  24000,  32000,  40000,  48000,  56000,  64000,  80000, 96000,
                       112000, 128000, 144000, 160000, 192000, 224000, 256000, 320000};
    f.sampleRate = 44100;
    f.channels = 2;
    return f;
}

engine::SizeFacts picture(int64_t seconds, const char* encoder) {
    engine::SizeFacts f = soundOnly(seconds);
    f.container = "mp4";
    f.video = true;
    f.videoEncoder = encoder;
    f.width = 1280;
    f.height = 720;
    f.frameRate = 25;
    return f;
}

TEST(SizeBudget, SoundAloneTakesTheHighestRateOfItsListThatFits) {
    const engine::SizeFacts f = soundOnly(300);
    const auto b = engine::planSizeBudget(f, 2'000'000, engine::sizeAimFor(f));
    ASSERT_TRUE(b.fits);
    // 2 MB over five minutes leave 53 kbps: the list's 48 kbps, not its own 128 kbps
    EXPECT_EQ(b.audioBitrate, 48000);
    EXPECT_LE(b.expectedBytes, 2'000'000);
    EXPECT_GE(b.expectedBytes, 1'800'000);
}

// A song's cover and tags go into the file whatever the rates: the sound gets what they leave.
TEST(SizeBudget, WhatTheFileKeepsOfItsSourceCounts) {
    engine::SizeFacts f = soundOnly(300);
    f.keptBytes = 500'000;
    const auto b = engine::planSizeBudget(f, 2'000'000, engine::sizeAimFor(f));
    ASSERT_TRUE(b.fits);
    EXPECT_EQ(b.audioBitrate, 32000); // 1.5 MB over five minutes: 40 kbps
    EXPECT_LE(b.expectedBytes, 2'000'000);
    EXPECT_GE(b.expectedBytes, 1'600'000);

    engine::SizeFacts film = picture(60, "libx264");
    const auto plain = engine::planSizeBudget(film, 8'000'000, engine::sizeAimFor(film));
    film.keptBytes = 1'000'000;
    const auto kept = engine::planSizeBudget(film, 8'000'000, engine::sizeAimFor(film));
    ASSERT_TRUE(plain.fits && kept.fits);
    EXPECT_NEAR(double(plain.videoBitrate - kept.videoBitrate), 1'000'000 * 8 / 60.0, 2000);
}

TEST(SizeBudget, APictureKeepsItsSoundUntilItWouldNoLongerBeWatchable) {
    const engine::SizeFacts f = picture(20, "libx264");
    const auto roomy = engine::planSizeBudget(f, 8'000'000, engine::sizeAimFor(f));
    ASSERT_TRUE(roomy.fits);
    EXPECT_EQ(roomy.audioBitrate, 128000);
    EXPECT_GT(roomy.videoBitrate, 2'500'000);
    EXPECT_LE(roomy.expectedBytes, 8'000'000);

    // a minute at 1280x720 in 3.3 MB: the picture needs the sound to give way
    const engine::SizeFacts minute = picture(60, "libx264");
    const auto tight = engine::planSizeBudget(minute, 3'300'000, engine::sizeAimFor(minute));
    ASSERT_TRUE(tight.fits);
    EXPECT_LT(tight.audioBitrate, 128000);
    EXPECT_GE(tight.videoBitrate, engine::minimumVideoBitrate("libx264", 1280, 720, 25));
}

// The size a refusal names works, and a hundredth of a megabyte less (or more than 2 % less)
// does not: the message tells the user the real limit.
TEST(SizeBudget, ARefusalNamesTheSmallestSizeThatWorks) {
    const engine::SizeFacts cases[] = {soundOnly(300), picture(60, "libx264"), picture(60, "mpeg4"),
                                       picture(600, "libx265")};
    for (const engine::SizeFacts& f : cases) {
        const double aim = engine::sizeAimFor(f);
        const auto refused = engine::planSizeBudget(f, 100'000, aim);
        ASSERT_FALSE(refused.fits) << f.videoEncoder.toStdString();
        ASSERT_GT(refused.smallestBytes, 100'000);
        EXPECT_TRUE(refused.refusal.contains(engine::megabytesText(refused.smallestBytes)))
            << refused.refusal.toStdString();
        EXPECT_TRUE(refused.refusal.contains(QStringLiteral("0.1MB")))
            << refused.refusal.toStdString();
        EXPECT_TRUE(engine::planSizeBudget(f, refused.smallestBytes, aim).fits);
        EXPECT_FALSE(engine::planSizeBudget(f, refused.smallestBytes * 98 / 100, aim).fits);
    }
    // the older encoders need more bits for a watchable picture than x264
    EXPECT_GT(engine::planSizeBudget(picture(60, "mpeg4"), 100'000, 0.96).smallestBytes,
              engine::planSizeBudget(picture(60, "libx264"), 100'000, 0.96).smallestBytes);
}

TEST(SizeBudget, SoundWhoseSizeNoRateDecidesIsTakenAsItIs) {
    engine::SizeFacts wav = soundOnly(60);
    wav.container = "wav";
    wav.audioEncoder = "pcm_s16le";
    // a minute of 44.1 kHz stereo PCM is 10.6 MB whatever the rate list says
    EXPECT_FALSE(engine::planSizeBudget(wav, 8'000'000, 0.97).fits);
    const auto fits = engine::planSizeBudget(wav, 12'000'000, 0.97);
    ASSERT_TRUE(fits.fits);
    EXPECT_NEAR(double(fits.expectedBytes), 10'584'000, 1000);

    engine::SizeFacts flac = soundOnly(60);
    flac.container = "flac";
    flac.audioEncoder = "flac";
    const auto lossless = engine::planSizeBudget(flac, 100'000'000, 0.97);
    EXPECT_FALSE(lossless.fits);
    EXPECT_EQ(lossless.smallestBytes, 0);
    EXPECT_FALSE(lossless.refusal.isEmpty());
}

TEST(SizeBudget, AnUnknownDurationPlansNothing) {
    engine::SizeFacts f = picture(20, "libx264");
    f.durationUs = -1;
    EXPECT_FALSE(engine::planSizeBudget(f, 8'000'000, 0.96).fits);
    EXPECT_EQ(engine::expectedFileBytes(f, 1'000'000, 128'000), -1);
}

// ---- the estimate a row shows

SourceFacts clipFacts(int64_t seconds) {
    SourceFacts s;
    s.durationUs = seconds * 1'000'000;
    s.hasVideo = s.hasAudio = true;
    s.picture = QSize(1280, 720);
    s.frameRate = 25;
    s.sampleRate = 44100;
    s.channels = 2;
    return s;
}

TEST(SizeEstimate, EachModeEstimatesFromWhatItKnows) {
    const SourceFacts clip = clipFacts(60);
    // bit-rate mode: 1004's 1200 kbps and 128 kbps for a minute, 9.96 MB and the container
    const auto rates = estimatedBytes(rowFor(1004, RateSettings{}), clip);
    ASSERT_TRUE(rates);
    EXPECT_GT(*rates, 9'960'000);
    EXPECT_LT(*rates, 9'960'000 * 1.02);

    RateSettings size;
    size.mode = RateMode::TargetSize;
    size.targetBytes = 25'000'000;
    const auto target = estimatedBytes(rowFor(1004, size), clip);
    ASSERT_TRUE(target);
    EXPECT_LE(*target, 25'000'000);
    EXPECT_GE(*target, 23'000'000);
    size.targetBytes = 100'000; // cannot work: no estimate, a refusal instead
    EXPECT_FALSE(estimatedBytes(rowFor(1004, size), clip));
    EXPECT_FALSE(sizeTargetRefusal(rowFor(1004, size), clip).isEmpty());

    // quality mode: nothing until a sample tells the picture's rate
    RateSettings quality;
    quality.mode = RateMode::Quality;
    const RowSettings q = rowFor(1004, quality);
    EXPECT_TRUE(needsSample(q, clip));
    EXPECT_FALSE(estimatedBytes(q, clip));
    const auto sampled = estimatedBytes(q, clip, 2'000'000);
    ASSERT_TRUE(sampled);
    EXPECT_GT(*sampled, (2'000'000 + 128'000) * 60 / 8);
    // a format without a picture needs no sample
    EXPECT_FALSE(needsSample(rowFor(100, quality), clip));
    EXPECT_TRUE(estimatedBytes(rowFor(100, quality), clip));

    EXPECT_EQ(estimateText(12'900'000), QStringLiteral("≈12.3MB"));
    EXPECT_EQ(estimateText(524'288), QStringLiteral("≈0.5MB"));
}

TEST(SizeEstimate, ASampleStandsForRowsOfTheSamePictureOnly) {
    RateSettings quality;
    quality.mode = RateMode::Quality;
    const RowSettings a = rowFor(1004, quality);
    RowSettings renamed = a;
    renamed.outputName = "other.mp4";
    EXPECT_TRUE(samePicture(a, renamed));
    RowSettings better = a;
    better.rate.quality = 18;
    EXPECT_FALSE(samePicture(a, better));
    EXPECT_FALSE(samePicture(a, rowFor(3000, quality)));
}

} // namespace
