// Benchmark of chenfan-cli on whole libraries. Run by hand (bench/run_library_bench.sh), never by
// the tests.
//
// 1. Planning: a tree of 100,000 empty files (100 folders of 1,000) made in the work folder,
//    listed and planned with --dry-run (names numbered against the disk as by default, and as
//    --skip-existing names them), and one shard of four: wall time and peak memory.
// 2. Time to the first conversion starting in that tree, a six-second clip first in its order:
//    from the program's start to its first "start" event (--progress json), -j 2.
// 3. A list of 24 six-second 640x480 clips to format 0 with -j 2, against the ffmpeg program run
//    two at a time by `xargs -P 2` with the same settings: the engine benchmark's list figure,
//    here through chenfan-cli.
//
//   chenfan_library_bench [--work DIR] [--rounds N] [--paths N]

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

struct RunResult {
    bool ok = false;
    double seconds = 0;
    long peakKiB = 0; // the largest process of the run
};

// Runs a program with its output streams on /dev/null; the time until it ends and its peak
// memory (of it or the largest process it waited for).
RunResult runQuietly(const QStringList& command) {
    std::vector<std::string> args;
    for (const QString& a : command)
        args.push_back(a.toStdString());
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    QElapsedTimer clock;
    clock.start();
    pid_t pid = 0;
    RunResult r;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return r;
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid)
        return r;
    r.seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    r.peakKiB = usage.ru_maxrss;
    r.ok = WIFEXITED(status);
    return r;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double loadAverage() {
    double load[1] = {0};
    return getloadavg(load, 1) == 1 ? load[0] : -1;
}

bool makeFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly);
}

// The tree of empty files, made once and kept between runs of the benchmark.
bool makeTree(const QString& tree, int paths) {
    const int perFolder = 1000;
    const int folders = (paths + perFolder - 1) / perFolder;
    const QString done = tree + "/.made-" + QString::number(paths);
    if (QFileInfo::exists(done))
        return true;
    QDir(tree).removeRecursively();
    std::printf("making %d empty files in %d folders...\n", paths, folders);
    for (int d = 0, made = 0; d < folders; ++d) {
        const QString folder = QStringLiteral("%1/d%2").arg(tree).arg(d, 3, 10, QLatin1Char('0'));
        if (!QDir().mkpath(folder))
            return false;
        for (int f = 0; f < perFolder && made < paths; ++f, ++made)
            if (!makeFile(QStringLiteral("%1/f%2.avi").arg(folder).arg(f, 4, 10, QLatin1Char('0'))))
                return false;
    }
    return makeFile(done);
}

bool makeClip(const QString& path) {
    if (QFileInfo::exists(path))
        return true;
    std::printf("making the 6-second 640x480 clip with the ffmpeg program...\n");
    return runQuietly({"ffmpeg",
                       "-nostdin",
                       "-y",
                       "-loglevel",
                       "error",
                       "-f",
                       "lavfi",
                       "-i",
                       "testsrc2=size=640x480:rate=25:duration=6",
                       "-f",
                       "lavfi",
                       "-i",
                       "sine=frequency=440:sample_rate=44100:duration=6",
                       "-ac",
                       "2",
                       "-c:v",
                       "libx264",
                       "-preset",
                       "veryfast",
                       "-b:v",
                       "2M",
                       "-c:a",
                       "aac",
                       "-b:a",
                       "160k",
                       "-shortest",
                       path})
        .ok;
}

// From the program's start to its first "start" event.
double secondsToFirstStart(const QString& cli, const QStringList& args) {
    QProcess p;
    QElapsedTimer clock;
    clock.start();
    p.start(cli, args);
    if (!p.waitForStarted())
        return -1;
    double seconds = -1;
    QByteArray pending;
    while (seconds < 0 && p.state() == QProcess::Running) {
        p.waitForReadyRead(100);
        pending += p.readAllStandardError();
        if (pending.contains("\"event\":\"start\""))
            seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        const qsizetype lastLine = pending.lastIndexOf('\n');
        if (lastLine >= 0)
            pending.remove(0, lastLine + 1);
    }
    p.terminate(); // the program stops its engine and removes its unfinished outputs
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
    }
    return seconds;
}

void printRow(const char* what, const std::vector<double>& seconds, long peakKiB) {
    std::printf("  %-58s %8.2f s  %8.1f MiB\n", what, median(seconds),
                static_cast<double>(peakKiB) / 1024.0);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QString work = QStringLiteral("/tmp/chenfan-library-bench");
    int rounds = 3;
    int paths = 100000;
    const QStringList args = QCoreApplication::arguments();
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--work")
            work = args[i + 1];
        else if (args[i] == "--rounds")
            rounds = std::max(1, args[i + 1].toInt());
        else if (args[i] == "--paths")
            paths = std::max(1, args[i + 1].toInt());
    }
    const QString cli = QStringLiteral(CHENFAN_CLI_PATH);
    const QString tree = work + "/tree";
    const QString clip = work + "/clip-6s-640x480.mp4";
    if (!QDir().mkpath(tree) || !makeTree(tree, paths) || !makeClip(clip))
        return 1;
    // The clip comes first in the tree's order, so the first task is a real conversion.
    QDir().mkpath(tree + "/a-first");
    if (!QFileInfo::exists(tree + "/a-first/clip.mp4") &&
        !QFile::copy(clip, tree + "/a-first/clip.mp4"))
        return 1;
    std::printf("%d rounds, medians shown; %d cores; load average %.2f at the start\n", rounds,
                QThread::idealThreadCount(), loadAverage());

    bool ok = true;
    const QString plannedOut = work + "/planned-out";
    QDir().mkpath(plannedOut);
    std::printf("\nplanning %d paths (wall time, peak memory):\n", paths + 1);
    struct Planning {
        const char* what;
        QStringList extra;
    };
    for (const Planning& p :
         {Planning{"--dry-run -r (names numbered against the disk)", {}},
          Planning{"--dry-run -r --skip-existing (names without the disk)", {"--skip-existing"}},
          Planning{"--dry-run -r --skip-existing --shard 1/4",
                   {"--skip-existing", "--shard", "1/4"}}}) {
        std::vector<double> seconds;
        long peak = 0;
        for (int r = 0; r < rounds; ++r) {
            const RunResult run = runQuietly(
                QStringList{cli, "-r", "--dry-run", "-f", "1100", "-o", plannedOut, tree} +
                p.extra);
            ok = ok && run.ok;
            seconds.push_back(run.seconds);
            peak = std::max(peak, run.peakKiB);
        }
        printRow(p.what, seconds, peak);
    }

    std::printf("\ntime to the first conversion starting in that tree (-j 2, --progress json):\n");
    {
        std::vector<double> seconds;
        for (int r = 0; r < rounds; ++r) {
            const QString out = work + "/first-out";
            QDir(out).removeRecursively();
            QDir().mkpath(out);
            const double s = secondsToFirstStart(
                cli, {"-r", "--progress", "json", "-j", "2", "-f", "1100", "-o", out, tree});
            ok = ok && s > 0;
            seconds.push_back(s);
        }
        printRow("from the program's start to its first \"start\" event", seconds, 0);
    }

    std::printf("\n24 six-second clips to format 0, chenfan-cli -j 2 against ffmpeg by xargs -P 2 "
                "(load %.2f):\n",
                loadAverage());
    const QString list = work + "/list";
    QDir().mkpath(list);
    QStringList clips;
    for (int i = 1; i <= 24; ++i) {
        const QString name = QStringLiteral("%1/c%2.mp4").arg(list).arg(i, 2, 10, QLatin1Char('0'));
        if (!QFileInfo::exists(name) && !QFile::copy(clip, name))
            return 1;
        clips << name;
    }
    // Format 0's default entries, as the engine benchmark gives the ffmpeg program.
    const QString ffmpeg =
        QStringLiteral("ffmpeg -nostdin -y -loglevel error -i \"$0\" -c:v mpeg4 -vtag XVID "
                       "-b:v 816k -r 25 -c:a libmp3lame -ar 44100 -ac 2 -b:a 128k "
                       "\"$1/$(basename \"$0\" .mp4).avi\"");
    std::vector<double> engine, byXargs;
    long enginePeak = 0, ffmpegPeak = 0;
    for (int r = 0; r < rounds; ++r) {
        const QString out = work + "/list-out";
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        const RunResult e = runQuietly(QStringList{cli, "-j", "2", "-f", "0", "-o", out} + clips);
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        const QString pool =
            QStringLiteral("printf '%s\\n' \"$@\" | xargs -P 2 -I{} sh -c '%1' {} '%2'")
                .arg(ffmpeg, out);
        const RunResult f = runQuietly(QStringList{"sh", "-c", pool, "sh"} + clips);
        ok = ok && e.ok && f.ok;
        engine.push_back(e.seconds);
        byXargs.push_back(f.seconds);
        enginePeak = std::max(enginePeak, e.peakKiB);
        ffmpegPeak = std::max(ffmpegPeak, f.peakKiB);
    }
    printRow("chenfan-cli -j 2 (one process)", engine, enginePeak);
    printRow("ffmpeg, xargs -P 2 (peak of one ffmpeg; two run at once)", byXargs, ffmpegPeak);
    std::printf("\nload average at the end: %.2f\n", loadAverage());
    return ok ? 0 : 1;
}
