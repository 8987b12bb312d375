// Threads that start on their creator's CPU (see threads.h).
#include "platform/threads.h"

#include <sched.h>

#include <cerrno>

#include <mutex>

namespace {

// The CPUs the process may run on, taken before the first pin narrows the calling thread's.
cpu_set_t g_allowed;
bool g_allowed_known = false;
std::once_flag g_allowed_once;

void remember_allowed() {
    std::call_once(g_allowed_once, [] {
        CPU_ZERO(&g_allowed);
        g_allowed_known = sched_getaffinity(0, sizeof g_allowed, &g_allowed) == 0;
    });
}

// The set holding the CPU the caller runs on; false when it cannot be told.
bool this_cpu(cpu_set_t* set) {
    remember_allowed();
    const int cpu = sched_getcpu();
    if (cpu < 0 || cpu >= CPU_SETSIZE || !g_allowed_known)
        return false;
    CPU_ZERO(set);
    CPU_SET(cpu, set);
    return true;
}

} // namespace

int platform_thread_start_here(pthread_t* thread, void* (*body)(void*), void* arg) {
    // A new thread takes its creator's CPUs from its first moment, so the creator narrows its own
    // for the start: set on the new thread afterwards, the pin would come after the scheduler had
    // already placed (and woken) it elsewhere.
    // A creator pinned already (a main thread) starts it as it is.
    cpu_set_t here;
    cpu_set_t before;
    const bool pinned = this_cpu(&here) && sched_getaffinity(0, sizeof before, &before) == 0 &&
                        !CPU_EQUAL(&before, &here) && sched_setaffinity(0, sizeof here, &here) == 0;
    const int rc = pthread_create(thread, nullptr, body, arg);
    if (pinned)
        sched_setaffinity(0, sizeof before, &before);
    return rc;
}

void platform_thread_pin_here() {
    cpu_set_t set;
    if (this_cpu(&set))
        sched_setaffinity(0, sizeof set, &set);
}

void platform_thread_unpin() {
    remember_allowed();
    if (g_allowed_known)
        sched_setaffinity(0, sizeof g_allowed, &g_allowed);
}

int HereThread::Start(std::function<void()> body) {
    if (started_)
        return EBUSY;
    body_ = std::move(body);
    const int rc = platform_thread_start_here(&thread_, Run, this);
    started_ = rc == 0;
    return rc;
}

void HereThread::Join() {
    if (!started_)
        return;
    pthread_join(thread_, nullptr);
    started_ = false;
}

void* HereThread::Run(void* self) {
    static_cast<HereThread*>(self)->body_();
    return nullptr;
}
