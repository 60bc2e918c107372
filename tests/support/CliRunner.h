#pragma once
#include <QProcess>
#include <QString>
#include <QStringList>

// Runs build/chenfan-cli for tests: one way to start it, one rule for how long it may take.
namespace testcli {

// A run that has not ended after this long is killed and counts as failed (exit code -1). It
// lies well inside every test's CTest timeout, so a hang is reported by the test that hung.
constexpr int kRunTimeoutMs = 280 * 1000;

struct Run {
    int exitCode = -1; // -1: crashed, killed or timed out
    QString out;       // standard output
    QString err;       // standard error
    bool timedOut = false;
    // Standard output's lines, empty ones left out.
    QStringList lines() const { return out.split(QLatin1Char('\n'), Qt::SkipEmptyParts); }
};

// The program the build made.
QString program();

// Starts chenfan-cli with `args`; false (and a failed expectation) when it does not start.
bool start(QProcess& process, const QStringList& args);

// Waits for a started run and collects what it wrote.
Run finish(QProcess& process);

// Starts, waits and collects.
Run run(const QStringList& args);

// For a test about what another user may reach (folder permissions do not hold for root): runs
// chenfan-cli as `nobody` when the test runs as root, else as the user itself. The program is
// copied into `workFolder` first (the build folder may lie below a folder only its owner may
// enter), the suppression files the sanitizer options name are copied beside it, and the
// sanitizers' reports of the child go to `workFolder` and are copied to where the sanitizer
// options of this process send theirs. `skipReason` is set, and nothing runs,
// when `nobody` cannot be reached this way (no setpriv, or `workFolder` closed to others).
Run runAsOtherUser(const QStringList& args, const QString& workFolder, QString* skipReason);

} // namespace testcli
