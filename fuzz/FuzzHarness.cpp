#include "FuzzHarness.h"

#include "EngineTypes.h"
#include "FFmpegVCL.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace fuzzharness {
namespace {

// A stop once this much output exists keeps every input to a short run. Progress never runs
// past the input's own duration, and a damaged timestamp can stretch a tiny input into hours
// of output, so frames and bytes bound the run as well.
constexpr int64_t kEnoughOutputUs = 3'000'000;
constexpr int kEnoughFrames = 150;
constexpr int64_t kEnoughBytes = 4 << 20;

bool enoughOutput(const engine::TProgressInfo& p) {
    return p.CurrentDuration >= kEnoughOutputUs || p.FrameNumber >= kEnoughFrames ||
           p.CurrentSize >= kEnoughBytes;
}

QTemporaryDir& workDir() {
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/chenfan-fuzz-XXXXXX"));
    return dir;
}

// Cheap encoders and small pictures: the point is the input's way through demuxer, decoder
// and filters, not the encoder's speed.
engine::TOutputOptions outputOptions(int kind, QString* fileName) {
    engine::TOutputOptions o;
    switch (kind) {
    case 0: // Flash video: flv1 + mp3, resized
        *fileName = QStringLiteral("out.flv");
        o.FileExt = QStringLiteral(".flv");
        o.VideoCodec = QStringLiteral("flv");
        o.AudioCodec = QStringLiteral("libmp3lame");
        o.AudioSampleRate = 22050;
        o.AudioChannels = 2;
        o.FrameSize = QStringLiteral("96*64");
        o.FrameRate = QStringLiteral("15");
        break;
    case 1: // MP4: mpeg4 + aac, the source's size and rate, a display aspect
        *fileName = QStringLiteral("out.mp4");
        o.FileExt = QStringLiteral(".mp4");
        o.VideoCodec = QStringLiteral("mpeg4");
        o.AudioCodec = QStringLiteral("aac");
        o.FrameAspectRatio = QStringLiteral("16:9");
        o.AudioVolume = 512;
        break;
    default: // audio only: mp3, mono
        *fileName = QStringLiteral("out.mp3");
        o.FileExt = QStringLiteral(".mp3");
        o.AudioCodec = QStringLiteral("libmp3lame");
        o.AudioChannels = 1;
        o.DisableVideo = true;
        break;
    }
    return o;
}

} // namespace

Outcome probeAndConvertFile(const QString& path, int outputKind) {
    Outcome outcome;

    engine::TAVProbe probe;
    outcome.probed = probe.LoadFile(path);
    if (outcome.probed) {
        // The texts a user sees of the file are built from hostile fields too.
        (void)probe.FileInfoText();
        (void)probe.FileStreamInfo();
        (void)probe.FileSize();
    } else {
        outcome.message = probe.LastErrMsg();
    }

    engine::TFFmpegVCL vcl;
    if (!vcl.LoadAVLib(QString())) {
        outcome.message = vcl.LastErrMsg();
        return outcome;
    }
    engine::TInputOptions input;
    const int task = vcl.AddTask(path, input);
    outcome.taskAdded = task >= 0;
    if (task < 0) {
        outcome.message = vcl.LastErrMsg();
        return outcome;
    }
    QString name;
    const engine::TOutputOptions options = outputOptions(outputKind, &name);
    const QString output = QDir(workDir().path()).filePath(name);
    // A refused output stays with its task and ends it with Exception when it runs.
    vcl.SetOutputFile(task, output, options);

    QEventLoop loop;
    QObject::connect(&vcl, &engine::TFFmpegVCL::OnProgress, &loop,
                     [&](const engine::TProgressInfo& p) {
                         if (!enoughOutput(p) || outcome.stopped)
                             return;
                         outcome.stopped = true;
                         vcl.Stop(true); // no report of this run follows a Stop
                         loop.quit();
                     });
    QObject::connect(&vcl, &engine::TFFmpegVCL::OnTerminate, &loop,
                     [&](const engine::TTerminateInfo& t) {
                         if (t.TaskIndex < 0) {
                             loop.quit();
                             return;
                         }
                         outcome.finished = t.Finished;
                         outcome.failed = t.Exception;
                         if (t.Exception)
                             outcome.message = t.ExceptionMsg;
                     });
    vcl.Start(1);
    loop.exec();
    QFile::remove(output);
    return outcome;
}

Outcome probeAndConvert(const uint8_t* data, std::size_t size, int outputKind) {
    if (outputKind < 0)
        outputKind = size > 0 ? data[size - 1] % kOutputKinds : 0;
    // No extension: the demuxer is chosen from the contents, as for a misnamed file.
    const QString input = QDir(workDir().path()).filePath(QStringLiteral("input"));
    {
        QFile file(input);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return {};
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    Outcome outcome = probeAndConvertFile(input, outputKind);
    QFile::remove(input);
    return outcome;
}

} // namespace fuzzharness
