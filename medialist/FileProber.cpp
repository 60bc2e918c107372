#include "FileProber.h"

#include "RowTexts.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

namespace medialist {

namespace {
// How long the owner's thread hands on results in one turn of its event loop.
constexpr qint64 kTurnBudgetMs = 8;
} // namespace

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
    : QObject(parent), probe_(std::move(probe)), threads_(std::max(1, threads)),
      pool_(std::make_unique<QThreadPool>()) {
    // one more than the add's workers, so that a single probe never waits for a whole add
    pool_->setMaxThreadCount(threads_ + 1);
}

FileProber::~FileProber() {
    cancel();
    pool_->waitForDone();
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
    pool_->start([this, job, folder] {
        QStringList files = GetFilenames(folder, QStringLiteral("*.*"));
        std::reverse(files.begin(), files.end()); // taken from the last listed to the first
        QMetaObject::invokeMethod(
            this,
            [this, job, files] {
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
            },
            Qt::QueuedConnection);
    });
}

ProbeResult FileProber::probeFile(const QString& path) const {
    const QFileInfo info(path);
    ProbeResult result;
    if (info.isFile()) {
        result = probe_(path);
        result.canonicalPath = info.canonicalFilePath();
    } else {
        result.outcome = ProbeResult::Outcome::Missing;
        result.error = QStringLiteral("文件不存在：%1").arg(path);
    }
    return result;
}

void FileProber::startProbing(const std::shared_ptr<Job>& job) {
    const int workers = std::min(threads_, static_cast<int>(job->files.size()));
    for (int w = 0; w < workers; ++w) {
        pool_->start([this, job] {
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
                ProbeResult result = probeFile(path);
                {
                    const std::lock_guard lock(job->mutex);
                    job->results[static_cast<std::size_t>(index)] = std::move(result);
                }
                postDelivery(job);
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
        postDelivery(job);
}

void FileProber::postDelivery(const std::shared_ptr<Job>& job) {
    if (job->deliveryPosted.exchange(true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this, job] {
            job->deliveryPosted = false;
            deliverNext(job);
        },
        Qt::QueuedConnection);
}

void FileProber::probeOne(const QString& path, std::function<void(const ProbeResult&)> done) {
    pool_->start([this, path, done = std::move(done)] {
        const ProbeResult result = probeFile(path);
        QMetaObject::invokeMethod(
            this, [done, result] { done(result); }, Qt::QueuedConnection);
    });
}

} // namespace medialist
