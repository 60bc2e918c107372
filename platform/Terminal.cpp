/*
 * Answers whether stdout or stderr goes to a terminal, whether that terminal can move its cursor,
 * and how wide it is. It uses isatty, the TERM variable and the TIOCGWINSZ ioctl. On other systems
 * the streams never count as terminals, and the width is 80.
 */
#include "Terminal.h"

#include <QByteArray>
#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace platform {
namespace {

constexpr int kDefaultColumns = 80;

#ifdef Q_OS_UNIX
int descriptorOf(StandardStream stream) {
    return stream == StandardStream::Output ? STDOUT_FILENO : STDERR_FILENO;
}
#endif

} // namespace

bool isTerminal(StandardStream stream) {
#ifdef Q_OS_UNIX
    return ::isatty(descriptorOf(stream)) == 1;
#else
    Q_UNUSED(stream);
    return false;
#endif
}

bool isCursorTerminal(StandardStream stream) {
    // Elsewhere than Unix the console may not take the escape sequences: plain lines there.
    if (!isTerminal(stream))
        return false;
    const QByteArray term = qgetenv("TERM");
    // An unset TERM, an empty one or "dumb" all give plain lines.
    return !term.isEmpty() && term != "dumb";
}

int terminalColumns(StandardStream stream) {
#ifdef Q_OS_UNIX
    winsize size{};
    // A width of 0 means the size was never set, so it falls back to 80, as a failed ioctl does on
    // a stream that is not a terminal.
    if (::ioctl(descriptorOf(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
#else
    Q_UNUSED(stream);
#endif
    return kDefaultColumns;
}

} // namespace platform
