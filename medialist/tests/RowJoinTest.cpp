// Joined rows in the list: joining and giving the rows back with their settings, the task a run
// makes of them, the list file and a restore after a crash, and one format for all rows that
// leaves the parts' edits alone.
#include "RowJoin.h"
#include "AddQueue.h"
#include "ListFile.h"
#include "QtPrinters.h"
#include "TestRows.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace medialist;

namespace {

// Three rows, the second trimmed and cropped, the third with another sound track.
MediaList& threeRows(MediaList& list) {
    // rowOf gives every row 90.5 s. b's trim from 10 s to 30 s therefore leaves 20 s, and the
    // duration checks below add up these numbers.
    MediaRow a = testrows::rowOf(QStringLiteral("a.avi"), 1);
    MediaRow b = testrows::rowOf(QStringLiteral("b.avi"), 2);
    b.settings.edit.startUs = 10'000'000;
    b.settings.edit.endUs = 30'000'000;
    b.settings.edit.crop = QRect(0, 0, 320, 240);
    MediaRow c = testrows::rowOf(QStringLiteral("c.avi"), 3);
    c.settings.edit.audioTrack = 2;
    c.settings.outputName = QStringLiteral("renamed.flv");
    for (MediaRow* r : {&a, &b, &c})
        EXPECT_TRUE(list.append(*r));
    return list;
}

// Collects the input paths in list order, so a test can check where unjoined rows land.
QStringList inputsOf(const MediaList& list) {
    QStringList inputs;
    for (const MediaRow& r : list.rows())
        inputs << r.inputPath;
    return inputs;
}

TEST(RowJoin, JoinedRowsComeBackWithTheirSettings) {
    MediaList list;
    threeRows(list);
    const std::vector<MediaRow> before = list.rows();

    // Chosen in any order, they join in list order in the place of the first.
    ASSERT_EQ(list.join({2, 0}), 0);
    ASSERT_EQ(list.size(), 2);
    const MediaRow& joined = list.at(0);
    ASSERT_TRUE(joined.joined());
    ASSERT_EQ(joined.parts.size(), 2u);
    EXPECT_EQ(joined.parts[0].inputPath, QStringLiteral("/in/a.avi"));
    EXPECT_EQ(joined.parts[1].inputPath, QStringLiteral("/in/c.avi"));
    EXPECT_EQ(joined.inputPath, QStringLiteral("/in/a.avi"));
    EXPECT_EQ(joined.settings.outputName, before[0].settings.outputName);
    EXPECT_EQ(joined.taskNumber, 1);
    EXPECT_EQ(list.at(1).taskNumber, 2) << "the numbers close up";
    // a and c are both untrimmed, so 2 × 90.5 s = 181 s, which the Duration column shows as
    // 00:03:01.
    EXPECT_EQ(durationToConvertUs(joined), 2 * 90'500'000);
    EXPECT_EQ(columnText(joined, columnOf(conversion::SubItem::Duration)),
              QStringLiteral("00:03:01"));
    // One row alone becomes a joined row of one part (its editor takes spans of its file).
    ASSERT_EQ(list.join({1}), 1);
    EXPECT_EQ(list.at(1).parts.size(), 1u);
    EXPECT_EQ(list.join({1}), -1) << "a joined row alone stays as it is";

    // A joined row joined again gives its parts.
    ASSERT_EQ(list.join({0, 1}), 0);
    ASSERT_EQ(list.at(0).parts.size(), 3u);
    EXPECT_EQ(durationToConvertUs(list.at(0)), 90'500'000 + 20'000'000 + 90'500'000);

    // Unjoining puts the parts back as rows in part order at the joined row's place. Each row
    // comes back with the settings it had before joining, including b's trim and c's own output
    // name. Row 0 is then a plain row, so unjoining it again gives -1.
    ASSERT_EQ(list.unjoin(0), 0);
    EXPECT_EQ(inputsOf(list), QStringList({"/in/a.avi", "/in/c.avi", "/in/b.avi"}));
    EXPECT_EQ(list.at(0).settings, before[0].settings);
    EXPECT_EQ(list.at(1).settings, before[2].settings);
    EXPECT_EQ(list.at(2).settings, before[1].settings);
    EXPECT_EQ(list.unjoin(0), -1);
}

TEST(RowJoin, ARunConvertsAJoinedRowAsOneTaskOfItsParts) {
    MediaList list;
    threeRows(list);
    ASSERT_EQ(list.join({1, 2}), 1);
    const std::vector<PlannedTask> run = list.planRun(QStringLiteral("/out"), false);
    ASSERT_EQ(run.size(), 2u);
    EXPECT_TRUE(run[0].options.input.JoinParts.isEmpty()) << "an unedited row as before";
    // The joined row of b and c takes b's file name. The edits move into its parts, and its own
    // input and output carry none.
    const engine::TInputOptions& in = run[1].options.input;
    ASSERT_EQ(in.JoinParts.size(), 2);
    EXPECT_EQ(in.FileName, QStringLiteral("/in/b.avi"));
    EXPECT_EQ(in.JoinParts[0].TimeStart, 10'000'000);
    // TimeLength is the span's length, 30 s − 10 s, not its end.
    EXPECT_EQ(in.JoinParts[0].TimeLength, 20'000'000);
    EXPECT_EQ(in.JoinParts[0].CropWidth, 320);
    EXPECT_EQ(in.JoinParts[0].Title, QStringLiteral("b.avi"));
    // c's row asked for audio track 2, and its part is expected to carry 1.
    EXPECT_EQ(in.JoinParts[1].AudioTrack, 1);
    // An untrimmed part has no start of its own, shown as -1.
    EXPECT_EQ(in.JoinParts[1].TimeStart, -1);
    // The whole starts at its beginning and has no edit of its own.
    EXPECT_LE(in.TimeStart, 0);
    EXPECT_LE(run[1].options.output.TimeLength, 0);
    EXPECT_LE(run[1].options.output.CropWidth, 0);
    // The output is named after the first part's input, b. c's "renamed.flv" does not carry over.
    EXPECT_EQ(run[1].options.outputPath, QStringLiteral("/out/b.flv"));
}

TEST(RowJoin, SpansOfOneFileAreItsPartsNumbered) {
    const MediaRow row = testrows::rowOf(QStringLiteral("talk.avi"), 1);
    // A span ending at 0 runs to the file's end. So the second span is 60 s to 90.5 s, 30.5 s
    // long, and the two together last 5 + 30.5 s.
    MediaRow joined = joinedRow(spanParts(row, {{0, 5'000'000}, {60'000'000, 0}}));
    ASSERT_EQ(joined.parts.size(), 2u);
    EXPECT_EQ(durationToConvertUs(joined), 5'000'000 + 30'500'000);
    const QList<engine::TJoinPart> parts = joinPartsOf(joined);
    ASSERT_EQ(parts.size(), 2);
    // Parts cut from one file are titled by their number, since they share a file name.
    EXPECT_EQ(parts[0].Title, QStringLiteral("片段 1"));
    EXPECT_EQ(parts[1].Title, QStringLiteral("片段 2"));
    EXPECT_EQ(parts[1].TimeStart, 60'000'000);
    EXPECT_LE(parts[1].TimeLength, 0) << "to the file's end";
}

TEST(RowJoin, OneFormatForAllLeavesThePartsAlone) {
    MediaList list;
    threeRows(list);
    ASSERT_EQ(list.join({0, 1}), 0);
    const std::vector<MediaRow> parts = list.at(0).parts;
    conversion::CatalogueChoice mp4;
    const auto pos = catalogue::positionsOfFormat(1001);
    mp4.chooseCategory(pos->category);
    mp4.chooseFormat(pos->format);
    // The new format renames the joined row after its first part, a.avi → a.mp4. The parts' trims
    // and crop must survive unchanged.
    list.applyToAll(mp4, QStringLiteral("/out"), true);
    EXPECT_EQ(list.at(0).settings.outputName, QStringLiteral("a.mp4"));
    ASSERT_EQ(list.at(0).parts.size(), parts.size());
    for (size_t i = 0; i < parts.size(); ++i)
        EXPECT_EQ(list.at(0).parts[i].settings.edit, parts[i].settings.edit);
}

TEST(RowJoin, APartsInputIsNeverAnotherRowsOutput) {
    MediaList list;
    ASSERT_TRUE(list.append(testrows::rowOf(QStringLiteral("a.avi"), 1)));
    ASSERT_TRUE(list.append(testrows::rowOf(QStringLiteral("b.flv"), 2)));
    ASSERT_TRUE(list.append(testrows::rowOf(QStringLiteral("b.avi"), 3)));
    // The joined row now holds /in/b.flv as a part input, and row 1 is b.avi.
    ASSERT_EQ(list.join({0, 1}), 0);
    // Into the inputs' own folder as FLV: b.avi would be named b.flv, a part's input.
    conversion::CatalogueChoice flv;
    const auto pos = catalogue::positionsOfFormat(1100);
    flv.chooseCategory(pos->category);
    flv.chooseFormat(pos->format);
    // Writing FLV beside the inputs would name b.avi's output b.flv and overwrite the part's
    // input, so that name must be avoided.
    list.applyToAll(flv, QStringLiteral("/in"), true);
    EXPECT_EQ(list.at(1).inputPath, QStringLiteral("/in/b.avi"));
    EXPECT_NE(list.at(1).settings.outputName, QStringLiteral("b.flv"));
}

TEST(RowJoin, TheListFileKeepsJoinedRows) {
    MediaList list;
    threeRows(list);
    ASSERT_EQ(list.join({0, 1}), 0);
    QString why;
    const auto rows = decodeListFile(encodeListFile(list.rows()), &why);
    ASSERT_TRUE(rows) << why.toStdString();
    ASSERT_EQ(rows->size(), 2u);
    const MediaRow& back = rows->front();
    ASSERT_EQ(back.parts.size(), 2u);
    EXPECT_EQ(back.parts[1].inputPath, QStringLiteral("/in/b.avi"));
    EXPECT_EQ(back.parts[1].settings, list.at(0).parts[1].settings);
    EXPECT_EQ(back.settings, list.at(0).settings);
    EXPECT_FALSE(rows->at(1).joined());

    // A part list that is not one is refused with the file.
    QByteArray broken = encodeListFile(list.rows());
    // Putting a number where a part row belongs must fail the whole file, and the reason must name
    // "parts".
    broken.replace("\"parts\": [", "\"parts\": [7, ");
    EXPECT_FALSE(decodeListFile(broken, &why));
    EXPECT_TRUE(why.contains(QStringLiteral("parts"))) << why.toStdString();
}

// Probes find every file that exists a clip of 5 s.
ProbeResult probeOnDisk(const QString& path) {
    // Every path gets 5 s with video and audio. Only the outcome depends on whether the file
    // exists.
    ProbeResult r;
    r.outcome = QFile::exists(path) ? ProbeResult::Outcome::Opened : ProbeResult::Outcome::Missing;
    r.hasVideo = r.hasAudio = true;
    r.durationUs = 5'000'000;
    r.canonicalPath = path;
    return r;
}

TEST(RowJoin, ARestoreBringsBackJoinedRowsWhosePartsAreAllThere) {
    QTemporaryDir dir;
    auto file = [&dir](const char* name) {
        const QString path = dir.filePath(QString::fromUtf8(name));
        // Opening for writing creates an empty file, which is enough for probeOnDisk to report it
        // as opened.
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        return path;
    };
    auto rowAt = [](const QString& path) {
        // rowOf places inputs under /in, so the path is replaced with the real temporary file.
        MediaRow r = testrows::rowOf(QFileInfo(path).fileName(), 0);
        r.inputPath = path;
        return r;
    };
    const QString a = file("a.avi"), b = file("b.avi"), c = file("c.avi");
    MediaRow kept = joinedRow({rowAt(a), rowAt(b)});
    kept.parts[1].settings.edit.endUs = 2'000'000;
    // gone.avi is never created, so this joined row has a missing part.
    MediaRow lost = joinedRow({rowAt(c), rowAt(dir.filePath("gone.avi"))});
    const auto stored = decodeListFile(encodeListFile({kept, lost}), nullptr);
    ASSERT_TRUE(stored);

    MediaList list;
    AddQueue::Steps steps;
    steps.checkInput = [](const QString&) { return QString(); };
    steps.checkOutput = [](const QString&, const conversion::RowSettings&) { return QString(); };
    AddQueue queue(list, probeOnDisk, 2, steps);
    QString notice;
    QObject::connect(&queue, &AddQueue::notice,
                     [&notice](const QString& text, const QString&) { notice = text; });
    queue.queue(AddQueue::restoreOf(*stored));
    QElapsedTimer t;
    t.start();
    // The queue works through Qt events, so they are pumped until it finishes or 10 s pass.
    while (queue.busy() && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_FALSE(queue.busy());

    // Only the row whose parts all exist comes back. The other is dropped whole, and the notice
    // names its missing file.
    ASSERT_EQ(list.size(), 1);
    const MediaRow& back = list.at(0);
    ASSERT_EQ(back.parts.size(), 2u);
    EXPECT_EQ(back.parts[1].settings.edit.endUs, 2'000'000);
    // Part a lasts its whole 5 s, and part b ends at 2 s.
    EXPECT_EQ(durationToConvertUs(back), 5'000'000 + 2'000'000);
    EXPECT_TRUE(notice.contains(QStringLiteral("gone.avi"))) << notice.toStdString();
}

} // namespace
