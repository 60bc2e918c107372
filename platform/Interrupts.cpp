/*
 * Turns SIGINT and SIGTERM into a Qt signal through a pipe. The handler writes the signal number
 * as one byte into the pipe's write end, which it finds in a global atomic. A QSocketNotifier on
 * the read end wakes the event loop of the watcher's thread, and the loop drains the pipe and
 * emits interrupted once per byte. The constructor publishes the write end before installing the
 * handlers. The destructor restores the previous actions before it clears the global and closes
 * the pipe.
 */
#include "Interrupts.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <stdexcept>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace platform {

#ifdef Q_OS_UNIX
namespace {

// The write end of the watcher's pipe; the handler may touch nothing else.
std::atomic<int> g_writeEnd{-1};

// The handler only loads an atomic and calls write, both usable inside a signal handler. errno is
// saved and restored because the signal may land between a failing call and the point where the
// interrupted code reads errno.
extern "C" void onSignal(int number) {
    const int fd = g_writeEnd.load();
    if (fd < 0)
        return;
    const unsigned char byte = static_cast<unsigned char>(number);
    const int savedErrno = errno;
    // A full pipe drops the byte: enough signals are pending to stop the program already.
    [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    errno = savedErrno;
}

constexpr int kSignals[] = {SIGINT, SIGTERM};

} // namespace

struct InterruptWatcher::Impl {
    int fds[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier;
    struct sigaction previous[2]{};
};

InterruptWatcher::InterruptWatcher(QObject* parent) : QObject(parent), d(std::make_unique<Impl>()) {
    // A write end of 0 or more means another watcher is alive.
    if (g_writeEnd.load() >= 0)
        throw std::logic_error("only one InterruptWatcher at a time");
    if (::pipe(d->fds) != 0)
        return; // no pipe: the signals keep their default action
    // CLOEXEC keeps the pipe out of child processes. O_NONBLOCK keeps the handler's write from
    // blocking on a full pipe, and lets the drain loop stop once the pipe is empty.
    for (int fd : d->fds) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    g_writeEnd.store(d->fds[1]);
    d->notifier = std::make_unique<QSocketNotifier>(d->fds[0], QSocketNotifier::Read);
    connect(d->notifier.get(), &QSocketNotifier::activated, this, [this] {
        unsigned char byte = 0;
        // On an empty non-blocking pipe, read returns -1, which ends the loop. Two SIGINTs that
        // arrive before the loop runs give two emissions of 2.
        while (::read(d->fds[0], &byte, 1) == 1)
            emit interrupted(byte);
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets blocking calls that the signal interrupts resume instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < 2; ++i)
        ::sigaction(kSignals[i], &action, &d->previous[i]);
}

InterruptWatcher::~InterruptWatcher() {
    if (d->fds[0] < 0)
        return;
    for (int i = 0; i < 2; ++i)
        ::sigaction(kSignals[i], &d->previous[i], nullptr);
    g_writeEnd.store(-1);
    d->notifier.reset();
    ::close(d->fds[0]);
    ::close(d->fds[1]);
}

#else

struct InterruptWatcher::Impl {};
InterruptWatcher::InterruptWatcher(QObject* parent)
    : QObject(parent), d(std::make_unique<Impl>()) {}
InterruptWatcher::~InterruptWatcher() = default;

#endif

// For example, SIGINT (2) gives 130 and SIGTERM (15) gives 143.
int InterruptWatcher::exitStatusFor(int signalNumber) {
    return 128 + signalNumber;
}

} // namespace platform
