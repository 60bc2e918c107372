// Benchmark of the size mode: three 20-second 1280x720 clips of very different difficulty (a
// test pattern, a fractal zoom, heavy noise) converted to 3 MB and to 8 MB with formats 1004
// (MP4 H.264), 3000 (HEVC), 3004 (VP9) and 1100 (FLV), and a 5-minute sound to 2 MB as MP3
// (100). For each it prints the written size over the target (every one must lie from 0.90 to
// 1.00) and the time of the size-targeted conversion over that of a one-pass conversion of the
// same clip and format with the format's presets (at most 2.2). The one-pass runs also give
// the bit-rate mode's estimate against the size it came to. Conversions run in-process through
// the same records the window builds; the clips are made once with the ffmpeg program. Run by
// hand (build/chenfan_size_bench), never by the test suite.
//
//   chenfan_size_bench [--work DIR] [--quick] [--quality]
//
// --quick converts one clip (the fractal zoom) only; --quality also converts every clip and
// format at quality 23 and sets the quality mode's estimate (from a sample encode) beside the
// size it came to.

#include "CatalogueChoice.h"
#include "EngineFacts.h"
#include "FFmpegVCL.h"
#include "PresetChoice.h"
#include "QualitySample.h"
#include "SizeBudget.h"
#include "SizeEstimate.h"
#include "TaskOptions.h"

extern "C" {
#include <libavutil/log.h>
}

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <atomic>
#include <cstdio>
#include <optional>
#include <vector>

#include <sys/resource.h>

namespace {

struct Clip {
    const char* name;
    QStringList ffmpegInput; // lavfi sources of the picture and the sound
};

const int kSeconds = 20;

std::vector<Clip> clips() {
    const QString d = QString::number(kSeconds);
    const QString sound = QStringLiteral("sine=f=440:sample_rate=44100:d=") + d;
    return {
        {"pattern",
         {"-f", "lavfi", "-i", "testsrc2=s=1280x720:r=25:d=" + d, "-f", "lavfi", "-i", sound}},
        {"fractal",
         {"-f", "lavfi", "-i", "mandelbrot=s=1280x720:r=25,trim=duration=" + d, "-f", "lavfi", "-i",
          sound}},
        {"noise",
         {"-f", "lavfi", "-i", "color=c=gray:s=1280x720:r=25:d=" + d + ",noise=alls=80:allf=t+u",
          "-f", "lavfi", "-i", sound}},
    };
}

bool ffmpeg(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("ffmpeg"),
            QStringList{"-hide_banner", "-loglevel", "error", "-nostdin", "-y"} + args);
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A clip as a nearly lossless file that decodes quickly, made once.
QString makeClip(const QString& work, const Clip& c) {
    const QString path = QDir(work).filePath(QString::fromLatin1(c.name) + ".mkv");
    if (QFileInfo::exists(path))
        return path;
    if (!ffmpeg(c.ffmpegInput + QStringList{"-ac", "2", "-c:v", "libx264", "-preset", "ultrafast",
                                            "-crf", "8", "-c:a", "pcm_s16le", path}))
        return {};
    return path;
}

QString makeSound(const QString& work) {
    const QString path = QDir(work).filePath(QStringLiteral("music5min.wav"));
    if (QFileInfo::exists(path))
        return path;
    if (!ffmpeg({"-f", "lavfi", "-i", "sine=f=330:sample_rate=44100:d=300", "-f", "lavfi", "-i",
                 "anoisesrc=a=0.05:d=300", "-filter_complex", "amix=inputs=2", "-ac", "2", path}))
        return {};
    return path;
}

conversion::RowSettings rowSettings(int code, const conversion::RateSettings& rate,
                                    const QString& input, const QString& outDir) {
    conversion::CatalogueChoice choice;
    const auto at = catalogue::positionsOfFormat(code);
    choice.chooseCategory(at->category);
    choice.chooseFormat(at->format);
    choice.chooseRate(rate);
    conversion::OutputNameRequest naming;
    naming.folder = outDir;
    naming.inputPath = input;
    naming.overwrite = true;
    return choice.prepareNewFile(naming).settings;
}

struct Result {
    bool ok = false;
    QString error;
    double seconds = 0;
    double cpuSeconds = 0; // of the whole process while it converted: the engine's threads
    int64_t bytes = 0;
};

// User and system time of the process so far. On a machine others load too, the time the
// conversions take of the processors says more of their work than the clock on the wall.
double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

Result convert(const QString& input, const QString& outDir, const conversion::RowSettings& s) {
    Result r;
    const conversion::TaskOptions t = conversion::taskOptions(input, outDir, s);
    QFile::remove(t.outputPath);
    engine::TFFmpegVCL vcl;
    vcl.LoadAVLib({});
    const int task = vcl.AddTask(input, t.input);
    if (task < 0 || !vcl.SetOutputFile(task, t.outputPath, t.output)) {
        r.error = vcl.LastErrMsg();
        return r;
    }
    QEventLoop loop;
    QObject::connect(&vcl, &engine::TFFmpegVCL::OnTerminate, &loop,
                     [&](const engine::TTerminateInfo& info) {
                         if (info.TaskIndex < 0)
                             loop.quit();
                         else if (info.Exception)
                             r.error = info.ExceptionMsg;
                         else
                             r.ok = info.Finished;
                     });
    QElapsedTimer clock;
    const double cpuBefore = cpuSeconds();
    clock.start();
    vcl.Start(1);
    loop.exec();
    r.seconds = clock.elapsed() / 1000.0;
    r.cpuSeconds = cpuSeconds() - cpuBefore;
    r.bytes = QFileInfo(t.outputPath).size();
    return r;
}

conversion::SourceFacts factsOf(const QString& input) {
    engine::TAVProbe probe;
    if (!probe.LoadFile(input))
        return {};
    return conversion::sourceFactsOf(probe);
}

QString loadText() {
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 2);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    av_log_set_level(AV_LOG_ERROR);
    QString work = QDir::temp().filePath(QStringLiteral("chenfan-size-bench"));
    bool quick = false, quality = false;
    const QStringList args = QCoreApplication::arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--work") && i + 1 < args.size())
            work = args[++i];
        else if (args[i] == QLatin1String("--quick"))
            quick = true;
        else if (args[i] == QLatin1String("--quality"))
            quality = true;
    }
    QDir().mkpath(work);
    const QString outDir = QDir(work).filePath(QStringLiteral("out"));
    QDir().mkpath(outDir);
    std::printf("size mode benchmark: %d-second 1280x720 clips; load average %s\n", kSeconds,
                qPrintable(loadText()));

    struct Row {
        QString clip;
        int code;
        QString target;
        double ratio;
        double seconds, onePassSeconds;
        double cpu, onePassCpu;
        QString refused; // the engine's reason, when the target was refused
    };
    std::vector<Row> rows;
    struct EstimateRow {
        QString clip;
        int code;
        int64_t estimate, actual;
    };
    std::vector<EstimateRow> estimates, qualityEstimates;
    bool allWithin = true;

    const int formats[] = {1004, 3000, 3004, 1100};
    const int64_t targets[] = {3'000'000, 8'000'000};
    for (const Clip& c : clips()) {
        if (quick && QLatin1String(c.name) != QLatin1String("fractal"))
            continue;
        const QString input = makeClip(work, c);
        if (input.isEmpty()) {
            std::printf("cannot make the clip %s with the ffmpeg program\n", c.name);
            return 2;
        }
        const conversion::SourceFacts facts = factsOf(input);
        for (int code : formats) {
            const conversion::RowSettings plain = rowSettings(code, {}, input, outDir);
            const Result one = convert(input, outDir, plain);
            if (!one.ok) {
                std::printf("%s %d one pass failed: %s\n", c.name, code, qPrintable(one.error));
                allWithin = false;
                continue;
            }
            if (const auto e = conversion::estimatedBytes(plain, facts))
                estimates.push_back({QString::fromLatin1(c.name), code, *e, one.bytes});
            if (quality) {
                conversion::RateSettings q;
                q.mode = conversion::RateMode::Quality;
                const conversion::RowSettings row = rowSettings(code, q, input, outDir);
                const std::atomic<bool> goOn{false};
                const conversion::TaskOptions task = conversion::taskOptions(input, outDir, row);
                const int64_t sampled = engine::sampleVideoBitrate(task.input, task.output, goOn);
                const Result converted = convert(input, outDir, row);
                if (const auto e = conversion::estimatedBytes(row, facts, sampled);
                    e && converted.ok)
                    qualityEstimates.push_back(
                        {QString::fromLatin1(c.name), code, *e, converted.bytes});
            }
            for (int64_t target : targets) {
                conversion::RateSettings rate;
                rate.mode = conversion::RateMode::TargetSize;
                rate.targetBytes = target;
                const Result sized = convert(input, outDir, rowSettings(code, rate, input, outDir));
                if (!sized.ok) {
                    std::printf("%s %d %s refused: %s\n", c.name, code,
                                qPrintable(engine::megabytesText(target)), qPrintable(sized.error));
                    allWithin = false;
                    rows.push_back({QString::fromLatin1(c.name), code,
                                    engine::megabytesText(target), 0, sized.seconds, one.seconds,
                                    sized.cpuSeconds, one.cpuSeconds, sized.error});
                    continue;
                }
                const double ratio = double(sized.bytes) / double(target);
                allWithin = allWithin && ratio <= 1.0 && ratio >= 0.90;
                rows.push_back({QString::fromLatin1(c.name),
                                code,
                                engine::megabytesText(target),
                                ratio,
                                sized.seconds,
                                one.seconds,
                                sized.cpuSeconds,
                                one.cpuSeconds,
                                {}});
                std::printf("  %-8s %4d %4s  size/target %.3f  %.1f s / %.1f s\n", c.name, code,
                            qPrintable(engine::megabytesText(target)), ratio, sized.seconds,
                            one.seconds);
                std::fflush(stdout);
            }
        }
    }

    // The sound alone: a 5-minute file to 2 MB as MP3.
    const QString sound = makeSound(work);
    if (!sound.isEmpty()) {
        const Result one = convert(sound, outDir, rowSettings(100, {}, sound, outDir));
        conversion::RateSettings rate;
        rate.mode = conversion::RateMode::TargetSize;
        rate.targetBytes = 2'000'000;
        const Result sized = convert(sound, outDir, rowSettings(100, rate, sound, outDir));
        if (one.ok && sized.ok) {
            const double ratio = double(sized.bytes) / 2e6;
            allWithin = allWithin && ratio <= 1.0 && ratio >= 0.90;
            rows.push_back({QStringLiteral("sound 5min"),
                            100,
                            QStringLiteral("2MB"),
                            ratio,
                            sized.seconds,
                            one.seconds,
                            sized.cpuSeconds,
                            one.cpuSeconds,
                            {}});
        } else {
            std::printf("MP3 failed: %s %s\n", qPrintable(one.error), qPrintable(sized.error));
            allWithin = false;
        }
    }

    std::printf("\n| Clip | Format | Target | Size / target | Size-targeted s | One-pass s | "
                "Time ratio (wall) | Time ratio (CPU) |\n|---|---|---|---|---|---|---|---|\n");
    double worstRatio = 0;
    for (const Row& r : rows) {
        const double wall = r.onePassSeconds > 0 ? r.seconds / r.onePassSeconds : 0;
        const double cpu = r.onePassCpu > 0 ? r.cpu / r.onePassCpu : 0;
        if (!r.refused.isEmpty()) {
            // the engine's words after the colon: what the picture needs
            std::printf("| %s | %d | %s | refused: %s | %.1f | %.1f | | |\n", qPrintable(r.clip),
                        r.code, qPrintable(r.target),
                        qPrintable(r.refused.section(QStringLiteral("："), 2, 2)), r.seconds,
                        r.onePassSeconds);
            continue;
        }
        worstRatio = std::max(worstRatio, cpu);
        std::printf("| %s | %d | %s | %.3f | %.1f | %.1f | %.2f | %.2f |\n", qPrintable(r.clip),
                    r.code, qPrintable(r.target), r.ratio, r.seconds, r.onePassSeconds, wall, cpu);
    }
    std::printf("\n| Clip | Format | Estimate (bit-rate mode) | Converted | Estimate / size |\n"
                "|---|---|---|---|---|\n");
    for (const EstimateRow& e : estimates)
        std::printf("| %s | %d | %lld | %lld | %.3f |\n", qPrintable(e.clip), e.code,
                    static_cast<long long>(e.estimate), static_cast<long long>(e.actual),
                    double(e.estimate) / double(e.actual));
    if (quality) {
        std::printf("\n| Clip | Format | Estimate (quality 23, sampled) | Converted | "
                    "Estimate / size |\n|---|---|---|---|---|\n");
        for (const EstimateRow& e : qualityEstimates)
            std::printf("| %s | %d | %lld | %lld | %.3f |\n", qPrintable(e.clip), e.code,
                        static_cast<long long>(e.estimate), static_cast<long long>(e.actual),
                        double(e.estimate) / double(e.actual));
    }
    std::printf("\nevery size within 0.90..1.00 of its target: %s; largest time ratio (CPU) "
                "%.2f (limit 2.2); load average %s\n",
                allWithin ? "yes" : "NO", worstRatio, qPrintable(loadText()));
    return allWithin && worstRatio <= 2.2 ? 0 : 1;
}
