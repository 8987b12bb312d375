// The limit on one peer's client handlers before login: the group an address counts in, the
// limit's default, the listener's count of a group's handlers not logged in, the refusal and its
// line; and the rate-limited log that keeps floods of refusals out of the log (on a clock of the
// test's own).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/process/child_list.h"
#include "server/process/handler_limit.h"
#include "server/process/peer_group.h"
#include "server/process/rate_limited_log.h"
#include "support/trace_capture.h"

namespace {

using vrex_test::TraceCapture;

TEST(PeerGroup, IPv4AloneIPv6ByItsSixtyFourPrefix) {
    struct {
        const char* address;
        const char* group;
    } cases[] = {
        {"127.0.0.1", "127.0.0.1"},
        {"10.1.2.3", "10.1.2.3"},
        // Every address of one /64 is one group, whatever its spelling.
        {"2001:db8:1:2::5", "2001:db8:1:2::/64"},
        {"2001:db8:1:2:ffff:ffff:ffff:ffff", "2001:db8:1:2::/64"},
        {"2001:0DB8:0001:0002:0:0:0:1", "2001:db8:1:2::/64"},
        {"2001:db8:1:3::5", "2001:db8:1:3::/64"},
        {"::1", "::/64"},
        {"[2001:db8:1:2::5]", "2001:db8:1:2::/64"},
        {"fe80::1%eth0", "fe80::/64"},
        // An IPv4 peer seen by an IPv6 socket is that IPv4 peer, not the /64 of all of them.
        {"::ffff:10.1.2.3", "10.1.2.3"},
        {"::ffff:10.1.2.4", "10.1.2.4"},
        // Texts that are no address stand for themselves.
        {"", ""},
        {"not-an-address", "not-an-address"},
        {"10.1.2", "10.1.2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(peer_group(c.address), c.group) << c.address;
    const std::string long_text(200, '1');
    EXPECT_EQ(peer_group(long_text), long_text);
}

TEST(PeerLoginLimit, SettingOrAShareOfTheHandlerLimit) {
    struct {
        int setting;
        int handlers;
        int want;
    } cases[] = {{5, 320, 5}, {500, 20, 500}, {0, 320, 32}, {0, 21824, 32}, {0, 20, 5}, {0, 3, 1}, {0, 1, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(peer_login_limit(c.setting, c.handlers), c.want) << c.setting << " " << c.handlers;
}

TEST(ChildCounts, CountsTheGroupsHandlersNotLoggedIn) {
    insert_child(-21, 2001, 9001, "10.0.0.1");
    insert_child(-22, 2002, 9002, "10.0.0.1");
    insert_child(-23, 2003, 9003, "10.0.0.2");
    insert_child(-24, 2004, 9004, "2001:db8::/64");
    lock_child_list();
    find_child(9002)->logged_in = 1;
    unlock_child_list();
    struct {
        const char* group;
        int pending;
    } cases[] = {{"10.0.0.1", 1}, {"10.0.0.2", 1}, {"2001:db8::/64", 1}, {"10.0.0.3", 0}, {"", 0}};
    for (const auto& c : cases) {
        int all = -1, pending = -1;
        child_counts(c.group, &all, &pending);
        EXPECT_EQ(all, 4) << c.group;
        EXPECT_EQ(pending, c.pending) << c.group;
    }
    for (int handle : {-21, -22, -23, -24})
        remove_child(handle);
}

TEST(HandlerAdmission, EachLimitRefusesWithItsOwnLine) {
    TraceCapture trace("D0");
    RefusalLogs logs;
    AdmissionCounts counts;
    counts.running = 1;
    counts.limit = 2;
    counts.peer_pending = 2;
    counts.peer_limit = 3;
    EXPECT_TRUE(handler_admitted(logs, 0, "10.0.0.1", "10.0.0.1", counts));
    EXPECT_EQ(trace.text(), "");

    counts.peer_pending = 3;
    EXPECT_FALSE(handler_admitted(logs, 0, "10.0.0.1", "10.0.0.1", counts));
    EXPECT_TRUE(trace.has_line(
        "D0: Too many connections not logged in from 10.0.0.1 (limit 3) - dropping connection"))
        << trace.text();
    EXPECT_FALSE(handler_admitted(logs, 0, "2001:db8::7", "2001:db8::/64", counts));
    counts.peer_pending = 0;
    counts.running = 2;
    EXPECT_FALSE(handler_admitted(logs, 0, "10.0.0.2", "10.0.0.2", counts));
    EXPECT_FALSE(handler_admitted(logs, 0, "", "", counts));
    EXPECT_TRUE(trace.has_line("D0: Too many client handlers (limit 2) - dropping connection from 10.0.0.2"))
        << trace.text();
    // The second refusal of each kind within the interval is counted, and told at the flush.
    EXPECT_EQ(trace.lines().size(), 2u) << trace.text();
    logs.Flush(1000, true);
    EXPECT_TRUE(
        trace.has_line("D0: Too many connections not logged in from 2001:db8::7 (2001:db8::/64) (limit 3) - "
                       "dropping connection (1 time in the last 1 s)"))
        << trace.text();
    EXPECT_TRUE(trace.has_line("D0: Too many client handlers (limit 2) - dropping connection from unknown "
                               "peer (1 time in the last 1 s)"))
        << trace.text();
    EXPECT_EQ(trace.lines().size(), 4u) << trace.text();
}

// Events of one kind at times of the test's clock (ms), and the lines they leave.
TEST(RateLimitedLog, OneLinePerIntervalWithTheCount) {
    struct Step {
        int64_t at;
        const char* event; // null: a flush
        bool force;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> lines;
    } cases[] = {
        {"one event", {{0, "a", false}, {100000, nullptr, true}}, {"a"}},
        {"a flood within the interval: its first, then the count at the flush",
         {{0, "a1", false},
          {10, "a2", false},
          {20, "a3", false},
          {59999, nullptr, false},
          {60000, nullptr, false}},
         {"a1", "a3 (2 times in the last 60 s)"}},
        {"a flood over three intervals: one line each",
         {{0, "b1", false},
          {30000, "b2", false},
          {60000, "b3", false},
          {90000, "b4", false},
          {120000, "b5", false},
          {120500, nullptr, true}},
         {"b1", "b2 (1 time in the last 60 s)", "b4 (2 times in the last 60 s)",
          "b5 (1 time in the last 1 s)"}},
        {"events an interval apart are each written",
         {{0, "c1", false}, {60000, "c2", false}, {200000, "c3", false}, {300000, nullptr, true}},
         {"c1", "c2", "c3"}},
        {"the forced flush tells what is held at once",
         {{0, "d1", false}, {1, "d2", false}, {2, nullptr, true}, {3, nullptr, true}},
         {"d1", "d2 (1 time in the last 1 s)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TraceCapture trace("D0");
        RateLimitedLog log('D', 0, 60000);
        for (const Step& step : c.steps) {
            if (step.event != nullptr)
                log.Event(step.at, step.event);
            else
                log.Flush(step.at, step.force);
        }
        std::vector<std::string> want;
        for (const std::string& line : c.lines)
            want.push_back("D0: " + line);
        EXPECT_EQ(trace.lines(), want) << trace.text();
    }
}

// Each key has its own interval: a flood of one key's events hides none of another's first, and
// the keys past the bound share one log.
TEST(RateLimitedLog, KeyedLogsLimitEachKeyApart) {
    TraceCapture trace("D0");
    KeyedRateLimitedLog log('D', 0, 60000);
    EXPECT_TRUE(log.Event("Orders", 0, "orders 1"));
    EXPECT_FALSE(log.Event("Orders", 10, "orders 2"));
    EXPECT_TRUE(log.Event("Shop", 20, "shop 1"));
    EXPECT_FALSE(log.Event("Orders", 30, "orders 3"));
    for (size_t i = 2; i < KeyedRateLimitedLog::MAX_KEYS; ++i)
        EXPECT_TRUE(log.Event("k" + std::to_string(i), 40, "k"));
    EXPECT_TRUE(log.Event("past 1", 50, "past 1"));
    EXPECT_FALSE(log.Event("past 2", 60, "past 2"));
    // Each key's first line; then, its interval over, the count of the Orders events held.
    const size_t firsts = KeyedRateLimitedLog::MAX_KEYS + 1;
    EXPECT_EQ(trace.lines().size(), firsts) << trace.text();
    log.Flush(60000);
    EXPECT_EQ(trace.lines().size(), firsts + 1) << trace.text();
    EXPECT_EQ(trace.lines().back(), "D0: orders 3 (2 times in the last 60 s)");
    log.Flush(60100, true);
    EXPECT_EQ(trace.lines().size(), firsts + 2) << trace.text();
    EXPECT_EQ(trace.lines().back(), "D0: past 2 (1 time in the last 61 s)");
    EXPECT_FALSE(trace.contains("shop 1 (")) << trace.text();
}

// Keys used once do not hold their places: once every key is taken, the ones idle for their
// interval are let go at the next flush, and a new key has a log of its own again; a key whose
// count was just told keeps its interval.
TEST(RateLimitedLog, KeysIdleForTheirIntervalAreLetGo) {
    TraceCapture trace("D0");
    KeyedRateLimitedLog log('D', 0, 60000);
    for (size_t i = 0; i < KeyedRateLimitedLog::MAX_KEYS; ++i)
        EXPECT_TRUE(log.Event("k" + std::to_string(i), 0, "k"));
    EXPECT_TRUE(log.Event("past", 10, "past"));
    EXPECT_FALSE(log.Event("k0", 30000, "k0 again"));
    log.Flush(60000);
    EXPECT_EQ(trace.lines().back(), "D0: k0 again (1 time in the last 60 s)");
    EXPECT_TRUE(log.Event("late", 60001, "late"));
    EXPECT_FALSE(log.Event("k0", 60002, "k0 held"));
}

TEST(RateLimitedLog, LinesAboveTheLevelInForceAreNotWritten) {
    TraceCapture trace("D0");
    RateLimitedLog log('D', 1, 60000);
    log.Event(0, "x");
    log.Event(1, "x");
    log.Flush(2, true);
    EXPECT_EQ(trace.text(), "");
}

} // namespace
