// Slowing password guessing: per peer group (peer_group.h: an IPv4 address, an IPv6 /64) and user
// name, the failed logins not yet forgotten, and the delay a login attempt waits before its
// credentials are checked. Only a check of credentials that fails counts: a database that cannot
// be opened, a data source refused for its configuration or a server fault do not. The delay is
// decided before the check, so a throttled attempt waits as long whatever its password, and a
// guesser learns nothing from an answer that comes sooner.
//
// Each user of a group has its own count, so one user's mistakes never delay another user's
// login from the same address (an application server or a NAT puts many users behind one). The
// group as a whole has a looser count, the failures of all its users, so a guesser who varies the
// user name meets growing delays too: its free failures are ADDRESS_FREE_FACTOR times the user's
// (plus one each). A login that succeeds proves its user's failures from that group wrong and
// clears them, from the user's count and from the group's. Failures are forgotten once the
// quiet period has passed since the last failure.
//
// Once a count has failed, the attempts in progress that it covers count as failures too, so
// attempts made at once are no way around the delay; a count that has not failed lets its
// attempts in at once however many there are (their number is bounded by the per-peer limit
// before login), as an application server's pool needs. An attempt that ends without its
// credentials checked is no failure. The first few failures cost nothing (a mistyped password);
// each further attempt waits twice as long as the one before, up to a cap; attempts made at once
// wait one after the other, and an attempt that would have to wait longer than the cap is refused
// at once, unchecked, and told when a retry would be let in. Other groups never wait for one
// group's failures. The status page lists the counts per group.
//
// Threads: any; one lock guards the table (the listener's response thread records, the status
// page lists, a session served in the listener's own process records on its thread).
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

struct LoginThrottleSettings {
    int free_failures = 3;        // failures of one user that cost nothing
    int64_t first_delay_ms = 500; // the delay of the first attempt after those
    int64_t max_delay_ms = 15000; // the longest delay
    int64_t forget_ms = 600000;   // quiet time after the last failure after which it is forgotten
};

// The free failures of a whole group: this many times those of one user plus one.
inline constexpr int ADDRESS_FREE_FACTOR = 4;

class LoginThrottle {
  public:
    // What Attempt answers for an attempt refused unchecked.
    static constexpr int64_t REFUSED = -1;

    // At most max_peers groups are remembered: a new one then replaces the one quiet the longest
    // among those with no delay in force (among all when every one has one). Each group
    // remembers at most MAX_USERS users (the group's own count covers those it forgets).
    static constexpr std::size_t MAX_USERS = 64;
    explicit LoginThrottle(std::size_t max_peers = 4096) : max_peers_(max_peers) {}

    // The delay of a count's failures-th failed login in a row (1 for the first).
    static int64_t DelayFor(const LoginThrottleSettings& settings, int failures);
    // The settings of a group's count: the free failures loosened by ADDRESS_FREE_FACTOR.
    static LoginThrottleSettings GroupSettings(const LoginThrottleSettings& settings);

    // A login attempt of user from peer starts at now_ms (a steady clock). Returns the
    // milliseconds it waits before its credentials are checked, or REFUSED (it is over then;
    // *retry_ms, when given, gets how long until an attempt would be let in). An attempt not
    // refused is in progress until End says how it ended.
    int64_t Attempt(std::string_view peer, std::string_view user, int64_t now_ms,
                    const LoginThrottleSettings& settings, int64_t* retry_ms = nullptr);
    enum class Outcome {
        Passed,    // the credentials were right
        Failed,    // the credentials were checked and refused (or the handler ended meanwhile)
        Withdrawn, // ended before its credentials were checked, or the check could not be made
    };
    // An attempt of user from peer in progress ended so; a failure counts as made when the
    // attempt started.
    void End(std::string_view peer, std::string_view user, Outcome outcome);
    // An attempt of user from peer that went on without asking (its handler's request was not
    // answered in time) ended so at now_ms: it counts as one asked would have, a failure as made
    // at now_ms.
    void EndUnasked(std::string_view peer, std::string_view user, int64_t now_ms,
                    const LoginThrottleSettings& settings, Outcome outcome);
    // The delay of an attempt that cannot ask how many failures went before it: the longest, so
    // that an attempt gains nothing from a listener that does not answer (0 while failed logins
    // delay nothing).
    static int64_t UnaskedDelay(const LoginThrottleSettings& settings);

    struct Entry {
        std::string peer; // the group
        int failures = 0; // of all its users; with those in progress once the group has failed
        int64_t last_ms = 0;
    };
    // The groups with failures not yet forgotten at now_ms, most failures first.
    std::vector<Entry> List(int64_t now_ms, const LoginThrottleSettings& settings) const;

    void Clear();

  private:
    struct Count {
        int failures = 0;      // attempts that failed, not yet forgotten
        int open = 0;          // attempts in progress
        int64_t last_ms = 0;   // the last attempt's start
        int64_t failed_ms = 0; // the last failure's (its attempt's start)
        int64_t next_ms = 0;   // when the last delayed attempt's wait ends
        // What the next attempt counts as (including itself) when the delay is decided.
        int Counted() const { return failures > 0 ? failures + open + 1 : 1; }
        // The failures the status page shows.
        int Shown() const { return failures > 0 ? failures + open : 0; }
        // Forgets the failures once the quiet period since the last one has passed.
        void Age(int64_t now_ms, int64_t forget_ms);
    };
    struct Group {
        Count all; // every user's attempts
        std::unordered_map<std::string, Count> users;
    };
    // The counts of user from peer (the user's, the group's), made when missing and aged to now_ms;
    // lock held.
    std::pair<Count*, Count*> Counts(std::string_view peer, std::string_view user, int64_t now_ms,
                                     const LoginThrottleSettings& settings);
    // A failure or a pass in both counts (its attempt already ended or never begun); lock held.
    static void Record(Count& mine, Count& all, Outcome outcome);
    bool InForce(const Group& group, int64_t now_ms, const LoginThrottleSettings& settings) const;
    void Evict(int64_t now_ms, const LoginThrottleSettings& settings);
    static void ForgetQuietestUser(Group& group);

    mutable std::mutex lock_;
    std::unordered_map<std::string, Group> peers_;
    std::size_t max_peers_;
};

class Config;
// The settings of a configuration (its Login* items).
LoginThrottleSettings login_throttle_settings(const Config& config);

// The process's table (the listener's, or a session host's own).
LoginThrottle& login_throttle();
// Milliseconds of the steady clock, the time base of Attempt and List.
int64_t login_throttle_now_ms();
