/*
 * Starts the built chenfan-cli for tests and turns each run into a Run: start launches it, while
 * finish and run wait through collect, which bounds the wait by kRunTimeoutMs and reads both
 * output streams. runAsOtherUser serves root: it copies the program below the work folder, checks
 * that the kNobody user can reach it, points the sanitizer options at files that user can read and
 * write, runs the copy through setpriv and turns every report left behind into a test failure.
 */
#include "CliRunner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <unistd.h>

namespace testcli {

namespace {

constexpr const char* kNobody = "65534";

// Only a normal exit sets exitCode; a crash, or a kill after kRunTimeoutMs, leaves -1. Output is
// read in every case, so a killed run still returns what it wrote before the kill.
Run collect(QProcess& process) {
    Run r;
    if (!process.waitForFinished(kRunTimeoutMs)) {
        r.timedOut = true;
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << "chenfan-cli did not end within " << kRunTimeoutMs / 1000 << " s";
    } else if (process.exitStatus() == QProcess::NormalExit) {
        r.exitCode = process.exitCode();
    }
    r.out = QString::fromUtf8(process.readAllStandardOutput());
    r.err = QString::fromUtf8(process.readAllStandardError());
    return r;
}

// `options` ("a=1:log_path=/x/asan:b=2") with its log_path set to `path`; the old one, if any,
// in `oldPath`.
QString withLogPath(const QString& options, const QString& path, QString* oldPath) {
    // Example: "a=1:log_path=/x/asan:b=2" with path "/r/asan" gives "a=1:log_path=/r/asan:b=2" and
    // oldPath "/x/asan"; with no log_path piece the new one is appended and oldPath is left
    // untouched. Empty pieces are dropped.
    QStringList parts = options.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    bool replaced = false;
    for (QString& part : parts) {
        if (part.startsWith(QLatin1String("log_path="))) {
            *oldPath = part.mid(int(qstrlen("log_path=")));
            part = QLatin1String("log_path=") + path;
            replaced = true;
        }
    }
    if (!replaced)
        parts << QLatin1String("log_path=") + path;
    return parts.join(QLatin1Char(':'));
}

} // namespace

QString program() {
    return QStringLiteral(CHENFAN_CLI_PATH);
}

bool start(QProcess& process, const QStringList& args) {
    process.start(program(), args);
    // A failed start is only a non-fatal expectation, so callers must check the result before
    // waiting.
    const bool started = process.waitForStarted();
    EXPECT_TRUE(started) << "chenfan-cli did not start: " << process.errorString().toStdString();
    return started;
}

Run finish(QProcess& process) {
    return collect(process);
}

Run run(const QStringList& args) {
    QProcess process;
    if (!start(process, args))
        return {};
    return collect(process);
}

Run runAsOtherUser(const QStringList& args, const QString& workFolder, QString* skipReason) {
    skipReason->clear();
    // Only root needs another user, since folder permissions already bind everyone else.
    if (::geteuid() != 0)
        return run(args);
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (setpriv.isEmpty()) {
        *skipReason = QStringLiteral("running as root without setpriv to become another user");
        return {};
    }
    const QFileDevice::Permissions open = QFileDevice::Permissions(0x7775);
    const QString bin = workFolder + QStringLiteral("/.other-user");
    const QString reports = bin + QStringLiteral("/reports");
    const QString copy = bin + QStringLiteral("/chenfan-cli");
    // An existing copy is reused, because QFile::copy does not overwrite a file.
    if (!QDir().mkpath(reports) || !QFile::setPermissions(bin, open) ||
        !QFile::setPermissions(reports, QFileDevice::Permissions(0x7777)) ||
        (!QFile::exists(copy) && !QFile::copy(program(), copy)) ||
        !QFile::setPermissions(copy, open)) {
        ADD_FAILURE() << "cannot copy chenfan-cli into " << bin.toStdString();
        return {};
    }
    const QStringList asNobody{QStringLiteral("--reuid=") + kNobody,
                               QStringLiteral("--regid=") + kNobody,
                               QStringLiteral("--clear-groups")};

    // Every folder above the work folder must let nobody through, which a clone or a
    // temporary folder below a folder of mode 0700 does not.
    QProcess probe;
    // The probe asks, as the other user, whether the copy is executable; failure means a folder on
    // its path is closed, and the test is skipped, not failed.
    probe.start(setpriv,
                asNobody + QStringList{QStringLiteral("test"), QStringLiteral("-x"), copy});
    if (!probe.waitForFinished(30000) || probe.exitStatus() != QProcess::NormalExit ||
        probe.exitCode() != 0) {
        *skipReason = QStringLiteral("another user cannot reach ") + workFolder +
                      QStringLiteral(" (a folder above it is closed to others)");
        return {};
    }

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A sanitizer build's reports go where the other user may write them, and the suppression
    // files it reads are copied where that user may read them (the options are ignored by a
    // build without sanitizers).
    QStringList keptReportsIn;
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        const QString key = QString::fromLatin1(name);
        // tool is the name's first part lower-cased ("asan", "ubsan", "lsan"), naming both the
        // copied suppression file and the report prefix.
        const QString tool = key.section(QLatin1Char('_'), 0, 0).toLower();
        QStringList parts = env.value(key).split(QLatin1Char(':'), Qt::SkipEmptyParts);
        for (QString& part : parts) {
            if (!part.startsWith(QLatin1String("suppressions=")))
                continue;
            const QString from = part.mid(int(qstrlen("suppressions=")));
            const QString to = bin + QLatin1Char('/') + tool + QStringLiteral(".supp");
            // Removed first because QFile::copy will not replace a file; the option is pointed at
            // the new path even if the copy fails.
            QFile::remove(to);
            if (QFile::copy(from, to))
                QFile::setPermissions(to, QFileDevice::Permissions(0x6444));
            part = QLatin1String("suppressions=") + to;
        }
        // LSAN_OPTIONS only has its suppressions moved, and only when it was set; it gets no
        // log_path.
        if (key == QLatin1String("LSAN_OPTIONS")) {
            if (env.contains(key))
                env.insert(key, parts.join(QLatin1Char(':')));
            continue;
        }
        QString oldPath;
        // ASAN_OPTIONS and UBSAN_OPTIONS get a log_path in the reports folder even when they were
        // unset, so the child's reports land where they are collected below.
        env.insert(key, withLogPath(parts.join(QLatin1Char(':')), reports + QLatin1Char('/') + tool,
                                    &oldPath));
        if (!oldPath.isEmpty())
            keptReportsIn << QFileInfo(oldPath).absolutePath();
    }
    QProcess process;
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(bin);
    process.start(setpriv, asNobody + QStringList{copy} + args);
    Run r;
    if (process.waitForStarted())
        r = collect(process);
    else
        ADD_FAILURE() << "setpriv did not start: " << process.errorString().toStdString();

    // The child's reports join those of every other run, where the test script looks for them.
    const QStringList written = QDir(reports).entryList(QDir::Files);
    // Any file in the reports folder counts as a report: it is copied beside those this process's
    // options point to, and its first 4000 bytes join the failure.
    for (const QString& name : written) {
        for (const QString& folder : keptReportsIn)
            QFile::copy(reports + QLatin1Char('/') + name,
                        folder + QStringLiteral("/other-user.") + name);
        ADD_FAILURE() << "the sanitizers reported on chenfan-cli run as another user:\n"
                      << QString::fromUtf8([&] {
                             QFile f(reports + QLatin1Char('/') + name);
                             return f.open(QIODevice::ReadOnly) ? f.read(4000) : QByteArray();
                         }())
                             .toStdString();
    }
    return r;
}

} // namespace testcli
