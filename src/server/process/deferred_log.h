// Log lines of a thread that must not wait on the log: the listener's response thread answers the
// client handlers whatever the log costs (a trace at its highest level, handlers' output copied in
// floods, a log file reopened for every SIGHUP of a storm), so it leaves its lines here and a
// writer thread of their own writes them, in the order given. Past MAX_LINES waiting, further
// lines are counted instead of kept, and the count is written once the writer has caught up.
//
// Threads: Add from any thread; Start and Stop on the thread that owns the object.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

#include "platform/threads.h"
#include "server/process/rate_limited_log.h"

class DeferredLog {
  public:
    static constexpr std::size_t MAX_LINES = 4096;

    DeferredLog() = default;
    ~DeferredLog() { Stop(); }
    DeferredLog(const DeferredLog&) = delete;
    DeferredLog& operator=(const DeferredLog&) = delete;

    // Starts the writer: 0, or an errno value (lines are then written at once by Add).
    int Start();
    // A line to write when its letter and level are enabled.
    void Add(LogLine line);
    // Writes what is left and ends the writer.
    void Stop();

  private:
    void Run();

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<LogLine> lines_;
    uint64_t dropped_ = 0;
    bool running_ = false;
    bool stopping_ = false;
    HereThread writer_;
};
