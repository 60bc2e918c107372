// Rows in the size and quality modes: the percent of a task of several passes, the estimate
// "转换大小" shows before a run and gives up to the real size, and the sample encodes the quality
// mode's estimate waits for.
#include "MediaList.h"
#include "QtPrinters.h"
#include "QualitySampler.h"
#include "TestRows.h"

#include <QTest>
#include <gtest/gtest.h>

#include <mutex>
#include <set>

using namespace medialist;
using medialist::testrows::rowOf;

namespace {

QString convertedSize(const MediaRow& row) {
    return columnText(row, columnOf(conversion::SubItem::ConvertedSize));
}
QString progressShown(const MediaRow& row) {
    return columnText(row, columnOf(conversion::SubItem::Progress));
}

engine::TProgressInfo passReport(int pass, int passCount, int64_t current) {
    engine::TProgressInfo r;
    r.TaskIndex = 0;
    r.Pass = pass;
    r.PassCount = passCount;
    r.CurrentDuration = current;
    r.TotalDuration = 10'000'000;
    r.CurrentSize = 3'145'728;
    return r;
}

TEST(RatedRows, BothPassesCountInThePercentAndTheRowSaysWhichOneRuns) {
    MediaList list;
    list.append(rowOf(QStringLiteral("a.avi"), 1, 1004));
    struct Case {
        int pass, count;
        int64_t current;
        int percent;
        const char* text;
    };
    const Case cases[] = {
        {1, 2, 5'000'000, 25, "第1遍 25%"},
        {2, 2, 0, 50, "第2遍 50%"},
        {2, 2, 5'000'000, 75, "第2遍 75%"},
        {3, 3, 3'000'000, 76, "第3遍 76%"}, // a pass after an overrun
        {0, 0, 5'000'000, 50, "50%"},       // a task of one pass, as always
        {1, 1, 5'000'000, 50, "50%"},
    };
    for (const Case& c : cases) {
        list.setProgress(0, passReport(c.pass, c.count, c.current));
        EXPECT_EQ(progressPercent(list.at(0).progress).value_or(-1), c.percent) << c.text;
        EXPECT_EQ(progressShown(list.at(0)), QString::fromUtf8(c.text));
    }
}

TEST(RatedRows, TheEstimateShowsUntilTheRowReportsAndAfterAStop) {
    MediaList list;
    MediaRow row = rowOf(QStringLiteral("a.avi"), 1, 1004); // 1200 + 128 kbps
    row.probe.durationUs = 60'000'000;
    list.append(row);
    const QString estimate = convertedSize(list.at(0));
    ASSERT_TRUE(estimate.startsWith(QStringLiteral("≈"))) << estimate.toStdString();
    EXPECT_EQ(estimate, conversion::estimateText(*estimatedBytes(list.at(0))));

    list.setProgress(0, passReport(0, 0, 1'000'000));
    EXPECT_EQ(convertedSize(list.at(0)), QStringLiteral("3MB"));
    list.runStopped(); // its partial file is gone: the estimate again
    EXPECT_EQ(convertedSize(list.at(0)), estimate);
    list.setProgress(0, passReport(0, 0, 60'000'000));
    list.setFinished(0);
    EXPECT_EQ(convertedSize(list.at(0)), QStringLiteral("3MB"));

    // a size target shows what its file comes to, a file of unknown length nothing
    MediaRow sized = rowOf(QStringLiteral("b.avi"), 2, 1004);
    sized.settings.rate.mode = conversion::RateMode::TargetSize;
    sized.settings.rate.targetBytes = 8'000'000;
    list.append(sized);
    const auto bytes = estimatedBytes(list.at(1));
    ASSERT_TRUE(bytes);
    EXPECT_LE(*bytes, 8'000'000);
    sized.probe.durationUs = -1;
    list.append(sized);
    EXPECT_TRUE(convertedSize(list.at(2)).isEmpty());
}

// The row is planned when it is added and when its settings change; its estimate follows the
// change, and a row changed behind the list's back is planned for the estimate instead.
TEST(RatedRows, TheRowsPlanFollowsItsSettings) {
    MediaList list;
    MediaRow row = rowOf(QStringLiteral("a.avi"), 1, 1004);
    row.probe.durationUs = 60'000'000;
    list.append(row);
    ASSERT_TRUE(list.at(0).plan && list.at(0).plan->plan);
    EXPECT_EQ(list.at(0).plan->settings, list.at(0).settings);
    const int64_t whole = *estimatedBytes(list.at(0));

    conversion::RowSettings trimmed = list.at(0).settings;
    trimmed.edit.endUs = 30'000'000;
    list.setSettings(0, trimmed);
    EXPECT_EQ(list.at(0).plan->settings, trimmed);
    EXPECT_EQ(list.at(0).plan->plan->durationUs, 30'000'000);
    const int64_t half = *estimatedBytes(list.at(0));
    EXPECT_NEAR(double(half) / double(whole), 0.5, 0.02);

    MediaRow changed = list.at(0); // keeps the plan of the trimmed settings
    changed.settings.edit.endUs = 0;
    EXPECT_EQ(*estimatedBytes(changed), whole);
}

TEST(RatedRows, ASampleGoesToEveryRowOfThatInputAndPicture) {
    MediaList list;
    MediaRow q = rowOf(QStringLiteral("a.avi"), 1, 1004);
    q.settings.rate.mode = conversion::RateMode::Quality;
    list.append(q);
    MediaRow other = q;
    other.settings.rate.quality = 30; // another picture
    list.append(other);
    list.append(q);
    MediaRow otherInput = rowOf(QStringLiteral("b.avi"), 4, 1004);
    otherInput.settings.rate = q.settings.rate;
    list.append(otherInput);
    // until its sample is measured a row says that its estimate is coming
    const QString waiting = QStringLiteral("估算中…");
    for (int i = 0; i < list.size(); ++i)
        EXPECT_EQ(convertedSize(list.at(i)), waiting) << i;

    list.setSampledVideoBitrate(q.inputPath, q.settings, 2'000'000);
    EXPECT_TRUE(convertedSize(list.at(0)).startsWith(QStringLiteral("≈")));
    EXPECT_EQ(convertedSize(list.at(1)), waiting);
    EXPECT_TRUE(convertedSize(list.at(2)).startsWith(QStringLiteral("≈")));
    EXPECT_EQ(convertedSize(list.at(3)), waiting);
    // a new quality makes the sample stale
    conversion::RowSettings better = list.at(0).settings;
    better.rate.quality = 18;
    list.setSettings(0, better);
    EXPECT_EQ(convertedSize(list.at(0)), waiting);
    // a sample that could not be measured leaves the cell empty: nothing is coming
    list.setSampledVideoBitrate(q.inputPath, better, 0);
    EXPECT_TRUE(convertedSize(list.at(0)).isEmpty());
}

// The sampler with a sample function of the test's own: which rows it asks about, one at a
// time, and that it waits while held.
class Samples {
public:
    std::optional<int64_t> operator()(const QString& input, const conversion::RowSettings& s,
                                      const std::atomic<bool>&) {
        const std::lock_guard lock(mutex_);
        ++running_;
        most_ = std::max(most_, running_);
        asked_.push_back(input + QStringLiteral(" q%1").arg(s.rate.quality));
        --running_;
        return 1'500'000;
    }
    QStringList asked() const {
        const std::lock_guard lock(mutex_);
        return asked_;
    }
    int most() const {
        const std::lock_guard lock(mutex_);
        return most_;
    }

private:
    mutable std::mutex mutex_;
    QStringList asked_;
    int running_ = 0, most_ = 0;
};

TEST(QualitySampler, SamplesEveryRowThatWaitsForOneOnceAndHoldsDuringARun) {
    MediaList list;
    auto samples = std::make_shared<Samples>();
    QualitySampler sampler(
        &list, [samples](const QString& input, const conversion::RowSettings& s,
                         const std::atomic<bool>& cancel) { return (*samples)(input, s, cancel); });
    MediaRow q = rowOf(QStringLiteral("a.avi"), 1, 1004);
    q.settings.rate.mode = conversion::RateMode::Quality;
    list.append(q);
    list.append(q); // the same picture: one sample serves both
    list.append(rowOf(QStringLiteral("b.avi"), 3, 1004)); // bit-rate mode: no sample
    MediaRow sound = rowOf(QStringLiteral("c.wav"), 4, 100);
    sound.settings.rate.mode = conversion::RateMode::Quality; // no picture: no sample
    list.append(sound);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sampler.busy(); }, 5000));
    EXPECT_EQ(samples->asked(), QStringList{"/in/a.avi q23"});
    EXPECT_FALSE(convertedSize(list.at(0)).isEmpty());
    EXPECT_FALSE(convertedSize(list.at(1)).isEmpty());

    sampler.setHeld(true);
    conversion::RowSettings better = list.at(1).settings;
    better.rate.quality = 18;
    list.setSettings(1, better);
    QTest::qWait(100);
    EXPECT_EQ(samples->asked().size(), 1) << "nothing starts while held";
    sampler.setHeld(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sampler.busy(); }, 5000));
    EXPECT_EQ(samples->asked(), (QStringList{"/in/a.avi q23", "/in/a.avi q18"}));
    EXPECT_EQ(samples->most(), 1);
}

TEST(QualitySampler, ASampleThatFailsIsNotTriedAgainAndTheEndCancelsOneUnderWay) {
    MediaList list;
    std::atomic<int> calls{0};
    std::atomic<bool> sawCancel{false};
    {
        QualitySampler sampler(&list,
                               [&](const QString&, const conversion::RowSettings& s,
                                   const std::atomic<bool>& cancel) -> std::optional<int64_t> {
                                   ++calls;
                                   if (s.rate.quality == 23)
                                       return std::nullopt; // the encoder could not do it
                                   while (!cancel.load())   // a sample that takes long
                                       std::this_thread::sleep_for(std::chrono::milliseconds(5));
                                   sawCancel = true;
                                   return std::nullopt;
                               });
        MediaRow q = rowOf(QStringLiteral("a.avi"), 1, 1004);
        q.settings.rate.mode = conversion::RateMode::Quality;
        list.append(q);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !sampler.busy(); }, 5000));
        QTest::qWait(50);
        EXPECT_EQ(calls.load(), 1);
        EXPECT_TRUE(convertedSize(list.at(0)).isEmpty());

        conversion::RowSettings slow = list.at(0).settings;
        slow.rate.quality = 40;
        list.setSettings(0, slow);
        ASSERT_TRUE(QTest::qWaitFor([&] { return calls.load() == 2; }, 5000));
    }
    EXPECT_TRUE(sawCancel.load());
}

} // namespace

// "将当前格式应用到所有文件" is refused for the rows whose size target fitted and would not with
// the shown format; rows whose target still fits, or that have none, say nothing.
TEST(RatedRows, ApplyingAFormatToAllNamesTheRowsWhoseTargetItBreaks) {
    conversion::RateSettings small;
    small.mode = conversion::RateMode::TargetSize;
    small.targetBytes = 400'000; // 90 s of sound at a low rate, nothing like a picture
    MediaList list;
    for (const char* name : {"a.avi", "b.avi"}) {
        MediaRow r = rowOf(QString::fromLatin1(name), 1, 100); // MP3
        r.settings.rate = small;
        ASSERT_TRUE(conversion::sizeTargetRefusal(r.settings, sourceFactsOf(r.probe)).isEmpty());
        list.append(r);
    }
    list.append(rowOf(QStringLiteral("c.avi"), 3, 100)); // no target

    conversion::CatalogueChoice mp4;
    const auto pos = catalogue::positionsOfFormat(1004);
    mp4.chooseCategory(pos->category);
    mp4.chooseFormat(pos->format);
    mp4.chooseRate(small);
    const QStringList lost = list.targetsLostByApplyToAll(mp4, QStringLiteral("/out"), true);
    ASSERT_EQ(lost.size(), 3) << lost.join('\n').toStdString();
    EXPECT_TRUE(lost[0].startsWith(QStringLiteral("第1行（a.avi）：目标大小 0.38MB 太小")))
        << lost[0].toStdString();
    EXPECT_TRUE(lost[2].startsWith(QStringLiteral("第3行（c.avi）"))) << lost[2].toStdString();
    EXPECT_EQ(list.at(0).settings.choice.format, rowOf("a.avi", 1, 100).settings.choice.format)
        << "nothing changed";

    // the rows' own format with that target breaks none
    conversion::CatalogueChoice mp3;
    const auto sound = catalogue::positionsOfFormat(100);
    mp3.chooseCategory(sound->category);
    mp3.chooseFormat(sound->format);
    mp3.chooseRate(small);
    EXPECT_TRUE(list.targetsLostByApplyToAll(mp3, QStringLiteral("/out"), true).isEmpty());
}
