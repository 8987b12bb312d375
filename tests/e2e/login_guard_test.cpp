// vrexodbcd as a real process against clients that never log in: a login that names a database
// host which accepts and stays silent ends with its handler at the deadline, or fails in time under
// the database time-out of a login; a throttled peer's right password waits as a wrong one does;
// a handler whose client hangs up during a delay ends at once.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "e2e/odbc_server.h"
#include "wireclient/wire_codec.h"
#include "wireclient/wire_session.h"

namespace {

using vrex_test::OdbcServer;

constexpr uint16_t kSetProp = 46;
// Longest wait for something the server is to do at once or at a deadline of a second or two.
constexpr int kGuardMs = 20000;

// A database host that accepts connections (the system completes them into its queue) and never
// says a word.
class SilentHost {
  public:
    SilentHost() {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd_, 64) == 0 &&
            getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port_ = ntohs(a.sin_port);
    }
    ~SilentHost() {
        if (fd_ >= 0)
            close(fd_);
    }
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
    bool ok() const { return port_ != 0; }

  private:
    int fd_ = -1;
    int port_ = 0;
};

// An open session whose replies fail the test instead of hanging it.
bool open(wire::Session& session, const OdbcServer& server) {
    if (!session.open(server.address(), {}))
        return false;
    timeval guard{kGuardMs / 1000, 0};
    return setsockopt(session.socket(), SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard) == 0;
}

// Names a temporary data source of one database on host.
int set_tmp_dsn(wire::Session& session, const std::string& host) {
    wire::Writer w;
    w.u32(0);
    w.str("TmpDsn_New");
    w.str("[" + host + "/SHOP][fred][fredpw][]");
    int rc = -2;
    std::vector<uint8_t> reply;
    return session.request(kSetProp, w.bytes(), &rc, &reply) ? rc : -2;
}

// Sends a connect and leaves without waiting for its answer.
void connect_and_go(wire::Session& session, const std::string& dsn, const std::string& user,
                    const std::string& password) {
    wire::Writer w;
    w.str(dsn);
    w.str(user);
    w.str(password);
    EXPECT_TRUE(session.send_request(wire::MSG_CONNECT, w.bytes())) << session.error();
    session.close();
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
        {"fredpw", wire::RC_SUCCESS}, // waits 200, logs in (and is no failure)
        {"wrong", wire::RC_ERROR},    // waits 200 as well
        {"fredpw", wire::RC_SUCCESS}, // waits 400 after two failures
    };
    for (const auto& a : attempts) {
        wire::Session session;
        ASSERT_TRUE(open(session, server)) << session.error();
        EXPECT_EQ(session.connect("Shop", "fred", a.password), a.want) << a.password;
    }
    const std::string log = server.log();
    EXPECT_EQ(count(log, "Login of 127.0.0.1 waits 200 ms"), 2u) << log;
    EXPECT_EQ(count(log, "Login of 127.0.0.1 waits 400 ms"), 1u) << log;
    EXPECT_EQ(count(log, "Login failed: user 'fred' from 127.0.0.1"), 2u) << log;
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

} // namespace
