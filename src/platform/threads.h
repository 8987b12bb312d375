// Threads that start on their creator's CPU. A helper thread that mostly sleeps (a watcher, the
// taker of signals, a process's main wait) costs an inter-processor interrupt each time the
// scheduler places or wakes it on another CPU, and on a virtual machine each of those is an exit
// to the hypervisor: a client handler that woke its three threads across CPUs spent a third of its
// CPU on it. Started beside its creator, such a thread is woken where the thread that wakes it
// runs. A thread that does the work (a session, the listener) is only placed there: it releases
// the pin as it starts and the scheduler moves it as the load asks.
//
// Threads: any. A failure to pin is no error: the thread then runs where the scheduler puts it.
#pragma once

#include <pthread.h>

#include <functional>

// Starts body(arg) on a new thread that may run only on the CPU the caller runs on now; the
// result of pthread_create.
int platform_thread_start_here(pthread_t* thread, void* (*body)(void*), void* arg);

// The calling thread may run only on the CPU it runs on now (a main thread that only waits).
void platform_thread_pin_here();

// The calling thread may run on every CPU the process was allowed when it first pinned a thread
// (the pin released: for a thread started here that does the work).
void platform_thread_unpin();

// A joinable thread started beside its creator, running a callable; joined at the latest when
// it is destroyed.
class HereThread {
  public:
    HereThread() = default;
    ~HereThread() { Join(); }
    HereThread(const HereThread&) = delete;
    HereThread& operator=(const HereThread&) = delete;

    // Starts body unless a thread runs already; the result of pthread_create (errno's kind).
    int Start(std::function<void()> body);
    bool Joinable() const { return started_; }
    void Join();

  private:
    static void* Run(void* self);

    std::function<void()> body_;
    pthread_t thread_{};
    bool started_ = false;
};
