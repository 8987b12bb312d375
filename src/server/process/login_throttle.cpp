// Slowing password guessing per peer group and user (see login_throttle.h).
#include "server/process/login_throttle.h"

#include <algorithm>
#include <cctype>
#include <chrono>

#include "server/config/config.h"
#include "server/process/peer_group.h"

namespace {

// Ceiling for failures and open alike, which keeps the sum in Counted() far inside an int: at most
// 2,000,001.
constexpr int COUNT_MAX = 1000000;

// User names are matched without regard to case, so a guesser gains nothing from varying it.
std::string user_key(std::string_view user) {
    std::string key(user);
    for (char& c : key)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

} // namespace

void LoginThrottle::Count::Age(int64_t now_ms, int64_t forget_ms) {
    // The period ends exactly at forget_ms, matching the strict comparison in List and InForce.
    // Only failures is reset; open and next_ms stay, as attempts may still be in progress.
    if (failures > 0 && now_ms - failed_ms >= forget_ms)
        failures = 0;
}

int64_t LoginThrottle::DelayFor(const LoginThrottleSettings& settings, int failures) {
    // With the default settings, 3 failures give 0, the 4th gives 500 ms, the 5th 1000, the 8th
    // 8000, and the 9th would give 16000 but is cut to 15000.
    const int over = failures - settings.free_failures;
    if (over <= 0 || settings.first_delay_ms <= 0)
        return 0;
    int64_t delay = settings.first_delay_ms;
    // Doubling stops at the cap, so the shift never overflows.
    for (int i = 1; i < over && delay < settings.max_delay_ms; ++i)
        delay *= 2;
    return std::min(delay, settings.max_delay_ms);
}

LoginThrottleSettings LoginThrottle::GroupSettings(const LoginThrottleSettings& settings) {
    LoginThrottleSettings group = settings;
    // The default of 3 becomes 4 * (3 + 1) = 16 for the group, so its 17th counted failure is the
    // first delayed. A negative setting is taken as 0 and gives 4.
    group.free_failures = ADDRESS_FREE_FACTOR * (std::max(settings.free_failures, 0) + 1);
    return group;
}

int64_t LoginThrottle::UnaskedDelay(const LoginThrottleSettings& settings) {
    return settings.first_delay_ms > 0 ? std::max(settings.first_delay_ms, settings.max_delay_ms) : 0;
}

// The pointers lead into the table and hold only under the lock. Adding elements to an
// unordered_map does not move the others, but an eviction may erase what an earlier call returned.
std::pair<LoginThrottle::Count*, LoginThrottle::Count*>
LoginThrottle::Counts(std::string_view peer, std::string_view user, int64_t now_ms,
                      const LoginThrottleSettings& settings) {
    std::string key = peer_group(peer);
    auto it = peers_.find(key);
    if (it == peers_.end()) {
        // Room is made before the insertion, so the new group is never the one evicted.
        if (peers_.size() >= max_peers_)
            Evict(now_ms, settings);
        it = peers_.emplace(std::move(key), Group{}).first;
    }
    Group& group = it->second;
    std::string name = user_key(user);
    auto found = group.users.find(name);
    if (found == group.users.end()) {
        if (group.users.size() >= MAX_USERS)
            ForgetQuietestUser(group);
        found = group.users.emplace(std::move(name), Count{}).first;
    }
    Count& mine = found->second;
    Count& all = group.all;
    mine.Age(now_ms, settings.forget_ms);
    all.Age(now_ms, settings.forget_ms);
    return {&mine, &all};
}

int64_t LoginThrottle::Attempt(std::string_view peer, std::string_view user, int64_t now_ms,
                               const LoginThrottleSettings& settings, int64_t* retry_ms) {
    std::lock_guard<std::mutex> hold(lock_);
    auto [mine_count, all_count] = Counts(peer, user, now_ms, settings);
    Count& mine = *mine_count;
    Count& all = *all_count;
    // Once a count has failures, Counted() includes the open attempts and this one. Three failures
    // with one attempt open make this the 5th.
    const int64_t mine_delay = DelayFor(settings, mine.Counted());
    const int64_t all_delay = DelayFor(GroupSettings(settings), all.Counted());
    // Attempts made at once take their turns: each waits its delay after the one before, in each
    // count that delays it.
    int64_t ends = now_ms;
    // Default settings, 3 failures, five attempts at time 1000: the first ends its wait at 1500,
    // then 2500, 4500 and 8500. The fifth would end at 16500, a wait of 15500, so it is refused
    // with a retry time of 500. A turn already past earns no credit, since the wait starts at
    // now_ms at the earliest.
    if (mine_delay > 0)
        ends = std::max(ends, std::max(now_ms, mine.next_ms) + mine_delay);
    if (all_delay > 0)
        ends = std::max(ends, std::max(now_ms, all.next_ms) + all_delay);
    const int64_t wait = ends - now_ms;
    const int64_t limit = std::max({settings.max_delay_ms, mine_delay, all_delay});
    if (wait > limit) {
        if (retry_ms != nullptr)
            *retry_ms = wait - limit;
        // Returning before next_ms, last_ms and open are touched means a refused attempt pushes
        // nobody back and needs no End.
        return REFUSED;
    }
    // Both counts store the later of the two ends, so a wait imposed by the group also moves the
    // user's own turn.
    if (mine_delay > 0)
        mine.next_ms = ends;
    if (all_delay > 0)
        all.next_ms = ends;
    for (Count* count : {&mine, &all}) {
        count->last_ms = now_ms;
        if (count->open < COUNT_MAX)
            ++count->open;
    }
    return wait;
}

void LoginThrottle::Record(Count& mine, Count& all, Outcome outcome) {
    if (outcome == Outcome::Failed) {
        for (Count* count : {&mine, &all}) {
            if (count->failures < COUNT_MAX)
                ++count->failures;
            // Dated by the start of the user's latest attempt, so last_ms must be set before
            // Record is called.
            count->failed_ms = mine.last_ms;
        }
    } else if (outcome == Outcome::Passed) {
        // The user's failures were the user's own mistakes: they no longer count, here or for
        // the group.
        all.failures = std::max(0, all.failures - mine.failures);
        mine.failures = 0;
    }
}

void LoginThrottle::End(std::string_view peer, std::string_view user, Outcome outcome) {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = peers_.find(peer_group(peer));
    // A group forgotten meanwhile (evicted) starts from nothing: its ends count no more.
    if (it == peers_.end())
        return;
    Group& group = it->second;
    auto found = group.users.find(user_key(user));
    // Without an open attempt there is nothing to end, as when the group was evicted and made anew
    // in between.
    if (found == group.users.end() || found->second.open == 0)
        return;
    Count& mine = found->second;
    Count& all = group.all;
    // Closed before Record, so a failure moves from open to failures and is not counted twice: 3
    // failures and 1 open become 4 and 0, and the next attempt is the 5th either way.
    --mine.open;
    if (all.open > 0)
        --all.open;
    Record(mine, all, outcome);
}

void LoginThrottle::EndUnasked(std::string_view peer, std::string_view user, int64_t now_ms,
                               const LoginThrottleSettings& settings, Outcome outcome) {
    // Leaves before Counts, which could add an entry or evict a group for an attempt that proves
    // nothing.
    if (outcome == Outcome::Withdrawn)
        return;
    std::lock_guard<std::mutex> hold(lock_);
    auto [mine, all] = Counts(peer, user, now_ms, settings);
    mine->last_ms = now_ms;
    all->last_ms = now_ms;
    Record(*mine, *all, outcome);
}

std::vector<LoginThrottle::Entry> LoginThrottle::List(int64_t now_ms,
                                                      const LoginThrottleSettings& settings) const {
    std::vector<Entry> out;
    {
        std::lock_guard<std::mutex> hold(lock_);
        // List is const and cannot age the counts, so it applies the forget period itself.
        for (const auto& [peer, group] : peers_)
            if (group.all.Shown() > 0 && now_ms - group.all.failed_ms < settings.forget_ms)
                out.push_back(Entry{peer, group.all.Shown(), group.all.failed_ms});
    }
    // Sorted after the lock is released; ties go by name because the map has no order of its own.
    std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) {
        return a.failures != b.failures ? a.failures > b.failures : a.peer < b.peer;
    });
    return out;
}

void LoginThrottle::Clear() {
    std::lock_guard<std::mutex> hold(lock_);
    peers_.clear();
}

bool LoginThrottle::InForce(const Group& group, int64_t now_ms, const LoginThrottleSettings& settings) const {
    const auto live = [&](const Count& c, const LoginThrottleSettings& s) {
        // Asks what the next attempt would meet: by default 2 failures with none open are not in
        // force, 3 are.
        return c.failures > 0 && now_ms - c.failed_ms < s.forget_ms && DelayFor(s, c.Counted()) > 0;
    };
    if (live(group.all, GroupSettings(settings)))
        return true;
    return std::any_of(group.users.begin(), group.users.end(),
                       [&](const auto& user) { return live(user.second, settings); });
}

void LoginThrottle::Evict(int64_t now_ms, const LoginThrottleSettings& settings) {
    // A group whose next attempt would wait keeps its place while others have none in force: a
    // flood of new addresses must not wash a guesser's count out of the table.
    auto quietest = std::min_element(peers_.begin(), peers_.end(), [&](const auto& x, const auto& y) {
        const bool a = InForce(x.second, now_ms, settings), b = InForce(y.second, now_ms, settings);
        // Groups with no delay in force sort first, then the one whose last attempt is oldest.
        return a != b ? !a : x.second.all.last_ms < y.second.all.last_ms;
    });
    if (quietest != peers_.end())
        peers_.erase(quietest);
}

void LoginThrottle::ForgetQuietestUser(Group& group) {
    // One with an attempt in progress is kept: its end must find it.
    auto quietest = group.users.end();
    for (auto it = group.users.begin(); it != group.users.end(); ++it)
        if (it->second.open == 0 &&
            (quietest == group.users.end() || it->second.last_ms < quietest->second.last_ms))
            quietest = it;
    if (quietest != group.users.end())
        group.users.erase(quietest);
}

LoginThrottleSettings login_throttle_settings(const Config& config) {
    LoginThrottleSettings settings;
    settings.free_failures = config.login_failures_free();
    settings.first_delay_ms = config.login_delay();
    settings.max_delay_ms = config.login_delay_max();
    // Seconds to milliseconds in 64 bits: 2,592,000 s is 2,592,000,000 ms, more than a 32-bit int
    // holds.
    settings.forget_ms = int64_t{config.login_failure_forget()} * 1000;
    return settings;
}

LoginThrottle& login_throttle() {
    static LoginThrottle throttle;
    return throttle;
}

int64_t login_throttle_now_ms() {
    using namespace std::chrono;
    // A steady clock does not jump when the system time is set, which would stretch or cut short
    // waits and forget periods.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
