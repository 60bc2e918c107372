#pragma once
// Ctrl+C (SIGINT) and SIGTERM for a command-line program: instead of ending the process at
// once, which would leave half-written files behind, the signal is delivered as a Qt signal
// on the thread that created the watcher, so the program can stop its work and clean up.

#include <QObject>

#include <memory>

namespace platform {

class InterruptWatcher : public QObject {
    Q_OBJECT
public:
    // Catches the signals for as long as it lives; only one watcher may exist at a time.
    explicit InterruptWatcher(QObject* parent = nullptr);
    ~InterruptWatcher() override; // gives the signals their default action back

    // The exit status a shell expects of a program ended by that signal (128 + number).
    static int exitStatusFor(int signalNumber);

signals:
    // Once per signal that arrives; signalNumber is SIGINT or SIGTERM.
    void interrupted(int signalNumber);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace platform
