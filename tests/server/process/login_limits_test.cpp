// The limits before login: the delay of repeated failed logins per peer (on a clock of the test's
// own), the handler limit and its refusal line, the deadline of the handshake and login on a
// socket pair, the failed-login log line, and the settings that set them.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "common/gdebug.h"
#include "server/config/config.h"
#include "server/config/config_fixture.h"
#include "server/process/child_list.h"
#include "server/process/handler_limit.h"
#include "server/process/login_throttle.h"
#include "server/process/peer_group.h"
#include "server/session/login_attempt.h"
#include "server/session/login_deadline.h"
#include "server/session/login_refusal.h"
#include "support/trace_capture.h"

namespace {

using vrex_test::TraceCapture;
using Outcome = LoginThrottle::Outcome;

// An attempt whose credentials are then refused: the delay it was given.
int64_t failed(LoginThrottle& throttle, const char* peer, int64_t now, const LoginThrottleSettings& settings,
               const char* user = "u") {
    const int64_t delay = throttle.Attempt(peer, user, now, settings);
    if (delay != LoginThrottle::REFUSED)
        throttle.End(peer, user, Outcome::Failed);
    return delay;
}

TEST(LoginThrottle, DelaysGrowPerPeerUpToTheCap) {
    const LoginThrottleSettings settings; // 3 free, 500 ms doubling to 15 s, forgotten after 10 min
    const int64_t want[] = {0, 0, 0, 500, 1000, 2000, 4000, 8000, 15000, 15000, 15000};
    for (int n = 1; n <= 11; ++n)
        EXPECT_EQ(LoginThrottle::DelayFor(settings, n), want[n - 1]) << n;
    EXPECT_EQ(LoginThrottle::DelayFor(settings, 1000000), 15000);
    LoginThrottleSettings off = settings;
    off.first_delay_ms = 0;
    EXPECT_EQ(LoginThrottle::DelayFor(off, 50), 0);
}

// Attempts one after the other, each made when the one before has had its answer.
TEST(LoginThrottle, TheTenthAttemptWaitsTheLongestAndAnotherPeerDoesNot) {
    const LoginThrottleSettings settings;
    LoginThrottle throttle;
    int64_t now = 1000000;
    const int64_t want[] = {0, 0, 0, 500, 1000, 2000, 4000, 8000, 15000, 15000};
    int64_t last = 0;
    for (int i = 0; i < 10; ++i) {
        const int64_t delay = failed(throttle, "10.1.1.1", last = now, settings);
        EXPECT_EQ(delay, want[i]) << i;
        now += delay + 1;
    }
    EXPECT_EQ(throttle.Attempt("10.2.2.2", "u", now, settings), 0);
    // Attempts keep counting while they come within the quiet period of the last one ...
    now = last + settings.forget_ms - 1;
    EXPECT_EQ(failed(throttle, "10.1.1.1", now, settings), 15000);
    // ... and are forgotten after it.
    now += settings.forget_ms;
    EXPECT_EQ(failed(throttle, "10.1.1.1", now, settings), 0);
    const auto listed = throttle.List(now, settings);
    ASSERT_EQ(listed.size(), 1u); // 10.2.2.2 is quiet long enough
    EXPECT_EQ(listed[0].peer, "10.1.1.1");
    EXPECT_EQ(listed[0].failures, 1);
}

// A user who logs in again and again never waits, while a mistyped password counts; attempts that
// end unchecked (refused, or their client gone during the delay) are no failures, so a client that
// keeps retrying does not hold its group at the longest delay.
TEST(LoginThrottle, OnlyCheckedFailuresCount) {
    const LoginThrottleSettings settings;
    LoginThrottle throttle;
    int64_t now = 1000;
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(throttle.Attempt("10.1.1.1", "u", now += 10, settings), 0) << i;
        throttle.End("10.1.1.1", "u", Outcome::Passed);
    }
    EXPECT_TRUE(throttle.List(now, settings).empty());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(failed(throttle, "10.1.1.1", now += 10, settings), 0) << i;
    // Three failures: the fourth attempt waits, whatever its password will be.
    EXPECT_EQ(throttle.Attempt("10.1.1.1", "u", now += 10, settings), 500);
    throttle.End("10.1.1.1", "u", Outcome::Withdrawn);
    throttle.End("10.9.9.9", "u", Outcome::Failed); // a peer never seen: nothing
    for (int i = 0; i < 20; ++i) {
        const int64_t delay = throttle.Attempt("10.1.1.1", "u", now += 10, settings);
        ASSERT_NE(delay, 0) << i;
        if (delay != LoginThrottle::REFUSED)
            throttle.End("10.1.1.1", "u", Outcome::Withdrawn);
    }
    now += 20000; // past every turn taken
    EXPECT_EQ(throttle.Attempt("10.1.1.1", "u", now, settings), 500);
    throttle.End("10.1.1.1", "u", Outcome::Withdrawn);
    const auto listed = throttle.List(now, settings);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].failures, 3);
    // A login with the right password proves those failures the user's own mistakes.
    EXPECT_EQ(throttle.Attempt("10.1.1.1", "u", now += 20000, settings), 500);
    throttle.End("10.1.1.1", "u", Outcome::Passed);
    EXPECT_TRUE(throttle.List(now, settings).empty());
    EXPECT_EQ(throttle.Attempt("10.1.1.1", "u", now += 10, settings), 0);
}

// Many users behind one address: one user's failures delay that user only, until the failures of
// all users from the address pass the group's looser bound; a guesser who varies the user name
// meets the delays from there on, and so does everyone at that address. A login clears only its
// own user's failures, so logging in to an account of one's own does not reset a guess at others.
TEST(LoginThrottle, UsersOfOneAddressCountApartWithALooserBoundForTheAddress) {
    const LoginThrottleSettings settings; // 3 free per user: 16 per address
    ASSERT_EQ(LoginThrottle::GroupSettings(settings).free_failures, 16);
    LoginThrottle throttle;
    int64_t now = 1000;
    for (int i = 0; i < 4; ++i)
        failed(throttle, "10.5.5.5", now += 10, settings, "fred");
    EXPECT_EQ(throttle.Attempt("10.5.5.5", "FRED", now += 1000, settings), 1000); // any case: fred
    throttle.End("10.5.5.5", "fred", Outcome::Withdrawn);
    for (const char* other : {"anne", "bob", "carl"}) {
        EXPECT_EQ(throttle.Attempt("10.5.5.5", other, now, settings), 0) << other;
        throttle.End("10.5.5.5", other, Outcome::Passed);
    }
    // A guesser of names: the address has 4 failures; 12 more are free, then delays grow.
    const int64_t want[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 500, 1000, 2000};
    for (int i = 0; i < 15; ++i) {
        const std::string name = "guess" + std::to_string(i);
        const int64_t delay = failed(throttle, "10.5.5.5", now += 20000, settings, name.c_str());
        EXPECT_EQ(delay, want[i]) << i;
    }
    EXPECT_EQ(throttle.Attempt("10.5.5.5", "anne", now += 20000, settings), 4000);
    throttle.End("10.5.5.5", "anne", Outcome::Passed); // clears anne's nothing
    EXPECT_EQ(throttle.Attempt("10.5.5.5", "anne", now += 20000, settings), 4000);
    throttle.End("10.5.5.5", "anne", Outcome::Withdrawn);
    // Another address is not touched.
    EXPECT_EQ(throttle.Attempt("10.6.6.6", "fred", now, settings), 0);
}

// Forgetting counts from the last failure, not from the last attempt: a client that keeps trying
// is not forgotten while its attempts keep failing, and attempts that do not fail do not keep the
// failures alive.
TEST(LoginThrottle, FailuresAreForgottenAQuietPeriodAfterTheLastFailure) {
    LoginThrottleSettings settings;
    settings.free_failures = 1;
    settings.first_delay_ms = 100;
    settings.forget_ms = 10000;
    LoginThrottle throttle;
    int64_t now = 1000;
    EXPECT_EQ(failed(throttle, "10.7.7.7", now, settings), 0);
    const int64_t failure = now;
    // Attempts that are not failures (withdrawn) keep coming; they still wait, but at the quiet
    // period after the failure it is forgotten.
    for (now = failure + 2000; now < failure + settings.forget_ms; now += 2000) {
        EXPECT_EQ(throttle.Attempt("10.7.7.7", "u", now, settings), 100) << now - failure;
        throttle.End("10.7.7.7", "u", Outcome::Withdrawn);
    }
    EXPECT_EQ(throttle.Attempt("10.7.7.7", "u", failure + settings.forget_ms, settings), 0);
    throttle.End("10.7.7.7", "u", Outcome::Withdrawn);
}

// A refused attempt learns when a retry would be let in: when the queue ahead of it has shrunk
// to what the longest delay allows.
TEST(LoginThrottle, ARefusalTellsWhenToRetry) {
    LoginThrottleSettings settings;
    settings.free_failures = 1;
    settings.first_delay_ms = 1000;
    settings.max_delay_ms = 4000;
    LoginThrottle throttle;
    const int64_t now = 100000;
    EXPECT_EQ(failed(throttle, "10.8.8.8", now - 50000, settings), 0);
    EXPECT_EQ(throttle.Attempt("10.8.8.8", "u", now, settings), 1000);
    EXPECT_EQ(throttle.Attempt("10.8.8.8", "u", now, settings), 3000); // 2000 after the first
    int64_t retry = -1;
    EXPECT_EQ(throttle.Attempt("10.8.8.8", "u", now, settings, &retry), LoginThrottle::REFUSED);
    EXPECT_EQ(retry, 3000); // 4000 after the second ends at 7000, 3000 past the longest delay
    EXPECT_EQ(throttle.Attempt("10.8.8.8", "u", now + retry, settings), 4000);
}

// Once a group has failed, attempts made at once count each other and wait one after the other;
// one that would wait longer than the longest delay is refused unchecked (and counts for nothing),
// and an attempt made before the last wait ended counts as made then. A group that has not failed
// logs in at once, however many of its attempts are in progress.
TEST(LoginThrottle, AttemptsAtOnceTakeTurnsUpToTheLongestDelay) {
    LoginThrottleSettings settings;
    settings.free_failures = 1;
    settings.first_delay_ms = 100;
    settings.max_delay_ms = 1000;
    LoginThrottle throttle;
    const int64_t now = 50000;
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(throttle.Attempt("10.4.4.4", "u", now, settings), 0) << i;
    EXPECT_EQ(failed(throttle, "10.3.3.3", now - 1000, settings), 0); // free
    struct {
        int64_t at;
        int64_t want;
    } cases[] = {
        {now, 100},                          // the second counted: 100
        {now, 300},                          // the third: 200 after the one before
        {now, 700},                          // the fourth: 400 after that
        {now, LoginThrottle::REFUSED},       // the fifth: 800 after that, past the longest delay
        {now + 700, 800},                    // the fifth again, when the queue is empty: its own 800
        {now + 900, LoginThrottle::REFUSED}, // the sixth: 1000 after the last ends at now + 1500
        {now + 1500, 1000},                  // the last ended: a turn of its own
    };
    for (const auto& c : cases)
        EXPECT_EQ(throttle.Attempt("10.3.3.3", "u", c.at, settings), c.want) << c.at - now;
}

TEST(LoginThrottle, AnIpv6HostIsCountedByItsSlash64) {
    const LoginThrottleSettings settings;
    LoginThrottle throttle;
    int64_t now = 1000;
    for (const char* peer : {"2001:db8:1:2::1", "2001:db8:1:2:ffff:ffff:ffff:ffff", "2001:db8:1:2::3"})
        EXPECT_EQ(failed(throttle, peer, now += 10, settings), 0) << peer;
    EXPECT_EQ(failed(throttle, "2001:db8:1:2:8000::9", now += 10, settings), 500);
    EXPECT_EQ(failed(throttle, "2001:db8:1:3::1", now += 10, settings), 0); // the next /64
    // An IPv4 peer seen through an IPv6 socket is the IPv4 peer.
    for (int i = 0; i < 3; ++i)
        failed(throttle, "10.4.4.4", now += 10, settings);
    EXPECT_EQ(failed(throttle, "::ffff:10.4.4.4", now += 10, settings), 500);
    const auto listed = throttle.List(now, settings);
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0].peer, "10.4.4.4");
    EXPECT_EQ(listed[1].peer, "2001:db8:1:2::/64");
    EXPECT_EQ(listed[1].failures, 4);
    EXPECT_EQ(listed[2].peer, "2001:db8:1:3::/64");
}

TEST(PeerGroup, Ipv4AsItIsIpv6ByItsSlash64MappedAsIpv4) {
    const struct {
        const char* address;
        const char* group;
    } cases[] = {
        {"10.1.2.3", "10.1.2.3"},
        {"2001:db8:aa:bb:1:2:3:4", "2001:db8:aa:bb::/64"},
        {"2001:DB8:AA:BB::", "2001:db8:aa:bb::/64"},
        {"::1", "::/64"},
        {"fe80::1%eth0", "fe80::/64"},
        {"::ffff:192.0.2.7", "192.0.2.7"},
        {"::ffff:c000:207", "192.0.2.7"},
        {"::192.0.2.7", "::/64"}, // IPv4-compatible, not mapped
        {"host.example", "host.example"},
        {"2001:db8::g", "2001:db8::g"}, // not an address: its own group
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(peer_group(c.address), c.group) << c.address;
}

TEST(LoginThrottle, ATableFullOfPeersForgetsTheQuietestWithoutADelayFirst) {
    LoginThrottleSettings settings;
    settings.free_failures = 1;
    LoginThrottle throttle(3);
    failed(throttle, "a", 10, settings); // quietest, and its next attempt would wait
    failed(throttle, "b", 20, settings);
    failed(throttle, "b", 25, settings); // waits: its next does too
    throttle.Attempt("c", "u", 30, settings);
    throttle.End("c", "u", Outcome::Passed); // logged in: no delay in force
    failed(throttle, "d", 40, settings);     // replaces c, the quietest without a delay in force
    auto listed = throttle.List(50, settings);
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0].peer, "b");
    EXPECT_EQ(listed[1].peer, "a");
    EXPECT_EQ(listed[2].peer, "d");
    // Once every peer has a delay in force, the quietest of all goes.
    settings.free_failures = 0;
    failed(throttle, "e", 60, settings);
    listed = throttle.List(70, settings);
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0].peer, "b");
    EXPECT_EQ(listed[1].peer, "d");
    EXPECT_EQ(listed[2].peer, "e");
}

TEST(HandlerLimit, SettingOrWhatTheFileLimitHolds) {
    struct {
        int setting;
        long long files;
        int want;
    } cases[] = {
        {5, 1024, 5},      {0, 1024, 320},   {0, 65536, 21824}, {0, 10, 1}, {0, 1LL << 40, INT32_MAX},
        {1000, 1024, 320}, {320, 1024, 320}, {321, 1024, 320},  {5, 10, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(handler_limit_for(c.setting, c.files), c.want) << c.setting << " " << c.files;
    EXPECT_GE(handler_limit(0), 1);
}

// A MaxClients the file limit cannot hold is capped to what it holds, and the start says so.
TEST(HandlerLimit, ASettingOverTheFileLimitIsCappedAndSaid) {
    const int most = handler_limit(0);
    if (most == INT32_MAX)
        GTEST_SKIP() << "no file limit to reach";
    EXPECT_EQ(handler_limit(most + 1), most);
    TraceCapture trace("D0");
    log_handler_limit(most);
    EXPECT_EQ(trace.text(), "");
    log_handler_limit(most + 1);
    EXPECT_TRUE(
        trace.contains("D0: MaxClients = " + std::to_string(most + 1) + " is more than the file limit of "))
        << trace.text();
    EXPECT_TRUE(
        trace.contains("descriptors holds - at most " + std::to_string(most) + " client handlers at once"))
        << trace.text();
}

TEST(HandlerLimit, TheConnectionOverTheLimitIsLogged) {
    TraceCapture trace("D0");
    RefusalLogs logs;
    AdmissionCounts counts;
    counts.running = 1;
    counts.limit = 2;
    counts.peer_limit = 10;
    EXPECT_TRUE(handler_admitted(logs, 0, "10.0.0.1", "10.0.0.1", counts));
    EXPECT_FALSE(trace.contains("Too many client handlers"));
    counts.running = 2;
    EXPECT_FALSE(handler_admitted(logs, 0, "10.0.0.1", "10.0.0.1", counts));
    EXPECT_TRUE(trace.contains("Too many client handlers (limit 2) - dropping connection from 10.0.0.1"))
        << trace.text();
}

// Whether the peer of a socket pair sees the end of the stream within the bound.
bool sees_end(int fd) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 20000) != 1)
        return false;
    char byte;
    return read(fd, &byte, 1) == 0;
}

TEST(LoginDeadline, ClosesAtTheDeadlineUnlessDisarmed) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    TraceCapture trace("D0");
    {
        LoginDeadline deadline(pair[0], 1, "peer.example");
        EXPECT_TRUE(sees_end(pair[1]));
        EXPECT_TRUE(deadline.Expired());
    }
    EXPECT_TRUE(trace.contains("No login from peer.example within 1 seconds - closing connection"));
    close(pair[0]);
    close(pair[1]);

    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    {
        LoginDeadline deadline(pair[0], 1, "peer.example");
        deadline.Disarm(); // returns at once: the watcher ends without closing
        EXPECT_FALSE(deadline.Expired());
    }
    EXPECT_EQ(write(pair[1], "x", 1), 1);
    char byte = 0;
    EXPECT_EQ(read(pair[0], &byte, 1), 1);
    LoginDeadline none(pair[0], 0, "peer.example"); // no deadline: no watcher
    EXPECT_FALSE(none.Expired());
    close(pair[0]);
    close(pair[1]);
}

// A handler's session that waits on a host that never answers, under a deadline of 1 s.
[[noreturn]] void wait_on_a_silent_host() {
    gdebug_set_output_ex(stderr, 1);
    int pair[2];
    int silent[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0 || pipe(silent) != 0)
        _exit(9);
    LoginDeadline deadline(pair[0], 1, "peer.example", LoginDeadline::Ends::Process);
    char byte;
    (void)!read(silent[0], &byte, 1);
    _exit(8);
}

// In a client handler the deadline ends the process when the session, waiting on something else
// than its client, does not end by itself.
TEST(LoginDeadlineDeathTest, EndsAHandlerThatWaitsOnSomethingElse) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(wait_on_a_silent_host(), ::testing::ExitedWithCode(LoginDeadline::EXIT_CODE),
                "Login of peer.example still busy after the deadline - ending the client handler");
}

TEST(LoginWait, EndsAtOnceWhenTheClientHangsUpButNotForItsBytes) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    ASSERT_EQ(write(pair[1], "xy", 2), 2); // a client sending ahead is still there
    EXPECT_FALSE(client_gone_within(pair[0], 50));
    std::thread leaver([&] { shutdown(pair[1], SHUT_WR); });
    EXPECT_TRUE(client_gone_within(pair[0], 600000)); // the test would hang were it not at once
    leaver.join();
    close(pair[0]);
    close(pair[1]);
    EXPECT_FALSE(client_gone_within(-1, 1)); // no socket: only the time
}

// Handlers whose login sits out a delay hold no place under the limit, up to a third of all.
TEST(HandlerLimit, HandlersSittingOutADelayAreNotCounted) {
    const int64_t now = login_throttle_now_ms();
    const struct {
        int plain;
        int delayed;
        int over; // delayed, but their delays are over
        int want;
    } cases[] = {{2, 0, 0, 2}, {2, 1, 0, 2}, {4, 2, 0, 4}, {0, 3, 0, 2},
                 {6, 3, 0, 6}, {1, 5, 0, 4}, {3, 0, 2, 5}};
    for (const auto& c : cases) {
        int handle = -100;
        for (int i = 0; i < c.plain; ++i)
            insert_child(handle--, 1, 1);
        for (int i = 0; i < c.delayed; ++i)
            insert_child(handle--, 1, 1)->delay_until_ms = now + 600000;
        for (int i = 0; i < c.over; ++i)
            insert_child(handle--, 1, 1)->delay_until_ms = now - 1;
        EXPECT_EQ(child_count(), c.want) << c.plain << " " << c.delayed << " " << c.over;
        EXPECT_EQ(child_count_all(), c.plain + c.delayed + c.over);
        while (handle < -100)
            remove_child(++handle);
    }
}

TEST(LoginRefusal, LineNamesUserPeerDataSourceAndReason) {
    EXPECT_EQ(login_refusal_text("fred", "10.0.0.1", "Sales", "Invalid login"),
              "Login failed: user 'fred' from 10.0.0.1, data source 'Sales': Invalid login");
    // Texts from the peer stay on one line and are cut.
    EXPECT_EQ(login_refusal_text("a\nb\x7f", "p", std::string(100, 'd'), "r"),
              "Login failed: user 'a?b?' from p, data source '" + std::string(80, 'd') + "': r");
}

class LimitSettings : public vrex_test::ConfigTree {};

TEST_F(LimitSettings, DefaultsValuesAndBadValues) {
    {
        Config defaults;
        ASSERT_EQ(defaults.Setup(main_file("[config]\n").c_str()), 0);
        EXPECT_EQ(defaults.login_timeout(), 30);
        EXPECT_EQ(defaults.login_db_timeout(), 10);
        EXPECT_EQ(defaults.max_clients(), 0);
        const LoginThrottleSettings d = login_throttle_settings(defaults);
        EXPECT_EQ(d.free_failures, 3);
        EXPECT_EQ(d.first_delay_ms, 500);
        EXPECT_EQ(d.max_delay_ms, 15000);
        EXPECT_EQ(d.forget_ms, 600000);
    }
    TraceCapture trace("C0");
    Config cfg;
    ASSERT_EQ(cfg.Setup(main_file("[config]\nLoginTimeout = 5\nMaxClients = 40\nLoginFailuresFree = 0\n"
                                  "LoginDelay = 250\nLoginDelayMax = 4000\nLoginFailureForget = 60\n"
                                  "LoginDbTimeout = 0\n")
                            .c_str()),
              0)
        << trace.text();
    EXPECT_EQ(cfg.login_timeout(), 5);
    EXPECT_EQ(cfg.login_db_timeout(), 0);
    EXPECT_EQ(cfg.max_clients(), 40);
    const LoginThrottleSettings s = login_throttle_settings(cfg);
    EXPECT_EQ(s.free_failures, 0);
    EXPECT_EQ(s.first_delay_ms, 250);
    EXPECT_EQ(s.max_delay_ms, 4000);
    EXPECT_EQ(s.forget_ms, 60000);
    EXPECT_EQ(trace.text(), "");
    // A limit the server cannot take guards access: the start is refused, naming each value.
    Config bad;
    EXPECT_EQ(bad.Setup(main_file("[config]\nLOGINTIMEOUT = -1\nMaxClients = x\n").c_str()), 1);
    EXPECT_TRUE(trace.contains("Bad configuration value: [config].LOGINTIMEOUT='-1' in ")) << trace.text();
    EXPECT_TRUE(trace.contains("Bad configuration value: [config].MAXCLIENTS='x' in ")) << trace.text();
    EXPECT_TRUE(trace.contains("(a setting that guards access: refused)")) << trace.text();
    EXPECT_FALSE(trace.contains("Unsupported configuration item")) << trace.text();
}

} // namespace
