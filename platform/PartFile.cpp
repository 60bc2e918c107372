#include "PartFile.h"

#include "FolderListing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform {
namespace {

constexpr int kAttempts = 100;

QString randomTag() {
    static constexpr char kChars[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString tag;
    for (int i = 0; i < 6; ++i)
        tag += QLatin1Char(kChars[QRandomGenerator::global()->bounded(62)]);
    return tag;
}

QString errnoText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Folders whose abandoned temporaries this process has removed already.
QMutex& cleanedMutex() {
    static QMutex m;
    return m;
}
QSet<QString>& cleanedFolders() {
    static QSet<QString> folders;
    return folders;
}

// True the first time a folder is named, in this process.
bool firstVisit(const QString& folder) {
    QMutexLocker lock(&cleanedMutex());
    const QString key = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    if (cleanedFolders().contains(key))
        return false;
    cleanedFolders().insert(key);
    return true;
}

#ifdef Q_OS_UNIX
QByteArray nativePath(const QString& path) {
    return QFile::encodeName(path);
}

// The writer's mark, without waiting. Open-file-description locks belong to the open file,
// not to the process: another open file of the same process conflicts with them, and closing
// another descriptor of the file (FFmpeg closes its own when the trailer is written) does not
// release them. The lock covers one byte far beyond any output's end, never the data: where
// a file system enforces byte-range locks (SMB shares of Windows servers), FFmpeg's writes
// through its own descriptor are not refused. Where such locks do not exist, flock gives the
// same per-open-file rule on local file systems.
enum class LockResult { Taken, Held, Unsupported };

LockResult lockMark(int fd, bool exclusive) {
#ifdef F_OFD_SETLK
    constexpr off_t kMarkOffset = off_t(1) << 62;
    struct flock lock {};
    lock.l_type = exclusive ? F_WRLCK : F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kMarkOffset;
    lock.l_len = 1;
    if (::fcntl(fd, F_OFD_SETLK, &lock) == 0)
        return LockResult::Taken;
#else
    if (::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0)
        return LockResult::Taken;
#endif
    return errno == EAGAIN || errno == EACCES || errno == EWOULDBLOCK ? LockResult::Held
                                                                      : LockResult::Unsupported;
}

// Whether `path` still names the file open as `fd`.
bool stillNames(int fd, const QByteArray& path) {
    struct stat opened {};
    struct stat named {};
    return ::fstat(fd, &opened) == 0 && ::lstat(path.constData(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// Removes one temporary if no writer holds it. The lock this takes (a shared one) conflicts
// with a writer's; a writer that created the file but has not locked it yet finds, once it
// has, that its name is gone and makes another (PartFile::create).
bool removeIfAbandoned(const QString& path) {
    const QByteArray native = nativePath(path);
    const int fd =
        ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return false;
    bool removed = false;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && lockMark(fd, false) == LockResult::Taken &&
        stillNames(fd, native))
        removed = ::unlink(native.constData()) == 0;
    ::close(fd);
    return removed;
}
#endif

} // namespace

bool isPartFileName(const QString& fileName) {
    static const QRegularExpression shape(
        QStringLiteral("^\\..+\\.part-[A-Za-z0-9]{6}(\\.[^./\\\\]+)?$"));
    return shape.match(fileName).hasMatch();
}

int removeAbandonedPartFiles(const QString& folder) {
    int removed = 0;
#ifdef Q_OS_UNIX
    // A folder of many thousand outputs is read once, without a look at each file.
    std::vector<FolderEntry> entries;
    if (!listFolder(folder, entries, nullptr))
        return 0;
    for (const FolderEntry& e : entries)
        if (e.kind == FolderEntry::Kind::File && isPartFileName(e.name) &&
            removeIfAbandoned(folder + QLatin1Char('/') + e.name))
            ++removed;
#else
    Q_UNUSED(folder); // without a lock to ask, a temporary's writer cannot be told dead
#endif
    return removed;
}

PartFile::~PartFile() {
    discard();
}

bool PartFile::create(const QString& target, QString* error) {
    discard();
    committed_ = false;
    const QFileInfo info(target);
    const QString folder = info.absolutePath();
    if (firstVisit(folder))
        removeAbandonedPartFiles(folder);
    const QString suffix = info.suffix().isEmpty() ? QString() : '.' + info.suffix();
    const QString stem =
        folder + QStringLiteral("/.") + info.completeBaseName() + QStringLiteral(".part-");
    QString why;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const QString candidate = stem + randomTag() + suffix;
#ifdef Q_OS_UNIX
        const QByteArray native = nativePath(candidate);
        const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            why = errnoText(errno);
            break;
        }
        // A cleaner of another run may have found the new file before it was locked: then it
        // holds it now, or has removed it already. Either way this name is given up.
        const LockResult lock = lockMark(fd, true);
        if (lock == LockResult::Held || !stillNames(fd, native)) {
            ::close(fd);
            continue;
        }
        // Without locks (some network or user-space file systems) the file is still written
        // whole and renamed; no cleaner can take it for abandoned, since none gets a lock.
        lock_ = fd;
        path_ = candidate;
        target_ = target;
        return true;
#else
        QFile f(candidate);
        if (!f.open(QIODevice::NewOnly | QIODevice::WriteOnly)) {
            if (f.error() == QFileDevice::OpenError && QFileInfo::exists(candidate))
                continue;
            why = f.errorString();
            break;
        }
        path_ = candidate;
        target_ = target;
        return true;
#endif
    }
    if (error)
        *error = why.isEmpty() ? QStringLiteral("找不到可用的临时文件名") : why;
    return false;
}

bool PartFile::commit(QString* error) {
    if (path_.isEmpty() || committed_) {
        if (error)
            *error = QStringLiteral("没有临时文件");
        return false;
    }
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(path_.toStdU16String()),
                            std::filesystem::path(target_.toStdU16String()), ec);
    if (ec) {
        if (error)
            *error = QString::fromLocal8Bit(ec.message().c_str());
        return false;
    }
    committed_ = true;
    release();
    return true;
}

void PartFile::discard() {
    if (!path_.isEmpty() && !committed_)
        QFile::remove(path_); // removed while still held, so no cleaner ever sees it unheld
    release();
    path_.clear();
}

void PartFile::release() {
#ifdef Q_OS_UNIX
    if (lock_ >= 0)
        ::close(lock_);
#endif
    lock_ = -1;
}

} // namespace platform
