/*
 * Lists a folder's entries with each entry's kind, following links, and gives folders a
 * device-and-inode identity so that a walk can spot one it has entered before. On Unix it reads
 * the folder with opendir and readdir, and it calls fstatat only for entries the listing does not
 * already mark as regular files. Elsewhere it uses QDirIterator and QFileInfo. There, every
 * identity has device 0 and a hash of the canonical path in place of the inode.
 */
#include "FolderListing.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform {

#ifdef Q_OS_UNIX
namespace {

// fstatat follows links, so a link arrives here with its target's mode. Devices, pipes and sockets
// fall through to Other.
FolderEntry::Kind kindOf(mode_t mode) {
    if (S_ISREG(mode))
        return FolderEntry::Kind::File;
    if (S_ISDIR(mode))
        return FolderEntry::Kind::Folder;
    return FolderEntry::Kind::Other;
}

// Closes the folder however the listing ends.
struct DirCloser {
    DIR* dir;
    // The destructor runs on every return from the listing loop.
    ~DirCloser() {
        if (dir)
            ::closedir(dir);
    }
};

} // namespace

bool listFolder(const QString& folder, std::vector<FolderEntry>& entries, QString* error) {
    // The vector is emptied first. When readdir fails partway, the vector holds the entries read
    // up to that point.
    entries.clear();
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    const DirCloser closer{dir};
    // fstatat resolves each name against the folder that is already open, instead of walking the
    // folder's path again for every entry.
    const int dirFd = ::dirfd(dir);
    for (;;) {
        // readdir returns null both at the end and on an error. Only errno, reset before each
        // call, tells the two apart.
        errno = 0;
        const dirent* e = ::readdir(dir);
        if (!e) {
            if (errno != 0) {
                if (error)
                    *error = QString::fromLocal8Bit(std::strerror(errno));
                return false;
            }
            return true;
        }
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        FolderEntry entry;
        entry.name = QFile::decodeName(e->d_name);
        // A regular file's kind is known from the listing; a folder needs its identity, and a
        // link or an entry the file system does not type needs a look at what it names.
        if (e->d_type == DT_REG) {
            entry.kind = FolderEntry::Kind::File;
        } else {
            struct stat st {};
            // Flags 0 follow the link. A name that cannot be resolved, such as a dangling link or
            // a loop, counts as BrokenLink.
            if (::fstatat(dirFd, e->d_name, &st, 0) == 0) {
                entry.kind = kindOf(st.st_mode);
                // Only folders get an identity; other entries keep the zero identity.
                if (entry.kind == FolderEntry::Kind::Folder)
                    entry.identity = {static_cast<uint64_t>(st.st_dev),
                                      static_cast<uint64_t>(st.st_ino)};
            } else {
                entry.kind = FolderEntry::Kind::BrokenLink;
            }
        }
        entries.push_back(std::move(entry));
    }
}

// stat follows links, so a link to a folder yields that folder's identity.
bool folderIdentity(const QString& path, FolderIdentity& identity) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    identity = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    return true;
}

#else

bool listFolder(const QString& folder, std::vector<FolderEntry>& entries, QString* error) {
    entries.clear();
    const QFileInfo info(folder);
    // Without this check, an unreadable folder would give QDirIterator no entries and look the
    // same as an empty one.
    if (!info.isDir() || !info.isReadable()) {
        if (error)
            *error = QStringLiteral("无法读取");
        return false;
    }
    // Hidden and System keep dot-files and special entries, and NoDotAndDotDot drops "." and "..",
    // matching the Unix branch.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        it.next();
        const QFileInfo f = it.fileInfo();
        FolderEntry entry;
        entry.name = f.fileName();
        // The link test comes first because isDir and isFile follow links, so a dangling link is
        // neither. An entry that matches no branch stays Other.
        if (f.isSymLink() && !f.exists())
            entry.kind = FolderEntry::Kind::BrokenLink;
        else if (f.isDir())
            entry.kind = FolderEntry::Kind::Folder;
        else if (f.isFile())
            entry.kind = FolderEntry::Kind::File;
        // A failure here is ignored and leaves the identity at zero.
        if (entry.kind == FolderEntry::Kind::Folder)
            folderIdentity(f.filePath(), entry.identity);
        entries.push_back(std::move(entry));
    }
    return true;
}

// Device is always 0 here, so equality rests on the path hash alone. Two routes through links to
// the same folder share one canonical path, and so one identity.
bool folderIdentity(const QString& path, FolderIdentity& identity) {
    const QFileInfo info(path);
    if (!info.isDir())
        return false;
    // No inode here: the canonical path's hash stands in for it.
    identity = {0, qHash(info.canonicalFilePath())};
    return true;
}

#endif

} // namespace platform
