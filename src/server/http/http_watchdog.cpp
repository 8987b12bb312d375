/*
 * Runs a thread that sleeps until the armed deadline and then shuts the socket down, once per
 * arming. Arm and the destructor change the shared fields under the mutex and wake the thread,
 * which then looks at them afresh.
 */
#include "server/http/http_watchdog.h"

#include <sys/socket.h>

#include <chrono>

#include "server/http/http_state.h"

HttpWatchdog::HttpWatchdog(int socket) : socket_(socket), thread_([this] { Run(); }) {}

// The socket must stay open until the join returns, or a late shutdown could hit a reused
// descriptor.
HttpWatchdog::~HttpWatchdog() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    changed_.notify_one();
    thread_.join();
}

void HttpWatchdog::Arm(int64_t deadline_ms, int how) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        deadline_ms_ = deadline_ms;
        how_ = how;
        fired_ = false;
    }
    changed_.notify_one();
}

bool HttpWatchdog::Fired() {
    std::lock_guard<std::mutex> lock(mutex_);
    return fired_;
}

void HttpWatchdog::Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
        // With no deadline, or one already acted on, only Arm or the destructor gives the thread
        // work.
        if (deadline_ms_ == 0 || fired_) {
            changed_.wait(lock);
            continue;
        }
        int64_t left = deadline_ms_ - http_now_ms();
        if (left > 0) {
            changed_.wait_for(lock, std::chrono::milliseconds(left));
            continue;
        }
        // Done under the mutex, so once Arm returns, the old deadline can no longer strike.
        shutdown(socket_, how_);
        fired_ = true;
    }
}
