// chenfan-cli's edit flags on real files: each bad value is refused with a clear message and
// exit status 2 before anything is written; good ones shape the output as asked.
#include "CliRunner.h"
#include "QtPrinters.h"
#include "TestMedia.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Shared fixture: the suite builds the clip and two text files once in dir_, and each test starts
// with an empty out folder that every run of cli writes into.
class CliEdit : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new QTemporaryDir;
        // 4 s, 320x240 with black bars above and below a 320x180 picture, one sound track.
        ASSERT_TRUE(testmedia::makeClip(
            path("letterbox.mkv"),
            {"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=25:duration=4,pad=320:240:0:30:black",
             "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=4"},
            {"-c:v", "libx264", "-preset", "ultrafast", "-g", "25", "-c:a", "flac", "-shortest"}));
        // One cue from 1 s to 2 s, used as a real subtitle file; notes.srt below has the .srt name
        // but no cue, so it must be refused by name.
        QFile srt(path("clip.srt"));
        ASSERT_TRUE(srt.open(QIODevice::WriteOnly));
        srt.write("1\n00:00:01,000 --> 00:00:02,000\n字幕\n\n");
        QFile notSubs(path("notes.srt"));
        ASSERT_TRUE(notSubs.open(QIODevice::WriteOnly));
        notSubs.write("shopping list: milk, bread\n");
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    // The out folder is removed and made again, so emptiness and existence checks see only this
    // test's files.
    void SetUp() override {
        QDir(path("out")).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(path("out")));
    }
    static QString path(const QString& name) { return dir_->path() + QLatin1Char('/') + name; }

    struct Run {
        int exitCode;
        QString err;
    };
    // Every run uses format code 2502 and writes into out; the test's flags and input path follow,
    // and only the exit code and standard error are kept.
    static Run cli(QStringList flags) {
        const testcli::Run r = testcli::run(QStringList{"-f", "2502", "-o", path("out")} + flags);
        return {r.exitCode, r.err};
    }

    static QTemporaryDir* dir_;
};
QTemporaryDir* CliEdit::dir_ = nullptr;

TEST_F(CliEdit, EachBadValueIsRefusedBeforeAnythingIsWritten) {
    struct Case {
        QStringList flags;
        const char* message;
    } cases[] = {
        {{"--start", "5"}, "开始时间 00:00:05.000 超出了文件的长度"},
        {{"--start", "3", "--end", "2"}, "开始时间 00:00:03.000 必须早于结束时间 00:00:02.000"},
        {{"--crop", "320:200:0:60"}, "裁剪区域 320:200:0:60 超出了 320×240 的画面"},
        {{"--crop", "161:100:0:0"}, "偶数"},
        {{"--audio-track", "2"}, "只有 1 条音轨，没有第 2 条"},
        {{"--subtitles", "1"}, "没有字幕流"},
        {{"--subtitles", path("notes.srt")}, "notes.srt"},
        {{"--subtitles", path("absent.srt")}, "无法读取字幕文件"},
    };
    // SetUp runs once per test, not per case, so all cases share out; a case that wrote anything
    // would also fail the emptiness check of every later case.
    for (const Case& c : cases) {
        const Run run = cli(c.flags + QStringList{path("letterbox.mkv")});
        EXPECT_EQ(run.exitCode, 2) << c.flags.join(' ').toStdString();
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.message)))
            << c.flags.join(' ').toStdString() << ": " << run.err.toStdString();
        EXPECT_TRUE(QDir(path("out")).isEmpty()) << c.flags.join(' ').toStdString();
    }
}

// Trim 1 s to 3 s gives 2 s; auto crop removes the 30-pixel bars, leaving 320x180, and a 90-degree
// turn swaps that to 180x320.
TEST_F(CliEdit, TrimAutomaticCropAndTurnShapeTheOutput) {
    const Run run = cli({"--start", "1", "--end", "00:00:03.000", "--crop", "auto", "--rotate",
                         "90", "--subtitles", path("clip.srt"), path("letterbox.mkv")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QString out = path("out/letterbox.mp4");
    const QJsonObject info = testmedia::probeJson(out);
    // The first stream is taken as the video one, so the check relies on video being stream 0 of
    // the output.
    const QJsonObject video = info["streams"].toArray()[0].toObject();
    EXPECT_EQ(video["width"].toInt(), 180); // the 320x180 picture, turned
    EXPECT_EQ(video["height"].toInt(), 320);
    EXPECT_NEAR(info["format"].toObject()["duration"].toString().toDouble(), 2.0, 0.06);
}

// Edits over a folder: a file in it that is no media fails alone, as it does without edits, and
// the others convert shaped; each input with bars gets its own crop.
TEST_F(CliEdit, AFolderWithAFileThatIsNoMediaConvertsTheRestShaped) {
    const QString folder = path("mixed");
    ASSERT_TRUE(QDir().mkpath(folder + "/deeper"));
    ASSERT_TRUE(QFile::copy(path("letterbox.mkv"), folder + "/a.mkv"));
    ASSERT_TRUE(QFile::copy(path("letterbox.mkv"), folder + "/deeper/b.mkv"));
    QFile junk(folder + "/readme.mkv");
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a film at all");
    junk.close();

    // No --end, so each copy runs from 1 s to its 4 s end, 3 s; exit status 1 marks a failed file
    // among successes, unlike the 2 of a refused flag.
    const Run run = cli({"-r", "--start", "1", "--crop", "auto", folder});
    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("readme.mkv")) << run.err.toStdString();
    // The expected out/deeper/b.mp4 shows the folder's layout is repeated under out.
    for (const char* name : {"out/a.mp4", "out/deeper/b.mp4"}) {
        const QJsonObject info = testmedia::probeJson(path(name));
        const QJsonObject video = info["streams"].toArray()[0].toObject();
        EXPECT_EQ(video["height"].toInt(), 180) << name; // the bars cropped away
        EXPECT_NEAR(info["format"].toObject()["duration"].toString().toDouble(), 3.0, 0.06) << name;
    }
    // The junk file must leave no output behind, not even a partial one.
    EXPECT_FALSE(QFile::exists(path("out/readme.mp4")));
}

} // namespace
