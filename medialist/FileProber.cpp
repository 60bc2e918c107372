#include "FileProber.h"

#include "RowTexts.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace medialist {

namespace {
// How long the owner's thread hands on results in one turn of its event loop.
constexpr qint64 kTurnBudgetMs = 8;
// How long the prober's end waits for probes under way before it leaves them to end alone.
constexpr int kEndWaitMs = 3000;
} // namespace

// What the workers share with the prober: the probe, and the prober while it lives. Workers
// reach the prober only through post(), under the lock, so a probe that outlives the prober
// (one that hangs on a dead network share) touches nothing of it.
struct FileProber::Link {
    ProbeFunction probe;
    std::mutex mutex;
    FileProber* owner = nullptr;
    int running = 0; // worker threads that have not ended
    std::condition_variable ended;

    // Runs `f` on the prober's thread, unless the prober is gone by then.
    void post(std::function<void(FileProber*)> f) {
        const std::lock_guard lock(mutex);
        if (FileProber* o = owner) {
            const std::lock_guard handOver(handOverMutex());
            QMetaObject::invokeMethod(
                o,
                [o, f = std::move(f)] {
                    // Qt's event queue hands the call over safely, but a thread checker cannot
                    // see inside Qt; this lock shows it what the queue already ensures.
                    { const std::lock_guard seen(handOverMutex()); }
                    f(o);
                },
                Qt::QueuedConnection);
        }
    }

    static std::mutex& handOverMutex() {
        static std::mutex m;
        return m;
    }

    // A file that no longer exists is reported without being probed.
    ProbeResult probeFile(const QString& path) const {
        const QFileInfo info(path);
        ProbeResult result;
        if (info.isFile()) {
            result = probe(path);
            result.canonicalPath = info.canonicalFilePath();
        } else {
            result.outcome = ProbeResult::Outcome::Missing;
            result.error = QStringLiteral("文件不存在：%1").arg(path);
        }
        return result;
    }
};

// One add. The file list and `results` are shared with the workers under `mutex`; the rest is
// the owner's.
struct FileProber::Job {
    QStringList files;
    std::mutex mutex;
    std::vector<std::optional<ProbeResult>> results;
    int nextToProbe = 0;
    std::atomic<bool> cancelled{false};

    // A delivery is posted to the owner and has not run yet: workers that finish meanwhile
    // post nothing more, so the owner takes one result per turn however many are waiting.
    std::atomic<bool> deliveryPosted{false};

    int delivered = 0;
    bool listing = false;
    bool delivering = false; // a probed() handler is running (it may open a message box)
};

FileProber::FileProber(ProbeFunction probe, int threads, QObject* parent)
    : QObject(parent), threads_(std::max(1, threads)), link_(std::make_shared<Link>()) {
    link_->probe = std::move(probe);
    link_->owner = this;
}

FileProber::~FileProber() {
    cancel();
    std::unique_lock lock(link_->mutex);
    link_->owner = nullptr;
    // A probe that hangs must not hold the program's end: after a short wait its thread is
    // left to end on its own, with nothing to report to.
    const bool allEnded = link_->ended.wait_for(lock, std::chrono::milliseconds(kEndWaitMs),
                                                [this] { return link_->running == 0; });
    lock.unlock();
    for (Worker& w : workers_) {
        if (allEnded)
            w.thread.join();
        else
            w.thread.detach();
    }
}

void FileProber::spawn(std::function<void(Link&)> work) {
    // threads that have ended are collected first
    std::erase_if(workers_, [](Worker& w) {
        if (!*w.done)
            return false;
        w.thread.join();
        return true;
    });
    {
        const std::lock_guard lock(link_->mutex);
        ++link_->running;
    }
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([link = link_, work = std::move(work), done] {
        work(*link);
        {
            const std::lock_guard lock(link->mutex);
            --link->running;
        }
        link->ended.notify_all();
        *done = true;
    });
    workers_.push_back({std::move(thread), std::move(done)});
}

bool FileProber::busy() const {
    return job_ != nullptr;
}

int FileProber::total() const {
    if (!job_)
        return 0;
    return job_->listing ? -1 : static_cast<int>(job_->files.size());
}

int FileProber::reported() const {
    return job_ ? job_->delivered : 0;
}

void FileProber::cancel() {
    if (job_)
        job_->cancelled = true;
    job_.reset();
}

void FileProber::probeFiles(const QStringList& files) {
    cancel();
    auto job = std::make_shared<Job>();
    job->files = files;
    job->results.resize(static_cast<std::size_t>(files.size()));
    job_ = job;
    QMetaObject::invokeMethod(
        this,
        [this, job] {
            if (job == job_)
                emit listed(static_cast<int>(job->files.size()));
            if (job == job_ && job->files.isEmpty()) {
                job_.reset();
                emit finished();
            }
        },
        Qt::QueuedConnection);
    startProbing(job);
}

void FileProber::probeFolder(const QString& folder) {
    cancel();
    auto job = std::make_shared<Job>();
    job->listing = true;
    job_ = job;
    spawn([job, folder](Link& link) {
        QStringList files = GetFilenames(folder, QStringLiteral("*.*"));
        std::reverse(files.begin(), files.end()); // taken from the last listed to the first
        link.post([job, files](FileProber* p) { p->folderListed(job, files); });
    });
}

void FileProber::folderListed(const std::shared_ptr<Job>& job, const QStringList& files) {
    if (job != job_)
        return;
    job->listing = false;
    {
        const std::lock_guard lock(job->mutex);
        job->files = files;
        job->results.resize(static_cast<std::size_t>(files.size()));
    }
    emit listed(static_cast<int>(files.size()));
    if (job != job_)
        return;
    if (files.isEmpty()) {
        job_.reset();
        emit finished();
        return;
    }
    startProbing(job);
}

void FileProber::startProbing(const std::shared_ptr<Job>& job) {
    const int workers = std::min(threads_, static_cast<int>(job->files.size()));
    for (int w = 0; w < workers; ++w) {
        spawn([job](Link& link) {
            for (;;) {
                int index = 0;
                QString path;
                {
                    const std::lock_guard lock(job->mutex);
                    if (job->cancelled || job->nextToProbe >= job->files.size())
                        return;
                    index = job->nextToProbe++;
                    path = job->files[index];
                }
                ProbeResult result = link.probeFile(path);
                {
                    const std::lock_guard lock(job->mutex);
                    job->results[static_cast<std::size_t>(index)] = std::move(result);
                }
                postDelivery(link, job);
            }
        });
    }
}

void FileProber::deliverNext(const std::shared_ptr<Job>& job) {
    // The results waiting in order, for a few milliseconds of the owner's time per turn of its
    // event loop: the owner paints and answers between two batches however many results are
    // waiting, and does not repaint after every single row. Runs on the owner's thread.
    if (job != job_ || job->delivering || job->listing)
        return;
    QElapsedTimer turn;
    turn.start();
    for (;;) {
        std::optional<ProbeResult> result;
        {
            const std::lock_guard lock(job->mutex);
            if (job->delivered < job->files.size()) {
                auto& slot = job->results[static_cast<std::size_t>(job->delivered)];
                result = std::move(slot);
                slot.reset();
            }
        }
        if (!result)
            return; // the next one is still being probed: its worker posts a delivery
        const int index = job->delivered++;
        job->delivering = true;
        emit probed(index, job->files[index], *result);
        job->delivering = false;
        if (job != job_)
            return; // cancelled, or another add began, in the handler
        if (job->delivered == job->files.size()) {
            job_.reset();
            emit finished();
            return;
        }
        if (turn.elapsed() >= kTurnBudgetMs)
            break;
    }
    bool nextReady = false;
    {
        const std::lock_guard lock(job->mutex);
        nextReady = job->results[static_cast<std::size_t>(job->delivered)].has_value();
    }
    if (nextReady)
        postDelivery(*link_, job);
}

void FileProber::postDelivery(Link& link, const std::shared_ptr<Job>& job) {
    if (job->deliveryPosted.exchange(true))
        return;
    link.post([job](FileProber* p) {
        job->deliveryPosted = false;
        p->deliverNext(job);
    });
}

void FileProber::probeOne(const QString& path, std::function<void(const ProbeResult&)> done) {
    spawn([path, done = std::move(done)](Link& link) {
        const ProbeResult result = link.probeFile(path);
        link.post([done, result](FileProber*) { done(result); });
    });
}

} // namespace medialist
