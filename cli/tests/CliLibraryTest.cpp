// chenfan-cli over whole folders, as batch engines run it: a tree with refused files, a run
// killed and run again, shards started at once, JSON progress, the plan alone, and a run that
// cleans a folder another run is still writing into. Outputs are judged by ffprobe.
#include "CliRunner.h"
#include "QtPrinters.h"
#include "TestMedia.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <set>

#include <sys/stat.h>
#include <unistd.h>

namespace {

struct CliRun {
    // It stays -1 until a run sets it, and no expected status equals -1.
    int exitCode = -1;
    QStringList printed; // standard output, one path a line
    QString errors;
};

// Reshapes a testcli::Run, taking standard output as Run::lines() gives it and standard error as
// it is.
CliRun shaped(const testcli::Run& r) {
    return {r.exitCode, r.lines(), r.err};
}

// Waits for a process begun with start() through testcli::finish, then reshapes the result.
CliRun finish(QProcess& p) {
    return shaped(testcli::finish(p));
}

// Returns void because gtest's ASSERT macros can only be used in functions returning void; a
// failed start is recorded as a fatal failure.
void start(QProcess& p, const QStringList& args) {
    ASSERT_TRUE(testcli::start(p, args));
}

CliRun runCli(const QStringList& args) {
    return shaped(testcli::run(args));
}

// Every file below `folder`, relative to it, hidden ones (temporaries) included; sorted.
QStringList filesBelow(const QString& folder) {
    // QDir::System adds special entries such as broken symbolic links, so nothing left in the
    // folder escapes the listing.
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    // Paths are made relative to `folder` and sorted, so tests can compare them with fixed lists
    // such as "2019/trip/clip.flv".
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

bool writeText(const QString& path, const QByteArray& text) {
    QFile f(path);
    // True only when the file opened and every byte was written.
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

// The first bytes of a file: an MP4 cut short loses the index at its end.
bool writeStart(const QString& from, const QString& to, qint64 bytes) {
    QFile in(from);
    // Reads at most `bytes` bytes; putRefused uses the first 3000 bytes of whole.mp4.
    return in.open(QIODevice::ReadOnly) && writeText(to, in.read(bytes));
}

double durationOf(const QString& path) {
    return testmedia::probe(path, "format=duration").toDouble();
}

// A clip made once for the whole program, copied where a test wants it.
class CliLibrary : public ::testing::Test {
protected:
    // The source clips are made once per suite in their own temporary folder. short.avi is 1 s at
    // 160x120, and long.avi is 12 s at 320x240, long enough to catch a run mid-file. whole.mp4 is
    // the 1 s MP4 whose start becomes the broken input.
    static void SetUpTestSuite() {
        clips_ = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(testmedia::makeAvClip(clips_->filePath("short.avi"), 1.0, 160, 120));
        ASSERT_TRUE(testmedia::makeAvClip(clips_->filePath("long.avi"), 12.0, 320, 240));
        ASSERT_TRUE(testmedia::makeClip(
            clips_->filePath("whole.mp4"),
            {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=1"}, {}));
    }
    // Resetting the pointer deletes the folder and its clips.
    static void TearDownTestSuite() { clips_.reset(); }

    // gtest builds a new fixture object for each test, so dir_ is a fresh temporary folder each
    // time and out starts empty.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        ASSERT_TRUE(QDir(dir_.path()).mkpath("out"));
    }

    QString path(const QString& name) const { return dir_.filePath(name); }
    // With no name, the folder as given; with a name, the path in native separators, the form
    // compared against what the program prints.
    QString out(const QString& name = {}) const {
        return name.isEmpty() ? path("out") : QDir::toNativeSeparators(path("out/" + name));
    }
    // Copies one of the suite's clips to a path under the test folder, making its parent folders
    // first; QFile::copy fails if the target already exists.
    void put(const char* clip, const QString& name) const {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path(name)).absolutePath()));
        ASSERT_TRUE(QFile::copy(clips_->filePath(QString::fromLatin1(clip)), path(name)));
    }
    // A file that is no media, and an MP4 cut short ("moov atom not found").
    void putRefused(const QString& text, const QString& broken) const {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path(text)).absolutePath()));
        // The text file holds a short line of plain text, so it is not empty but is no media.
        ASSERT_TRUE(writeText(path(text), "just some notes\n"));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path(broken)).absolutePath()));
        // Only the first 3000 bytes of whole.mp4 are copied.
        ASSERT_TRUE(writeStart(clips_->filePath("whole.mp4"), path(broken), 3000));
    }

    static inline std::unique_ptr<QTemporaryDir> clips_;
    QTemporaryDir dir_;
};

TEST_F(CliLibrary, ATreeConvertsIntoTheSameSubFoldersAndEachRefusedInputFailsAlone) {
    // Four copies are placed, two of them under hidden names (a folder and a file starting with a
    // dot). Only top and clip are expected in the output.
    put("short.avi", "in/top.avi");
    put("short.avi", "in/2019/trip/clip.avi");
    put("short.avi", "in/.hidden/secret.avi");
    put("short.avi", "in/.dot.avi");
    putRefused("in/2019/notes.txt", "in/2019/broken.mp4");

    // A folder and a missing file: each bad input fails alone, the others convert.
    const CliRun run = runCli({"-r", "-f", "1100", "-o", out(), path("in"), path("gone.avi")});
    // Exit status 1 means the run went through but some inputs failed. The five counted inputs are
    // top, clip, notes, broken and gone; the two hidden copies are not counted.
    EXPECT_EQ(run.exitCode, 1) << run.errors.toStdString();
    // Subfolders of the input folder are mirrored below -o, and no failed input leaves any file,
    // not even a hidden temporary.
    EXPECT_EQ(filesBelow(out()), (QStringList{"2019/trip/clip.flv", "top.flv"}));
    QStringList printed = run.printed;
    // The order of standard output is not checked here, so it is sorted before comparing.
    printed.sort();
    EXPECT_EQ(printed, (QStringList{out("2019/trip/clip.flv"), out("top.flv")}));
    for (const QString& f : printed) {
        EXPECT_EQ(testmedia::probe(f, "format=format_name"), "flv");
        EXPECT_NEAR(durationOf(f), 1.0, 0.2) << f.toStdString();
    }

    // One line for each refused input when it fails, and each again in the summary.
    const QStringList lines = run.errors.split('\n', Qt::SkipEmptyParts);
    for (const QString& refused :
         {path("in/2019/notes.txt"), path("in/2019/broken.mp4"), path("gone.avi")}) {
        const QString name = QDir::toNativeSeparators(refused);
        // filter matches substrings, so the failure line matches both patterns. The first pattern
        // finds it once; the second finds it plus the summary line, two in all.
        EXPECT_EQ(lines.filter("转换失败 " + name + "：").size(), 1) << run.errors.toStdString();
        EXPECT_EQ(lines.filter("失败 " + name + "：").size(), 2) << run.errors.toStdString();
    }
    // 5 inputs: 2 converted, 0 skipped, 3 failed.
    EXPECT_TRUE(lines.contains("chenfan-cli: 共 5 个输入：转换 2 个，跳过 0 个，失败 3 个"))
        << run.errors.toStdString();
    // FFmpeg's own (English) log stays off: the reasons are ours.
    EXPECT_FALSE(run.errors.contains("moov atom")) << run.errors.toStdString();
    // The missing file's reason is the program's own message.
    EXPECT_TRUE(run.errors.contains("找不到输入文件"));

    // With -v FFmpeg's own lines are there too.
    const CliRun verbose = runCli({"-v", "-f", "1100", "-o", out(), path("in/2019/broken.mp4")});
    // With -v, FFmpeg's log comes through with an "ffmpeg: " prefix, so its English reason about
    // the missing moov atom now appears.
    EXPECT_EQ(verbose.exitCode, 1);
    EXPECT_TRUE(verbose.errors.contains("ffmpeg: ")) << verbose.errors.toStdString();
    EXPECT_TRUE(verbose.errors.contains("moov atom not found")) << verbose.errors.toStdString();
}

TEST_F(CliLibrary, AKilledRunGoesOnWhereItStoppedRewritingNothingAndLeavingNoTemporary) {
    // The test expects the inputs in name order: a and b first, then c-long, then d.
    for (const char* name : {"in/a.avi", "in/b.avi", "in/d.avi"})
        put("short.avi", name);
    put("long.avi", "in/c-long.avi");
    // The same command is run twice; --skip-existing is what lets the second run pass over a.mp4
    // and b.mp4.
    const QStringList command{"--skip-existing", "-f", "2403", "-o", out(), path("in")};

    // Killed outright while the long file converts, after the first two finished.
    QProcess first;
    start(first, command);
    // The wait is capped at 120 s in case the run never reaches the long file.
    QElapsedTimer waited;
    waited.start();
    // The next file is set up (its temporary made) while the long one converts.
    auto underWay = [&] {
        // underWay holds once a and b are finished, c-long has no final output yet, and a hidden
        // temporary whose name contains ".c-long.part-" exists.
        const QStringList files = filesBelow(out());
        return files.contains("a.mp4") && files.contains("b.mp4") &&
               !files.contains("c-long.mp4") && !files.filter(".c-long.part-").isEmpty();
    };
    // Polls every 20 ms by waiting on the process, and stops early if it exits.
    while (!underWay() && first.state() == QProcess::Running && waited.elapsed() < 120000)
        first.waitForFinished(20);
    ASSERT_TRUE(underWay()) << filesBelow(out()).join(' ').toStdString();
    // SIGKILL gives the program no chance to clean up, so its temporary stays behind, as the next
    // check confirms.
    ASSERT_EQ(::kill(static_cast<pid_t>(first.processId()), SIGKILL), 0);
    ASSERT_TRUE(first.waitForFinished());
    EXPECT_FALSE(filesBelow(out()).filter(".c-long.part-").isEmpty())
        << "the killed run left its temporary";

    struct stat a {
    }, b{};
    // The inode and modification time of both finished outputs are recorded here and compared
    // after the second run.
    ASSERT_EQ(::stat(QFile::encodeName(out("a.mp4")).constData(), &a), 0);
    ASSERT_EQ(::stat(QFile::encodeName(out("b.mp4")).constData(), &b), 0);

    // The second run must finish c-long and d and remove the stale temporary, since the listing
    // below allows no other files.
    const CliRun again = runCli(command);
    EXPECT_EQ(again.exitCode, 0) << again.errors.toStdString();
    EXPECT_EQ(filesBelow(out()), (QStringList{"a.mp4", "b.mp4", "c-long.mp4", "d.mp4"}));
    // Only the two newly converted files are printed, c-long before d.
    EXPECT_EQ(again.printed, (QStringList{out("c-long.mp4"), out("d.mp4")}));
    // Summary: 2 converted, 2 skipped, 0 failed.
    EXPECT_TRUE(again.errors.contains("转换 2 个，跳过 2 个，失败 0 个"))
        << again.errors.toStdString();
    // The finished files are the very files of the first run.
    struct stat a2 {
    }, b2{};
    ASSERT_EQ(::stat(QFile::encodeName(out("a.mp4")).constData(), &a2), 0);
    ASSERT_EQ(::stat(QFile::encodeName(out("b.mp4")).constData(), &b2), 0);
    // The same inode means the files were not replaced, and the same modification time, down to
    // nanoseconds, means they were not written again.
    EXPECT_EQ(a2.st_ino, a.st_ino);
    EXPECT_EQ(b2.st_ino, b.st_ino);
    EXPECT_EQ(a2.st_mtim.tv_sec, a.st_mtim.tv_sec);
    EXPECT_EQ(a2.st_mtim.tv_nsec, a.st_mtim.tv_nsec);
    EXPECT_EQ(b2.st_mtim.tv_nsec, b.st_mtim.tv_nsec);
    // The long file converts in full on the second attempt: 12 s.
    EXPECT_NEAR(durationOf(out("c-long.mp4")), 12.0, 0.3);
}

TEST_F(CliLibrary, ThreeShardsStartedTogetherConvertEveryInputExactlyOnce) {
    QStringList expected;
    for (int i = 0; i < 9; ++i) {
        // Of the nine inputs, those with i % 3 nonzero go to x and the rest to y/z. Clips 0, 3 and
        // 6 land in y/z and the other six in x, so the shards meet files at two folder depths.
        const QString name = QStringLiteral("%1/clip%2").arg(i % 3 ? "x" : "y/z").arg(i);
        put("short.avi", "in/" + name + ".avi");
        expected << out(name + ".flv");
    }
    expected.sort();
    std::vector<std::unique_ptr<QProcess>> shards;
    // Shards 1/3, 2/3 and 3/3 start at once on the same tree and output folder, with
    // --skip-existing, and run side by side.
    for (int k = 1; k <= 3; ++k) {
        shards.push_back(std::make_unique<QProcess>());
        start(*shards.back(), {"-r", "--skip-existing", "--shard", QStringLiteral("%1/3").arg(k),
                               "-f", "1100", "-o", out(), path("in")});
    }
    QStringList together;
    std::set<QString> seen;
    for (auto& shard : shards) {
        // Each shard is waited for in turn, though all three are already running concurrently.
        const CliRun run = finish(*shard);
        EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
        for (const QString& f : run.printed) {
            // set::insert returns false in .second for a path already seen, that is, one printed
            // by two shards.
            EXPECT_TRUE(seen.insert(f).second) << "converted twice: " << f.toStdString();
            together << f;
        }
    }
    together.sort();
    // Together the shards printed all nine outputs, and the folder holds exactly nine files, so no
    // temporary or duplicate is left.
    EXPECT_EQ(together, expected);
    EXPECT_EQ(filesBelow(out()).size(), 9);
}

TEST_F(CliLibrary, JsonProgressIsOneObjectALineAndTellsEveryInputsEnd) {
    put("short.avi", "in/a.avi");
    put("short.avi", "in/sub/b.avi");
    putRefused("in/notes.txt", "in/sub/broken.mp4");
    ASSERT_TRUE(QDir().mkpath(out()));
    // Though this file holds an AVI, its output name makes the test expect a.avi to be skipped.
    QFile::copy(clips_->filePath("short.avi"), out("a.flv")); // "converted" before: skipped
    // JSON progress goes to standard error, one object a line, with two jobs at a time.
    const CliRun run = runCli({"-r", "--skip-existing", "--progress", "json", "-j", "2", "-f",
                               "1100", "-o", out(), path("in")});
    // Exit status 1, because notes.txt and broken.mp4 fail.
    EXPECT_EQ(run.exitCode, 1);
    std::map<QString, QStringList> eventsOf; // input -> its events in order
    QJsonObject summary;
    const QStringList lines = run.errors.split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    // Every line of standard error must parse as a JSON object; a single line of plain text fails
    // the test.
    for (const QString& line : lines) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(line.toUtf8(), &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
        ASSERT_TRUE(doc.isObject()) << line.toStdString();
        const QJsonObject e = doc.object();
        // Events are grouped by input file name, in order; the summary is kept aside.
        if (e.value("event") == "summary")
            summary = e;
        else
            eventsOf[QFileInfo(e.value("input").toString()).fileName()]
                << e.value("event").toString();
    }
    // The summary must be the last line.
    EXPECT_EQ(QJsonDocument::fromJson(lines.last().toUtf8()).object(), summary);
    // Skipped and failed inputs get a single event and no start.
    EXPECT_EQ(eventsOf["a.avi"], QStringList{"skipped"});
    EXPECT_EQ(eventsOf["notes.txt"], QStringList{"failed"});
    EXPECT_EQ(eventsOf["broken.mp4"], QStringList{"failed"});
    const QStringList b = eventsOf["b.avi"];
    ASSERT_GE(b.size(), 3);
    EXPECT_EQ(b.first(), "start");
    EXPECT_EQ(b.last(), "done");
    // Between start and done every event must be a progress event; filter counts substring
    // matches, so each middle event must contain "progress".
    EXPECT_EQ(b.mid(1, b.size() - 2).filter("progress").size(), b.size() - 2);
    EXPECT_EQ(summary.value("converted").toInt(), 1);
    EXPECT_EQ(summary.value("skipped").toInt(), 1);
    EXPECT_EQ(summary.value("failed").toInt(), 2);
    // Standard output still lists only the one converted file.
    EXPECT_EQ(run.printed, QStringList{out("sub/b.flv")});
}

TEST_F(CliLibrary, DryRunPrintsThePlanAndWritesNothing) {
    put("short.avi", "in/a.avi");
    put("short.avi", "in/sub/b.avi");
    // The plan goes to standard output: a line naming the format, one line per input with its
    // output and estimated size, and a total.
    const CliRun run = runCli({"-r", "--dry-run", "-f", "1100", "-o", out(), path("in")});
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    // Each line with the size its file should come to, from the format's rates; the last line
    // the total. Both inputs are the same clip.
    const QRegularExpression sized(QStringLiteral("^(.*)（≈([0-9.]+)MB）$"));
    const auto a = sized.match(run.printed.value(1));
    const auto b = sized.match(run.printed.value(2));
    ASSERT_TRUE(a.hasMatch() && b.hasMatch()) << run.printed.join('\n').toStdString();
    EXPECT_EQ(
        (QStringList{run.printed.value(0), a.captured(1), b.captured(1)}),
        (QStringList{"格式 1100：FLV在线网络视频(*.flv)",
                     QDir::toNativeSeparators(path("in/a.avi")) + " → " + out("a.flv"),
                     QDir::toNativeSeparators(path("in/sub/b.avi")) + " → " + out("sub/b.flv")}));
    // The same clip must give the same estimate.
    EXPECT_EQ(a.captured(2), b.captured(2));
    EXPECT_GT(a.captured(2).toDouble(), 0);
    const auto total = QRegularExpression(QStringLiteral("^合计：2 个文件 ≈([0-9.]+)MB$"))
                           .match(run.printed.value(3));
    ASSERT_TRUE(total.hasMatch()) << run.printed.join('\n').toStdString();
    // The total is about twice one estimate; 0.1 MB leaves room for rounding in the printed
    // figures.
    EXPECT_NEAR(total.captured(1).toDouble(), 2 * a.captured(2).toDouble(), 0.1);
    EXPECT_EQ(run.printed.size(), 4);
    // Nothing, hidden files included, is written to the output folder.
    EXPECT_TRUE(QDir(out()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));

    const CliRun missing = runCli({"--dry-run", "-f", "1100", "-o", out(), path("gone.avi")});
    // A missing input makes the plan exit with status 1, with its line marked as not convertible
    // and still nothing written.
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.printed.value(1).contains("无法转换：找不到输入文件"));
    EXPECT_TRUE(QDir(out()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

TEST_F(CliLibrary, AnOutputFolderNotThereYetIsMadeByTheRunAndNotByThePlan) {
    put("short.avi", "in/a.avi");
    put("short.avi", "in/sub/b.avi");
    const QString made = path("new/folder");
    const QString native = QDir::toNativeSeparators(made);

    // -o names a folder two levels deep that does not exist yet.
    const CliRun plan = runCli({"-r", "--dry-run", "-f", "1100", "-o", made, path("in")});
    EXPECT_EQ(plan.exitCode, 0) << plan.errors.toStdString();
    // The plan already shows the outputs inside the folder still to be made.
    EXPECT_TRUE(plan.printed.value(1).startsWith(QDir::toNativeSeparators(path("in/a.avi")) +
                                                 " → " + native + "/a.flv（≈"))
        << plan.printed.value(1).toStdString();
    EXPECT_FALSE(QFileInfo::exists(path("new"))) << "a dry run makes nothing";

    // The real run makes new/folder and its sub subfolder.
    const CliRun run = runCli({"-r", "-f", "1100", "-o", made, path("in")});
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_EQ(filesBelow(made), (QStringList{"a.flv", "sub/b.flv"}));
    EXPECT_EQ(testmedia::probe(made + "/a.flv", "format=format_name"), "flv");

    // Where a file stands in the way no folder can be made: refused before anything converts.
    ASSERT_TRUE(writeText(path("blocker"), "a file\n"));
    // path("blocker") is a file, so blocker/out cannot become a folder, giving exit status 2.
    const CliRun blocked = runCli({"-f", "1100", "-o", path("blocker/out"), path("in/a.avi")});
    EXPECT_EQ(blocked.exitCode, 2);
    EXPECT_TRUE(blocked.errors.contains("不是文件夹")) << blocked.errors.toStdString();
}

TEST_F(CliLibrary, ARunWritingIntoAFolderLeavesTheTemporaryOfALiveRunAlone) {
    put("long.avi", "in/long.avi");
    put("short.avi", "in/short.avi");
    QProcess first;
    // Converts the 12 s clip, whose temporary appears in out while it works.
    start(first, {"-f", "2403", "-o", out(), path("in/long.avi")});
    QElapsedTimer waited;
    waited.start();
    // Waits up to 60 s for the first file, the temporary, to appear.
    while (filesBelow(out()).isEmpty() && first.state() == QProcess::Running &&
           waited.elapsed() < 60000)
        first.waitForFinished(20);
    // There is exactly one temporary, and it belongs to the live first run.
    ASSERT_EQ(filesBelow(out()).filter(".part-").size(), 1);

    // The second run cleans the folder before its first output, while the first still writes.
    const CliRun second = runCli({"-f", "2403", "-o", out(), path("in/short.avi")});
    // The second run succeeds while the first is still converting.
    EXPECT_EQ(second.exitCode, 0) << second.errors.toStdString();
    EXPECT_EQ(first.state(), QProcess::Running) << "the long file must still be converting";
    const CliRun firstRun = finish(first);
    EXPECT_EQ(firstRun.exitCode, 0) << firstRun.errors.toStdString();
    // The first run's temporary survived the second run's cleanup, so it could still finish into
    // long.mp4, and no temporary of either run is left.
    EXPECT_EQ(filesBelow(out()), (QStringList{"long.mp4", "short.mp4"}));
    EXPECT_NEAR(durationOf(out("long.mp4")), 12.0, 0.3);
}

TEST_F(CliLibrary, AnUnreadableFolderFailsAloneAndTheRestConverts) {
    put("short.avi", "in/ok.avi");
    put("short.avi", "in/locked/x.avi");
    // WriteOwner alone takes read and search permission from the folder's owner, so listing the
    // folder fails.
    ASSERT_TRUE(QFile::setPermissions(path("in/locked"), QFileDevice::WriteOwner));
    // Full owner permissions are restored however the test ends, so QTemporaryDir can delete the
    // folder.
    const auto unlock = qScopeGuard([&] {
        QFile::setPermissions(path("in/locked"), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                     QFileDevice::ExeOwner);
    });
    // Folder permissions do not hold for root, so as root the program runs as nobody, who
    // must be able to write the output and reach the other input.
    if (::geteuid() == 0) {
        // In Qt's flags 0x7777 sets read, write and execute for owner, user, group and others.
        for (const QString& p : {dir_.path(), path("in"), out()})
            ASSERT_TRUE(QFile::setPermissions(p, QFileDevice::Permissions(0x7777)));
    }
    QString skipped;
    // A non-empty `skipped` after the call skips the test with that text.
    const CliRun run = shaped(testcli::runAsOtherUser({"-r", "-f", "1100", "-o", out(), path("in")},
                                                      dir_.path(), &skipped));
    if (!skipped.isEmpty())
        GTEST_SKIP() << skipped.toStdString();
    // Exit status 1: the locked folder is the one failed input, and ok.avi converts.
    EXPECT_EQ(run.exitCode, 1) << run.errors.toStdString();
    EXPECT_EQ(run.printed, QStringList{out("ok.flv")});
    EXPECT_TRUE(run.errors.contains("转换失败 " + QDir::toNativeSeparators(path("in/locked")) +
                                    "：无法读取文件夹"))
        << run.errors.toStdString();
}

} // namespace
