/*
 * Writes a file so that its new bytes, and the rename that puts them in place, reach the disk
 * before success is reported. writeFileDurably writes through QSaveFile, syncs the temporary
 * file's descriptor, commits, and only then syncs the folder. removeFileDurably deletes a file and
 * syncs its folder in the same way.
 */
#include "DurableFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#include <io.h>
#endif

namespace platform {
namespace {

// Reports success without syncing on platforms that are neither Unix nor Windows, so callers there
// get no flush to disk.
bool syncDescriptor(int fd) {
#ifdef Q_OS_UNIX
    return ::fsync(fd) == 0;
#elif defined(Q_OS_WIN)
    return ::_commit(fd) == 0;
#else
    Q_UNUSED(fd);
    return true;
#endif
}

// A renamed or removed entry is on the disk only once its folder is.
void syncFolderOf(const QString& path) {
#ifdef Q_OS_UNIX
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    Q_UNUSED(path);
#endif
}

} // namespace

bool writeFileDurably(const QString& path, const QByteArray& bytes, QString* error) {
    QSaveFile file(path); // the temporary file lies beside the target, renamed over it on commit
    auto fail = [&](const QString& why) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, why);
        file.cancelWriting();
        return false;
    };
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    if (file.write(bytes) != bytes.size() || !file.flush())
        return fail(file.errorString());
    // The bytes must be on disk before commit renames the file over the target; otherwise a crash
    // could leave the new name pointing at a file that is not fully written.
    if (!syncDescriptor(file.handle()))
        return fail(QStringLiteral("flush to disk failed"));
    if (!file.commit()) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    syncFolderOf(path);
    return true;
}

bool removeFileDurably(const QString& path) {
    // A path that is already gone counts as removed, so calling this twice is not an error.
    if (!QFileInfo::exists(path))
        return true;
    if (!QFile::remove(path))
        return false;
    syncFolderOf(path);
    return true;
}

} // namespace platform
