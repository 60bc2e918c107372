#include "FileProber.h"

#include "RowTexts.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace medialist {

namespace {
// How long the owner's thread hands on results in one turn of its event loop.
constexpr qint64 kTurnBudgetMs = 8;
// How long the prober's end waits for probes under way before it leaves them to end alone.
constexpr int kEndWaitMs = 3000;
} // namespace

// One add. The workers take files by index and publish each result in its slot; the owner
// takes them in order. Nothing the owner does waits on a worker: slots are published through
// their own flags, and the folder's listing comes through a lock that no worker holds longer
// than a copy.
struct FileProber::Job {
    struct Slot {
        std::atomic<bool> ready{false};
        ProbeResult result;
    };

    QStringList files; // fixed before the workers start
    std::unique_ptr<Slot[]> resultSlots;
    int count = 0;
    std::atomic<int> nextToProbe{0};
    std::atomic<bool> cancelled{false};

    std::mutex listingMutex;
    std::optional<QStringList> listing; // a folder's files, from the worker that listed them

    // The owner's alone.
    int delivered = 0;
    bool beingListed = false; // a folder whose files are still being listed
    bool delivering = false;  // a probed() handler is running (it may open a message box)

    void setFiles(QStringList list) {
        files = std::move(list);
        count = static_cast<int>(files.size());
        resultSlots = std::make_unique<Slot[]>(static_cast<std::size_t>(std::max(1, count)));
    }
};

// What the workers share with the prober: the probe, and the prober while it lives. A worker
// reaches the prober only by waking it, under `mutex`, which the prober itself takes only when
// it ends; so a probe that outlives the prober (one that hangs on a dead network share)
// touches nothing of it, and the prober's thread never waits on a worker.
struct FileProber::Link {
    ProbeFunction probe;
    std::mutex mutex;
    FileProber* owner = nullptr;
    int running = 0; // worker threads that have not ended
    std::condition_variable ended;

    // A delivery is asked for and has not run yet: workers that finish meanwhile ask no more.
    std::atomic<bool> deliveryAsked{false};

    // Calls `method` (a slot of the prober without arguments) on the prober's thread, unless
    // the prober is gone. The call carries nothing: what it is about waits in the job or here.
    void wake(const char* method) {
        const std::lock_guard lock(mutex);
        if (owner)
            QMetaObject::invokeMethod(owner, method, Qt::QueuedConnection);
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
    return job_->beingListed ? -1 : job_->count;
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
    job->setFiles(files);
    job_ = job;
    QMetaObject::invokeMethod(
        this,
        [this, job] {
            if (job == job_)
                emit listed(job->count);
            if (job == job_ && job->count == 0) {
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
    job->beingListed = true;
    job_ = job;
    spawn([job, folder](Link& link) {
        QStringList files = GetFilenames(folder, QStringLiteral("*.*"));
        std::reverse(files.begin(), files.end()); // taken from the last listed to the first
        {
            const std::lock_guard lock(job->listingMutex);
            job->listing = std::move(files);
        }
        link.wake("folderListed");
    });
}

void FileProber::folderListed() {
    const std::shared_ptr<Job> job = job_;
    if (!job || !job->beingListed)
        return;
    std::optional<QStringList> files;
    {
        const std::lock_guard lock(job->listingMutex);
        files.swap(job->listing);
    }
    if (!files)
        return; // a wake of an earlier add's listing
    job->beingListed = false;
    job->setFiles(std::move(*files));
    emit listed(job->count);
    if (job != job_)
        return;
    if (job->count == 0) {
        job_.reset();
        emit finished();
        return;
    }
    startProbing(job);
}

void FileProber::startProbing(const std::shared_ptr<Job>& job) {
    const int workers = std::min(threads_, job->count);
    for (int w = 0; w < workers; ++w) {
        spawn([job](Link& link) {
            for (;;) {
                const int index = job->nextToProbe.fetch_add(1);
                if (job->cancelled || index >= job->count)
                    return;
                Job::Slot& slot = job->resultSlots[static_cast<std::size_t>(index)];
                slot.result = link.probeFile(job->files.at(index)); // const: no detach
                slot.ready.store(true, std::memory_order_release);
                if (!link.deliveryAsked.exchange(true))
                    link.wake("deliverResults");
            }
        });
    }
}

void FileProber::deliverResults() {
    // read-modify-write: what the worker published before it asked is seen below
    link_->deliveryAsked.exchange(false);
    // The results waiting in order, for a few milliseconds of the owner's time per turn of its
    // event loop: the owner paints and answers between two batches however many results are
    // waiting, and does not repaint after every single row.
    const std::shared_ptr<Job> job = job_;
    if (!job || job->delivering || job->beingListed)
        return;
    QElapsedTimer turn;
    turn.start();
    auto nextReady = [&job] {
        return job->resultSlots[static_cast<std::size_t>(job->delivered)].ready.load(
            std::memory_order_acquire);
    };
    while (nextReady()) {
        const int index = job->delivered++;
        const ProbeResult result =
            std::move(job->resultSlots[static_cast<std::size_t>(index)].result);
        job->delivering = true;
        emit probed(index, job->files.at(index), result);
        job->delivering = false;
        if (job != job_)
            return; // cancelled, or another add began, in the handler
        if (job->delivered == job->count) {
            job_.reset();
            emit finished();
            return;
        }
        if (turn.elapsed() >= kTurnBudgetMs) {
            // the rest in the next turn
            if (nextReady() && !link_->deliveryAsked.exchange(true))
                QMetaObject::invokeMethod(this, "deliverResults", Qt::QueuedConnection);
            return;
        }
    }
    // the next one is still being probed: its worker asks for a delivery when it is done
}

} // namespace medialist
