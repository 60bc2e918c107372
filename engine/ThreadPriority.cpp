/*
 * Sets, reads and names the calling thread's scheduling: under Linux through the kernel thread id
 * and pthreads, elsewhere through QThread's priorities alone, where the readings give fixed
 * answers and naming does nothing.
 */
#include "ThreadPriority.h"

#include <QThread>

#include <cerrno>
#include <cstring>

#if defined(__linux__)
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace engine {

#if defined(__linux__)

namespace {
pid_t threadId() {
    // The kernel's id of the calling thread, which setpriority and getpriority take to act on one
    // thread; pthread_self's handle is a different value.
    return static_cast<pid_t>(::syscall(SYS_gettid));
}
} // namespace

bool applyThreadPriority(TThreadPriority priority) {
    if (priority == tpIdle) {
        sched_param param{};
        param.sched_priority = 0;
        return pthread_setschedparam(pthread_self(), SCHED_IDLE, &param) == 0;
    }
    // tpLower gives nice 5 and tpLowest 10; tpNormal and any other value give 0.
    const int nice = priority == tpLowest ? 10 : priority == tpLower ? 5 : 0;
    // PRIO_PROCESS with a thread id acts on that one thread under Linux.
    return ::setpriority(PRIO_PROCESS, static_cast<id_t>(threadId()), nice) == 0;
}

int currentThreadNice() {
    // getpriority can return -1 as a real nice value, so errno is cleared to let a caller tell
    // that from a failure.
    errno = 0;
    return ::getpriority(PRIO_PROCESS, static_cast<id_t>(threadId()));
}

bool currentThreadIsIdle() {
    int policy = 0;
    sched_param param{};
    return pthread_getschedparam(pthread_self(), &policy, &param) == 0 && policy == SCHED_IDLE;
}

void nameCurrentThread(const char* name) {
    char shortName[16] = {};
    // Linux keeps at most 16 bytes with the terminator and refuses longer names, so the copy is
    // cut to 15.
    std::strncpy(shortName, name, sizeof shortName - 1);
    pthread_setname_np(pthread_self(), shortName);
}

quint64 currentThreadNumber() {
    return static_cast<quint64>(threadId());
}

#else

bool applyThreadPriority(TThreadPriority priority) {
    QThread* self = QThread::currentThread();
    if (!self)
        return false;
    switch (priority) {
    case tpIdle:
        self->setPriority(QThread::IdlePriority);
        break;
    case tpLowest:
        self->setPriority(QThread::LowestPriority);
        break;
    case tpLower:
        self->setPriority(QThread::LowPriority);
        break;
    case tpNormal:
        self->setPriority(QThread::NormalPriority);
        break;
    }
    return true;
}

int currentThreadNice() {
    return 0;
}
bool currentThreadIsIdle() {
    return false;
}
void nameCurrentThread(const char*) {}
quint64 currentThreadNumber() {
    // QThread's id is a native handle, given here as a number.
    return reinterpret_cast<quint64>(QThread::currentThreadId());
}

#endif

} // namespace engine
