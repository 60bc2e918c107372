#include "MediaList.h"
#include "QtPrinters.h"
#include "TestRows.h"

#include "Formats.h"
#include "Presets.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace medialist;
using conversion::SubItem;
using medialist::testrows::rowOf;

namespace {

QString names(const MediaList& list) {
    QStringList n;
    for (const MediaRow& r : list.rows())
        n << QDir(r.inputPath).dirName();
    return n.join(' ');
}

QString numbers(const MediaList& list) {
    QStringList n;
    for (const MediaRow& r : list.rows())
        n << QString::number(r.taskNumber);
    return n.join(' ');
}

} // namespace

// Editing operations on the rows a, b, c (task numbers 1, 2, 3), one script per case: each
// step is "up N", "down N" or "remove N", and every step's result must be as listed.
TEST(MediaListEditing, MovesAndRemovalsKeepTaskNumbersWithTheirFiles) {
    struct Case {
        const char* script;
        const char* results; // "1" true, "0" false for moves; the removed name for removals
        const char* names;
        const char* numbers;
    } cases[] = {
        {"up 1", "1", "b a c", "2 1 3"},
        {"up 1;up 0", "10", "b a c", "2 1 3"}, // the first row goes no higher
        {"up 1;down 0;down 1", "111", "a c b", "1 3 2"},
        {"down 2;down 5;up -1", "000", "a b c", "1 2 3"},
        // the second row holds task 2: the numbers above it come down
        {"remove 1", "b", "a c", "1 2"},
        // after moves the numbers no longer follow the order; removal goes by the number
        {"up 2;remove 0", "1a", "c b", "2 1"},
        {"up 1;up 2;remove 2", "11a", "b c", "1 2"},
        {"remove 0;remove 0;remove 0", "abc", "", ""},
    };
    for (const Case& c : cases) {
        MediaList list;
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(list.append(rowOf(QString(QChar('a' + i)), i + 1)));
        QString results;
        for (const QString& step : QString::fromLatin1(c.script).split(';')) {
            const QStringList parts = step.split(' ');
            const int row = parts[1].toInt();
            if (parts[0] == QLatin1String("up"))
                results += list.moveUp(row) ? '1' : '0';
            else if (parts[0] == QLatin1String("down"))
                results += list.moveDown(row) ? '1' : '0';
            else
                results += QDir(list.remove(row).inputPath).dirName();
        }
        EXPECT_EQ(results, QString::fromLatin1(c.results)) << c.script;
        EXPECT_EQ(names(list), QString::fromLatin1(c.names)) << c.script;
        EXPECT_EQ(numbers(list), QString::fromLatin1(c.numbers)) << c.script;
    }
}

TEST(MediaListEditing, MovedRowsTakeTheirSettingsAndProgressAlong) {
    MediaList list;
    MediaRow a = rowOf(QStringLiteral("a.avi"), 1);
    a.settings.outputName = QStringLiteral("a-out.flv");
    a.progress.reported = true;
    a.progress.currentUs = 5'000'000;
    list.append(a);
    list.append(rowOf(QStringLiteral("b.avi"), 2));
    ASSERT_TRUE(list.moveDown(0));
    EXPECT_EQ(list.at(1).settings.outputName, QStringLiteral("a-out.flv"));
    EXPECT_EQ(list.at(1).progress, a.progress);
    EXPECT_EQ(columnText(list.at(1), columnOf(SubItem::CurrentTime)), QStringLiteral("00:00:05"));
    EXPECT_EQ(columnText(list.at(0), columnOf(SubItem::CurrentTime)), QString());
}

TEST(MediaListEditing, TheFiveHundredAndSecondRowIsRefused) {
    MediaList list;
    QSignalSpy inserted(&list, &MediaList::rowsInserted);
    for (int i = 0; i < kMaxRows; ++i)
        ASSERT_TRUE(list.append(rowOf(QStringLiteral("f%1.avi").arg(i), i + 1)));
    EXPECT_TRUE(list.isFull());
    EXPECT_FALSE(list.append(rowOf(QStringLiteral("late.avi"), 502)));
    EXPECT_EQ(list.size(), kMaxRows);
    EXPECT_EQ(inserted.count(), kMaxRows);
    list.remove(0);
    EXPECT_TRUE(list.append(rowOf(QStringLiteral("late.avi"), 502)));
}

TEST(MediaListEditing, RenameSetsTheShownNameAndTheOneTheRunWrites) {
    MediaList list;
    list.append(rowOf(QStringLiteral("clip.mp4"), 1));
    QSignalSpy changed(&list, &MediaList::rowsChanged);
    list.rename(0, QStringLiteral("holiday.flv"));
    EXPECT_EQ(columnText(list.at(0), columnOf(SubItem::OutputFile)), QStringLiteral("holiday.flv"));
    ASSERT_EQ(changed.count(), 1);
    const auto plan = list.planRun(QStringLiteral("/out"), false);
    ASSERT_EQ(plan.size(), 1u);
    EXPECT_EQ(plan[0].options.outputPath, QStringLiteral("/out/holiday.flv"));
}

// Start: the rows in order, outputs that two rows share numbered unless overwriting.
TEST(MediaListRun, PlanningNamesClashFreeAndNumbersTasksInRowOrder) {
    struct Case {
        bool overwrite;
        const char* outputs; // the output names the rows end with
    } cases[] = {
        {false, "clip.flv clip_1.flv other.flv clip_2.flv"},
        {true, "clip.flv clip.flv other.flv clip.flv"},
    };
    for (const Case& c : cases) {
        MediaList list;
        list.append(rowOf(QStringLiteral("clip.mp4"), 4));
        list.append(rowOf(QStringLiteral("clip.avi"), 1)); // the same output name
        list.append(rowOf(QStringLiteral("other.mkv"), 2));
        list.append(rowOf(QStringLiteral("clip.mov"), 3));
        MediaRow& noVideo = const_cast<MediaRow&>(list.at(3));
        noVideo.settings.profile.Video_DisableVideo = true;
        const QString folder = QStringLiteral("/nowhere/out");
        const auto plan = list.planRun(folder, c.overwrite);
        ASSERT_EQ(plan.size(), 4u);
        QStringList outputs;
        for (int i = 0; i < list.size(); ++i) {
            const MediaRow& r = list.at(i);
            outputs << r.settings.outputName;
            EXPECT_EQ(r.taskNumber, i + 1);
            const conversion::TaskOptions& o = plan[i].options;
            EXPECT_EQ(o.input.FileName, r.inputPath);
            EXPECT_EQ(o.outputPath, folder + QDir::separator() + r.settings.outputName);
            EXPECT_EQ(o.output.FileExt, QStringLiteral(".flv")); // the row's settings applied
            EXPECT_EQ(o.output.VideoBitrate, 816000);
        }
        EXPECT_EQ(outputs.join(' '), QString::fromLatin1(c.outputs)) << c.overwrite;
        EXPECT_TRUE(plan[3].options.output.DisableVideo);
        EXPECT_FALSE(plan[0].options.output.DisableVideo);
    }
}

TEST(MediaListTexts, RowShowsProbeChoiceAndProgress) {
    MediaRow r = rowOf(QStringLiteral("clip.avi"), 7);
    EXPECT_EQ(columnText(r, 0), QStringLiteral("/in/clip.avi"));
    EXPECT_EQ(columnText(r, columnOf(SubItem::Duration)), QStringLiteral("00:01:30"));
    EXPECT_EQ(columnText(r, columnOf(SubItem::FileSize)), QStringLiteral("12.5MB"));
    EXPECT_EQ(columnText(r, columnOf(SubItem::TaskNumber)), QStringLiteral("7"));
    EXPECT_EQ(columnText(r, columnOf(SubItem::FormatKey)), QStringLiteral("100"));
    EXPECT_EQ(columnText(r, columnOf(SubItem::PresetPositions)), QStringLiteral("000310000901"));
    EXPECT_EQ(columnText(r, columnOf(SubItem::VideoBitrate)), QStringLiteral("816000"));
    EXPECT_EQ(columnText(r, columnOf(SubItem::DisableVideo)), QStringLiteral("False"));
    EXPECT_EQ(columnText(r, columnOf(SubItem::Progress)), QString());
    r.probe.durationUs = 0;
    EXPECT_EQ(columnText(r, columnOf(SubItem::Duration)), QStringLiteral("N/A"));

    // progress reports, as the engine sends them, then the end of the task
    MediaList list;
    list.append(r);
    struct Report {
        int64_t current, total, size;
        int fps;
        const char* progress;
        std::optional<int> bar;
        const char* fpsText;
    } reports[] = {
        {2'000'000, 8'000'000, 2'097'152, 25, "25%", 25, "25"},
        {4'000'000, 8'000'000, 2'097'152, 0, "50%", 50, "25"}, // a rate of 0 keeps the last
        {9'000'000, 8'000'000, 2'097'152, 30, "112%", 100, "30"},
        {3'000'000, 0, 2'097'152, 30, "N/A", std::nullopt, "30"}, // unknown duration
    };
    for (const Report& rep : reports) {
        engine::TProgressInfo info;
        info.TaskIndex = 0;
        info.CurrentDuration = rep.current;
        info.TotalDuration = rep.total;
        info.CurrentSize = rep.size;
        info.FPS = rep.fps;
        list.setProgress(0, info);
        const MediaRow& now = list.at(0);
        EXPECT_EQ(columnText(now, columnOf(SubItem::Progress)), QString::fromLatin1(rep.progress));
        EXPECT_EQ(progressPercent(now.progress), rep.bar) << rep.progress;
        EXPECT_EQ(columnText(now, columnOf(SubItem::Fps)), QString::fromLatin1(rep.fpsText));
        EXPECT_EQ(columnText(now, columnOf(SubItem::ConvertedSize)), QStringLiteral("2MB"))
            << rep.progress;
    }
    list.setFinished(0);
    EXPECT_EQ(columnText(list.at(0), columnOf(SubItem::Progress)), QStringLiteral("100%"));
    EXPECT_EQ(progressPercent(list.at(0).progress), 100);
    EXPECT_EQ(columnText(list.at(0), columnOf(SubItem::CurrentTime)), QStringLiteral("00:00:03"));
}

// What a model or a save file sees: "about to" before the change, the change after it.
TEST(MediaListSignals, ObserversSeeTheListBeforeAndAfterEachChange) {
    MediaList list;
    QStringList seen;
    QObject::connect(&list, &MediaList::rowsAboutToBeInserted, [&](int f, int l) {
        seen << QStringLiteral("+%1-%2 at size %3").arg(f).arg(l).arg(list.size());
    });
    QObject::connect(&list, &MediaList::rowsInserted,
                     [&](int, int) { seen << QStringLiteral("size %1").arg(list.size()); });
    QObject::connect(&list, &MediaList::rowsAboutToBeRemoved, [&](int f, int) {
        seen << QStringLiteral("-%1 at size %2").arg(f).arg(list.size());
    });
    QObject::connect(&list, &MediaList::rowsRemoved,
                     [&](int, int) { seen << QStringLiteral("size %1").arg(list.size()); });
    QObject::connect(&list, &MediaList::rowsChanged, [&](int f, int l, RowParts parts) {
        seen << QStringLiteral("changed %1-%2 %3").arg(f).arg(l).arg(parts.toInt());
    });
    QObject::connect(&list, &MediaList::aboutToBeCleared, [&] { seen << QStringLiteral("clear"); });
    QObject::connect(&list, &MediaList::cleared,
                     [&] { seen << QStringLiteral("size %1").arg(list.size()); });
    list.append(rowOf(QStringLiteral("a.avi"), 1));
    list.append(rowOf(QStringLiteral("b.avi"), 2));
    list.moveUp(1);
    list.remove(1); // a, task 1: b's number comes down
    list.clear();
    EXPECT_EQ(seen,
              QStringList({"+0-0 at size 0", "size 1", "+1-1 at size 1", "size 2", "changed 0-1 59",
                           "-1 at size 2", "size 1", "changed 0-0 2", "clear", "size 0"}));
}

// What a row shows of its settings follows every change of its choice, and a choice outside
// the catalogue's lists changes neither the lists nor the row.
TEST(MediaListTexts, ARowShowsWhatItsChoiceGives) {
    using catalogue::PresetKind;
    conversion::CatalogueChoice shown;
    MediaRow row = rowOf(QStringLiteral("clip.avi"), 1);
    auto text = [&row](SubItem s) { return columnText(row, columnOf(s)); };
    // category 2 (audio), its WAV format; category 1, DVD; a preset change
    ASSERT_TRUE(shown.chooseCategory(2, row.settings));
    ASSERT_TRUE(shown.chooseFormat(2, row.settings));
    EXPECT_EQ(text(SubItem::OutputFile), QStringLiteral("clip.wav"));
    EXPECT_EQ(text(SubItem::FormatKey), QStringLiteral("302"));
    EXPECT_EQ(text(SubItem::DisableVideo), QStringLiteral("True"));
    ASSERT_TRUE(shown.chooseCategory(1, row.settings) && shown.chooseFormat(11, row.settings));
    EXPECT_EQ(text(SubItem::TargetType), QStringLiteral("dvd"));
    EXPECT_EQ(text(SubItem::NormType), QStringLiteral("PAL"));
    EXPECT_EQ(text(SubItem::OutputFile), QStringLiteral("clip.mpg"));
    ASSERT_TRUE(shown.choosePreset(PresetKind::AudioBitrate, 1, row.settings));
    EXPECT_EQ(text(SubItem::PresetPositions).mid(4, 2), QStringLiteral("01"));
    EXPECT_EQ(text(SubItem::AudioBitrate),
              QString::number(row.settings.profile.Video_AudioBitrate));

    // selecting another row shows its choice; a row whose choice lies outside the lists
    // changes neither the lists nor itself
    MediaRow flv = rowOf(QStringLiteral("b.avi"), 2);
    ASSERT_TRUE(shown.restore(flv.settings));
    EXPECT_EQ(shown.formatCode(), 1100);
    MediaRow broken = flv;
    broken.settings.choice.presets[catalogue::index(PresetKind::FrameRate)] = 99;
    const conversion::RowSettings before = broken.settings;
    ASSERT_TRUE(shown.restore(row.settings));
    EXPECT_FALSE(shown.restore(broken.settings));
    EXPECT_EQ(broken.settings, before);
    EXPECT_EQ(shown.formatCode(), 11);
}

// After a restore, rows whose output was complete before sit a run out until the user changes
// them; a list of nothing else converts whole again.
TEST(MediaListRun, RowsConvertedBeforeARestoreSitTheRunOut) {
    auto converted = [](const QString& name, int task) {
        MediaRow r = rowOf(name, task);
        r.progress.finished = true;
        r.alreadyConverted = true;
        return r;
    };
    MediaList list;
    list.append(converted(QStringLiteral("a.avi"), 1));
    list.append(rowOf(QStringLiteral("b.avi"), 2));
    list.append(converted(QStringLiteral("c.avi"), 3));
    const auto plan = list.planRun(QStringLiteral("/nowhere"), false);
    ASSERT_EQ(plan.size(), 1u);
    EXPECT_EQ(plan[0].row, 1);
    EXPECT_EQ(plan[0].options.input.FileName, QStringLiteral("/in/b.avi"));
    EXPECT_EQ(numbers(list), QStringLiteral("0 1 0"));
    EXPECT_EQ(columnText(list.at(0), columnOf(SubItem::Progress)), QStringLiteral("100%"));

    // removing a row that has no task leaves the others' numbers alone
    list.append(rowOf(QStringLiteral("d.avi"), 2));
    list.remove(0);
    EXPECT_EQ(numbers(list), QStringLiteral("1 0 2"));

    // a new choice or name makes the row one to convert again, without its old 100%
    QSignalSpy changed(&list, &MediaList::rowsChanged);
    conversion::RowSettings other = list.at(1).settings;
    other.outputName = QStringLiteral("c2.flv");
    list.setSettings(1, other);
    EXPECT_FALSE(list.at(1).alreadyConverted);
    EXPECT_EQ(columnText(list.at(1), columnOf(SubItem::Progress)), QString());
    ASSERT_EQ(changed.count(), 1);
    EXPECT_TRUE(changed[0][2].value<RowParts>() & RowPart::Finished);
    list.append(converted(QStringLiteral("e.avi"), 4));
    list.rename(3, QStringLiteral("e2.flv"));
    EXPECT_FALSE(list.at(3).alreadyConverted);

    MediaList done;
    done.append(converted(QStringLiteral("a.avi"), 1));
    done.append(converted(QStringLiteral("b.avi"), 2));
    EXPECT_EQ(done.planRun(QStringLiteral("/nowhere"), false).size(), 2u);
    EXPECT_EQ(numbers(done), QStringLiteral("1 2"));
    EXPECT_FALSE(done.at(0).alreadyConverted);
    EXPECT_EQ(columnText(done.at(1), columnOf(SubItem::Progress)), QString());
}

// Start converts each row with what its settings say now, also after its format changed: a row
// added as VCD and then made an FLV row is no disc any more.
TEST(MediaListRun, ARowWhoseFormatChangedConvertsWithTheNewFormatOnly) {
    MediaList list;
    list.append(rowOf(QStringLiteral("disc.avi"), 1, 13)); // VCD
    list.setSettings(0, rowOf(QStringLiteral("disc.avi"), 1, 1100).settings);
    const auto plan = list.planRun(QStringLiteral("/nowhere"), true);
    ASSERT_EQ(plan.size(), 1u);
    const engine::TOutputOptions& o = plan[0].options.output;
    EXPECT_EQ(o.TargetType, engine::ttIgnore);
    EXPECT_EQ(o.NormType, engine::ntAuto);
    EXPECT_EQ(o.FileExt, QStringLiteral(".flv"));
    EXPECT_EQ(o.VideoBitrate, 816000);
}

// "将当前格式应用到所有文件": rows of different formats all take the shown choice, with names
// made anew from their inputs and kept clear of files on disk, of each other and of inputs.
TEST(MediaListEditing, ApplyToAllGivesEveryRowTheChoiceAndFreshNames) {
    QTemporaryDir out;
    const QString folder = QDir::toNativeSeparators(out.path());
    QFile existing(out.filePath(QStringLiteral("clip.wav")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    const QString inputInOut = QDir(folder).filePath(QStringLiteral("x.wav"));

    conversion::CatalogueChoice wav;
    ASSERT_TRUE(wav.chooseCategory(2)); // 常用音频
    ASSERT_TRUE(wav.chooseFormat(2));   // WAV
    ASSERT_TRUE(wav.choosePreset(catalogue::PresetKind::SampleRate, 0));

    struct Case {
        bool overwrite;
        const char* names;
    } cases[] = {
        {false, "clip_1.wav clip_2.wav other.wav x_1.wav"},
        // overwriting: files on disk and names of other rows do not count, inputs still do
        {true, "clip.wav clip.wav other.wav x_1.wav"},
    };
    for (const Case& c : cases) {
        MediaList list;
        list.append(rowOf(QStringLiteral("clip.mp4"), 4, 1100));
        list.append(rowOf(QStringLiteral("clip.avi"), 1, 100)); // an MP3 row
        MediaRow vcd = rowOf(QStringLiteral("other.mkv"), 2, 13);
        vcd.progress.finished = vcd.alreadyConverted = true;
        list.append(vcd);
        MediaRow inOut = rowOf(QStringLiteral("x.mov"), 3, 1100);
        inOut.inputPath = inputInOut;
        inOut.settings.edit.startUs = 2'000'000; // how a row is cut stays its own
        inOut.settings.edit.audioTrack = 2;
        list.append(inOut);
        QSignalSpy changed(&list, &MediaList::rowsChanged);

        list.applyToAll(wav, folder, c.overwrite);

        EXPECT_EQ(changed.count(), 1);
        QStringList outputs;
        for (int i = 0; i < list.size(); ++i) {
            const MediaRow& r = list.at(i);
            outputs << r.settings.outputName;
            EXPECT_EQ(r.settings.choice, wav.current()) << i;
            EXPECT_EQ(r.settings.profile, wav.profile()) << i;
            EXPECT_FALSE(r.alreadyConverted) << i;
        }
        EXPECT_EQ(outputs.join(' '), QString::fromLatin1(c.names)) << c.overwrite;
        EXPECT_EQ(numbers(list), QStringLiteral("4 1 2 3"));
        EXPECT_EQ(list.at(1).inputPath, QStringLiteral("/in/clip.avi"));
        EXPECT_EQ(list.at(3).inputPath, inputInOut);
        EXPECT_EQ(list.at(3).settings.edit, inOut.settings.edit);
        EXPECT_EQ(list.at(0).settings.edit, conversion::EditSettings{});
        EXPECT_EQ(columnText(list.at(0), columnOf(SubItem::FormatKey)), QStringLiteral("302"));
    }
}

// A trimmed row shows and weighs the span it converts; the engine's reports for its task count
// that span too.
TEST(MediaListTexts, ATrimmedRowShowsTheLengthItConverts) {
    MediaRow r = rowOf(QStringLiteral("a.avi"), 1); // 90.5 s
    struct Case {
        int64_t start, end;
        const char* shown;
        int64_t toConvert;
    } cases[] = {
        {0, 0, "00:01:30", 90'500'000},
        {30'000'000, 0, "00:01:00", 60'500'000},
        {30'000'000, 45'000'000, "00:00:15", 15'000'000},
        {0, 200'000'000, "00:01:30", 90'500'000},
    };
    for (const Case& c : cases) {
        r.settings.edit.startUs = c.start;
        r.settings.edit.endUs = c.end;
        EXPECT_EQ(columnText(r, columnOf(SubItem::Duration)), QString::fromLatin1(c.shown));
        EXPECT_EQ(durationToConvertUs(r), c.toConvert);
    }
}

// What a row shows after its task ended badly: a failure until the row's next run begins, and
// a stop for a row that Stop ended before it finished (its partial file is gone).
TEST(MediaListRun, FailedAndStoppedRowsShowWhatIsLeft) {
    MediaList list;
    for (const char* n : {"a.avi", "b.avi", "c.avi", "d.avi"})
        list.append(rowOf(QString::fromLatin1(n), 0));
    engine::TProgressInfo report;
    report.CurrentDuration = 45'250'000;
    report.TotalDuration = 90'500'000;
    report.CurrentSize = 1'048'576;
    for (int i = 0; i < 3; ++i)
        list.setProgress(i, report);
    list.setFinished(0);
    list.setFailed(1, QStringLiteral("无法打开输入文件“/in/b.avi”"));
    auto shown = [&list](int row) {
        return columnText(list.at(row), columnOf(SubItem::Progress)) + QLatin1Char('|') +
               columnText(list.at(row), columnOf(SubItem::ConvertedSize));
    };
    EXPECT_EQ(shown(0), QStringLiteral("100%|1MB"));
    EXPECT_EQ(shown(1), QStringLiteral("失败|1MB"));
    EXPECT_FALSE(progressPercent(list.at(1).progress));
    EXPECT_EQ(shown(2), QStringLiteral("50%|1MB"));

    list.runStopped();
    EXPECT_EQ(shown(0), QStringLiteral("100%|1MB"));
    EXPECT_EQ(shown(1), QStringLiteral("失败|1MB"));
    // stopped half way: says so, with the estimate of its size again; a row not begun is blank
    const QString estimate = conversion::estimateText(*estimatedBytes(list.at(2)));
    EXPECT_EQ(shown(2), QStringLiteral("已停止|") + estimate);
    EXPECT_FALSE(progressPercent(list.at(2).progress));
    EXPECT_EQ(shown(3), QStringLiteral("|") + estimate);
    list.runStopped(); // a second Stop changes nothing
    EXPECT_EQ(shown(2), QStringLiteral("已停止|") + estimate);

    // the next run takes the failure and stop marks away; the rows convert again
    list.planRun(QStringLiteral("/nowhere"), true);
    EXPECT_FALSE(list.at(1).progress.failed);
    EXPECT_FALSE(shown(1).startsWith(QStringLiteral("失败"))) << shown(1).toStdString();
    EXPECT_EQ(shown(2), QStringLiteral("|") + estimate);
}
