// Slowing password guessing per peer group (see login_throttle.h).
#include "server/process/login_throttle.h"

#include <algorithm>
#include <chrono>

#include "server/config/config.h"
#include "server/process/peer_group.h"

int64_t LoginThrottle::DelayFor(const LoginThrottleSettings& settings, int failures) {
    const int over = failures - settings.free_failures;
    if (over <= 0 || settings.first_delay_ms <= 0)
        return 0;
    int64_t delay = settings.first_delay_ms;
    // Doubling stops at the cap, so the shift never overflows.
    for (int i = 1; i < over && delay < settings.max_delay_ms; ++i)
        delay *= 2;
    return std::min(delay, settings.max_delay_ms);
}

int64_t LoginThrottle::Attempt(std::string_view peer, int64_t now_ms, const LoginThrottleSettings& settings) {
    std::lock_guard<std::mutex> hold(lock_);
    std::string key = peer_group(peer);
    auto it = peers_.find(key);
    if (it == peers_.end()) {
        if (peers_.size() >= max_peers_)
            Evict(now_ms, settings);
        it = peers_.emplace(std::move(key), Record{}).first;
    } else if (now_ms - it->second.last_ms >= settings.forget_ms) {
        it->second = Record{};
    }
    Record& record = it->second;
    record.last_ms = now_ms;
    const int64_t delay = DelayFor(settings, record.Counted());
    if (delay > 0) {
        // Attempts made at once take their turns: each waits its delay after the one before.
        const int64_t ends = std::max(now_ms, record.next_ms) + delay;
        if (ends - now_ms > std::max(settings.max_delay_ms, delay))
            return REFUSED;
        record.next_ms = ends;
    }
    if (record.open < 1000000)
        ++record.open;
    return delay > 0 ? record.next_ms - now_ms : 0;
}

void LoginThrottle::End(std::string_view peer, Outcome outcome) {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = peers_.find(peer_group(peer));
    // A group forgotten meanwhile (quiet, or evicted) starts from nothing: its ends count no more.
    if (it == peers_.end() || it->second.open == 0)
        return;
    Record& record = it->second;
    --record.open;
    if (outcome == Outcome::Failed && record.failures < 1000000)
        ++record.failures;
}

std::vector<LoginThrottle::Entry> LoginThrottle::List(int64_t now_ms,
                                                      const LoginThrottleSettings& settings) const {
    std::vector<Entry> out;
    {
        std::lock_guard<std::mutex> hold(lock_);
        for (const auto& [peer, record] : peers_)
            if (record.Shown() > 0 && now_ms - record.last_ms < settings.forget_ms)
                out.push_back(Entry{peer, record.Shown(), record.last_ms});
    }
    std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) {
        return a.failures != b.failures ? a.failures > b.failures : a.peer < b.peer;
    });
    return out;
}

void LoginThrottle::Clear() {
    std::lock_guard<std::mutex> hold(lock_);
    peers_.clear();
}

void LoginThrottle::Evict(int64_t now_ms, const LoginThrottleSettings& settings) {
    // A group whose next attempt would wait keeps its place while others have none in force: a
    // flood of new addresses must not wash a guesser's count out of the table.
    const auto in_force = [&](const Record& r) {
        return now_ms - r.last_ms < settings.forget_ms && DelayFor(settings, r.Counted()) > 0;
    };
    auto quietest = std::min_element(peers_.begin(), peers_.end(), [&](const auto& x, const auto& y) {
        const bool a = in_force(x.second), b = in_force(y.second);
        return a != b ? !a : x.second.last_ms < y.second.last_ms;
    });
    if (quietest != peers_.end())
        peers_.erase(quietest);
}

LoginThrottleSettings login_throttle_settings(const Config& config) {
    LoginThrottleSettings settings;
    settings.free_failures = config.login_failures_free();
    settings.first_delay_ms = config.login_delay();
    settings.max_delay_ms = config.login_delay_max();
    settings.forget_ms = int64_t{config.login_failure_forget()} * 1000;
    return settings;
}

LoginThrottle& login_throttle() {
    static LoginThrottle throttle;
    return throttle;
}

int64_t login_throttle_now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
