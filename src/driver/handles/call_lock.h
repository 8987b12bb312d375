// CallLock: the call lock of an environment or a connection. Recursive, because an entry point may
// run another one's work on the same handle, and cheap when nobody else wants it: an application
// takes it on every call, several times per row when it reads values with SQLGetData. In a process
// that has only ever had one thread (the C library's own flag, which never turns back once a second
// thread starts) nobody can take it at the same time, so it is taken and left with plain loads and
// stores, without the bus-locking instructions that cost more than the rest of such a call. A
// thread that starts later sees what its creator wrote before starting it, and the creator sees the
// flag it cleared itself, so every holder leaves it the way it must. Otherwise taking it free is
// one compare-and-swap and leaving it one exchange; a thread that finds it held sleeps on the lock
// word until the holder leaves.
//
// Threads: any thread may take it; only the holder leaves it. Meets the standard Lockable
// requirements, so std::unique_lock and std::lock_guard hold it.
#pragma once

#include <pthread.h>
#include <sys/single_threaded.h>

#include <atomic>
#include <cstdint>

namespace vrexdrv {

class CallLock {
  public:
    CallLock() = default;
    CallLock(const CallLock&) = delete;
    CallLock& operator=(const CallLock&) = delete;

    void lock() {
        const uintptr_t self = ThreadTag();
        if (TakeAgain(self))
            return;
        if (__libc_single_threaded)
            state_.store(kHeld, std::memory_order_relaxed);
        else if (!TakeFree())
            WaitForIt();
        Own(self);
    }

    bool try_lock() {
        const uintptr_t self = ThreadTag();
        if (TakeAgain(self))
            return true;
        if (!TakeFree())
            return false;
        Own(self);
        return true;
    }

    void unlock() {
        if (--depth_ != 0)
            return;
        owner_.store(0, std::memory_order_relaxed);
        if (__libc_single_threaded)
            state_.store(kFree, std::memory_order_relaxed);
        else if (state_.exchange(kFree, std::memory_order_release) == kWaitedFor)
            state_.notify_one();
    }

  private:
    static constexpr uint32_t kFree = 0;
    static constexpr uint32_t kHeld = 1;      // held, nobody asleep on it
    static constexpr uint32_t kWaitedFor = 2; // held, and a thread may be asleep on it

    // Unique to the calling thread while it lives, without a call into the thread library.
    static uintptr_t ThreadTag() {
#if defined(__has_builtin) && __has_builtin(__builtin_thread_pointer)
        return reinterpret_cast<uintptr_t>(__builtin_thread_pointer());
#else
        return static_cast<uintptr_t>(pthread_self());
#endif
    }

    // True when the caller holds it already, which takes it once more.
    bool TakeAgain(uintptr_t self) {
        if (owner_.load(std::memory_order_relaxed) != self)
            return false;
        ++depth_;
        return true;
    }
    // Takes it when it is free, with the one bus-locked instruction.
    bool TakeFree() {
        uint32_t expected = kFree;
        return state_.compare_exchange_strong(expected, kHeld, std::memory_order_acquire,
                                              std::memory_order_relaxed);
    }
    void Own(uintptr_t self) {
        owner_.store(self, std::memory_order_relaxed);
        depth_ = 1;
    }

    // Marks the lock waited for and sleeps until it is free; returns holding it (still marked, so
    // its leaving wakes the next sleeper, if any).
    void WaitForIt() {
        uint32_t seen = state_.exchange(kWaitedFor, std::memory_order_acquire);
        while (seen != kFree) {
            state_.wait(kWaitedFor, std::memory_order_relaxed);
            seen = state_.exchange(kWaitedFor, std::memory_order_acquire);
        }
    }

    std::atomic<uint32_t> state_{kFree};
    std::atomic<uintptr_t> owner_{0}; // the holder's ThreadTag, 0 when free
    uint32_t depth_ = 0;              // the holder's takings; written by the holder only
};

} // namespace vrexdrv
