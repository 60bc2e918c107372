/*
 * Tests AddQueue, which turns requests for files, a folder or a restored list into rows of a
 * MediaList. The fixture Adds plays the window's side. The probe is decided by each file's name,
 * the input and output checks refuse whatever the fixture names, and every signal is recorded in a
 * field. Each test queues a request, pumps the event loop until the queue is idle, then compares
 * the rows, the recorded signals and the log. The tests cover row order, the choice captured at
 * the start of an add, a request waiting behind another, refusals, a full list, a restore and
 * cancel.
 */
#include "AddQueue.h"
#include "QtPrinters.h"
#include "TestRows.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace medialist;
using Kind = AddQueue::Kind;
using Selection = AddQueue::Selection;

namespace {

// What the probe finds, by the file's name: "*.txt" opens but holds no stream, "bad*" does not
// open, anything else is a clip.
ProbeResult probeByName(const QString& path) {
    ProbeResult r;
    const QString name = QFileInfo(path).fileName();
    // Only names starting with "bad" fail to open; everything else opens and hasVideo decides the
    // rest, so "notes.txt" opens yet adds no row.
    r.outcome = name.startsWith(QLatin1String("bad")) ? ProbeResult::Outcome::Failed
                                                      : ProbeResult::Outcome::Opened;
    r.error = QStringLiteral("cannot open ") + name;
    r.hasVideo = !name.endsWith(QLatin1String(".txt"));
    r.durationUs = 5'000'000;
    r.infoText = QStringLiteral("info of ") + name;
    r.canonicalPath = path;
    return r;
}

// A queue over a list, with the window's side played by the test: the shown choice, the
// engine's checks (refusing what `refuseInput`/`refuseOutput` name) and the profile steps.
struct Adds : ::testing::Test {
    QTemporaryDir dir;
    MediaList list;
    // Read by the queue through shownChoice when an add begins; tests change it afterwards to show
    // the add keeps its own copy.
    conversion::CatalogueChoice shown;
    // An empty string refuses nothing; otherwise any path ending with it is refused by the
    // matching check.
    QString refuseInput, refuseOutput;
    // Held by pointer because the step lambdas refer to queue, so it can only be built at the end
    // of SetUp, after the steps exist.
    std::unique_ptr<AddQueue> queue;
    int began = 0;
    std::vector<Selection> ended;
    QStringList messages, log;
    QString notice, noticeTip;

    void SetUp() override {
        AddQueue::Steps steps;
        // Returns shown by value, so later edits to the fixture do not reach a choice the queue
        // already took.
        steps.shownChoice = [this] { return shown; };
        steps.checkInput = [this](const QString& path) {
            // The isEmpty test is needed because every path ends with the empty string; without it
            // each input would be refused.
            return path.endsWith(refuseInput) && !refuseInput.isEmpty() ? QStringLiteral("no input")
                                                                        : QString();
        };
        steps.checkOutput = [this](const QString& path, const conversion::RowSettings&) {
            return path.endsWith(refuseOutput) && !refuseOutput.isEmpty()
                       ? QStringLiteral("no output")
                       : QString();
        };
        // Settings for a new row come from the queue's own captured choice and a name under
        // "/out", which is why the first test's rows end in ".mp3".
        steps.newFile = [this](const QString& path) {
            return queue->choice()
                .prepareNewFile(queue->naming(path, QStringLiteral("/out"), true))
                .settings;
        };
        queue = std::make_unique<AddQueue>(list, probeByName, 2, steps);
        QObject::connect(queue.get(), &AddQueue::began, [this] { ++began; });
        QObject::connect(queue.get(), &AddQueue::ended,
                         [this](Selection s) { ended.push_back(s); });
        QObject::connect(queue.get(), &AddQueue::message,
                         [this](const QString& m) { messages << m; });
        QObject::connect(queue.get(), &AddQueue::logLine, [this](const QString& l) { log << l; });
        // Only the latest notice is kept; each new one overwrites text and tip.
        QObject::connect(queue.get(), &AddQueue::notice,
                         [this](const QString& t, const QString& tip) {
                             notice = t;
                             noticeTip = tip;
                         });
    }

    QString file(const QString& name) {
        const QString path = dir.filePath(name);
        QFile f(path);
        // A failed create is recorded by EXPECT but the path is still returned, so the test goes
        // on.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        return path;
    }
    AddQueue::Request files(Kind kind, const QStringList& names) {
        AddQueue::Request r;
        r.kind = kind;
        for (const QString& n : names)
            r.files << file(n);
        return r;
    }
    // Probe results arrive as queued events, so the loop is pumped in 20 ms slices; false after
    // the time limit lets ASSERT stop the test.
    bool settle(int ms = 10000) {
        QElapsedTimer t;
        t.start();
        while (queue->busy() && t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return !queue->busy();
    }
    QStringList names() const {
        QStringList n;
        for (const MediaRow& r : list.rows())
            n << QFileInfo(r.inputPath).fileName();
        return n;
    }
};

} // namespace

TEST_F(Adds, FilesComeInTheirOrderWithTheChoiceShownWhenTheAddBegan) {
    shown.chooseCategory(2); // 常用音频: its first format, MP3
    // Four files: bad.avi fails to open and notes.txt has no video, so only c.avi and a.avi
    // remain, in the order they were given.
    queue->queue(files(Kind::SeveralFiles, {"c.avi", "notes.txt", "bad.avi", "a.avi"}));
    shown.chooseCategory(0); // changed while the add runs: the add keeps what it began with
    ASSERT_TRUE(settle());

    EXPECT_EQ(names(), QStringList({"c.avi", "a.avi"}));
    for (const MediaRow& r : list.rows()) {
        EXPECT_EQ(r.settings.choice.formatCode(), 100);
        EXPECT_TRUE(r.settings.outputName.endsWith(QLatin1String(".mp3")));
        EXPECT_TRUE(r.probe.infoText.isEmpty()); // it went to the log
    }
    // Task numbers follow the rows as added, 1 and 2, not the positions of the files in the
    // request.
    EXPECT_EQ(list.at(0).taskNumber, 1);
    EXPECT_EQ(list.at(1).taskNumber, 2);
    EXPECT_EQ(began, 1);
    EXPECT_EQ(ended, std::vector<Selection>{Selection::Last});
    EXPECT_TRUE(log.contains(QStringLiteral("***File load error: cannot open bad.avi")));
    EXPECT_TRUE(log.contains(QStringLiteral("info of a.avi")));
    // One "Can do convert" line for each of the two rows added, none for the two files left out.
    EXPECT_EQ(log.count(QStringLiteral("***Can do convert.")), 2);
    // the files it could not add are named once, without a box
    EXPECT_EQ(notice, QStringLiteral("有 2 个文件无法添加，它们不是可以转换的音视频文件"));
    // Two lines in the tip: one for each file not added, bad.avi and notes.txt.
    EXPECT_EQ(noticeTip.split(QLatin1Char('\n')).size(), 2);
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(Adds, ARequestWaitsForTheAddUnderWayAndAnEmptyFolderSaysSo) {
    QTemporaryDir empty;
    // The folder holds only a file that opens without video, so nothing in it can be added.
    QFile(empty.filePath(QStringLiteral("readme.txt"))).open(QIODevice::WriteOnly);
    queue->queue(files(Kind::OneFile, {"one.avi"}));
    AddQueue::Request folder;
    folder.kind = Kind::Folder;
    folder.folder = empty.path();
    // Queued while the first add is still under way; it starts only after that add ends.
    queue->queue(folder);
    EXPECT_TRUE(queue->busy());
    ASSERT_TRUE(settle());

    EXPECT_EQ(names(), QStringList({"one.avi"}));
    // Each request begins and ends on its own: two begins, two ends.
    EXPECT_EQ(began, 2);
    // the folder added nothing: nothing to select, and the message
    EXPECT_EQ(ended, (std::vector<Selection>{Selection::Last, Selection::Last}));
    EXPECT_EQ(messages, QStringList({"在该目录没有发现可以用的视频或音频文件！"}));
}

// What stops an add keeps the rows added before it, selects nothing and says why in the log.
TEST_F(Adds, ARefusalStopsTheAddAndKeepsTheRowsBeforeIt) {
    struct Case {
        const char* refuseInput;
        const char* refuseOutput;
        const char* logged;
    };
    // The input check refusing b.avi logs an open error, the output check refusing it logs a
    // convert error; either way a.avi is already in and c.avi is never reached.
    for (const Case& c : {Case{"b.avi", "", "***File open error: no input"},
                          Case{"", "b.avi", "***Cannot do convert, error: no output"}}) {
        SCOPED_TRACE(c.logged);
        // The fixture is shared by both cases, so the list and the recordings are reset before
        // each run.
        list.clear();
        ended.clear();
        log.clear();
        refuseInput = QString::fromUtf8(c.refuseInput);
        refuseOutput = QString::fromUtf8(c.refuseOutput);
        queue->queue(files(Kind::SeveralFiles, {"a.avi", "b.avi", "c.avi"}));
        ASSERT_TRUE(settle());
        EXPECT_EQ(names(), QStringList({"a.avi"}));
        EXPECT_EQ(ended, std::vector<Selection>{Selection::None});
        EXPECT_TRUE(log.contains(QString::fromUtf8(c.logged)));
    }

    // a full list takes no more, and says so
    list.clear();
    refuseInput.clear();
    refuseOutput.clear();
    // Fills the list to exactly kMaxRows, so the one extra file must be refused with the message
    // below.
    for (int i = 0; i < kMaxRows; ++i)
        list.append(testrows::rowOf(QStringLiteral("%1.avi").arg(i), i + 1));
    messages.clear();
    queue->queue(files(Kind::OneFile, {"more.avi"}));
    ASSERT_TRUE(settle());
    EXPECT_EQ(list.size(), kMaxRows);
    EXPECT_EQ(messages, QStringList({"文件列表已满，最多只能添加501个文件！"}));
}

TEST_F(Adds, ARestoredListComesBackAsItWasAndNamesWhatIsGone) {
    std::vector<MediaRow> stored;
    for (const char* name : {"kept.avi", "gone.avi"}) {
        MediaRow r = testrows::rowOf(QString::fromUtf8(name), 7);
        r.inputPath = dir.filePath(QString::fromUtf8(name));
        // A stored output name unlike the input's, to show a restore keeps the stored settings
        // instead of deriving new ones.
        r.settings.outputName = QStringLiteral("renamed.flv");
        stored.push_back(r);
    }
    // Only kept.avi exists on disk; gone.avi must be reported as missing.
    file(QStringLiteral("kept.avi"));
    queue->queue(AddQueue::restoreOf(stored));
    ASSERT_TRUE(settle());

    ASSERT_EQ(names(), QStringList({"kept.avi"}));
    EXPECT_EQ(list.at(0).settings.outputName, QStringLiteral("renamed.flv"));
    // Stored with task number 7, restored as 1: rows are numbered afresh in list order.
    EXPECT_EQ(list.at(0).taskNumber, 1);
    // A restore ends by selecting the first row, where adds select the last.
    EXPECT_EQ(ended, std::vector<Selection>{Selection::First});
    EXPECT_EQ(notice, QStringLiteral("有 1 个文件已不在原处，没有恢复：gone.avi"));
}

TEST_F(Adds, CancelEndsTheAddAndDropsTheQueue) {
    queue->queue(files(Kind::SeveralFiles, {"a.avi", "b.avi"}));
    queue->queue(files(Kind::OneFile, {"c.avi"}));
    // Cancelled before any event was processed, while the second request still waits.
    queue->cancel();
    EXPECT_FALSE(queue->busy());
    // Cancel ends the add at once with no selection and no notice.
    EXPECT_EQ(ended, std::vector<Selection>{Selection::None});
    EXPECT_TRUE(notice.isEmpty());
    // nothing that was under way reports any more
    QElapsedTimer t;
    t.start();
    // Pumps events for 300 ms so that any probe result still in flight would arrive; none may add
    // a row.
    while (t.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(list.isEmpty());
    // Only the first request ever began; the queued one was dropped.
    EXPECT_EQ(began, 1);
}
