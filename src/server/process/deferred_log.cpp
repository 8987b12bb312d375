// Log lines written by a thread of their own (see deferred_log.h).
#include "server/process/deferred_log.h"

#include <string>
#include <utility>

#include "common/gdebug.h"

int DeferredLog::Start() {
    // Run begins by taking this same lock, so the new thread does nothing until running_ has been
    // set.
    std::lock_guard<std::mutex> hold(lock_);
    if (running_)
        return 0;
    // Stop leaves this flag set; without clearing it a restarted writer would end as soon as its
    // queue was empty.
    stopping_ = false;
    const int rc = writer_.Start([this] { Run(); });
    running_ = rc == 0;
    return rc;
}

void DeferredLog::Add(LogLine line) {
    // Tested before the lock, so a disabled line neither contends for it nor uses up a place in
    // the queue.
    if (!gdebug_enabled(line.letter, line.level))
        return;
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (running_) {
            if (lines_.size() < MAX_LINES)
                lines_.push_back(std::move(line));
            else
                ++dropped_;
            wake_.notify_one();
            return;
        }
    }
    // Reached only when no writer runs. The lock is already released, so a slow log does not block
    // other threads in Add.
    gdebug_emit(line.letter, line.level, line.text.c_str());
}

void DeferredLog::Stop() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (!running_)
            return;
        stopping_ = true;
    }
    wake_.notify_one();
    // Joined without the lock, which Run needs to write out the remaining lines before it returns.
    writer_.Join();
    std::lock_guard<std::mutex> hold(lock_);
    running_ = false;
}

void DeferredLog::Run() {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        wake_.wait(hold, [this] { return stopping_ || !lines_.empty() || dropped_ > 0; });
        // The count waits until the queue is empty, so it follows the lines that were kept. If
        // 4100 lines arrive before the writer takes one, 4096 are written and then a note of 4.
        if (lines_.empty() && dropped_ > 0) {
            const std::string text = std::to_string(dropped_) +
                                     " log lines of the request channel were dropped "
                                     "while the log did not keep up";
            // Cleared before unlocking, so that lines dropped while this note is being written
            // count toward the next one.
            dropped_ = 0;
            hold.unlock();
            gdebug_emit(GDEBUG_PROCESS, 9, text.c_str());
            hold.lock();
            continue;
        }
        if (lines_.empty())
            return; // stopping, and all written
        // Moved out of the queue so that it can be written with the lock released; Add then never
        // waits for log output.
        LogLine line = std::move(lines_.front());
        lines_.pop_front();
        hold.unlock();
        gdebug_emit(line.letter, line.level, line.text.c_str());
        hold.lock();
    }
}
