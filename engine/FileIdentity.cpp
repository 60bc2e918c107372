/*
 * Decides whether two path strings refer to the same file by trying cheaper tests first: a purely
 * textual comparison of cleaned absolute paths, then a comparison of canonical paths that also
 * resolves the folder of a file not yet created, and finally an on-disk identity check through
 * std::filesystem, which catches hard links.
 */
#include "FileIdentity.h"

#include <QDir>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

namespace engine {

namespace {
// The canonical form of a path whose file may not exist yet: its folder's canonical path
// plus its name.
QString canonicalOf(const QString& path) {
    const QFileInfo info(path);
    if (info.exists())
        return info.canonicalFilePath();
    const QString dir = QFileInfo(info.absolutePath()).canonicalFilePath();
    // When the folder itself cannot be resolved, canonicalFilePath returns an empty string, so the
    // cleaned absolute path is used instead. For example, with no folder /x, "/x/../y" gives "/y".
    return dir.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : dir + '/' + info.fileName();
}
} // namespace

bool isSamePathSpelling(const QString& a, const QString& b) {
    if (a.isEmpty() || b.isEmpty())
        return false;
    return QDir::cleanPath(QFileInfo(a).absoluteFilePath()) ==
           QDir::cleanPath(QFileInfo(b).absoluteFilePath());
}

bool isSameFile(const QString& a, const QString& b) {
    if (a.isEmpty() || b.isEmpty())
        return false;
    if (isSamePathSpelling(a, b))
        return true;
    if (canonicalOf(a) == canonicalOf(b))
        return true;
    std::error_code ec;
    // Converting through UTF-16 keeps non-ASCII names intact. If either file is missing,
    // equivalent reports an error code rather than throwing, and the result becomes false.
    const bool same = std::filesystem::equivalent(std::filesystem::path(a.toStdU16String()),
                                                  std::filesystem::path(b.toStdU16String()), ec);
    return !ec && same;
}

} // namespace engine
