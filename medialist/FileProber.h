#pragma once
// Probes the files of one add on worker threads and hands the results back on the owner's
// thread, in the order the add asked for, whatever order the probes finish in: as many as a few
// milliseconds of the owner's time allow in one turn of its event loop, the rest in the next.
// So the owner's thread never waits on a file: it only takes finished results.
//
// The object lives on the owner's (the window's) thread; the probe function runs on worker
// threads of its own, `threads` for an add (one more for a single file), and must be safe to
// call from several threads at once.

#include "MediaRow.h"

#include <QObject>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace medialist {

// Opens one file and says what it found. Called on worker threads.
using ProbeFunction = std::function<ProbeResult(const QString& path)>;

class FileProber : public QObject {
    Q_OBJECT
public:
    FileProber(ProbeFunction probe, int threads, QObject* parent = nullptr);
    // Cancels, and waits a few seconds for the probes under way; one that hangs longer is left
    // to end on its own thread and reports to no one.
    ~FileProber() override;

    // Probes `files` in this order. A file that no longer exists is reported Missing without
    // being probed; the others get their canonical path. Cancels an add still under way.
    void probeFiles(const QStringList& files);
    // Lists the files directly in `folder` on a worker (GetFilenames with "*.*"), then probes
    // them from the last listed to the first.
    void probeFolder(const QString& folder);
    // No further report of the current add; the probes under way end on their own.
    void cancel();

    bool busy() const;
    int total() const;    // files of the current add; -1 while a folder is being listed
    int reported() const; // results handed on so far

signals:
    // The number of files the add takes (after listing, for a folder).
    void listed(int count);
    // One result, in the add's order. The handler may cancel().
    void probed(int index, const QString& path, const medialist::ProbeResult& result);
    // Every file of the add was reported (not sent after cancel()).
    void finished();

private slots:
    // Woken by the workers, on the prober's thread.
    void folderListed();
    void deliverResults();

private:
    struct Job;
    struct Link;
    // A worker thread; `done` is set as its last act.
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    void spawn(std::function<void(Link&)> work);
    void startProbing(const std::shared_ptr<Job>& job);

    int threads_;
    std::shared_ptr<Link> link_;
    std::vector<Worker> workers_;
    std::shared_ptr<Job> job_;
};

} // namespace medialist
