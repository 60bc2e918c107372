/*
 * Checks writeFileDurably and removeFileDurably in a temporary folder. The writes cover replacing
 * with longer content, and with empty content. Removal is tried twice, and writes are expected to
 * fail when the parent folder is missing or the target is a folder. Each test reads files back
 * through contentOf and lists the folder, hidden files included, so any leftover temporary file
 * would show up.
 */
#include "DurableFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
QByteArray contentOf(const QString& path) {
    QFile f(path);
    // A file that cannot be opened reads as the marker "<absent>", so a missing file never passes
    // for expected content, not even for empty content.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<absent>");
}
} // namespace

TEST(DurableFile, WritesReplacesAndRemovesLeavingNoTemporaryFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list.json"));
    QString error;
    ASSERT_TRUE(platform::writeFileDurably(path, "first", &error)) << error.toStdString();
    EXPECT_EQ(contentOf(path), QByteArray("first"));
    ASSERT_TRUE(platform::writeFileDurably(path, "second, longer", &error));
    EXPECT_EQ(contentOf(path), QByteArray("second, longer"));
    // Empty content must still leave a zero-length file in place, not no file.
    ASSERT_TRUE(platform::writeFileDurably(path, "", &error));
    EXPECT_EQ(contentOf(path), QByteArray(""));
    // only the target is there: the temporary file took its name
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("list.json")});
    EXPECT_TRUE(platform::removeFileDurably(path));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(platform::removeFileDurably(path)); // nothing there is fine
}

TEST(DurableFile, AWriteThatCannotBeMadeFailsAndLeavesNothing) {
    QTemporaryDir dir;
    // a missing folder, and a name that is a folder: both fail with the path in the reason
    const QString nowhere = dir.filePath(QStringLiteral("gone/list.json"));
    const QString folder = dir.filePath(QStringLiteral("folder"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    for (const QString& path : {nowhere, folder}) {
        QString error;
        EXPECT_FALSE(platform::writeFileDurably(path, "x", &error)) << path.toStdString();
        EXPECT_TRUE(error.contains(path)) << error.toStdString();
    }
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("gone"))));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    // Neither failed write leaves a file behind; the folder holds only the subfolder, which
    // QDir::Files leaves out of the list.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}
