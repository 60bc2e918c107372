#include "ListRecovery.h"

#include "ListFile.h"
#include "MediaList.h"

#include "DurableFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtDebug>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace medialist {

// Encodes and writes the latest rows it was given, or removes the file, on a thread of its own.
// States given while a write is under way replace each other; only the last is written. The
// rows come as a copy (their strings are shared, so the copy is cheap), which keeps the
// encoding of a long list off the window's thread.
class ListRecovery::Writer {
public:
    explicit Writer(QString path) : path_(std::move(path)), thread_([this] { run(); }) {}

    // Finishes the job pending, then ends the thread.
    ~Writer() {
        {
            const std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }

    // No rows remove the file.
    void put(std::vector<MediaRow> rows) {
        {
            const std::lock_guard lock(mutex_);
            job_ = std::move(rows);
        }
        wake_.notify_one();
    }

private:
    void run() {
        QString lastError;
        for (;;) {
            std::vector<MediaRow> rows;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return job_ || stop_; });
                if (!job_)
                    return; // stopping, and nothing left to write
                rows = std::move(*job_);
                job_.reset();
            }
            QString error;
            const bool ok = rows.empty()
                                ? platform::removeFileDurably(path_)
                                : platform::writeFileDurably(path_, encodeListFile(rows), &error);
            if (!ok && error != lastError)
                qWarning().noquote() << "file list not saved:" << (error.isEmpty() ? path_ : error);
            lastError = ok ? QString() : error;
        }
    }

    const QString path_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<std::vector<MediaRow>> job_;
    bool stop_ = false;
    std::thread thread_; // last: starts once everything it uses is there
};

ListRecovery::ListRecovery(MediaList* list, const QString& folder, QObject* parent)
    : QObject(parent), list_(list),
      path_(QDir(folder).filePath(QString::fromLatin1(kListFileName))),
      lock_(QDir(folder).filePath(QString::fromLatin1(kListLockName))) {
    // a lock is stale only when the copy that holds it is gone, never by its age
    lock_.setStaleLockTime(0);
    active_ = lock_.tryLock(0);
    if (!active_)
        return;

    QFile file(path_);
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly)) {
            problem_ = QStringLiteral("%1: %2").arg(path_, file.errorString());
        } else if (auto rows = decodeListFile(file.readAll(), &problem_, &refused_)) {
            leftover_ = std::move(*rows);
        } else {
            problem_ = QStringLiteral("%1: %2").arg(path_, problem_);
        }
    }

    writer_ = std::make_unique<Writer>(path_);
    connect(list, &MediaList::rowsInserted, this, &ListRecovery::changed);
    connect(list, &MediaList::rowsRemoved, this, &ListRecovery::changed);
    connect(list, &MediaList::cleared, this, &ListRecovery::changed);
    connect(list, &MediaList::rowsChanged, this, [this](int, int, RowParts parts) {
        // progress reports are not kept; a row's end is
        if (parts & ~RowParts(RowPart::Progress | RowPart::Estimate))
            changed();
    });
}

ListRecovery::~ListRecovery() {
    if (savePending_)
        saveNow();
    writer_.reset();
}

void ListRecovery::hold(bool held) {
    held_ = held;
    if (!held_ && changedWhileHeld_) {
        changedWhileHeld_ = false;
        changed();
    }
}

void ListRecovery::changed() {
    if (held_) {
        changedWhileHeld_ = true;
        return;
    }
    // the changes of one turn of the event loop (a batch of added files) are written once
    if (!writer_ || savePending_)
        return;
    savePending_ = true;
    QMetaObject::invokeMethod(this, &ListRecovery::saveNow, Qt::QueuedConnection);
}

void ListRecovery::saveNow() {
    savePending_ = false;
    if (!writer_)
        return;
    writer_->put(list_->rows());
}

void ListRecovery::finish() {
    if (!writer_)
        return;
    disconnect(list_, nullptr, this, nullptr);
    savePending_ = false;
    writer_->put({}); // the last job: the file goes
    writer_.reset();
    lock_.unlock();
}

} // namespace medialist
