// Slowing password guessing: per peer group (peer_group.h: an IPv4 address, an IPv6 /64), the
// number of failed logins since that group last went quiet, and the delay a login attempt waits
// before its credentials are checked. The delay is decided before the check, so a throttled peer's
// attempt waits as long whatever its password, and a guesser learns nothing from an answer that
// comes sooner. Once a group has failed, its attempts in progress count as failures too, so
// attempts made at once are no way around the delay; a group that has not failed logs in at once
// however many of its connections do so together (their number is bounded by the per-peer limit
// before login), as an application server's pool does. An attempt that ends without its
// credentials checked (refused unchecked, or its client gone during the delay) is no failure, so a
// client that keeps retrying while refused does not keep its group at the longest delay. The
// first few failures cost nothing (a mistyped password); each further attempt waits twice as long
// as the one before, up to a cap; attempts made at once wait one after the other, and an attempt
// that would have to wait longer than the cap is refused at once, unchecked. A group that fails no
// login for the quiet period starts again from nothing. Other groups never wait for one group's
// failures. The status page lists the counts per group.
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
    int free_failures = 3;        // failures that cost nothing
    int64_t first_delay_ms = 500; // the delay of the first attempt after those
    int64_t max_delay_ms = 15000; // the longest delay
    int64_t forget_ms = 600000;   // quiet time after which a peer's failures are forgotten
};

class LoginThrottle {
  public:
    // What Attempt answers for an attempt refused unchecked.
    static constexpr int64_t REFUSED = -1;

    // At most max_peers groups are remembered: a new one then replaces the one quiet the longest
    // among those with no delay in force (among all when every one has one).
    explicit LoginThrottle(std::size_t max_peers = 4096) : max_peers_(max_peers) {}

    // The delay of a peer's failures-th failed login in a row (1 for the first).
    static int64_t DelayFor(const LoginThrottleSettings& settings, int failures);

    // A login attempt of peer starts at now_ms (a steady clock). Returns the milliseconds it waits
    // before its credentials are checked, or REFUSED (it is over then). An attempt not refused is
    // in progress until End says how it ended.
    int64_t Attempt(std::string_view peer, int64_t now_ms, const LoginThrottleSettings& settings);
    enum class Outcome {
        Passed,    // logged in
        Failed,    // the credentials were checked and refused (or the handler ended meanwhile)
        Withdrawn, // ended before its credentials were checked
    };
    // An attempt of peer in progress ended so.
    void End(std::string_view peer, Outcome outcome);

    struct Entry {
        std::string peer; // the group
        int failures = 0; // failed, and in progress once the group has failed
        int64_t last_ms = 0;
    };
    // The groups with failures not yet forgotten at now_ms, most failures first.
    std::vector<Entry> List(int64_t now_ms, const LoginThrottleSettings& settings) const;

    void Clear();

  private:
    struct Record {
        int failures = 0;    // attempts that failed
        int open = 0;        // attempts in progress
        int64_t last_ms = 0; // the last attempt's start
        int64_t next_ms = 0; // when the last delayed attempt's wait ends
        // What the group's next attempt counts as (including itself) when the delay is decided.
        int Counted() const { return failures > 0 ? failures + open + 1 : 1; }
        // The failures the status page shows.
        int Shown() const { return failures > 0 ? failures + open : 0; }
    };
    void Evict(int64_t now_ms, const LoginThrottleSettings& settings);

    mutable std::mutex lock_;
    std::unordered_map<std::string, Record> peers_;
    std::size_t max_peers_;
};

class Config;
// The settings of a configuration (its Login* items).
LoginThrottleSettings login_throttle_settings(const Config& config);

// The process's table (the listener's, or a session host's own).
LoginThrottle& login_throttle();
// Milliseconds of the steady clock, the time base of Attempt and List.
int64_t login_throttle_now_ms();
