/*
 * Sends FFmpeg's log lines and the engine's own lines to every live TFFLogger. The first logger
 * attached installs a callback into FFmpeg, and the last one detached restores FFmpeg's default.
 * The callback gathers each thread's pieces into whole lines. deliver then queues each line onto
 * every logger's thread as OnLog, with the thread number and the level. One mutex, never
 * destroyed, guards the logger list and the callback switch.
 */
#include "EngineLog.h"
#include "FFmpegVCL.h"
#include "ThreadPriority.h"

extern "C" {
#include <libavutil/log.h>
}

#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

namespace engine {
namespace enginelog {
namespace {

// Never destroyed: a logger that lives until the program's own statics are torn down (a
// global, say) still detaches from a hub that exists.
std::mutex& hubMutex() {
    static auto* m = new std::mutex;
    return *m;
}
std::vector<TFFLogger*>& loggers() {
    static auto* list = new std::vector<TFFLogger*>;
    return *list;
}

int avLevelOf(TLogLevel level) {
    // Indexed straight by the level with no bounds check, so the entries must follow the TLogLevel
    // order, from quiet to debug.
    static const int levels[] = {AV_LOG_QUIET,   AV_LOG_PANIC, AV_LOG_FATAL,   AV_LOG_ERROR,
                                 AV_LOG_WARNING, AV_LOG_INFO,  AV_LOG_VERBOSE, AV_LOG_DEBUG};
    return levels[level];
}

void deliver(quint64 thread, TLogLevel level, const QString& message) {
    // The lock is held while queueing, so a logger cannot detach between being listed and being
    // invoked.
    std::lock_guard lock(hubMutex());
    for (TFFLogger* logger : loggers()) {
        // Queued onto the logger's thread; Qt drops the call if the logger is gone by then.
        QMetaObject::invokeMethod(
            logger,
            [logger, thread, level, message] { emit logger->OnLog(thread, level, message); },
            Qt::QueuedConnection);
    }
}

// FFmpeg writes a line in pieces; each thread collects its pieces until the newline.
thread_local QByteArray pendingLine;
thread_local int pendingLevel = AV_LOG_INFO;
thread_local int printPrefix = 1;

void avCallback(void* avcl, int level, const char* fmt, va_list args) {
    // With a custom callback installed, the level filter that the default callback would apply has
    // to happen here.
    if (level > av_log_get_level())
        return;
    char buf[1024];
    va_list copy;
    va_copy(copy, args);
    // printPrefix is per thread: FFmpeg uses it to put the context prefix only at the start of a
    // line.
    av_log_format_line2(avcl, level, fmt, copy, buf, sizeof buf, &printPrefix);
    va_end(copy);
    // A line takes the level of its first piece.
    if (pendingLine.isEmpty())
        pendingLevel = level;
    pendingLine += buf;
    if (!pendingLine.endsWith('\n'))
        return;
    // trimmed drops the newline, and a line of only whitespace is skipped.
    QString line = QString::fromUtf8(pendingLine).trimmed();
    pendingLine.clear();
    if (!line.isEmpty())
        deliver(currentThreadNumber(), fromAvLevel(pendingLevel), line);
}

} // namespace

TLogLevel fromAvLevel(int avLevel) {
    // A value between two FFmpeg levels maps to the more severe one; for example, anything from
    // error up to just below warning becomes llError.
    if (avLevel < AV_LOG_PANIC)
        return llQuiet;
    if (avLevel < AV_LOG_FATAL)
        return llPanic;
    if (avLevel < AV_LOG_ERROR)
        return llFatal;
    if (avLevel < AV_LOG_WARNING)
        return llError;
    if (avLevel < AV_LOG_INFO)
        return llWarning;
    if (avLevel < AV_LOG_VERBOSE)
        return llInfo;
    if (avLevel < AV_LOG_DEBUG)
        return llVerbose;
    return llDebug;
}

void attach(TFFLogger* logger) {
    std::lock_guard lock(hubMutex());
    if (loggers().empty())
        av_log_set_callback(avCallback);
    loggers().push_back(logger);
}

void detach(TFFLogger* logger) {
    std::lock_guard lock(hubMutex());
    auto& list = loggers();
    list.erase(std::remove(list.begin(), list.end(), logger), list.end());
    if (list.empty())
        av_log_set_callback(av_log_default_callback);
}

void write(TLogLevel level, const QString& line) {
    // The engine's own lines pass the same threshold as FFmpeg's. llQuiet is never written.
    if (level == llQuiet || avLevelOf(level) > av_log_get_level())
        return;
    deliver(currentThreadNumber(), level, line);
}

} // namespace enginelog

TFFLogger::TFFLogger(QObject* parent) : QObject(parent) {
    enginelog::attach(this);
}

TFFLogger::~TFFLogger() {
    enginelog::detach(this);
}

} // namespace engine
