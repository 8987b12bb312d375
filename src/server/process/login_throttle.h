// Slowing repeated failed logins: per peer address, the number of failed logins since that peer
// last went quiet, and the delay a refusal waits before it goes out. The first few failures go out
// at once (a mistyped password); each further one waits twice as long as the one before, up to a
// cap; a peer that fails no login for the quiet period starts again from nothing. Other peers are
// never delayed by one peer's failures. The status page lists the counts per peer.
//
// Threads: any; one lock guards the table (the listener's response thread records, its poll
// thread lists, a session served in the listener's own process records on its thread).
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct LoginThrottleSettings {
    int free_failures = 3;        // failures refused at once
    int64_t first_delay_ms = 500; // the delay of the first failure after those
    int64_t max_delay_ms = 15000; // the longest delay
    int64_t forget_ms = 600000;   // quiet time after which a peer's failures are forgotten
};

class LoginThrottle {
  public:
    // At most max_peers peers are remembered: a new one then replaces the one quiet the longest.
    explicit LoginThrottle(std::size_t max_peers = 4096) : max_peers_(max_peers) {}

    // The delay of a peer's failures-th failed login in a row (1 for the first).
    static int64_t DelayFor(const LoginThrottleSettings& settings, int failures);

    // Records a failed login of peer at now_ms (a steady clock) and returns the delay in
    // milliseconds before its refusal goes out.
    int64_t Failed(std::string_view peer, int64_t now_ms, const LoginThrottleSettings& settings);

    struct Entry {
        std::string peer;
        int failures = 0;
        int64_t last_ms = 0;
    };
    // The peers with failures not yet forgotten at now_ms, most failures first.
    std::vector<Entry> List(int64_t now_ms, const LoginThrottleSettings& settings) const;

    void Clear();

  private:
    struct Record {
        int failures = 0;
        int64_t last_ms = 0;
    };
    void EvictQuietest();

    mutable std::mutex lock_;
    std::unordered_map<std::string, Record> peers_;
    std::size_t max_peers_;
};

class Config;
// The settings of a configuration (its Login* items).
LoginThrottleSettings login_throttle_settings(const Config& config);

// The process's table (the listener's, or a session host's own).
LoginThrottle& login_throttle();
// Milliseconds of the steady clock, the time base of Failed and List.
int64_t login_throttle_now_ms();
