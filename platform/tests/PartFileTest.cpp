// Temporaries of outputs: named beside their target, renamed whole, removed on discard; and the
// cleaning that a later run does: only temporaries no live writer holds go, whichever process
// holds them.
#include "PartFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

using platform::PartFile;

namespace {

QStringList everyFile(const QString& folder) {
    return QDir(folder).entryList(
        QDir::Files | QDir::Hidden | QDir::System | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

TEST(PartFile, IsNamedBesideItsTargetAndEitherTakesItsNameOrLeavesNothing) {
    QTemporaryDir dir;
    const QString target = dir.filePath("clip.final.mp4");
    ASSERT_TRUE(writeFile(target, "old"));
    {
        PartFile part;
        QString error;
        ASSERT_TRUE(part.create(target, &error)) << error.toStdString();
        const QFileInfo info(part.path());
        EXPECT_EQ(info.absolutePath(), QFileInfo(target).absolutePath());
        EXPECT_TRUE(info.fileName().startsWith(".clip.final.part-"))
            << info.fileName().toStdString();
        EXPECT_TRUE(info.fileName().endsWith(".mp4"));
        EXPECT_TRUE(platform::isPartFileName(info.fileName()));
        EXPECT_TRUE(info.isFile());
        ASSERT_TRUE(writeFile(part.path(), "unfinished"));
    } // never committed: gone, and the old target is as it was
    EXPECT_EQ(everyFile(dir.path()), QStringList{"clip.final.mp4"});
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("old"));
    old.close();

    PartFile part;
    ASSERT_TRUE(part.create(target));
    ASSERT_TRUE(writeFile(part.path(), "new"));
    QString error;
    ASSERT_TRUE(part.commit(&error)) << error.toStdString();
    part.discard(); // after a commit: nothing
    EXPECT_EQ(everyFile(dir.path()), QStringList{"clip.final.mp4"});
    QFile replaced(target);
    ASSERT_TRUE(replaced.open(QIODevice::ReadOnly));
    EXPECT_EQ(replaced.readAll(), QByteArray("new"));

    // A folder that does not exist: a reason, no file.
    PartFile nowhere;
    EXPECT_FALSE(nowhere.create(dir.filePath("gone/clip.mp4"), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(PartFile, TheNameShapeIsExact) {
    for (const char* ours : {".clip.part-Ab12Cd.mp4", ".a.b.part-000000.flv", ".noext.part-XyZ789"})
        EXPECT_TRUE(platform::isPartFileName(QString::fromLatin1(ours))) << ours;
    for (const char* other :
         {"clip.part-Ab12Cd.mp4", ".clip.part-Ab12.mp4", ".clip.part-Ab12Cd7.mp4",
          ".clip.part-Ab_2Cd.mp4", ".part-Ab12Cd.mp4", ".clip.mp4"})
        EXPECT_FALSE(platform::isPartFileName(QString::fromLatin1(other))) << other;
}

// Run as a separate process by the next test: holds a temporary until it is killed.
TEST(PartFileHolder, HoldsATemporaryUntilKilled) {
    const QString target = qEnvironmentVariable("CHENFAN_PART_FILE_HOLD");
    if (target.isEmpty())
        GTEST_SKIP() << "only as a helper process";
    PartFile part;
    ASSERT_TRUE(part.create(target));
    std::printf("%s\n", qPrintable(part.path()));
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::seconds(60));
}

TEST(PartFile, ACleaningRemovesOnlyWhatNoLiveWriterHolds) {
    QTemporaryDir dir;
    // Held by this process (another open file of it) and by another process.
    PartFile mine;
    ASSERT_TRUE(mine.create(dir.filePath("mine.mp4")));
    QProcess other;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("CHENFAN_PART_FILE_HOLD", dir.filePath("other.mp4"));
    other.setProcessEnvironment(env);
    other.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=PartFileHolder.HoldsATemporaryUntilKilled"});
    ASSERT_TRUE(other.waitForStarted());
    QString othersPart;
    while (othersPart.isEmpty() && other.waitForReadyRead(30000))
        while (other.canReadLine() && othersPart.isEmpty()) {
            const QString line = QString::fromLocal8Bit(other.readLine()).trimmed();
            if (line.startsWith(u'/'))
                othersPart = line;
        }
    ASSERT_TRUE(QFileInfo(othersPart).isFile()) << othersPart.toStdString();

    // Left behind: a temporary nobody holds (what a killed writer leaves). Not ours: names of
    // another shape, and a folder of our shape.
    ASSERT_TRUE(writeFile(dir.filePath(".left.part-Ab12Cd.mp4"), "partial"));
    ASSERT_TRUE(writeFile(dir.filePath(".notes.part-abc.txt"), "keep"));
    ASSERT_TRUE(writeFile(dir.filePath("left.part-Ab12Cd.mp4"), "keep"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(".folder.part-Ab12Cd.mp4"));

    EXPECT_EQ(platform::removeAbandonedPartFiles(dir.path()), 1);
    QStringList expected{QFileInfo(mine.path()).fileName(), QFileInfo(othersPart).fileName(),
                         ".folder.part-Ab12Cd.mp4", ".notes.part-abc.txt", "left.part-Ab12Cd.mp4"};
    expected.sort();
    EXPECT_EQ(everyFile(dir.path()), expected);

    // The other writer is killed: its temporary is abandoned now.
    other.kill();
    ASSERT_TRUE(other.waitForFinished());
    EXPECT_EQ(platform::removeAbandonedPartFiles(dir.path()), 1);
    EXPECT_FALSE(QFileInfo::exists(othersPart));
    EXPECT_TRUE(QFileInfo::exists(mine.path()));
}

TEST(PartFile, TheFirstTemporaryInAFolderCleansItAndWritersRacingACleanerKeepTheirFiles) {
    QTemporaryDir dir;
    ASSERT_TRUE(writeFile(dir.filePath(".left.part-Ab12Cd.mp4"), "partial"));
    PartFile first;
    ASSERT_TRUE(first.create(dir.filePath("first.mp4")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(".left.part-Ab12Cd.mp4")));

    // Writers create, write and commit while a cleaner sweeps the folder without pause: a
    // temporary is never taken from its writer, however the two meet.
    std::atomic<bool> done{false};
    std::thread cleaner([&] {
        while (!done.load())
            platform::removeAbandonedPartFiles(dir.path());
    });
    std::atomic<int> failures{0};
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w)
        writers.emplace_back([&, w] {
            for (int i = 0; i < 50; ++i) {
                PartFile part;
                const QString target = dir.filePath(QStringLiteral("w%1-%2.mp4").arg(w).arg(i));
                if (!part.create(target) || !writeFile(part.path(), "data") || !part.commit())
                    ++failures;
            }
        });
    for (auto& t : writers)
        t.join();
    done = true;
    cleaner.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(everyFile(dir.path()).size(), 201); // 200 outputs and first's temporary
}
