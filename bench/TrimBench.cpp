// Benchmark of a trimmed conversion: the last 5 seconds of a 5-minute file against the whole
// file, same settings, in the same run. A trim seeks to the key frame before its start, so its
// time must not grow with the part of the file before it: the target is a ratio of at most 0.1.
// The ffmpeg program's own "-ss" conversion of the same span is shown beside it. Run by hand
// (build/chenfan_trim_bench [--rounds N] [--work DIR]), never by the test suite.

#include "FFmpegVCL.h"
#include "RowRecords.h"

extern "C" {
#include <libavutil/log.h>
}

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kSourceSeconds = 300;
constexpr int kSpanSeconds = 5;

bool run(const QString& program, const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, args);
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// 5 minutes of 640x360 H.264 (a key frame every 10 seconds) with AAC sound.
QString makeSource(const QString& work) {
    const QString path = work + QStringLiteral("/five-minutes.mp4");
    if (QFile::exists(path))
        return path;
    std::printf("making the 5-minute source...\n");
    const QString d = QString::number(kSourceSeconds);
    if (!run("ffmpeg", {"-v",
                        "error",
                        "-y",
                        "-f",
                        "lavfi",
                        "-i",
                        "testsrc2=size=640x360:rate=25:duration=" + d,
                        "-f",
                        "lavfi",
                        "-i",
                        "sine=frequency=440:sample_rate=44100:duration=" + d,
                        "-c:v",
                        "libx264",
                        "-preset",
                        "veryfast",
                        "-g",
                        "250",
                        "-c:a",
                        "aac",
                        "-shortest",
                        path}))
        return {};
    return path;
}

// What a row of MP4 H.264 (format 1004) converts with, as users get it.
engine::TOutputOptions record() {
    return testrecords::recordOf(1004);
}

// Wall seconds of one engine conversion; negative when it failed.
double convert(const QString& input, const QString& output, int64_t startUs) {
    engine::TFFmpegVCL vcl;
    engine::TInputOptions in;
    if (startUs > 0)
        in.TimeStart = startUs;
    QEventLoop loop;
    bool ok = false;
    QObject::connect(&vcl, &engine::TFFmpegVCL::OnTerminate, &loop,
                     [&](const engine::TTerminateInfo& t) {
                         if (t.TaskIndex < 0)
                             loop.quit();
                         else
                             ok = t.Finished && !t.Exception;
                     });
    QFile::remove(output);
    QElapsedTimer clock;
    clock.start();
    const int task = vcl.AddTask(input, in);
    if (task < 0 || !vcl.SetOutputFile(task, output, record()))
        return -1;
    vcl.Start(1);
    loop.exec();
    return ok ? clock.elapsed() / 1000.0 : -1;
}

double ffmpegSpan(const QString& input, const QString& output) {
    QElapsedTimer clock;
    clock.start();
    if (!run("ffmpeg", {"-v", "error", "-y", "-ss", QString::number(kSourceSeconds - kSpanSeconds),
                        "-i", input, "-c:v", "libx264", "-b:v", "1200k", "-c:a", "libmp3lame",
                        "-ar", "44100", "-b:a", "128k", output}))
        return -1;
    return clock.elapsed() / 1000.0;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

QString loadAverage() {
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(' ', 0, 2)
                                       : QStringLiteral("?");
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    av_log_set_level(AV_LOG_ERROR);
    int rounds = 3;
    QString work = QDir::tempPath() + QStringLiteral("/chenfan-bench");
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QStringLiteral("--rounds"))
            rounds = std::max(1, args[i + 1].toInt());
        else if (args[i] == QStringLiteral("--work"))
            work = args[i + 1];
    }
    QDir().mkpath(work);
    const QString source = makeSource(work);
    if (source.isEmpty()) {
        std::fprintf(stderr, "the ffmpeg program could not make the source\n");
        return 1;
    }
    std::printf("load average before: %s\n", qPrintable(loadAverage()));
    std::vector<double> whole, span, reference;
    const int64_t startUs = int64_t(kSourceSeconds - kSpanSeconds) * 1'000'000;
    for (int r = 0; r < rounds; ++r) {
        whole.push_back(convert(source, work + "/whole.mp4", 0));
        span.push_back(convert(source, work + "/span.mp4", startUs));
        reference.push_back(ffmpegSpan(source, work + "/ffmpeg-span.mp4"));
        std::printf("round %d: whole %.2f s, last %d s %.2f s, ffmpeg -ss %.2f s\n", r + 1,
                    whole.back(), kSpanSeconds, span.back(), reference.back());
        std::fflush(stdout);
    }
    const double ratio = median(span) / median(whole);
    std::printf("median: whole %.2f s, last %d s %.2f s (ffmpeg -ss %.2f s)\n", median(whole),
                kSpanSeconds, median(span), median(reference));
    std::printf("ratio last %d s / whole: %.4f (target <= 0.1): %s\n", kSpanSeconds, ratio,
                ratio <= 0.1 ? "met" : "NOT met");
    std::printf("load average after: %s\n", qPrintable(loadAverage()));
    return ratio <= 0.1 ? 0 : 2;
}
