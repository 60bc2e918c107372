/*
 * Provides the helpers shared by the engine tests. A per-process temporary folder holds clips that
 * the ffmpeg program generates on first request and that later calls reuse. A RunRecorder logs the
 * component's progress, termination and preview signals with timestamps and a thread check.
 * Polling waits pump the Qt event loop while they wait. convert() joins these pieces: it calls
 * AddTask, SetOutputFile and Start, then pumps events until the recorder sees a termination whose
 * task index is negative. probe() reduces ffprobe's JSON to a Probed record.
 */
#include "EngineTestSupport.h"

#include "RowRecords.h"

#include "TestMedia.h"

extern "C" {
#include <libavutil/log.h>
}

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>

namespace enginetest {

using engine::TFFmpegVCL;

QString workDir() {
    // A function-local static is built on the first call and destroyed at program exit, so every
    // caller shares one folder. Its auto-removal setting decides whether the files outlive the
    // process.
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/chenfan-engine-XXXXXX"));
    // CHENFAN_KEEP_TEST_FILES=1 keeps the clips and results for a look afterwards.
    static const bool keep = [] {
        // The lambda runs once, on the first call, so the keep flag and the FFmpeg log level are
        // set once per process.
        const bool k = qEnvironmentVariableIsSet("CHENFAN_KEEP_TEST_FILES");
        dir.setAutoRemove(!k);
        if (k)
            fprintf(stderr, "test files kept in %s\n", qPrintable(dir.path()));
        // FFmpeg's information lines would bury the test output.
        av_log_set_level(AV_LOG_WARNING);
        return k;
    }();
    // keep is stored only so that the one-time lambda runs; its value is not read again.
    Q_UNUSED(keep);
    return dir.path();
}

QString clip(const QString& name, const QStringList& args) {
    const QString path = workDir() + '/' + name;
    // The file is made only if it is absent. A second call with the same name but other arguments
    // returns the earlier file unchanged, so each argument set needs its own name.
    if (!QFileInfo::exists(path))
        testmedia::makeClip(path, args, {});
    return path;
}

QString avClip() {
    return clip("av.mkv",
                {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=2", "-f", "lavfi",
                 "-i", "sine=frequency=440:sample_rate=44100:duration=2", "-ac", "2", "-c:v",
                 "libx264", "-preset", "ultrafast", "-c:a", "flac", "-shortest"});
}

QString audioOnlyClip() {
    return clip("audio.wav", {"-f", "lavfi", "-i",
                              "sine=frequency=440:sample_rate=44100:duration=2", "-ac", "2"});
}

QString videoOnlyClip() {
    return clip("video.mkv", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=2",
                              "-c:v", "libx264", "-preset", "ultrafast"});
}

engine::TOutputOptions slowRecord() {
    return testrecords::recordOf(2505); // MP4 H.264 1280x720 with its default entries
}

engine::TInputOptions joinedInput(const QStringList& files) {
    engine::TInputOptions in;
    // files must hold at least one entry, because front() is called unchecked. FileName takes the
    // first file, while JoinParts repeats every file, the first included, in the given order.
    in.FileName = files.front();
    for (const QString& f : files) {
        engine::TJoinPart part;
        part.FileName = f;
        in.JoinParts << part;
    }
    return in;
}

QString freshDir(const QString& name) {
    const QString dir = workDir() + '/' + name;
    // Removes whatever an earlier use in this run, or a kept folder, left behind.
    QDir(dir).removeRecursively();
    // EXPECT rather than ASSERT lets the test continue, so the path is returned even when mkpath
    // failed.
    EXPECT_TRUE(QDir().mkpath(dir));
    return dir;
}

QString longClip(int seconds) {
    // Both inputs use the same duration text, and the file name carries the seconds, so each
    // length gets its own cached clip.
    const QString d = QString::number(seconds);
    return clip(QStringLiteral("long%1.mkv").arg(seconds),
                {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=" + d, "-f", "lavfi",
                 "-i", "sine=frequency=440:sample_rate=44100:duration=" + d, "-ac", "2", "-c:v",
                 "libx264", "-preset", "ultrafast", "-c:a", "flac", "-shortest"});
}

RunRecorder::RunRecorder(TFFmpegVCL& vcl) {
    // Each event's atMs counts milliseconds from the recorder's construction.
    clock_.start();
    // The owner thread is captured once, here. With Qt's default connection type, a signal emitted
    // on another thread than the recorder's is queued and delivered only while the recorder's
    // event loop runs, which is why the waits pump events.
    QThread* owner = vcl.thread();
    connect(&vcl, &TFFmpegVCL::OnProgress, this, [this, owner](const engine::TProgressInfo& i) {
        // Aggregate order is kind, atMs, onOwnerThread, progress, terminate, previewTask,
        // previewSize. Payloads that do not apply stay default-constructed, and previewTask stays
        // -1.
        Event e{
            Event::Progress, clock_.elapsed(), QThread::currentThread() == owner, i, {}, -1, {}};
        events_.push_back(e);
    });
    connect(&vcl, &TFFmpegVCL::OnTerminate, this, [this, owner](const engine::TTerminateInfo& i) {
        Event e{
            Event::Terminate, clock_.elapsed(), QThread::currentThread() == owner, {}, i, -1, {}};
        events_.push_back(e);
    });
    connect(&vcl, &TFFmpegVCL::OnPreviewFrame, this, [this, owner](int task, const QImage& img) {
        Event e{
            Event::PreviewFrame, clock_.elapsed(), QThread::currentThread() == owner, {}, {}, task,
            img.size()};
        events_.push_back(e);
    });
}

bool RunRecorder::waitUntil(const std::function<bool()>& done, int timeoutMs) {
    // The namespace qualifier is needed because this member's own name would otherwise hide the
    // free function.
    return enginetest::waitUntil(done, timeoutMs);
}

bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    // done is checked before the clock, so a condition that already holds returns true without
    // pumping. Each round processes events for up to 20 ms, then sleeps 2 ms, so the real wait can
    // exceed timeoutMs by about one round.
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

bool RunRecorder::waitForFinal(int timeoutMs) {
    // Waits for the final report, which finalSeen() recognises as a termination with a negative
    // task index.
    return waitUntil([this] { return finalSeen(); }, timeoutMs);
}

void RunRecorder::processFor(int ms) {
    // The condition never holds, so this pumps events for ms milliseconds and discards the false
    // result.
    waitUntil([] { return false; }, ms);
}

bool RunRecorder::finalSeen() const {
    for (const Event& e : events_) {
        if (e.kind == Event::Terminate && e.terminate.TaskIndex < 0)
            return true;
    }
    return false;
}

std::optional<engine::TTerminateInfo> RunRecorder::termination(int task) const {
    for (const Event& e : events_) {
        // Returns the first match only; terminationCount() reveals duplicates.
        if (e.kind == Event::Terminate && e.terminate.TaskIndex == task)
            return e.terminate;
    }
    return std::nullopt;
}

int RunRecorder::terminationCount(int task) const {
    int n = 0;
    for (const Event& e : events_)
        n += e.kind == Event::Terminate && e.terminate.TaskIndex == task;
    return n;
}

int RunRecorder::firstProgress(int task) const {
    // The returned position can be compared with terminationAt() to check ordering. clear() makes
    // earlier positions meaningless.
    for (size_t i = 0; i < events_.size(); ++i) {
        if (events_[i].kind == Event::Progress && events_[i].progress.TaskIndex == task)
            return static_cast<int>(i);
    }
    return -1;
}

int RunRecorder::terminationAt(int task) const {
    for (size_t i = 0; i < events_.size(); ++i) {
        if (events_[i].kind == Event::Terminate && events_[i].terminate.TaskIndex == task)
            return static_cast<int>(i);
    }
    return -1;
}

const engine::TProgressInfo* RunRecorder::lastProgress(int task) const {
    // A reverse scan yields the latest report. The returned pointer points into events_, so a
    // later push_back that reallocates, or clear(), leaves it dangling.
    for (auto it = events_.rbegin(); it != events_.rend(); ++it) {
        if (it->kind == Event::Progress && it->progress.TaskIndex == task)
            return &it->progress;
    }
    return nullptr;
}

std::optional<engine::TTerminateInfo> convert(const QString& input, const QString& output,
                                              const engine::TOutputOptions& options,
                                              int timeoutMs) {
    // Delegates with a default-constructed input record.
    return convert(input, output, engine::TInputOptions{}, options, timeoutMs);
}

std::optional<engine::TTerminateInfo> convert(const QString& input, const QString& output,
                                              const engine::TInputOptions& inputOptions,
                                              const engine::TOutputOptions& options,
                                              int timeoutMs) {
    // A fresh component for each call, destroyed when the function returns.
    TFFmpegVCL vcl;
    RunRecorder rec(vcl);
    const int index = vcl.AddTask(input, inputOptions);
    // A new component holds no tasks, so its first task is expected at index 0.
    EXPECT_EQ(index, 0) << vcl.LastErrMsg().toStdString();
    if (index < 0)
        return std::nullopt;
    // A failure here is recorded, but the run still starts.
    EXPECT_TRUE(vcl.SetOutputFile(index, output, options)) << vcl.LastErrMsg().toStdString();
    vcl.Start(1);
    // On timeout the task is stopped before the component goes out of scope, and nullopt is
    // returned.
    if (!rec.waitForFinal(timeoutMs)) {
        vcl.Stop(true);
        return std::nullopt;
    }
    // Returns task 0's own report, which can be nullopt when only the final report arrived.
    return rec.termination(0);
}

namespace {
// ffprobe writes many numbers as JSON strings, so string parsing is tried first, then a JSON
// number, then fallback. For example, "2.000000" gives 2.0, and a missing key gives -1.
double number(const QJsonValue& v, double fallback = -1) {
    bool ok = false;
    const double d = v.toString().toDouble(&ok);
    return ok ? d : (v.isDouble() ? v.toDouble() : fallback);
}
// "30000/1001" gives 29.97. "0/0" and a bare "25" both give 0, because a zero denominator or a
// missing slash is refused.
double rate(const QString& text) {
    const QStringList parts = text.split('/');
    if (parts.size() != 2 || parts[1].toDouble() == 0)
        return 0;
    return parts[0].toDouble() / parts[1].toDouble();
}
} // namespace

Probed probe(const QString& path, bool countFrames) {
    Probed p;
    const QJsonObject root = testmedia::probeJson(path, countFrames);
    // An empty object means ffprobe produced nothing, so ok stays false and every field keeps its
    // default.
    if (root.isEmpty())
        return p;
    p.ok = true;
    const QJsonObject format = root.value("format").toObject();
    p.format = format.value("format_name").toString();
    p.duration = number(format.value("duration"));
    for (const QJsonValue& v : root.value("streams").toArray()) {
        const QJsonObject s = v.toObject();
        const QString type = s.value("codec_type").toString();
        // Only the first video stream and the first audio stream are read; later ones are ignored.
        if (type == "video" && !p.hasVideo) {
            p.hasVideo = true;
            p.videoCodec = s.value("codec_name").toString();
            p.videoTag = s.value("codec_tag_string").toString();
            p.width = s.value("width").toInt();
            p.height = s.value("height").toInt();
            p.fps = rate(s.value("avg_frame_rate").toString());
            // An average rate of 0, or above 1000, is replaced by r_frame_rate.
            if (p.fps <= 0 || p.fps > 1000)
                p.fps = rate(s.value("r_frame_rate").toString());
            p.displayAspect = s.value("display_aspect_ratio").toString();
            // nb_read_frames is present only when frames are counted; otherwise the -1 fallback is
            // kept.
            p.videoFrames = static_cast<int>(number(s.value("nb_read_frames")));
            // A missing start defaults to 0, and a missing duration stays -1.
            p.videoStart = number(s.value("start_time"), 0);
            p.videoDuration = number(s.value("duration"));
        } else if (type == "audio" && !p.hasAudio) {
            p.hasAudio = true;
            p.audioCodec = s.value("codec_name").toString();
            p.sampleRate = static_cast<int>(number(s.value("sample_rate"), 0));
            p.channels = s.value("channels").toInt();
            p.audioStart = number(s.value("start_time"), 0);
            p.audioDuration = number(s.value("duration"));
        }
    }
    return p;
}

QByteArray checksum(const QString& path) {
    QFile f(path);
    // An unopenable file yields an empty QByteArray instead of a hash.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Reads the device to its end, hashing as it goes.
    hash.addData(&f);
    return hash.result().toHex();
}

QString writeFile(const QString& name, const QByteArray& content, const QString& dir) {
    const QString path = (dir.isEmpty() ? workDir() : dir) + '/' + name;
    QFile f(path);
    // Truncate overwrites a file of the same name.
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(content);
    return path;
}

QStringList filesIn(const QString& dir) {
    // Returns bare names, not paths. Subfolders are excluded and hidden files included.
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace enginetest
