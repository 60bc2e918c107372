/*
 * Finds the program's data files. A file beside the program file wins; otherwise the copy in the
 * installed data folder is used. That folder is derived from the program's folder through a
 * relative path that the build may override. It also answers whether the process may create files
 * in a folder.
 */
#include "ProgramFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

#ifndef CHENFAN_DATA_FROM_BIN
// A build may define this before compiling. cleanPath collapses the "..", so a program folder of
// /usr/local/bin gives /usr/local/share followed by the last part of this path.
#define CHENFAN_DATA_FROM_BIN "../share/chenfan"
#endif

namespace platform {

QString programFolder() {
    return QCoreApplication::applicationDirPath();
}

QString installedDataFolder(const QString& programFolder) {
    return QDir::cleanPath(programFolder + QLatin1Char('/') +
                           QStringLiteral(CHENFAN_DATA_FROM_BIN));
}

bool isInstalledCopy(const QString& programFolder) {
    return QFileInfo(installedDataFolder(programFolder)).isDir();
}

QString programDataFile(const QString& relativePath, const QString& programFolder) {
    const QString beside = QDir(programFolder).filePath(relativePath);
    if (QFileInfo(beside).isFile())
        return beside;
    const QString installed = QDir(installedDataFolder(programFolder)).filePath(relativePath);
    if (QFileInfo(installed).isFile())
        return installed;
    // When neither file exists, the caller still gets a usable path, and its open fails with a
    // name beside the program.
    return beside;
}

QString programDataFile(const QString& relativePath) {
    return programDataFile(relativePath, programFolder());
}

bool folderIsWritable(const QString& folder) {
    const QFileInfo info(folder);
    if (!info.isDir())
        return false;
#ifdef Q_OS_UNIX
    // access() asks the kernel, which knows access lists and read-only mounts; permission
    // bits alone do not.
    return ::access(QFile::encodeName(info.absoluteFilePath()).constData(), W_OK | X_OK) == 0;
#else
    // Without access(), only QFileInfo's own writability answer is available.
    return info.isWritable();
#endif
}

} // namespace platform
