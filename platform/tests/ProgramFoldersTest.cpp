/*
 * Tests how the program finds its data. It covers the installed data folder derived from the
 * program's own bin folder, and whether a copy counts as installed. It also covers the order in
 * which a data file is looked for, and whether this process may write to a folder. InstalledLayout
 * makes <prefix>/bin in a fresh temporary folder for each test; share/chenfan exists only once a
 * test creates it.
 */
#include "ProgramFolders.h"

#include "QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// An installed copy's layout: <prefix>/bin and <prefix>/share/chenfan.
class InstalledLayout : public ::testing::Test {
protected:
    QTemporaryDir prefix;
    QString bin = prefix.filePath(QStringLiteral("bin"));
    // Only a path: SetUp makes bin but not this folder, so a test can check the layout both with
    // and without it.
    QString data = prefix.filePath(QStringLiteral("share/chenfan"));

    void SetUp() override { ASSERT_TRUE(QDir().mkpath(bin)); }
    // Makes an empty file along with its parent folders; a failed ASSERT here returns only from
    // this helper, and the test goes on.
    static void put(const QString& path) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
};

TEST_F(InstalledLayout, DataFolderIsFoundFromTheProgramsOwnFolder) {
    EXPECT_EQ(platform::installedDataFolder(bin), QDir::cleanPath(data));
    EXPECT_FALSE(platform::isInstalledCopy(bin)); // a bin folder alone is a portable copy
    ASSERT_TRUE(QDir().mkpath(data));
    EXPECT_TRUE(platform::isInstalledCopy(bin));
}

TEST_F(InstalledLayout, SoundIsReadBesideTheProgramFirstThenFromTheDataFolder) {
    const QString sound = QStringLiteral("sounds/ring001.wav");
    const QString beside = QDir(bin).filePath(sound);
    const QString installed = QDir(data).filePath(sound);

    // Neither: the path beside the program, which the player then finds missing.
    EXPECT_EQ(platform::programDataFile(sound, bin), beside);
    put(installed);
    EXPECT_EQ(platform::programDataFile(sound, bin), installed);
    put(beside);
    EXPECT_EQ(platform::programDataFile(sound, bin), beside);
    // A folder of that name is no sound.
    QFile::remove(beside);
    ASSERT_TRUE(QDir().mkpath(beside));
    EXPECT_EQ(platform::programDataFile(sound, bin), installed);
}

TEST(FolderIsWritable, AsksTheSystemForThisProcess) {
    QTemporaryDir dir;
    EXPECT_TRUE(platform::folderIsWritable(dir.path()));
    EXPECT_FALSE(platform::folderIsWritable(dir.filePath(QStringLiteral("missing"))));
    const QString file = dir.filePath(QStringLiteral("file"));
    // An empty regular file: a path to a file must not count as a writable folder.
    QFile(file).open(QIODevice::WriteOnly);
    EXPECT_FALSE(platform::folderIsWritable(file));

    if (geteuid() == 0)
        GTEST_SKIP() << "file permissions do not bind root";
    const QString readOnly = dir.filePath(QStringLiteral("ro"));
    ASSERT_TRUE(QDir().mkpath(readOnly));
    // Owner may read and enter the folder but not write in it.
    QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ExeOwner);
    EXPECT_FALSE(platform::folderIsWritable(readOnly));
    // Gives write permission back so QTemporaryDir can delete the folder when it goes out of
    // scope.
    QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace
