// The call lock: taken again by its holder, kept from other threads, handed to sleepers, and sound
// across the start of a process's second thread, when it changes from plain stores to atomic ones.
#include "driver/handles/call_lock.h"

#include <gtest/gtest.h>
#include <sys/single_threaded.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "driver/handles/lock_probe.h"

namespace {

using vrexdrv::CallLock;
using vrexdrv::held_elsewhere;

TEST(CallLock, HeldFromTheFirstThreadAcrossTheStartOfTheSecond) {
    if (!__libc_single_threaded)
        GTEST_SKIP() << "needs a process that has had one thread only (ctest runs each test alone)";
    CallLock lock;
    lock.lock();
    lock.lock(); // again by its holder
    EXPECT_TRUE(held_elsewhere(lock));
    EXPECT_FALSE(__libc_single_threaded);
    lock.unlock();
    EXPECT_TRUE(held_elsewhere(lock)) << "still held once";
    lock.unlock();
    EXPECT_FALSE(held_elsewhere(lock));
}

TEST(CallLock, KeepsThreadsApartAndWakesThoseAsleep) {
    CallLock lock;
    uint64_t counter = 0; // plain: only the lock keeps the increments whole
    constexpr int kThreads = 4;
    constexpr int kRounds = 20000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                std::lock_guard<CallLock> outer(lock);
                std::lock_guard<CallLock> inner(lock);
                const uint64_t seen = counter;
                if (i % 1000 == 0)
                    std::this_thread::yield(); // others find it held and go to sleep
                counter = seen + 1;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(counter, uint64_t{kThreads} * kRounds);
    EXPECT_FALSE(held_elsewhere(lock));
}

TEST(CallLock, ASleeperGetsItWhenTheHolderLeaves) {
    CallLock lock;
    lock.lock();
    std::atomic<bool> taken{false};
    std::thread waiter([&] {
        lock.lock();
        taken = true;
        lock.unlock();
    });
    // The waiter cannot pass while the lock is held, however long that is.
    for (int i = 0; i < 100 && !taken; ++i)
        std::this_thread::yield();
    EXPECT_FALSE(taken);
    lock.unlock();
    waiter.join();
    EXPECT_TRUE(taken);
}

} // namespace
