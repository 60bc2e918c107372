#include "FileProber.h"
#include "QtPrinters.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>

using namespace medialist;

namespace {

// Files named after the order they are given in; a probe of "slow*" takes longer than one of
// the others, so later files finish first.
class Folder {
public:
    explicit Folder(const QStringList& names) {
        for (const QString& n : names) {
            QFile f(dir_.filePath(n));
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("x");
        }
    }
    QString path(const QString& name) const { return dir_.filePath(name); }
    QString path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
};

ProbeResult openedAfter(int ms, const QString& path) {
    QThread::msleep(static_cast<unsigned long>(ms));
    ProbeResult r;
    r.outcome = ProbeResult::Outcome::Opened;
    r.hasVideo = !path.endsWith(QLatin1String(".txt"));
    r.infoText = QDir(path).dirName();
    return r;
}

struct Collected {
    QStringList order;
    QStringList outcomes;
    int listed = -1;
    bool finished = false;
};

void collect(FileProber& p, Collected& c) {
    QObject::connect(&p, &FileProber::listed, [&c](int n) { c.listed = n; });
    QObject::connect(&p, &FileProber::probed,
                     [&c](int index, const QString& path, const ProbeResult& r) {
                         EXPECT_EQ(index, c.order.size());
                         c.order << QDir(path).dirName();
                         c.outcomes << (r.outcome == ProbeResult::Outcome::Missing ? "missing"
                                        : r.convertible()                          ? "media"
                                                                                   : "other");
                     });
    QObject::connect(&p, &FileProber::finished, [&c] { c.finished = true; });
}

bool runUntil(const std::function<bool()>& done, int ms = 10000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

} // namespace

TEST(FileProber, ResultsComeInTheAddsOrderWhateverOrderProbesFinish) {
    Folder f({"slow1.avi", "a.avi", "slow2.avi", "b.txt", "c.avi"});
    std::atomic<int> running{0}, most{0};
    FileProber prober(
        [&](const QString& path) {
            const int now = ++running;
            most = std::max(most.load(), now);
            const ProbeResult r = openedAfter(path.contains(QLatin1String("slow")) ? 150 : 5, path);
            --running;
            return r;
        },
        2);
    Collected c;
    collect(prober, c);
    prober.probeFiles({f.path("slow1.avi"), f.path("a.avi"), f.path("slow2.avi"),
                       f.path("gone.avi"), f.path("b.txt"), f.path("c.avi")});
    EXPECT_TRUE(prober.busy());
    ASSERT_TRUE(runUntil([&] { return c.finished; }));
    EXPECT_EQ(c.listed, 6);
    EXPECT_EQ(c.order,
              QStringList({"slow1.avi", "a.avi", "slow2.avi", "gone.avi", "b.txt", "c.avi"}));
    EXPECT_EQ(c.outcomes, QStringList({"media", "media", "media", "missing", "other", "media"}));
    EXPECT_LE(most.load(), 2); // never more probes at once than it was given threads
    EXPECT_FALSE(prober.busy());
}

TEST(FileProber, AFolderIsTakenFromTheLastListedFileToTheFirst) {
    Folder f({"a.avi", "b.avi", "c.avi"});
    FileProber prober([](const QString& p) { return openedAfter(1, p); }, 3);
    Collected c;
    collect(prober, c);
    prober.probeFolder(f.path());
    EXPECT_EQ(prober.total(), -1); // still listing
    ASSERT_TRUE(runUntil([&] { return c.finished; }));
    EXPECT_EQ(c.listed, 3);
    EXPECT_EQ(c.order, QStringList({"c.avi", "b.avi", "a.avi"}));

    // an empty folder lists nothing and finishes
    QTemporaryDir empty;
    Collected none;
    FileProber other([](const QString& p) { return openedAfter(1, p); }, 2);
    collect(other, none);
    other.probeFolder(empty.path());
    ASSERT_TRUE(runUntil([&] { return none.finished; }));
    EXPECT_EQ(none.listed, 0);
    EXPECT_TRUE(none.order.isEmpty());
}

// A probe that hangs (a dead network share, say) holds only its worker: the owner's thread
// keeps running, a cancelled add reports nothing more, and the hung probe ends on its own.
TEST(FileProber, AHangingProbeNeverHoldsTheOwnerAndCancelStopsTheReports) {
    Folder f({"hang.avi", "a.avi", "b.avi"});
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    FileProber prober(
        [&](const QString& path) {
            if (path.contains(QLatin1String("hang"))) {
                std::unique_lock lock(m);
                cv.wait(lock, [&] { return release; });
            }
            return openedAfter(1, path);
        },
        2);
    Collected c;
    collect(prober, c);
    prober.probeFiles({f.path("hang.avi"), f.path("a.avi"), f.path("b.avi")});
    QElapsedTimer t;
    t.start();
    int turns = 0;
    while (t.elapsed() < 300) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        ++turns;
    }
    EXPECT_GT(turns, 10);
    EXPECT_TRUE(c.order.isEmpty()); // the first file holds the rest back, in order
    EXPECT_EQ(prober.reported(), 0);

    prober.cancel();
    {
        const std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    runUntil([] { return false; }, 200);
    EXPECT_TRUE(c.order.isEmpty());
    EXPECT_FALSE(c.finished);
}

TEST(FileProber, AHandlerThatCancelsEndsTheAddAtThatFile) {
    Folder f({"a.avi", "b.avi", "c.avi", "d.avi"});
    FileProber prober([](const QString& p) { return openedAfter(1, p); }, 2);
    QStringList seen;
    QObject::connect(&prober, &FileProber::probed,
                     [&](int index, const QString& path, const ProbeResult&) {
                         seen << QDir(path).dirName();
                         if (index == 1)
                             prober.cancel();
                     });
    prober.probeFiles({f.path("a.avi"), f.path("b.avi"), f.path("c.avi"), f.path("d.avi")});
    runUntil([] { return false; }, 300);
    EXPECT_EQ(seen, QStringList({"a.avi", "b.avi"}));
    EXPECT_FALSE(prober.busy());
}

// However many probes have finished while the owner was busy, a turn of its event loop takes
// results for a few milliseconds only: the owner paints and answers between two batches.
TEST(FileProber, TheOwnerTakesResultsForAFewMillisecondsPerTurn) {
    QStringList names;
    for (int i = 0; i < 12; ++i)
        names << QStringLiteral("f%1.avi").arg(i);
    Folder f(names);
    QStringList paths;
    for (const QString& n : names)
        paths << f.path(n);
    FileProber prober([](const QString& p) { return openedAfter(1, p); }, 2);
    Collected c;
    collect(prober, c);
    // each row costs the owner 5 ms
    QObject::connect(&prober, &FileProber::probed, [] { QThread::msleep(5); });
    prober.probeFiles(paths);
    QThread::msleep(300); // the owner is busy; every probe ends meanwhile
    int turns = 0;
    while (!c.finished && turns < 20) {
        const int before = static_cast<int>(c.order.size());
        QCoreApplication::processEvents();
        ++turns;
        EXPECT_LE(c.order.size() - before, 2) << "turn " << turns;
    }
    EXPECT_TRUE(c.finished);
    EXPECT_EQ(c.order.size(), 12);
    EXPECT_GE(turns, 6);
}

// The prober's end waits a few seconds at most for a probe that hangs; the probe, when it
// ends at last, reports to no one.
TEST(FileProber, ItsEndDoesNotWaitForAProbeThatHangs) {
    Folder f({"hang.avi"});
    auto gate = std::make_shared<std::pair<std::mutex, std::condition_variable>>();
    auto release = std::make_shared<bool>(false);
    auto ended = std::make_shared<std::atomic<bool>>(false);
    QElapsedTimer t;
    bool reported = false;
    {
        FileProber prober(
            [gate, release, ended](const QString& path) {
                std::unique_lock lock(gate->first);
                gate->second.wait(lock, [&] { return *release; });
                *ended = true;
                return openedAfter(0, path);
            },
            1);
        QObject::connect(&prober, &FileProber::probed, [&reported] { reported = true; });
        prober.probeFiles({f.path("hang.avi")});
        QThread::msleep(50);
        t.start();
    }
    EXPECT_LT(t.elapsed(), 5000);
    {
        const std::lock_guard lock(gate->first);
        *release = true;
    }
    gate->second.notify_all();
    runUntil([&] { return ended->load(); }, 2000);
    runUntil([] { return false; }, 100); // a report posted now would reach a dead prober
    EXPECT_TRUE(ended->load());
    EXPECT_FALSE(reported);
}
