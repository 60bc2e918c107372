// Benchmark of the conversion engine against the ffmpeg program: the same 30-second 640x480
// source converted with the settings of formats 1100, 0, 2403, 13, 100 (MP3), 3000 (HEVC), 3002
// (AV1) and 3004 (VP9), and a 5-minute AAC file converted to MP3, engine and ffmpeg alternating;
// per format the median wall time, the CPU-seconds (user + system time) and the peak memory of
// each, and where the engine's CPU time went, thread by thread. Then two lists at thread count 2
// against the ffmpeg program two at a time (a new ffmpeg starts whenever one ends): 24 clips of
// six seconds and four files of 30 seconds, both to format 0. The ffmpeg program gets the
// encoder options the engine gives each format (preset, bit rates, rates, sizes, tags); in the
// lists it runs once with its own thread choice and once with one thread per codec, and the
// faster of the two is the one compared. Each row says whether it meets the engine's targets
// (wall time per format and list, CPU-seconds at most 1.02 and peak memory at most 1.3 times the
// ffmpeg program's) and how many cores other work kept busy meanwhile: a row taken beside other
// work is marked busy, since its wall time says little (CPU-seconds hold better); a summary
// lists every figure again. Run by hand (bench/run_bench.sh), never by the tests.
//
//   chenfan_bench [--rounds N] [--work DIR] [--only CODE,...]  the whole benchmark, or some of
//                                                              its formats (no lists then)
//   chenfan_bench convert THREADS CODE OUTDIR INPUT...  one engine run (used by the above); with
//                     CHENFAN_BENCH_PROFILE=FILE it writes the CPU time of its threads there

#include "FFmpegVCL.h"
#include "RowRecords.h"

extern "C" {
#include <libavutil/log.h>
}

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <atomic>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include <dirent.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using engine::TOutputOptions;

enum class Source { Film30s, Music5min };

struct BenchFormat {
    int code;
    Source source;
    const char* extension;
    const char* description;
    std::vector<std::string> ffmpegArgs; // between "-i input" and the output path
};

const std::vector<std::string> kMp3Args{"-vn", "-c:a", "libmp3lame", "-ar", "44100",
                                        "-ac", "2",    "-b:a",       "128k"};

const std::vector<BenchFormat>& formats() {
    static const std::vector<BenchFormat> list = {
        {1100,
         Source::Film30s,
         ".flv",
         "flv1 816 kbps 25 fps, mp3 22050 Hz 128 kbps",
         {"-c:v", "flv", "-b:v", "816k", "-r", "25", "-c:a", "libmp3lame", "-ar", "22050", "-ac",
          "2", "-b:a", "128k"}},
        {0,
         Source::Film30s,
         ".avi",
         "mpeg4 XVID 816 kbps 25 fps, mp3 44100 Hz 128 kbps",
         {"-c:v", "mpeg4", "-vtag", "XVID", "-b:v", "816k", "-r", "25", "-c:a", "libmp3lame", "-ar",
          "44100", "-ac", "2", "-b:a", "128k"}},
        {2403,
         Source::Film30s,
         ".mp4",
         "libx264 medium 800x600 29.97 fps 1500 kbps, aac 48000 Hz 128 kbps",
         {"-c:v", "libx264", "-preset", "medium", "-b:v", "1500k", "-s", "800x600", "-r",
          "30000/1001", "-c:a", "aac", "-ar", "48000", "-ac", "2", "-b:a", "128k"}},
        // The preset's 528 kbps lies below the VCD minimum rate; both lower the minimum.
        {13,
         Source::Film30s,
         ".mpg",
         "VCD PAL with its presets (320x240 528 kbps, mp2 44100 Hz 128 kbps)",
         {"-target", "pal-vcd", "-s", "320x240", "-b:v", "528k", "-minrate:v", "528k", "-r", "25",
          "-b:a", "128k", "-ar", "44100"}},
        {100, Source::Film30s, ".mp3", "MP3 44100 Hz 128 kbps from the film", kMp3Args},
        {100, Source::Music5min, ".mp3", "MP3 44100 Hz 128 kbps from 5 minutes of AAC", kMp3Args},
        // The speed presets as the engine names them (OutputPlan.cpp's preset table).
        {3000,
         Source::Film30s,
         ".mp4",
         "libx265 fast 1200 kbps hvc1, aac 48000 Hz 128 kbps",
         {"-c:v", "libx265", "-preset", "fast", "-x265-params", "log-level=error", "-tag:v", "hvc1",
          "-b:v", "1200k", "-c:a", "aac", "-ar", "48000", "-ac", "2", "-b:a", "128k"}},
        {3002,
         Source::Film30s,
         ".mp4",
         "libsvtav1 preset 8 1000 kbps, aac 48000 Hz 128 kbps",
         {"-c:v", "libsvtav1", "-preset", "8", "-b:v", "1000k", "-c:a", "aac", "-ar", "48000",
          "-ac", "2", "-b:a", "128k"}},
        {3004,
         Source::Film30s,
         ".webm",
         "libvpx-vp9 good cpu-used 4 row-mt 1200 kbps, opus 96 kbps",
         {"-c:v", "libvpx-vp9", "-deadline", "good", "-cpu-used", "4", "-row-mt", "1", "-b:v",
          "1200k", "-c:a", "libopus", "-ar", "48000", "-ac", "2", "-b:a", "96k"}},
    };
    return list;
}

const BenchFormat* findFormat(int code) {
    for (const BenchFormat& f : formats()) {
        if (f.code == code)
            return &f;
    }
    return nullptr;
}

// ---- where an engine run spends its CPU time

// Samples the CPU time of every thread of this process by its name (/proc/self/task), so that a
// thread that ends between two samples loses at most one interval. Threads of the codecs carry
// the name of the thread that opened them (TaskPipeline names the worker after each codec it
// opens), the stages the names the scheduler gives them.
class ThreadProfile {
public:
    ThreadProfile() : sampler_([this] { loop(); }) {}
    ~ThreadProfile() { finish(); }

    void finish() {
        if (!sampler_.joinable())
            return;
        done_ = true;
        sampler_.join();
        sample();
    }

    // Seconds per thread name.
    std::map<std::string, double> byName() const {
        std::map<std::string, double> total;
        const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
        for (const auto& [tid, t] : threads_)
            total[t.name] += static_cast<double>(t.ticks) / tick;
        return total;
    }

private:
    struct Seen {
        std::string name;
        long long ticks = 0;
    };

    void loop() {
        while (!done_) {
            sample();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    void sample() {
        DIR* dir = opendir("/proc/self/task");
        if (!dir)
            return;
        while (dirent* entry = readdir(dir)) {
            if (entry->d_name[0] == '.')
                continue;
            std::ifstream stat(std::string("/proc/self/task/") + entry->d_name + "/stat");
            std::string line;
            if (!std::getline(stat, line))
                continue;
            // pid (name) state ppid ... utime stime: fields 14 and 15, counted from the pid.
            const size_t open = line.find('('), close = line.rfind(')');
            if (open == std::string::npos || close == std::string::npos)
                continue;
            std::istringstream rest(line.substr(close + 2));
            std::string field;
            long long utime = 0, stime = 0;
            for (int i = 3; i <= 15 && rest >> field; ++i) {
                if (i == 14)
                    utime = std::atoll(field.c_str());
                else if (i == 15)
                    stime = std::atoll(field.c_str());
            }
            Seen& seen = threads_[std::atoi(entry->d_name)];
            seen.name = line.substr(open + 1, close - open - 1);
            seen.ticks = std::max(seen.ticks, utime + stime);
        }
        closedir(dir);
    }

    std::map<int, Seen> threads_;
    std::atomic<bool> done_{false};
    std::thread sampler_;
};

// How many threads of a running process want a core, sampled every 10 ms from outside: the mean
// of min(runnable threads, cores) / cores over the run. On a quiet machine it is the share of
// the cores the process keeps busy; on a busy one runnable threads wait longer, so it reads
// what the process would use if it had the cores, which other people's work cannot lower.
class DemandSampler {
public:
    DemandSampler(pid_t pid, int cores)
        : dir_("/proc/" + std::to_string(pid) + "/task"), cores_(cores),
          sampler_([this] { loop(); }) {}
    ~DemandSampler() { finish(); }
    double finish() {
        if (sampler_.joinable()) {
            done_ = true;
            sampler_.join();
        }
        return samples_ > 0 ? busy_ / (double(samples_) * cores_) : 0;
    }

private:
    void loop() {
        while (!done_) {
            DIR* dir = opendir(dir_.c_str());
            if (!dir)
                break;
            int runnable = 0, threads = 0;
            while (dirent* entry = readdir(dir)) {
                if (entry->d_name[0] == '.')
                    continue;
                std::ifstream stat(dir_ + '/' + entry->d_name + "/stat");
                std::string line;
                if (!std::getline(stat, line))
                    continue;
                const size_t close = line.rfind(')');
                if (close != std::string::npos && close + 2 < line.size()) {
                    ++threads;
                    runnable += line[close + 2] == 'R';
                }
            }
            closedir(dir);
            // A process of one thread is starting or ending; the run is what comes between.
            if (threads > 1) {
                busy_ += std::min(runnable, cores_);
                ++samples_;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    std::string dir_;
    int cores_;
    long long busy_ = 0, samples_ = 0;
    std::atomic<bool> done_{false};
    std::thread sampler_;
};

// ---- one engine run, in its own process so that its peak memory is its own

int convertMain(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    av_log_set_level(AV_LOG_ERROR); // as the ffmpeg runs get "-loglevel error"
    if (argc < 6) {
        std::fprintf(stderr, "usage: %s convert THREADS CODE OUTDIR INPUT...\n", argv[0]);
        return 2;
    }
    const char* profilePath = std::getenv("CHENFAN_BENCH_PROFILE");
    std::unique_ptr<ThreadProfile> profile;
    if (profilePath)
        profile = std::make_unique<ThreadProfile>();
    const int threads = std::atoi(argv[2]);
    const BenchFormat* format = findFormat(std::atoi(argv[3]));
    if (!format) {
        std::fprintf(stderr, "unknown format %s\n", argv[3]);
        return 2;
    }
    const QString outDir = QString::fromLocal8Bit(argv[4]);
    int failures = 0;
    {
        engine::TFFmpegVCL vcl;
        for (int i = 5; i < argc; ++i) {
            const QString input = QString::fromLocal8Bit(argv[i]);
            const int index = vcl.AddTask(input, {});
            const QString output = outDir + QStringLiteral("/engine-%1-%2%3")
                                                .arg(format->code)
                                                .arg(index)
                                                .arg(QLatin1String(format->extension));
            if (index < 0 ||
                !vcl.SetOutputFile(index, output, testrecords::recordOf(format->code))) {
                std::fprintf(stderr, "%s\n", qPrintable(vcl.LastErrMsg()));
                return 1;
            }
        }
        QObject::connect(&vcl, &engine::TFFmpegVCL::OnTerminate,
                         [&](const engine::TTerminateInfo& info) {
                             if (info.Exception) {
                                 ++failures;
                                 std::fprintf(stderr, "%s\n", qPrintable(info.ExceptionMsg));
                             }
                             if (info.TaskIndex < 0)
                                 app.quit();
                         });
        vcl.Start(threads);
        app.exec();
    }
    if (profile) {
        profile->finish();
        std::ofstream out(profilePath);
        for (const auto& [name, seconds] : profile->byName())
            out << name << '\t' << seconds << '\n';
    }
    return failures == 0 ? 0 : 1;
}

// ---- the orchestrator

struct RunResult {
    bool ok = false;
    double seconds = 0;
    double cpuSeconds = 0; // user + system time of every command
    long peakKiB = 0;
    double demand = 0; // of a single command: see DemandSampler
};

pid_t spawn(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", argv[0]);
        return -1;
    }
    return pid;
}

// Runs the commands, at most `parallel` at a time, the next one as soon as one ends (as
// "xargs -P" does); the time is until the last one ends, the peak memory the largest of them.
RunResult runPool(const std::vector<std::vector<std::string>>& commands, size_t parallel) {
    RunResult r;
    r.ok = true;
    const int cores = std::max(1, QThread::idealThreadCount());
    std::unique_ptr<DemandSampler> demand;
    const auto start = std::chrono::steady_clock::now();
    size_t next = 0, running = 0;
    while (next < commands.size() || running > 0) {
        while (running < parallel && next < commands.size()) {
            const pid_t pid = spawn(commands[next++]);
            if (pid < 0) {
                r.ok = false;
            } else {
                ++running;
                if (commands.size() == 1)
                    demand = std::make_unique<DemandSampler>(pid, cores);
            }
        }
        if (running == 0)
            break;
        int status = 0;
        rusage usage{};
        if (wait4(-1, &status, 0, &usage) <= 0) {
            r.ok = false;
            break;
        }
        --running;
        if (demand)
            r.demand = demand->finish();
        r.peakKiB = std::max(r.peakKiB, usage.ru_maxrss);
        r.cpuSeconds += usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 +
                        usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "failed: %s\n", commands.front()[0].c_str());
            r.ok = false;
        }
    }
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return r;
}

RunResult runChild(const std::vector<std::string>& args) {
    return runPool({args}, 1);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The ffmpeg program with a format's settings; threads > 0 fixes its codec threads.
std::vector<std::string> ffmpegCommand(const BenchFormat& f, const std::string& source,
                                       const std::string& output, int threads = 0) {
    std::vector<std::string> ff{"ffmpeg", "-nostdin", "-y", "-loglevel", "error"};
    if (threads > 0)
        ff.insert(ff.end(), {"-threads", std::to_string(threads)});
    ff.insert(ff.end(), {"-i", source});
    ff.insert(ff.end(), f.ffmpegArgs.begin(), f.ffmpegArgs.end());
    if (threads > 0)
        ff.insert(ff.end(), {"-threads", std::to_string(threads)});
    ff.push_back(output);
    return ff;
}

double loadAverage() {
    double load[1] = {0};
    return getloadavg(load, 1) == 1 ? load[0] : -1;
}

// CPU-seconds the whole machine has spent (every process, every core), from /proc/stat.
double machineBusySeconds() {
    std::ifstream stat("/proc/stat");
    std::string cpu;
    long long user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0, steal = 0;
    if (!(stat >> cpu >> user >> nice >> system >> idle >> iowait >> irq >> softirq >> steal) ||
        cpu != "cpu")
        return -1;
    return double(user + nice + system + irq + softirq + steal) /
           static_cast<double>(sysconf(_SC_CLK_TCK));
}

// What other people's work took while a row was measured: the machine's CPU-seconds over the
// row less those of the row's own commands, as cores kept busy on average. Wall times taken
// beside such work say little; CPU-seconds hold better.
class OthersOnTheMachine {
public:
    OthersOnTheMachine()
        : busyAtStart_(machineBusySeconds()), start_(std::chrono::steady_clock::now()) {}
    double cores(double ownCpuSeconds) const {
        const double busy = machineBusySeconds() - busyAtStart_;
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        return busyAtStart_ < 0 || wall <= 0 ? 0 : std::max(0.0, busy - ownCpuSeconds) / wall;
    }

private:
    double busyAtStart_;
    std::chrono::steady_clock::time_point start_;
};

// A row is taken on a busy machine when others kept more than this share of the cores busy.
constexpr double kBusyShare = 0.10;

// Medians of a series of runs.
struct Series {
    std::vector<double> seconds, cpu, demand;
    long peakKiB = 0;
    double cpuTotal = 0; // of every run, for OthersOnTheMachine
    void add(const RunResult& r) {
        seconds.push_back(r.seconds);
        cpu.push_back(r.cpuSeconds);
        demand.push_back(r.demand);
        peakKiB = std::max(peakKiB, r.peakKiB);
        cpuTotal += r.cpuSeconds;
    }
    double time() const { return median(seconds); }
    double cpuSeconds() const { return median(cpu); }
    double coreDemand() const { return median(demand); }
};

// What the engine must show against the ffmpeg program: wall time ratio per format and list
// (quiet machine), CPU-seconds and peak memory on each.
constexpr double kCpuTarget = 1.02, kMemoryTarget = 1.30;
double wallTarget(const std::string& row) {
    static const std::map<std::string, double> targets = {
        {"0", 0.60},    {"1100", 0.75}, {"13", 0.70},   {"100", 0.85},      {"2403", 0.95},
        {"3000", 1.00}, {"3002", 1.00}, {"3004", 1.00}, {"24 x 6 s", 0.75}, {"4 x 30 s", 0.85}};
    const auto it = targets.find(row);
    return it == targets.end() ? 0 : it->second;
}

// Every figure of a row, which the summary lists again.
struct Verdict {
    std::string row;
    double wall = 0, cpu = 0, memory = 0, others = 0;
    bool busy = false;
};
std::vector<Verdict> verdicts;

// One line of the table: the engine's series against the ffmpeg program's, then what it
// comes to against the targets and how busy the machine was meanwhile. `target` names the
// row's wall target (a format code or a list).
void printRow(const std::string& name, const std::string& what, const Series& e, const Series& f,
              const std::string& target, const OthersOnTheMachine& others, int cores) {
    Verdict v;
    v.row = target;
    v.wall = e.time() / f.time();
    v.cpu = e.cpuSeconds() / f.cpuSeconds();
    v.memory = double(e.peakKiB) / double(f.peakKiB);
    v.others = others.cores(e.cpuTotal + f.cpuTotal);
    v.busy = v.others > kBusyShare * cores;
    std::printf("%-6s %-58s %8.2f %8.2f %6.3f %7.2f %7.2f %6.3f %7.1f %7.1f %6.3f\n", name.c_str(),
                what.c_str(), e.time(), f.time(), v.wall, e.cpuSeconds(), f.cpuSeconds(), v.cpu,
                e.peakKiB / 1024.0, f.peakKiB / 1024.0, v.memory);
    const double wall = wallTarget(target);
    std::printf("       targets: wall <= %.2f %s, CPU <= %.2f %s, memory <= %.2f %s; other work "
                "kept %.2f cores busy%s\n",
                wall, v.wall <= wall ? "met" : "MISSED", kCpuTarget,
                v.cpu <= kCpuTarget ? "met" : "MISSED", kMemoryTarget,
                v.memory <= kMemoryTarget ? "met" : "MISSED", v.others,
                v.busy ? ": BUSY machine, the wall ratio says little" : "");
    verdicts.push_back(v);
    std::fflush(stdout);
}

void printSummary(int cores) {
    std::printf("\nsummary (ratios engine / ffmpeg; a row is busy when other work kept more than "
                "%.0f %% of the %d cores busy):\n",
                kBusyShare * 100, cores);
    for (const Verdict& v : verdicts) {
        const double wall = wallTarget(v.row);
        std::printf("  %-9s wall %.3f (<= %.2f %s%s)  CPU %.3f (<= %.2f %s)  memory %.3f (<= "
                    "%.2f %s)\n",
                    v.row.c_str(), v.wall, wall, v.wall <= wall ? "met" : "MISSED",
                    v.busy ? ", busy: not verified" : "", v.cpu, kCpuTarget,
                    v.cpu <= kCpuTarget ? "met" : "MISSED", v.memory, kMemoryTarget,
                    v.memory <= kMemoryTarget ? "met" : "MISSED");
    }
}

int benchMain(int argc, char** argv) {
    int rounds = 5;
    QString work = QDir::tempPath() + QStringLiteral("/chenfan-bench");
    std::vector<int> only;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--rounds")
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (std::string(argv[i]) == "--work")
            work = QString::fromLocal8Bit(argv[++i]);
        else if (std::string(argv[i]) == "--only")
            for (const QString& code : QString::fromLocal8Bit(argv[++i]).split(','))
                only.push_back(code.toInt());
    }
    QDir().mkpath(work);
    // SVT-AV1 prints its configuration past FFmpeg's log level on both sides; errors only.
    setenv("SVT_LOG", "1", 1);
    const std::string self =
        QFileInfo(QString::fromLocal8Bit(argv[0])).absoluteFilePath().toStdString();
    const std::string dir = work.toStdString();
    const std::string film = dir + "/source-30s-640x480.mp4";
    const std::string clip = dir + "/source-6s-640x480.mp4";
    const std::string music = dir + "/source-5min.m4a";
    const std::string profilePath = dir + "/engine-threads.txt";
    const std::vector<std::string> quiet{"ffmpeg", "-nostdin", "-y", "-loglevel", "error"};
    auto make = [&](const std::string& path, const char* what, std::vector<std::string> args) {
        if (QFileInfo::exists(QString::fromStdString(path)))
            return true;
        std::printf("making %s with the ffmpeg program...\n", what);
        std::vector<std::string> command = quiet;
        command.insert(command.end(), args.begin(), args.end());
        command.push_back(path);
        return runChild(command).ok;
    };
    auto film30 = [](const char* seconds) -> std::vector<std::string> {
        return {"-f",       "lavfi",
                "-i",       std::string("testsrc2=size=640x480:rate=25:duration=") + seconds,
                "-f",       "lavfi",
                "-i",       std::string("sine=frequency=440:sample_rate=44100:duration=") + seconds,
                "-ac",      "2",
                "-c:v",     "libx264",
                "-preset",  "veryfast",
                "-b:v",     "2M",
                "-c:a",     "aac",
                "-b:a",     "160k",
                "-shortest"};
    };
    if (!make(film, "the 30-second 640x480 source", film30("30")) ||
        !make(clip, "the 6-second 640x480 clip", film30("6")) ||
        !make(music, "the 5-minute AAC source",
              {"-f", "lavfi", "-i",
               "sine=frequency=440:sample_rate=44100:duration=300,volume=0.5[a];"
               "anoisesrc=color=pink:sample_rate=44100:amplitude=0.2:duration=300[b];"
               "[a][b]amix=inputs=2[out0]",
               "-ac", "2", "-c:a", "aac", "-b:a", "160k"}))
        return 1;
    const int cores = std::max(1, QThread::idealThreadCount());
    std::printf("%d rounds, engine and ffmpeg alternating, medians shown; %d cores; load average "
                "%.2f at the start\n",
                rounds, cores, loadAverage());
    std::printf("time in seconds; CPU: user + system seconds of each side; memory: peak resident "
                "MiB\n\n");
    std::printf("%-6s %-58s %8s %8s %6s %7s %7s %6s %7s %7s %6s\n", "format", "settings",
                "engine s", "ffmpeg s", "ratio", "e CPU", "f CPU", "ratio", "e MiB", "f MiB",
                "ratio");
    bool allOk = true;
    std::vector<std::string> threadLines;
    for (const BenchFormat& f : formats()) {
        if (!only.empty() && std::find(only.begin(), only.end(), f.code) == only.end())
            continue;
        const std::string& source = f.source == Source::Film30s ? film : music;
        Series engineRuns, ffmpegRuns;
        const OthersOnTheMachine others;
        std::map<std::string, double> threadSeconds;
        for (int r = 0; r < rounds; ++r) {
            const RunResult e =
                runChild({self, "convert", "1", std::to_string(f.code), dir, source});
            const RunResult m = runChild(
                ffmpegCommand(f, source, dir + "/ffmpeg-" + std::to_string(f.code) + f.extension));
            allOk = allOk && e.ok && m.ok;
            engineRuns.add(e);
            ffmpegRuns.add(m);
        }
        // Where the engine's time goes, from one more run: the sampler reads every thread's
        // figures from /proc 50 times a second, which costs CPU time of its own (a tenth of a
        // second in a run of three), so the measured runs go without it.
        {
            setenv("CHENFAN_BENCH_PROFILE", profilePath.c_str(), 1);
            const RunResult profiled =
                runChild({self, "convert", "1", std::to_string(f.code), dir, source});
            unsetenv("CHENFAN_BENCH_PROFILE");
            allOk = allOk && profiled.ok;
            engineRuns.cpuTotal += profiled.cpuSeconds; // the row's own work, not others'

            std::ifstream profile(profilePath);
            std::string name;
            double seconds = 0;
            while (std::getline(profile, name, '\t') && profile >> seconds) {
                threadSeconds[name] += seconds;
                profile.ignore(1);
            }
        }
        printRow(std::to_string(f.code), f.description, engineRuns, ffmpegRuns,
                 std::to_string(f.code), others, cores);
        char demand[96];
        std::snprintf(demand, sizeof demand,
                      ": cores wanted %.2f (ffmpeg %.2f); threads:", engineRuns.coreDemand(),
                      ffmpegRuns.coreDemand());
        std::string line = std::to_string(f.code) + demand;
        for (const auto& [name, seconds] : threadSeconds) {
            char part[64];
            std::snprintf(part, sizeof part, " %s %.2f", name.c_str(), seconds);
            line += part;
        }
        threadLines.push_back(line);
    }
    std::printf("\nshare of the cores each side would keep busy (runnable threads sampled every "
                "10 ms, median), and the engine's CPU-seconds by thread (a run of its own; codec "
                "threads carry the name of the thread that opened their codec: venc+ is the video "
                "encoder's own):\n");
    for (const std::string& line : threadLines)
        std::printf("  %s\n", line.c_str());
    if (!only.empty()) {
        printSummary(cores);
        std::printf("\nload average at the end: %.2f\n", loadAverage());
        return allOk ? 0 : 1;
    }

    // Lists: the engine at thread count 2 in one process, the ffmpeg program two at a time.
    std::printf("\nlists to format 0, engine at thread count 2 against the ffmpeg program two at "
                "a time (the faster of its own threads and -threads 1 is compared; its memory is "
                "two processes'; load %.2f):\n",
                loadAverage());
    const BenchFormat& avi = *findFormat(0);
    struct List {
        const char* name;
        const std::string* file;
        int count;
    };
    for (const List& list : {List{"24 x 6 s", &clip, 24}, List{"4 x 30 s", &film, 4}}) {
        Series engineRuns, ffmpegRuns;
        const OthersOnTheMachine others;
        std::vector<double> ffOwn, ffOne;
        for (int r = 0; r < rounds; ++r) {
            std::vector<std::string> command{self, "convert", "2", "0", dir};
            for (int i = 0; i < list.count; ++i)
                command.push_back(*list.file);
            const RunResult e = runChild(command);
            std::vector<std::vector<std::string>> own, one;
            for (int i = 0; i < list.count; ++i) {
                const std::string out = dir + "/ffmpeg-list-" + std::to_string(i) + ".avi";
                own.push_back(ffmpegCommand(avi, *list.file, out));
                one.push_back(ffmpegCommand(avi, *list.file, out, 1));
            }
            const RunResult fOwn = runPool(own, 2);
            const RunResult fOne = runPool(one, 2);
            allOk = allOk && e.ok && fOwn.ok && fOne.ok;
            engineRuns.add(e);
            ffOwn.push_back(fOwn.seconds);
            ffOne.push_back(fOne.seconds);
            ffmpegRuns.add(fOne.seconds < fOwn.seconds ? fOne : fOwn);
            // The slower of the two ran as well: its CPU-seconds are the row's own too.
            ffmpegRuns.cpuTotal += fOne.seconds < fOwn.seconds ? fOwn.cpuSeconds : fOne.cpuSeconds;
        }
        // Two ffmpeg processes run at once: their memory is twice one's peak.
        ffmpegRuns.peakKiB *= 2;
        printRow("list",
                 std::string(list.name) + " (ffmpeg own threads " +
                     QString::number(median(ffOwn), 'f', 2).toStdString() + " s, -threads 1 " +
                     QString::number(median(ffOne), 'f', 2).toStdString() + " s)",
                 engineRuns, ffmpegRuns, list.name, others, cores);
    }
    printSummary(cores);
    std::printf("\nload average at the end: %.2f\n", loadAverage());
    return allOk ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "convert")
        return convertMain(argc, argv);
    return benchMain(argc, argv);
}
