// The component's interface without long conversions: probe, task set-up and its refusals,
// library check, logger, and how reports reach the owner's thread.

#include "AvPtr.h"
#include "EngineLog.h"
#include "EngineTestSupport.h"
#include "FFmpegVCL.h"
#include "LibraryVersions.h"
#include "QtPrinters.h"
#include "ThreadPriority.h"

extern "C" {
#include <libavutil/log.h>
}

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <unistd.h>

using namespace enginetest;
using namespace engine;

namespace {

// The FLV record shared by the tests. Each refusal case below changes one field of it.
TOutputOptions flvRecord() {
    TOutputOptions o;
    o.FileExt = ".flv";
    o.AudioCodec = "libmp3lame";
    o.AudioSampleRate = 22050;
    o.FrameRate = "25";
    return o;
}

TEST(Probe, DescribesAMediaFile) {
    TAVProbe probe;
    const QString clipPath = avClip();
    ASSERT_TRUE(probe.LoadFile(clipPath)) << probe.LastErrMsg().toStdString();
    // Expected near 2,000,000 within 50,000, the same measure the run reports later give as
    // TotalDuration for this clip.
    EXPECT_NEAR(probe.FileStreamInfo(), 2'000'000, 50'000);
    EXPECT_EQ(probe.FileSize(), QFileInfo(clipPath).size());
    const QString text = probe.FileInfoText();
    // At least three newlines: one container line and one per stream.
    EXPECT_GE(text.count('\n'), 3) << "container line and one line per stream";
    for (const char* part : {"matroska", "h264", "320x240", "flac", "44100"})
        EXPECT_TRUE(text.contains(part)) << part << " missing from\n" << text.toStdString();
    EXPECT_TRUE(probe.LastErrMsg().isEmpty());
}

// Four kinds of non-media: an empty file, plain text, a path that does not exist, and a file that
// opens but has no audio or video.
TEST(Probe, RefusesWhatIsNotMedia) {
    const QString cases[] = {
        writeFile("empty.mp4", {}),
        writeFile("text.mp4", "This is a shopping list, not a film.\nMilk\nBread\n"),
        workDir() + "/missing.avi",
        // Opens, but holds subtitles only.
        writeFile("words.srt", "1\n00:00:01,000 --> 00:00:02,000\nHello\n\n"),
    };
    for (const QString& path : cases) {
        TAVProbe probe;
        EXPECT_FALSE(probe.LoadFile(path)) << path.toStdString();
        EXPECT_TRUE(probe.LastErrMsg().contains(QFileInfo(path).fileName()))
            << probe.LastErrMsg().toStdString();
        // A failed load leaves no stale description: empty text and a stream value of zero or
        // less.
        EXPECT_TRUE(probe.FileInfoText().isEmpty());
        EXPECT_LE(probe.FileStreamInfo(), 0);
    }
    // After a failure a good file loads again.
    TAVProbe probe;
    EXPECT_FALSE(probe.LoadFile(cases[1]));
    EXPECT_TRUE(probe.LoadFile(audioOnlyClip()));
    EXPECT_TRUE(probe.LastErrMsg().isEmpty());
}

TEST(Probe, FourThreadsProbeAtOnce) {
    // Each thread has its own probe; together they must see what one alone sees.
    const QString files[] = {avClip(), audioOnlyClip(), videoOnlyClip()};
    std::vector<std::pair<int64_t, QString>> expected;
    for (const QString& f : files) {
        TAVProbe probe;
        ASSERT_TRUE(probe.LoadFile(f));
        expected.emplace_back(probe.FileStreamInfo(), probe.FileInfoText());
    }
    // Atomic because all four threads increment it concurrently.
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            TAVProbe probe;
            for (int round = 0; round < 6; ++round) {
                // Using (t + round) % 3 starts each thread on a different file. Thread 1 loads
                // files 1, 2, 0, 1, 2, 0, so over six rounds each thread loads every file twice.
                const size_t i = static_cast<size_t>(t + round) % 3;
                if (!probe.LoadFile(files[i]) || probe.FileStreamInfo() != expected[i].first ||
                    probe.FileInfoText() != expected[i].second)
                    ++mismatches;
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(mismatches.load(), 0);
}

// Codes with a translation give the user's text first and FFmpeg's text in parentheses after it.
// Any other code keeps FFmpeg's text alone.
TEST(Errors, FFmpegsWordsFollowTheUsersWhereThereAreAny) {
    EXPECT_EQ(avErrorText(AVERROR(ENOSPC)),
              QStringLiteral("磁盘空间不足（No space left on device）"));
    EXPECT_EQ(avErrorText(AVERROR_ENCODER_NOT_FOUND),
              QStringLiteral("找不到编码器（Encoder not found）"));
    // A code without words of ours keeps FFmpeg's alone.
    EXPECT_EQ(avErrorText(AVERROR(EXDEV)), QStringLiteral("Invalid cross-device link"));
}

TEST(Tasks, AddTaskKeepsTheTaskAndTheRunOpensTheFile) {
    // AddTask does not open the file: a file that is not there yet converts if it is there
    // when the run reaches it, and what is no media fails then, with the file's name.
    const QString dir = workDir() + "/later";
    ASSERT_TRUE(QDir().mkpath(dir));
    const QString later = dir + "/later.mkv";
    const QString text = writeFile("notes.mp4", "not a film");
    TFFmpegVCL vcl;
    // Indices are handed out in order even though later.mkv does not exist yet and gone.mkv never
    // will.
    EXPECT_EQ(vcl.AddTask(later, {}), 0);
    EXPECT_EQ(vcl.AddTask(text, {}), 1);
    EXPECT_EQ(vcl.AddTask(workDir() + "/gone.mkv", {}), 2);
    TInputOptions forced;
    forced.FileFormat = "nosuchdemuxer";
    // A forced demuxer name is checked at AddTask time without touching the file.
    EXPECT_EQ(vcl.AddTask(avClip(), forced), -1) << "an unknown demuxer needs no file to refuse";
    EXPECT_TRUE(vcl.LastErrMsg().contains("nosuchdemuxer")) << vcl.LastErrMsg().toStdString();
    EXPECT_EQ(vcl.AddTask(QString(), {}), -1);
    // The two refusals did not take an index, so the count stays at three.
    ASSERT_EQ(vcl.TaskCount(), 3);
    {
        // Once a probe has found the file unusable, AddTask refuses it with the probe's words.
        TAVProbe probe;
        EXPECT_FALSE(probe.LoadFile(text));
        EXPECT_EQ(vcl.AddTask(text, {}), -1);
        EXPECT_EQ(vcl.LastErrMsg(), probe.LastErrMsg());
        ASSERT_EQ(vcl.TaskCount(), 3);
    }
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(vcl.SetOutputFile(i, dir + QStringLiteral("/out%1.flv").arg(i), flvRecord()));

    // The file appears only now, after AddTask and before Start, so task 0 must still convert.
    ASSERT_TRUE(QFile::copy(avClip(), later));
    RunRecorder rec(vcl);
    vcl.Start(1);
    ASSERT_TRUE(rec.waitForFinal(60000));
    ASSERT_TRUE(rec.termination(0).has_value());
    EXPECT_TRUE(rec.termination(0)->Finished) << rec.termination(0)->ExceptionMsg.toStdString();
    const char* names[] = {nullptr, "notes.mp4", "gone.mkv"};
    for (int i = 1; i < 3; ++i) {
        const auto t = rec.termination(i);
        ASSERT_TRUE(t.has_value());
        EXPECT_TRUE(t->Exception);
        EXPECT_TRUE(t->ExceptionMsg.contains(names[i])) << t->ExceptionMsg.toStdString();
        // A negative firstProgress means the task sent no progress report before it failed.
        EXPECT_LT(rec.firstProgress(i), 0) << "a task that never opened told no start";
    }
    // The reason in the user's words first, FFmpeg's own after them.
    EXPECT_TRUE(rec.termination(1)->ExceptionMsg.contains(
        QStringLiteral("无法识别的文件格式（Invalid data found when processing input）")))
        << rec.termination(1)->ExceptionMsg.toStdString();
    EXPECT_TRUE(rec.termination(2)->ExceptionMsg.contains(
        QStringLiteral("找不到文件或文件夹（No such file or directory）")))
        << rec.termination(2)->ExceptionMsg.toStdString();
    // The first report of the task that ran already knows the duration.
    const int first = rec.firstProgress(0);
    ASSERT_GE(first, 0);
    // The duration is already known in the first report, not only in later ones.
    EXPECT_NEAR(rec.events()[static_cast<size_t>(first)].progress.TotalDuration, 2'000'000, 50'000);
    // Only the one task that ran wrote an output. The two failed tasks left nothing in dir.
    EXPECT_EQ(filesIn(dir), (QStringList{"later.mkv", "out0.flv"}));

    // Indices are positions: removing task 0 leaves two tasks, index 5 is out of range, and the
    // next AddTask gets index 2. ClearTasks then restarts numbering at 0.
    EXPECT_TRUE(vcl.RemoveTask(0));
    EXPECT_FALSE(vcl.RemoveTask(5));
    EXPECT_EQ(vcl.TaskCount(), 2);
    EXPECT_EQ(vcl.AddTask(avClip(), {}), 2);
    vcl.ClearTasks();
    EXPECT_EQ(vcl.TaskCount(), 0);
    EXPECT_EQ(vcl.AddTask(avClip(), {}), 0);
}

// One refused setting: a change applied to flvRecord, the output file name to ask for, and a word
// the error must contain.
struct Refusal {
    const char* name;
    std::function<void(TOutputOptions&)> change;
    const char* outputName;
    const char* mentioned; // a word the message must contain
};

TEST(Tasks, SetOutputFileRefusesOptionsThatCannotWork) {
    const Refusal refusals[] = {
        {"unknown video encoder", [](TOutputOptions& o) { o.VideoCodec = "nosuchcodec"; }, "a.flv",
         "nosuchcodec"},
        {"unknown audio encoder", [](TOutputOptions& o) { o.AudioCodec = "libfoo"; }, "a.flv",
         "libfoo"},
        {"audio name as video encoder", [](TOutputOptions& o) { o.VideoCodec = "aac"; }, "a.flv",
         "aac"},
        {"unknown extension", [](TOutputOptions& o) { o.FileExt = ".xyz"; }, "a.xyz", "xyz"},
        {"unknown extension of the name", [](TOutputOptions& o) { o.FileExt.clear(); }, "a.qqq",
         "qqq"},
        {"unknown muxer", [](TOutputOptions& o) { o.FileFormat = "nosuchmuxer"; }, "a.flv",
         "nosuchmuxer"},
        {"encoder the container cannot hold",
         [](TOutputOptions& o) {
             // A real encoder that the MP4 container is expected to refuse, which differs from an
             // unknown encoder name.
             o.FileExt = ".mp4";
             o.AudioCodec = "wmav2";
         },
         "a.mp4", "wmav2"},
        {"bad frame size", [](TOutputOptions& o) { o.FrameSize = "big"; }, "a.flv", "big"},
        {"bad frame rate", [](TOutputOptions& o) { o.FrameRate = "fast"; }, "a.flv", "fast"},
        {"bad aspect", [](TOutputOptions& o) { o.FrameAspectRatio = "wide"; }, "a.flv", "wide"},
        {"bad tag", [](TOutputOptions& o) { o.VideoTag = "TOOLONG"; }, "a.avi", "TOOLONG"},
    };
    TFFmpegVCL vcl;
    ASSERT_EQ(vcl.AddTask(avClip(), {}), 0);
    for (const Refusal& r : refusals) {
        TOutputOptions o = flvRecord();
        r.change(o);
        EXPECT_FALSE(vcl.SetOutputFile(0, workDir() + '/' + r.outputName, o)) << r.name;
        EXPECT_TRUE(vcl.LastErrMsg().contains(r.mentioned))
            << r.name << ": " << vcl.LastErrMsg().toStdString();
    }
    // Index 3 does not exist, since only task 0 was added.
    EXPECT_FALSE(vcl.SetOutputFile(3, workDir() + "/a.flv", flvRecord()));
    EXPECT_FALSE(vcl.SetOutputFile(0, "", flvRecord()));

    // The catalogue's names that stand for other encoders are accepted.
    TOutputOptions faac = flvRecord();
    faac.FileExt = ".mp4";
    faac.AudioCodec = "libfaac";
    faac.VideoCodec = "libx264";
    faac.VideoPreset = "libx264-default";
    EXPECT_TRUE(vcl.SetOutputFile(0, workDir() + "/a.mp4", faac)) << vcl.LastErrMsg().toStdString();
    TOutputOptions audioAuto = flvRecord();
    audioAuto.AudioCodec = "AUTO";
    EXPECT_TRUE(vcl.SetOutputFile(0, workDir() + "/b.flv", audioAuto));
}

TEST(Tasks, OutputThatIsTheInputIsRefusedInAnySpelling) {
    const QString dir = workDir() + "/same";
    ASSERT_TRUE(QDir().mkpath(dir + "/sub"));
    const QString input = dir + "/in.flv";
    ASSERT_TRUE(QFile::copy(avClip(), input));
    // Makes a symbolic link and, through POSIX link, which returns 0 on success, a hard link to
    // the same input.
    ASSERT_TRUE(QFile::link(input, dir + "/link.flv"));
    ASSERT_EQ(::link(QFile::encodeName(input).constData(),
                     QFile::encodeName(dir + "/hard.flv").constData()),
              0);
    const QByteArray before = checksum(input);

    // Spellings of the same path are refused at once; links are found when the task runs
    // (SetOutputFile does not touch the disk). Either way nothing is written.
    const QString spellings[] = {input, dir + "/./in.flv", dir + "/sub/../in.flv"};
    TFFmpegVCL vcl;
    ASSERT_EQ(vcl.AddTask(input, {}), 0);
    for (const QString& out : spellings) {
        EXPECT_FALSE(vcl.SetOutputFile(0, out, flvRecord())) << out.toStdString();
        EXPECT_TRUE(vcl.LastErrMsg().contains(QStringLiteral("输入文件")))
            << vcl.LastErrMsg().toStdString();
    }
    ASSERT_EQ(vcl.AddTask(input, {}), 1);
    ASSERT_EQ(vcl.AddTask(input, {}), 2);
    // The return values are ignored because links are only detected when the run opens the files.
    vcl.SetOutputFile(1, dir + "/link.flv", flvRecord());
    vcl.SetOutputFile(2, dir + "/hard.flv", flvRecord());
    RunRecorder rec(vcl);
    // Task 0 never had an output accepted, yet it still ends in an exception that names in.flv.
    vcl.Start(1);
    ASSERT_TRUE(rec.waitForFinal(20000));
    const char* names[] = {"in.flv", "link.flv", "hard.flv"};
    for (int i = 0; i < 3; ++i) {
        const auto t = rec.termination(i);
        ASSERT_TRUE(t.has_value());
        EXPECT_TRUE(t->Exception);
        EXPECT_FALSE(t->Finished);
        EXPECT_TRUE(t->ExceptionMsg.contains(names[i])) << t->ExceptionMsg.toStdString();
    }
    // The input's checksum is unchanged, and the directory holds exactly the three names that
    // existed before the run.
    EXPECT_EQ(checksum(input), before);
    QStringList expected{"hard.flv", "in.flv", "link.flv"};
    EXPECT_EQ(filesIn(dir), expected);
}

TEST(Library, LoadChecksTheRunningVersions) {
    TFFmpegVCL vcl;
    EXPECT_FALSE(vcl.AVLibLoaded());
    EXPECT_TRUE(vcl.LoadAVLib(QStringLiteral("LibAV"))) << vcl.LastErrMsg().toStdString();
    EXPECT_TRUE(vcl.AVLibLoaded());

    // Each entry gives a library, the expected major version and the running version. libavutil
    // expects 57 and runs 57.28.100, which matches. libavcodec expects 59 but runs 60.3.100, so
    // only libavcodec appears in the text, with both numbers.
    const LibraryVersion wrong[] = {{"libavutil", 57, AV_VERSION_INT(57, 28, 100)},
                                    {"libavcodec", 59, AV_VERSION_INT(60, 3, 100)}};
    const QString text = libraryVersionMismatch(wrong);
    EXPECT_TRUE(text.contains("libavcodec")) << text.toStdString();
    EXPECT_TRUE(text.contains("60.3.100"));
    EXPECT_TRUE(text.contains("59"));
    EXPECT_FALSE(text.contains("libavutil"));
    // With only the matching libavutil entry, the result is empty.
    EXPECT_TRUE(libraryVersionMismatch(std::span(wrong, 1)).isEmpty());
}

struct LogLine {
    quint64 thread;
    int level;
    QString message;
    bool onMainThread;
};

TEST(Logger, DeliversFFmpegAndEngineLinesOnItsThreadInOrder) {
    // The global FFmpeg log level is saved here and restored at the end, so other tests keep their
    // level.
    const int oldLevel = av_log_get_level();
    av_log_set_level(AV_LOG_INFO);
    std::vector<LogLine> lines;
    {
        TFFLogger logger;
        QObject::connect(&logger, &TFFLogger::OnLog,
                         [&lines](quint64 thread, int level, const QString& message) {
                             // Also records whether the slot ran on the application's main thread.
                             lines.push_back({thread, level, message,
                                              QThread::currentThread() ==
                                                  QCoreApplication::instance()->thread()});
                         });
        quint64 writer = 0;
        std::thread t([&writer] {
            writer = currentThreadNumber();
            // The two warning fragments have no newline between them and are joined into one line.
            // The debug line is dropped because the level is INFO.
            av_log(nullptr, AV_LOG_WARNING, "first %s", "part");
            av_log(nullptr, AV_LOG_WARNING, " and the rest\n");
            av_log(nullptr, AV_LOG_ERROR, "an error\n");
            av_log(nullptr, AV_LOG_DEBUG, "too detailed\n"); // above the level: dropped
            enginelog::write(llInfo, QStringLiteral("引擎自己的一行"));
        });
        t.join();
        // Waits up to 5000 ms for the three lines to arrive.
        waitUntil([&lines] { return lines.size() >= 3; }, 5000);
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[0].message, "first part and the rest");
        EXPECT_EQ(lines[0].level, llWarning);
        EXPECT_EQ(lines[1].message, "an error");
        EXPECT_EQ(lines[1].level, llError);
        EXPECT_EQ(lines[2].message, QStringLiteral("引擎自己的一行"));
        EXPECT_EQ(lines[2].level, llInfo);
        for (const LogLine& l : lines) {
            // Each line carries the writer thread's number, while delivery happens on the main
            // thread.
            EXPECT_EQ(l.thread, writer);
            EXPECT_TRUE(l.onMainThread);
        }
    }
    // Without a logger FFmpeg's lines go their usual way and nothing breaks.
    av_log(nullptr, AV_LOG_INFO, "after the logger\n");
    av_log_set_level(oldLevel);
}

TEST(Logger, LevelsFollowFFmpegs) {
    EXPECT_EQ(enginelog::fromAvLevel(AV_LOG_QUIET), llQuiet);
    EXPECT_EQ(enginelog::fromAvLevel(AV_LOG_PANIC), llPanic);
    EXPECT_EQ(enginelog::fromAvLevel(AV_LOG_FATAL), llFatal);
    EXPECT_EQ(enginelog::fromAvLevel(AV_LOG_ERROR), llError);
    EXPECT_EQ(enginelog::fromAvLevel(AV_LOG_WARNING), llWarning);
    EXPECT_EQ(enginelog::fromAvLevel(AV_LOG_INFO), llInfo);
    EXPECT_EQ(enginelog::fromAvLevel(AV_LOG_VERBOSE), llVerbose);
    EXPECT_EQ(enginelog::fromAvLevel(AV_LOG_DEBUG), llDebug);
    // AV_LOG_TRACE has no level of its own and folds into llDebug.
    EXPECT_EQ(enginelog::fromAvLevel(AV_LOG_TRACE), llDebug);
}

TEST(Reports, ArriveOnTheOwnersThreadWithPreviewOnlyWhenAskedFor) {
    // Runs the same conversion once with preview frames and once without.
    for (const bool preview : {true, false}) {
        TFFmpegVCL vcl;
        RunRecorder rec(vcl);
        vcl.SetPreview(preview);
        EXPECT_EQ(vcl.Preview(), preview);
        ASSERT_EQ(vcl.AddTask(avClip(), {}), 0);
        const QString out = workDir() + QStringLiteral("/reports-%1.flv").arg(preview);
        ASSERT_TRUE(vcl.SetOutputFile(0, out, flvRecord()));
        vcl.Start(1);
        // Running is already true right after Start and becomes false once the final report has
        // arrived.
        EXPECT_TRUE(vcl.Running());
        ASSERT_TRUE(rec.waitForFinal(30000));
        EXPECT_FALSE(vcl.Running());

        int progress = 0, previews = 0;
        for (const Event& e : rec.events()) {
            EXPECT_TRUE(e.onOwnerThread);
            progress += e.kind == Event::Progress;
            if (e.kind == Event::PreviewFrame) {
                ++previews;
                EXPECT_EQ(e.previewTask, 0);
                // Preview frames are no larger than the 320x240 source and are never empty.
                EXPECT_LE(e.previewSize.width(), 320);
                EXPECT_LE(e.previewSize.height(), 240);
                EXPECT_GT(e.previewSize.width(), 0);
            }
        }
        EXPECT_GE(progress, 2);
        EXPECT_EQ(previews > 0, preview);
        const TProgressInfo* last = rec.lastProgress(0);
        ASSERT_NE(last, nullptr);
        // The last progress report reaches the total within 100,000.
        EXPECT_NEAR(last->CurrentDuration, last->TotalDuration, 100'000);
        EXPECT_NEAR(last->TotalDuration, 2'000'000, 50'000);
        // The reported CurrentSize equals the size of the finished file on disk.
        EXPECT_EQ(last->CurrentSize, QFileInfo(out).size());
        EXPECT_TRUE(QFileInfo(out).permissions() & QFileDevice::ReadOther)
            << "the finished file is an ordinary document, not a private temporary file";
        // Task 0 terminates exactly once.
        EXPECT_EQ(rec.terminationCount(0), 1);
        // The final report is the last event.
        ASSERT_FALSE(rec.events().empty());
        EXPECT_EQ(rec.events().back().kind, Event::Terminate);
        // TaskIndex -1 marks the report for the whole run, as distinct from the per-task
        // terminations.
        EXPECT_EQ(rec.events().back().terminate.TaskIndex, -1);
        EXPECT_FALSE(rec.events().back().terminate.Exception);
    }
}

TEST(Reports, ARunWithoutTasksEndsAtOnce) {
    TFFmpegVCL vcl;
    RunRecorder rec(vcl);
    vcl.Start(2);
    ASSERT_TRUE(rec.waitForFinal(2000));
    // With no tasks, the only event is the final report.
    EXPECT_EQ(rec.events().size(), 1u);
}

} // namespace
