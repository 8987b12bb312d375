// A log line written at most once per interval (see rate_limited_log.h).
#include "server/process/rate_limited_log.h"

#include <chrono>

#include "common/gdebug.h"

namespace {

constexpr int64_t MS_PER_SECOND = 1000;

} // namespace

// Runs with lock_ held by the caller. The time is stamped even when the line only goes into lines,
// so the interval counts from here, not from a later output.
void RateLimitedLog::Write(int64_t now_ms, const std::string& text, std::vector<LogLine>* lines) {
    if (lines != nullptr)
        lines->push_back(LogLine{letter_, level_, text});
    else
        gdebug_printf(letter_, level_, "%s", text.c_str());
    written_ = true;
    last_write_ms_ = now_ms;
}

bool RateLimitedLog::Event(int64_t now_ms, const std::string& line, std::vector<LogLine>* lines) {
    std::lock_guard<std::mutex> guard(lock_);
    // Events held from before are told first, so that the counts always add up.
    FlushLocked(now_ms, false, lines);
    // written_ is tested because a last_write_ms_ of 0 alone would hold back a first event early
    // on the clock. A flush just above has stamped now_ms, so this event is then held itself: with
    // an interval of 60000, a line at 0 and two events held, one at 61000 writes "(2 times) in the
    // last 61 s", is counted as the first of the next spell and returns false.
    if (!written_ || now_ms - last_write_ms_ >= interval_ms_) {
        Write(now_ms, line, lines);
        return true;
    }
    ++held_;
    last_line_ = line;
    return false;
}

void RateLimitedLog::Flush(int64_t now_ms, bool force) {
    std::lock_guard<std::mutex> guard(lock_);
    FlushLocked(now_ms, force);
}

void RateLimitedLog::Reset() {
    std::lock_guard<std::mutex> guard(lock_);
    written_ = false;
    last_write_ms_ = 0;
    held_ = 0;
    last_line_.clear();
}

bool RateLimitedLog::Idle(int64_t now_ms) {
    std::lock_guard<std::mutex> guard(lock_);
    return held_ == 0 && (!written_ || now_ms - last_write_ms_ >= interval_ms_);
}

void RateLimitedLog::FlushLocked(int64_t now_ms, bool force, std::vector<LogLine>* lines) {
    // An event is held only after a written line, so last_write_ms_ is a real time past this
    // check.
    if (held_ == 0 || (!force && now_ms - last_write_ms_ < interval_ms_))
        return;
    // Rounds up: 1000 ms give 1 s, 1001 give 2 s.
    const int64_t seconds = (now_ms - last_write_ms_ + MS_PER_SECOND - 1) / MS_PER_SECOND;
    std::string text = last_line_ + " (" + std::to_string(held_) + (held_ == 1 ? " time" : " times") +
                       " in the last " + std::to_string(seconds) + " s)";
    held_ = 0;
    last_line_.clear();
    Write(now_ms, text, lines);
}

bool KeyedRateLimitedLog::Event(const std::string& key, int64_t now_ms, const std::string& line,
                                std::vector<LogLine>* lines) {
    std::lock_guard<std::mutex> guard(lock_);
    auto found = logs_.find(key);
    if (found == logs_.end() && logs_.size() >= MAX_KEYS)
        ForgetIdleLocked(now_ms);
    // For a new key operator[] inserts a null pointer, which the check below fills. The erasures
    // above leave found equal to end(), as std::map keeps that iterator valid.
    std::unique_ptr<RateLimitedLog>* log = found != logs_.end()      ? &found->second
                                           : logs_.size() < MAX_KEYS ? &logs_[key]
                                                                     : &others_;
    if (*log == nullptr)
        *log = std::make_unique<RateLimitedLog>(letter_, level_, interval_ms_);
    return (*log)->Event(now_ms, line, lines);
}

void KeyedRateLimitedLog::Flush(int64_t now_ms, bool force) {
    std::lock_guard<std::mutex> guard(lock_);
    for (auto& [key, log] : logs_)
        log->Flush(now_ms, force);
    if (others_ != nullptr)
        others_->Flush(now_ms, force);
    // A log that has just written its count is stamped now_ms, so it stays until its interval is
    // over.
    ForgetIdleLocked(now_ms);
}

void KeyedRateLimitedLog::ForgetIdleLocked(int64_t now_ms) {
    std::erase_if(logs_, [now_ms](const auto& entry) { return entry.second->Idle(now_ms); });
}

void KeyedRateLimitedLog::Reset() {
    std::lock_guard<std::mutex> guard(lock_);
    logs_.clear();
    others_.reset();
}

// The clock's epoch is arbitrary, so only differences between these values mean anything.
int64_t rate_limited_log_now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
