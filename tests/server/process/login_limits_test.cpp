// The limits before login: the delay of repeated failed logins per peer (on a clock of the test's
// own), the handler limit and its refusal line, the deadline of the handshake and login on a
// socket pair, the failed-login log line, and the settings that set them.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "server/config/config.h"
#include "server/config/config_fixture.h"
#include "server/process/handler_limit.h"
#include "server/process/login_throttle.h"
#include "server/session/login_deadline.h"
#include "server/session/login_refusal.h"
#include "support/trace_capture.h"

namespace {

using vrex_test::TraceCapture;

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

TEST(LoginThrottle, TheTenthQuickFailureWaitsAndAnotherPeerDoesNot) {
    const LoginThrottleSettings settings;
    LoginThrottle throttle;
    int64_t now = 1000000;
    for (int i = 1; i < 10; ++i)
        throttle.Failed("10.1.1.1", now += 100, settings);
    EXPECT_EQ(throttle.Failed("10.1.1.1", now += 100, settings), 15000);
    EXPECT_EQ(throttle.Failed("10.2.2.2", now, settings), 0);
    // Failures keep counting while they come within the quiet period of the last one ...
    EXPECT_EQ(throttle.Failed("10.1.1.1", now += settings.forget_ms - 1, settings), 15000);
    // ... and are forgotten after it.
    EXPECT_EQ(throttle.Failed("10.1.1.1", now += settings.forget_ms, settings), 0);
    const auto listed = throttle.List(now, settings);
    ASSERT_EQ(listed.size(), 1u); // 10.2.2.2 is quiet long enough
    EXPECT_EQ(listed[0].peer, "10.1.1.1");
    EXPECT_EQ(listed[0].failures, 1);
}

TEST(LoginThrottle, ATableFullOfPeersForgetsTheQuietest) {
    const LoginThrottleSettings settings;
    LoginThrottle throttle(2);
    throttle.Failed("a", 10, settings);
    throttle.Failed("b", 5, settings);
    throttle.Failed("a", 20, settings);
    throttle.Failed("c", 30, settings);
    const auto listed = throttle.List(40, settings);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].peer, "a");
    EXPECT_EQ(listed[0].failures, 2);
    EXPECT_EQ(listed[1].peer, "c");
}

TEST(HandlerLimit, SettingOrWhatTheFileLimitHolds) {
    struct {
        int setting;
        long long files;
        int want;
    } cases[] = {{5, 1024, 5}, {0, 1024, 320}, {0, 65536, 21824}, {0, 10, 1}, {0, 1LL << 40, INT32_MAX}};
    for (const auto& c : cases)
        EXPECT_EQ(handler_limit_for(c.setting, c.files), c.want) << c.setting << " " << c.files;
    EXPECT_GE(handler_limit(0), 1);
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
                                  "LOGINTIMEOUT = -1\nMaxClients = x\n")
                            .c_str()),
              0)
        << trace.text();
    EXPECT_EQ(cfg.login_timeout(), 5);
    EXPECT_EQ(cfg.max_clients(), 0); // "x" reads as 0, which is the default's own value
    const LoginThrottleSettings s = login_throttle_settings(cfg);
    EXPECT_EQ(s.free_failures, 0);
    EXPECT_EQ(s.first_delay_ms, 250);
    EXPECT_EQ(s.max_delay_ms, 4000);
    EXPECT_EQ(s.forget_ms, 60000);
    EXPECT_TRUE(trace.contains("Bad configuration value: [config].LOGINTIMEOUT='-1' (ignored)"))
        << trace.text();
    EXPECT_FALSE(trace.contains("Unsupported configuration item")) << trace.text();
}

} // namespace
