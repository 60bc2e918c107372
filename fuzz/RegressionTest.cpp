// Inputs that once crashed, leaked or hung the engine under the fuzzer, kept in
// fuzz/regressions/ and replayed through the same harness for every output kind. Each run must
// end with a report the user can read: a finished file, or a refusal or failure with its text.

#include "FuzzHarness.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/resource.h>

namespace {

QStringList regressionFiles() {
    const QDir dir(QStringLiteral(CHENFAN_FUZZ_REGRESSIONS));
    QStringList files;
    for (const QFileInfo& f : dir.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name)) {
        if (f.fileName() != QLatin1String("README.md"))
            files << f.absoluteFilePath();
    }
    return files;
}

TEST(FuzzRegressions, EveryKeptInputEndsWithAReadableOutcome) {
    const QStringList files = regressionFiles();
    ASSERT_FALSE(files.isEmpty()) << "no inputs in " << CHENFAN_FUZZ_REGRESSIONS;
    for (const QString& file : files) {
        for (int kind = 0; kind < fuzzharness::kOutputKinds; ++kind) {
            SCOPED_TRACE(QStringLiteral("%1, output kind %2").arg(file).arg(kind).toStdString());
            const QByteArray before = [&] {
                QFile f(file);
                return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
            }();
            const fuzzharness::Outcome out = fuzzharness::probeAndConvertFile(file, kind);
            if (!out.taskAdded || out.failed) {
                EXPECT_FALSE(out.message.isEmpty()) << "a refusal or failure without its text";
            }
            EXPECT_FALSE(out.finished && out.failed);
            // The input is read, never written.
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), before);
        }
    }
    // A few kilobytes of input never need gigabytes: a damaged timestamp once made the
    // resampler fill hours of silence at once.
    rusage usage{};
    ASSERT_EQ(getrusage(RUSAGE_SELF, &usage), 0);
    EXPECT_LT(usage.ru_maxrss, 1536 * 1024) << "peak memory in KiB";
}

} // namespace
