// vrexodbcd as a real process against clients that never log in: a login that names a database
// host which accepts and stays silent ends with its handler at the deadline, or fails in time under
// the database time-out of a login; a throttled peer's right password waits as a wrong one does;
// a handler whose client hangs up during a delay ends at once; refusals that checked no password
// (a database or directory server down, a data source unknown) delay nothing; a listener that does
// not answer (stopped) neither lets failed logins go uncounted nor turns right passwords into
// failures.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "e2e/odbc_server.h"
#include "e2e/session_helpers.h"
#include "support/silent_host.h"
#include "wireclient/wire_codec.h"
#include "wireclient/wire_session.h"

namespace {

using vrex_test::OdbcServer;
using vrex_test::set_tmp_dsn;
using vrex_test::SilentHost;

// Longest wait for something the server is to do at once or at a deadline of a second or two.
constexpr int kGuardMs = 20000;

// An open session whose replies fail the test instead of hanging it.
bool open(wire::Session& session, const OdbcServer& server) {
    if (!session.open(server.address(), {}))
        return false;
    timeval guard{kGuardMs / 1000, 0};
    return setsockopt(session.socket(), SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard) == 0;
}

// Sends a login request without waiting for its reply.
bool send_connect(wire::Session& session, const std::string& dsn, const std::string& user,
                  const std::string& password) {
    wire::Writer w;
    w.str(dsn);
    w.str(user);
    w.str(password);
    return session.send_request(wire::MSG_CONNECT, w.bytes());
}

// Sends a connect and leaves without waiting for its answer.
void connect_and_go(wire::Session& session, const std::string& dsn, const std::string& user,
                    const std::string& password) {
    EXPECT_TRUE(send_connect(session, dsn, user, password)) << session.error();
    session.close();
}

// Whether every thread of the process has stopped (a stop signal reaches each thread in turn).
bool all_threads_stopped(pid_t pid) {
    std::error_code error;
    bool any = false;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream in(task.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t close = text.rfind(')');
        if (close == std::string::npos || close + 2 >= text.size() || text[close + 2] != 'T')
            return false;
        any = true;
    }
    return any;
}

// A process stopped (SIGSTOP, every thread of it) while the object lives, or until resume.
class StoppedProcess {
  public:
    explicit StoppedProcess(pid_t pid) : pid_(pid) {
        EXPECT_EQ(kill(pid_, SIGSTOP), 0);
        EXPECT_TRUE(vrex_test::eventually([&] { return all_threads_stopped(pid_); }, kGuardMs));
    }
    ~StoppedProcess() { resume(); }
    StoppedProcess(const StoppedProcess&) = delete;
    StoppedProcess& operator=(const StoppedProcess&) = delete;
    void resume() {
        if (pid_ > 0) {
            EXPECT_EQ(kill(pid_, SIGCONT), 0);
        }
        pid_ = -1;
    }

  private:
    pid_t pid_;
};

// Ends the session and waits for its handler (the last one started) to end: whatever it had still
// to tell the listener, the listener has taken then.
void end_session_and_handler(wire::Session& session, const OdbcServer& server) {
    session.close();
    const std::vector<pid_t> handlers = server.handlers();
    ASSERT_FALSE(handlers.empty());
    EXPECT_TRUE(vrex_test::wait_process_end(handlers.back(), kGuardMs)) << handlers.back();
}

size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// The database time-out of a login is off here: only the deadline can end the handlers. Each
// session must have sent its login before its deadline, or it ends as an idle one does, so the
// deadline leaves a loaded machine ample room to start a handler and answer two requests.
TEST(LoginGuard, ASilentDatabaseHostLeavesNoHandlerPastTheDeadline) {
    SilentHost silent;
    ASSERT_TRUE(silent.ok());
    OdbcServer server;
    ASSERT_TRUE(server.start("LoginTimeout = 5\nLoginDbTimeout = 0\n"));
    constexpr int kClients = 3;
    for (int i = 0; i < kClients; ++i) {
        wire::Session session;
        ASSERT_TRUE(open(session, server)) << session.error();
        ASSERT_EQ(set_tmp_dsn(session, silent.address()), wire::RC_SUCCESS);
        connect_and_go(session, "~$", "", "");
    }
    const std::vector<pid_t> handlers = server.handlers();
    ASSERT_EQ(handlers.size(), static_cast<size_t>(kClients));
    for (pid_t pid : handlers)
        EXPECT_TRUE(vrex_test::wait_process_end(pid, kGuardMs)) << pid;
    EXPECT_EQ(count(server.log(), "still busy after the deadline - ending the client handler"),
              static_cast<size_t>(kClients))
        << server.log();
}

// Under its database time-out the login fails in time with an answer, and the session goes on.
TEST(LoginGuard, ASilentDatabaseHostFailsTheLoginWithinTheDatabaseTimeout) {
    SilentHost silent;
    ASSERT_TRUE(silent.ok());
    OdbcServer server;
    ASSERT_TRUE(server.start("LoginDbTimeout = 1\n"));
    wire::Session session;
    ASSERT_TRUE(open(session, server)) << session.error();
    ASSERT_EQ(set_tmp_dsn(session, silent.address()), wire::RC_SUCCESS);
    EXPECT_EQ(session.connect("~$", "", ""), wire::RC_ERROR) << session.error();
    EXPECT_EQ(session.connect("Shop", "fred", "fredpw"), wire::RC_SUCCESS) << session.error();
}

// Each attempt in a session of its own, one after the other. One failure is free; from then on an
// attempt waits before its check, and a right password waits as long as a wrong one would.
TEST(LoginGuard, AThrottledPeersRightPasswordWaitsLikeAWrongOne) {
    OdbcServer server;
    ASSERT_TRUE(server.start("LoginFailuresFree = 1\nLoginDelay = 200\nLoginDelayMax = 5000\n"));
    const struct {
        const char* password;
        int want;
    } attempts[] = {
        {"wrong", wire::RC_ERROR},    // free
        {"fredpw", wire::RC_SUCCESS}, // waits 200, logs in, and clears fred's failure
        {"wrong", wire::RC_ERROR},    // free again
        {"wrong", wire::RC_ERROR},    // waits 200
        {"fredpw", wire::RC_SUCCESS}, // waits 400 after two failures, as a wrong one would
    };
    for (const auto& a : attempts) {
        wire::Session session;
        ASSERT_TRUE(open(session, server)) << session.error();
        EXPECT_EQ(session.connect("Shop", "fred", a.password), a.want) << a.password;
    }
    const std::string log = server.log();
    EXPECT_EQ(count(log, "Login of 127.0.0.1 waits 200 ms"), 2u) << log;
    EXPECT_EQ(count(log, "Login of 127.0.0.1 waits 400 ms"), 1u) << log;
    EXPECT_EQ(count(log, "Login failed: user 'fred' from 127.0.0.1"), 3u) << log;
}

// Every attempt waits a minute here and there is no deadline: only the client's leaving can end
// the handler in time.
TEST(LoginGuard, AHandlerWhoseClientHangsUpDuringADelayEndsAtOnce) {
    OdbcServer server;
    ASSERT_TRUE(server.start("LoginTimeout = 0\nLoginFailuresFree = 0\nLoginDelay = 60000\n"
                             "LoginDelayMax = 60000\n"));
    wire::Session session;
    ASSERT_TRUE(open(session, server)) << session.error();
    connect_and_go(session, "Shop", "fred", "wrong");
    const std::vector<pid_t> handlers = server.handlers();
    ASSERT_EQ(handlers.size(), 1u);
    EXPECT_TRUE(vrex_test::wait_process_end(handlers[0], kGuardMs));
    EXPECT_NE(server.log().find("Client 127.0.0.1 left during its login delay"), std::string::npos)
        << server.log();
}

// A port nothing listens on: a database there cannot be reached.
int dead_port() {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    if (fd >= 0)
        close(fd);
    return port;
}

// Logins the server refuses without a wrong password (a database that cannot be reached, a data
// source that does not exist) are no failed logins: the right logins that follow wait nothing.
TEST(LoginGuard, RefusalsThatCheckedNoPasswordDelayNothing) {
    const int port = dead_port();
    ASSERT_NE(port, 0);
    OdbcServer server;
    ASSERT_TRUE(server.start("LoginFailuresFree = 1\nLoginDelay = 2000\nLoginDelayMax = 4000\n", {},
                             "[Down]\nDatabase = 127.0.0.1:" + std::to_string(port) +
                                 "/SHOP\nLogin = dbuser\nPassword = dbpass\n"));
    for (const char* dsn : {"Down", "Down", "Nope", "Down", "Nope"}) {
        wire::Session session;
        ASSERT_TRUE(open(session, server)) << session.error();
        EXPECT_EQ(session.connect(dsn, "fred", "fredpw"), wire::RC_ERROR) << dsn;
    }
    for (int i = 0; i < 3; ++i) {
        wire::Session session;
        ASSERT_TRUE(open(session, server)) << session.error();
        EXPECT_EQ(session.connect("Shop", "fred", "fredpw"), wire::RC_SUCCESS) << i;
    }
    const std::string log = server.log();
    EXPECT_EQ(count(log, "data source 'Down': Unable to open database"), 3u) << log;
    EXPECT_EQ(count(log, " waits "), 0u) << log;
}

// A directory server that cannot be reached checked no password: the client is told so, and the
// refusals are no failed logins, so however often the application retries no delay grows.
TEST(LoginGuard, AnUnreachableDirectoryServerDelaysNothing) {
    const int port = dead_port();
    ASSERT_NE(port, 0);
    OdbcServer server;
    ASSERT_TRUE(server.start("Security = ldap\nLdapUri = ldap://127.0.0.1:" + std::to_string(port) +
                             "\nLoginFailuresFree = 1\nLoginDelay = 2000\nLoginDelayMax = 4000\n"));
    for (int i = 0; i < 4; ++i) {
        wire::Session session;
        ASSERT_TRUE(open(session, server)) << session.error();
        EXPECT_EQ(session.connect("Shop", "fred", "fredpw"), wire::RC_ERROR) << i;
        wire::Diagnostic d;
        ASSERT_EQ(session.error(0, &d), wire::RC_SUCCESS) << session.error();
        EXPECT_EQ(d.state, "08004") << d.text;
        EXPECT_NE(d.text.find("Directory server unavailable - login not checked"), std::string::npos)
            << d.text;
    }
    // The last handler's line may reach the shared log file just after its reply reached us.
    vrex_test::eventually(
        [&] { return count(server.log(), "Login failed: user 'fred' from 127.0.0.1") >= 4; });
    const std::string log = server.log();
    EXPECT_EQ(count(log, "Login failed: user 'fred' from 127.0.0.1"), 4u) << log;
    EXPECT_EQ(count(log, " waits "), 0u) << log;
}

// One user's wrong passwords delay that user alone: other users of the same address log in at
// once, also several together; a guesser who varies the user name from that address meets the
// delays once the address's looser bound is passed.
TEST(LoginGuard, OneUsersFailuresDoNotDelayAnotherUserOfTheAddress) {
    OdbcServer server;
    ASSERT_TRUE(server.start("LoginFailuresFree = 1\nLoginDelay = 100\nLoginDelayMax = 5000\n"));
    for (int i = 0; i < 4; ++i) {
        wire::Session session;
        ASSERT_TRUE(open(session, server)) << session.error();
        EXPECT_EQ(session.connect("Shop", "fred", "wrong"), wire::RC_ERROR) << i;
    }
    const size_t fred_waits = count(server.log(), " waits ");
    EXPECT_EQ(fred_waits, 3u) << server.log();
    constexpr int kTogether = 4;
    wire::Session sessions[kTogether];
    for (wire::Session& session : sessions) {
        ASSERT_TRUE(open(session, server)) << session.error();
        ASSERT_TRUE(send_connect(session, "Shop", "anne", "annepw")) << session.error();
    }
    for (wire::Session& session : sessions) {
        int rc = -2;
        std::vector<uint8_t> reply;
        ASSERT_TRUE(session.read_reply(&rc, &reply)) << session.error();
        EXPECT_EQ(rc, wire::RC_SUCCESS);
    }
    EXPECT_EQ(count(server.log(), " waits "), fred_waits) << server.log();
    // fred's four and four guessed names are the address's free eight; the next guess waits.
    for (int i = 0; i < 5; ++i) {
        wire::Session session;
        ASSERT_TRUE(open(session, server)) << session.error();
        EXPECT_EQ(session.connect("Shop", "guess" + std::to_string(i), "x"), wire::RC_ERROR) << i;
    }
    // fred's second attempt waited 100 ms, and so does the ninth failure of the address.
    EXPECT_EQ(count(server.log(), "Login of 127.0.0.1 waits 100 ms"), 2u) << server.log();
}

// Each wrong password is sent while the listener is stopped: neither the request for its delay
// nor its end is answered. The attempt is not let in at once for that (it waits as after counted
// failures at the most, LoginDelayMax), and its failure counts once the listener answers again, so
// the next attempt waits as after two failures (one free, then 300 doubled).
TEST(LoginGuard, WrongPasswordsWhileTheListenerIsStoppedStillCount) {
    OdbcServer server;
    ASSERT_TRUE(server.start("LoginFailuresFree = 1\nLoginDelay = 300\nLoginDelayMax = 1000\n"));
    for (int i = 0; i < 2; ++i) {
        wire::Session session;
        ASSERT_TRUE(open(session, server)) << session.error();
        StoppedProcess listener(server.process().pid());
        EXPECT_EQ(session.connect("Shop", "fred", "wrong"), wire::RC_ERROR) << i;
        listener.resume();
        end_session_and_handler(session, server);
    }
    wire::Session session;
    ASSERT_TRUE(open(session, server)) << session.error();
    EXPECT_EQ(session.connect("Shop", "fred", "fredpw"), wire::RC_SUCCESS) << session.error();
    const std::string log = server.log();
    EXPECT_EQ(count(log, "The listener did not answer in time: the login of 127.0.0.1 waits as after counted "
                         "failures"),
              2u)
        << log;
    EXPECT_EQ(count(log, "Login of 127.0.0.1 waits 1000 ms"), 2u) << log;
    EXPECT_EQ(count(log, "Login of 127.0.0.1 waits 600 ms"), 1u) << log;
    EXPECT_EQ(count(log, "Login failed: user 'fred' from 127.0.0.1"), 2u) << log;
}

// Right passwords whose ends the listener does not take in time (it is stopped after it answered
// the delay, while the database is stopped under the check): none counts as a failed login, so
// every attempt waits the first delay alone (a failure would double it). No deadline and no
// database time-out here: only the stops hold a login up.
TEST(LoginGuard, RightPasswordsTheListenerMissedAreNoFailures) {
    OdbcServer server;
    ASSERT_TRUE(server.start("LoginTimeout = 0\nLoginDbTimeout = 0\nLoginFailuresFree = 0\n"
                             "LoginDelay = 100\nLoginDelayMax = 60000\n"));
    for (size_t i = 0; i < 2; ++i) {
        wire::Session session;
        ASSERT_TRUE(open(session, server)) << session.error();
        StoppedProcess database(server.database().process().child().pid());
        ASSERT_TRUE(send_connect(session, "Shop", "fred", "fredpw")) << session.error();
        // Its delay answered, the attempt is open in the listener.
        ASSERT_TRUE(vrex_test::eventually(
            [&] { return count(server.log(), "Login of 127.0.0.1 waits 100 ms") == i + 1; }, kGuardMs))
            << server.log();
        StoppedProcess listener(server.process().pid());
        database.resume();
        int rc = -2;
        std::vector<uint8_t> reply;
        ASSERT_TRUE(session.read_reply(&rc, &reply)) << session.error();
        EXPECT_EQ(rc, wire::RC_SUCCESS) << i;
        listener.resume();
        end_session_and_handler(session, server);
    }
    wire::Session session;
    ASSERT_TRUE(open(session, server)) << session.error();
    EXPECT_EQ(session.connect("Shop", "fred", "fredpw"), wire::RC_SUCCESS) << session.error();
    const std::string log = server.log();
    EXPECT_EQ(count(log, "Login of 127.0.0.1 waits 100 ms"), 3u) << log;
    EXPECT_EQ(count(log, "Login of 127.0.0.1 waits 200 ms"), 0u) << log;
    EXPECT_EQ(count(log, "Login failed"), 0u) << log;
}

} // namespace
