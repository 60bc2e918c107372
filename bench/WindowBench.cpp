// Benchmark of the main window under a large add: 500 real clips (20 different ones, 1-5 MB,
// made with the ffmpeg program and copied to 500 names) added to the list, then a 501st file
// and Start. A 10 ms timer on the window's thread tells how late the window answers: the
// longest delay while adding and while Start builds the run. Also the time the whole add
// takes (until the last row is selected and open in the preview) and whether all 500 rows
// stand in the order the add asks for (the last named first). Offscreen, run by hand:
//
//   chenfan_window_bench [--work DIR] [--rounds N] [--stalls]
//
// The clips are made once in DIR (default /tmp/chenfan-window-bench) and kept for later runs,
// so that two builds can be measured on the same files. Uses only what every build of the
// window offers (addPaths, selectRow, adding, previewOpening, btnStartClick, btnStopClick, the
// list's item view).
//
//   chenfan_window_bench --preview-dir DIR [--work DIR] [--stalls]
//
// measures the preview instead: the files in DIR (only read; DIR may be a slow share, see
// bench/README.md) are added to the list; then each row is selected and its opening awaited,
// and then every row is selected in turn without waiting, each selection replacing the
// opening before it. The same timer tells how late the window answers while the preview
// opens.

#include "FFPlayer.h"
#include "MainWindow.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kClipCount = 20;
constexpr int kFileCount = 500;

// --stalls: every delay over 50 ms is printed as it happens.
bool showStalls = false;

// The longest delay of a 10 ms timer on this thread between start() and stop().
class LatenessProbe {
public:
    LatenessProbe() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            if (showStalls && now - last_ > 60'000'000)
                std::printf("  the timer came %lld ms late, %lld ms after the start\n",
                            static_cast<long long>((now - last_) / 1'000'000 - 10),
                            static_cast<long long>(now / 1'000'000));
            worst_ = std::max(worst_, now - last_ - 10'000'000);
            last_ = now;
        });
    }
    void start() {
        worst_ = 0;
        clock_.start();
        last_ = 0;
        timer_.start();
    }
    // milliseconds
    double stop() {
        // a stall still going on counts up to now
        worst_ = std::max(worst_, clock_.nsecsElapsed() - last_ - 10'000'000);
        timer_.stop();
        return static_cast<double>(worst_) / 1e6;
    }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 worst_ = 0;
};

bool runFfmpeg(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("ffmpeg"),
            QStringList{"-hide_banner", "-loglevel", "error", "-y"} + args);
    return p.waitForFinished(300000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// 20 different clips: sizes, lengths, containers and codecs vary, 1 to 5 MB each.
QStringList makeClips(const QDir& dir) {
    struct Kind {
        const char* ext;
        QStringList codecs;
    };
    const Kind kinds[] = {
        {"mp4", {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"}},
        {"mkv", {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "libmp3lame"}},
        {"avi", {"-c:v", "mpeg4", "-c:a", "libmp3lame"}},
        {"mov", {"-c:v", "mpeg4", "-c:a", "aac"}},
        {"flv", {"-c:v", "flv1", "-c:a", "libmp3lame", "-ar", "44100"}},
    };
    QStringList clips;
    for (int k = 0; k < kClipCount; ++k) {
        const Kind& kind = kinds[k % 5];
        const QString path =
            dir.filePath(QStringLiteral("source%1.%2").arg(k, 2, 10, QChar('0')).arg(kind.ext));
        const int seconds = 3 + k % 6;
        const int sizes[][2] = {{640, 480}, {480, 360}, {854, 480}, {720, 576}};
        const auto* size = sizes[k % 4];
        const double mbytes = 1.3 + (k * 7 % 20) * 0.19; // 1.3 .. 4.9 MB asked for
        const int kbps = static_cast<int>(mbytes * 8192 / seconds) - 128;
        if (!QFileInfo::exists(path)) {
            QStringList args{
                "-f",
                "lavfi",
                "-i",
                QStringLiteral("testsrc2=size=%1x%2:rate=25:duration=%3")
                    .arg(size[0])
                    .arg(size[1])
                    .arg(seconds),
                "-f",
                "lavfi",
                "-i",
                QStringLiteral("sine=frequency=%1:duration=%2").arg(220 + 40 * k).arg(seconds)};
            args << kind.codecs << "-b:v" << QStringLiteral("%1k").arg(kbps) << "-b:a"
                 << "128k"
                 << "-shortest" << path;
            if (!runFfmpeg(args)) {
                std::fprintf(stderr, "ffmpeg could not make %s\n", qPrintable(path));
                return {};
            }
        }
        clips << path;
    }
    return clips;
}

// The 500 names the add takes, copies of the 20 clips in turn; and a 501st.
QStringList makeFiles(const QDir& dir, const QStringList& clips) {
    QStringList files;
    for (int i = 0; i <= kFileCount; ++i) {
        const QString& clip = clips[i % clips.size()];
        const QString path = dir.filePath(
            QStringLiteral("file%1.%2").arg(i, 3, 10, QChar('0')).arg(QFileInfo(clip).suffix()));
        if (!QFileInfo::exists(path) && !QFile::copy(clip, path)) {
            std::fprintf(stderr, "could not copy %s\n", qPrintable(path));
            return {};
        }
        files << path;
    }
    return files;
}

WindowServices quietServices() {
    WindowServices s;
    s.openFileName = [](QWidget*, const QString&, const QStringList&) { return QString(); };
    s.openFileNames = [](QWidget*, const QString&, const QStringList&) { return QStringList(); };
    s.existingDirectory = [](QWidget*, const QString&, const QString&) { return QString(); };
    s.message = [](QWidget*, QMessageBox::Icon, const QString& caption, const QString& text) {
        std::fprintf(stderr, "message: %s | %s\n", qPrintable(caption), qPrintable(text));
    };
    s.openUrl = [](const QUrl&) {};
    s.errorReport = [](QWidget*, const QString&) {};
    s.skinChooser = [](QWidget*, int) { return std::optional<int>(); };
    s.execDialog = [](QWidget*) {};
    return s;
}

// Runs the event loop until `done` or `ms` have passed; false on time out. The thread sleeps
// between events, as the program's own event loop does.
bool runUntil(const std::function<bool()>& done, int ms) {
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    poll.start();
    loop.exec();
    return done();
}

// The window over a settings file of its own under `work`.
struct BenchWindow {
    explicit BenchWindow(const QDir& work)
        : home(work.filePath(QStringLiteral("round-XXXXXX"))),
          window(settingsIn(home), quietServices()) {}
    static settings::SettingsFile settingsIn(const QTemporaryDir& home) {
        QDir(home.path()).mkpath(QStringLiteral("out"));
        QFile ini(QDir(home.path()).filePath(QStringLiteral("option.ini")));
        if (ini.open(QIODevice::WriteOnly))
            ini.write(QStringLiteral("[OutPath]\nOutPath=%1\n")
                          .arg(QDir(home.path()).filePath(QStringLiteral("out")))
                          .toUtf8());
        return settings::SettingsFile(ini.fileName());
    }
    QTemporaryDir home;
    TForm1 window;
};

struct Round {
    double addSeconds = 0;
    double addWorstMs = 0;
    double startWorstMs = 0;
    bool orderOk = false;
};

Round runRound(const QStringList& files, const QDir& work) {
    Round r;
    BenchWindow bench(work);
    TForm1& w = bench.window;
    w.show();
    runUntil([] { return false; }, 300);
    auto* view = w.findChild<QAbstractItemView*>(QStringLiteral("lvFiles"));
    auto rows = [view] { return view->model()->rowCount(); };

    const QStringList first500 = files.mid(0, kFileCount);
    LatenessProbe lateness;
    QElapsedTimer addClock;
    lateness.start();
    addClock.start();
    QTimer::singleShot(0, &w, [&w, first500] { w.addPaths(first500); });
    // the add ends with its last row selected and open in the preview
    const bool added =
        runUntil([&] { return rows() == kFileCount && w.FFPlayer->IsOpen(); }, 600000);
    r.addSeconds = static_cast<double>(addClock.nsecsElapsed()) / 1e9;
    r.addWorstMs = lateness.stop();
    if (!added) {
        std::fprintf(stderr, "the add did not end: %d rows\n", rows());
        return r;
    }
    r.orderOk = true;
    for (int i = 0; i < kFileCount; ++i)
        r.orderOk = r.orderOk &&
                    view->model()->index(i, 0).data().toString() == first500[kFileCount - 1 - i];

    // the 501st file, then Start on 501 rows
    w.addPaths({files.last()});
    runUntil([&] { return rows() == kFileCount + 1 && w.FFPlayer->IsOpen(); }, 60000);
    runUntil([] { return false; }, 300);
    lateness.start();
    QTimer::singleShot(0, &w, [&w] { w.btnStartClick(); });
    runUntil([] { return false; }, 1500);
    r.startWorstMs = lateness.stop();
    w.btnStopClick();
    w.close();
    return r;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int runPreviewBench(const QDir& dir, const QDir& work) {
    QStringList files;
    for (const QFileInfo& f : dir.entryInfoList(QDir::Files, QDir::Name))
        files << f.absoluteFilePath();
    if (files.isEmpty()) {
        std::fprintf(stderr, "no files in %s\n", qPrintable(dir.path()));
        return 2;
    }
    BenchWindow bench(work);
    TForm1& w = bench.window;
    w.show();
    runUntil([] { return false; }, 300);
    auto* view = w.findChild<QAbstractItemView*>(QStringLiteral("lvFiles"));
    auto settled = [&w] { return !w.adding() && !w.previewOpening(); };

    // The add is not measured: it ends with its last row open in the preview.
    QElapsedTimer clock;
    clock.start();
    w.addPaths(files);
    if (!runUntil(settled, 1800000)) {
        std::fprintf(stderr, "the add did not end\n");
        return 1;
    }
    const int rows = view->model()->rowCount();
    std::printf("%d of %lld files in %s added in %.1f s\n", rows,
                static_cast<long long>(files.size()), qPrintable(dir.path()),
                static_cast<double>(clock.elapsed()) / 1000.0);
    std::fflush(stdout);
    runUntil([] { return false; }, 300);

    // One row after the other, each opening awaited.
    LatenessProbe lateness;
    lateness.start();
    int opened = 0;
    qint64 slowest = 0;
    for (int i = 0; i < rows; ++i) {
        bool selected = false;
        clock.restart();
        QTimer::singleShot(0, &w, [&w, &selected, i] {
            w.selectRow(i);
            selected = true;
        });
        runUntil([&] { return selected && settled(); }, 120000);
        const qint64 took = clock.elapsed();
        slowest = std::max(slowest, took);
        opened += w.FFPlayer->IsOpen() ? 1 : 0;
        std::printf("  row %d (%s): the preview %s after %lld ms\n", i + 1,
                    qPrintable(QFileInfo(view->model()->index(i, 0).data().toString()).fileName()),
                    w.FFPlayer->IsOpen() ? "opened" : "FAILED", static_cast<long long>(took));
        std::fflush(stdout);
        runUntil([] { return false; }, 200); // the picture is painted
    }
    const double oneByOne = lateness.stop();

    // Every row in turn, a tenth of a second apart: each selection replaces the opening under
    // way, and only the last one opens.
    lateness.start();
    clock.restart();
    int selections = 0;
    for (int i = 0; i < rows; ++i)
        QTimer::singleShot(100 * i, &w, [&w, &selections, i] {
            w.selectRow(i);
            ++selections;
        });
    runUntil([&] { return selections == rows && settled(); }, 120000);
    runUntil([] { return false; }, 200);
    const double replaced = lateness.stop();
    std::printf("selections in a row: the last of %d opened %s after %lld ms\n", rows,
                w.FFPlayer->IsOpen() ? "well" : "NOT", static_cast<long long>(clock.elapsed()));
    std::printf("one by one: %d of %d opened, the slowest after %lld ms, longest delay %.0f ms; "
                "selections in a row: longest delay %.0f ms\n",
                opened, rows, static_cast<long long>(slowest), oneByOne, replaced);
    std::printf("longest delay while the preview opens: %.0f ms\n", std::max(oneByOne, replaced));
    w.close();
    return opened == rows ? 0 : 1;
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QString workPath = QStringLiteral("/tmp/chenfan-window-bench");
    int rounds = 1;
    const QStringList args = QCoreApplication::arguments();
    showStalls = args.contains(QStringLiteral("--stalls"));
    QString previewDir;
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--work"))
            workPath = args[++i];
        else if (args[i] == QLatin1String("--rounds"))
            rounds = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--preview-dir"))
            previewDir = args[++i];
    }
    QDir work(workPath);
    if (!previewDir.isEmpty()) {
        work.mkpath(QStringLiteral("."));
        return runPreviewBench(QDir(previewDir), work);
    }
    work.mkpath(QStringLiteral("media"));
    const QDir media(work.filePath(QStringLiteral("media")));
    const QStringList clips = makeClips(media);
    if (clips.size() != kClipCount)
        return 2;
    const QStringList files = makeFiles(media, clips);
    if (files.size() != kFileCount + 1)
        return 2;
    qint64 bytes = 0;
    for (const QString& c : clips)
        bytes += QFileInfo(c).size();
    std::printf("%d files: copies of %d clips of %.1f MB on average, in %s\n", kFileCount,
                kClipCount, static_cast<double>(bytes) / kClipCount / 1048576.0,
                qPrintable(media.path()));

    std::vector<double> add, addWorst, startWorst;
    bool order = true;
    for (int i = 0; i < rounds; ++i) {
        const Round r = runRound(files, work);
        std::printf("round %d: add %.2f s, longest delay while adding %.0f ms, at Start on "
                    "501 rows %.0f ms, rows in order: %s\n",
                    i + 1, r.addSeconds, r.addWorstMs, r.startWorstMs, r.orderOk ? "yes" : "NO");
        std::fflush(stdout);
        add.push_back(r.addSeconds);
        addWorst.push_back(r.addWorstMs);
        startWorst.push_back(r.startWorstMs);
        order = order && r.orderOk;
    }
    std::printf("median: add %.2f s, longest delay while adding %.0f ms (target < 50), at "
                "Start %.0f ms (target < 100), all rows in order: %s\n",
                median(add), median(addWorst), median(startWorst), order ? "yes" : "NO");
    return order ? 0 : 1;
}
