// A log line that can come in floods, such as one per refused connection: the first of a quiet
// spell is written at once; the ones that follow within the interval are only counted, and one
// line with their count (and the text of the last of them) is written once the interval has
// passed, so a flood costs a line per interval instead of a line per event. One object per kind
// of line, or one per key (KeyedRateLimitedLog).
//
// Threads: any; each object has its own lock (the listener's poll thread writes, the thread that
// stops the listener flushes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// A log line not written yet: its trace letter, level and text.
struct LogLine {
    int letter;
    int level;
    std::string text;
};

class RateLimitedLog {
  public:
    // Lines go to the trace under letter at level; interval_ms apart at the closest.
    RateLimitedLog(int letter, int level, int64_t interval_ms)
        : letter_(letter), level_(level), interval_ms_(interval_ms) {}

    // One event at now_ms (a steady clock) with its line: written now when no line of this kind
    // was written within the interval (true), else counted (false). With lines given, what is to
    // be written goes there instead, for a caller that must not wait on the log.
    bool Event(int64_t now_ms, const std::string& line, std::vector<LogLine>* lines = nullptr);
    // Writes the count of the events not written, once the interval since the last line written
    // has passed (with force: at once, as when the listener stops). Nothing when none is counted.
    void Flush(int64_t now_ms, bool force = false);

    // Back to the state of a new object: nothing written, nothing counted.
    void Reset();
    // Whether it is as good as a new object at now_ms: nothing counted, and the interval since
    // its last line over (so that the next event is written at once either way).
    bool Idle(int64_t now_ms);

  private:
    void Write(int64_t now_ms, const std::string& text, std::vector<LogLine>* lines = nullptr);
    void FlushLocked(int64_t now_ms, bool force, std::vector<LogLine>* lines = nullptr);

    std::mutex lock_;
    int letter_;
    int level_;
    int64_t interval_ms_;
    bool written_ = false; // a line has been written
    int64_t last_write_ms_ = 0;
    uint64_t held_ = 0;     // events since then not written
    std::string last_line_; // the line of the last of them
};

// One RateLimitedLog per key (such as a data source's section), made at the key's first event, so
// that a flood of one kind of line hides none of another's. The keys are bounded: past MAX_KEYS
// the events of further keys share one more log. A key whose log is idle (nothing counted, its
// interval over) is let go at the next flush, or at an event that finds every key taken, so that
// keys used once do not hold the places for good.
class KeyedRateLimitedLog {
  public:
    static constexpr size_t MAX_KEYS = 64;

    KeyedRateLimitedLog(int letter, int level, int64_t interval_ms)
        : letter_(letter), level_(level), interval_ms_(interval_ms) {}

    // RateLimitedLog::Event of the key's log.
    bool Event(const std::string& key, int64_t now_ms, const std::string& line,
               std::vector<LogLine>* lines = nullptr);
    // Flush, and Reset, of every key's log.
    void Flush(int64_t now_ms, bool force = false);
    void Reset();

  private:
    void ForgetIdleLocked(int64_t now_ms);

    std::mutex lock_;
    int letter_;
    int level_;
    int64_t interval_ms_;
    std::map<std::string, std::unique_ptr<RateLimitedLog>> logs_;
    std::unique_ptr<RateLimitedLog> others_; // the keys past MAX_KEYS
};

// Milliseconds of the steady clock, the time base of the logs of the listener.
int64_t rate_limited_log_now_ms();
