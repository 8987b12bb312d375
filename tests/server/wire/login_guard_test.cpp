// A peer before login over the wire: a frame that announces more than a login needs ends the
// session before anything is allocated for it, while after login the full frame size holds; a
// failed login is logged at the default level with user, peer, data source and reason, never the
// password.
#include <gtest/gtest.h>

#include <string>

#include "server/wire/wire_calls.h"
#include "server/wire/wire_host.h"

namespace wire_test {
namespace {

class LoginGuard : public WireHost {};

TEST_F(LoginGuard, LargeFramesOnlyAfterLogin) {
    ASSERT_TRUE(StartHost());
    {
        WireConn conn;
        ClientSession s(conn, 'L');
        ASSERT_TRUE(Open(conn, s));
        // 16 MiB announced before login: the session ends without reading (or holding) a body.
        ByteWriter w = s.writer();
        w.i32(16 * 1024 * 1024).u16(kExecDirect).u32(1);
        ASSERT_TRUE(conn.send(w.bytes()));
        EXPECT_TRUE(conn.wait_closed());
    }
    EXPECT_NE(HostLog().find("SqlAbstractMessage::ReadMessage(): bad frame length 16777216"),
              std::string::npos)
        << HostLog();
    // After login a statement far longer than any login is served.
    WireConn conn;
    ClientSession s(conn, 'L');
    ASSERT_TRUE(Login(conn, s));
    const uint32_t st = alloc_stmt(s);
    const std::string sql = "SELECT ID" + std::string(20000, ' ') + "FROM ITEMS";
    EXPECT_EQ(exec_direct(s, st, sql).rc, 0);
}

TEST_F(LoginGuard, FailedLoginsAreLoggedWithoutThePassword) {
    HostOptions options;
    options.flags = "*0"; // the default level
    ASSERT_TRUE(StartHost(options));
    WireConn conn;
    ClientSession s(conn, 'H');
    ASSERT_TRUE(Open(conn, s));
    EXPECT_NE(connect(s, "Sales", "fred", "Wrong-Secret-31").rc, 0);
    EXPECT_NE(connect(s, "Nowhere", "fred", "fredpw").rc, 0);
    EXPECT_EQ(connect(s, "Sales", "fred", "fredpw").rc, 0);
    const std::string log = HostLog();
    EXPECT_NE(log.find("Login failed: user 'fred' from 127.0.0.1, data source 'Sales': Invalid login"),
              std::string::npos)
        << log;
    // A data source refused has one line, the data source's.
    const std::string refused =
        "Data source 'Nowhere' refused for user 'fred' from 127.0.0.1: unknown data source";
    EXPECT_NE(log.find(refused), std::string::npos) << log;
    EXPECT_EQ(log.find(refused, log.find(refused) + 1), std::string::npos) << log;
    EXPECT_EQ(log.find("data source 'Nowhere'"), std::string::npos) << log;
    EXPECT_EQ(log.find("Wrong-Secret-31"), std::string::npos);
    EXPECT_EQ(
        log.find("Login failed: user 'fred' from 127.0.0.1, data source 'Sales': ", log.find("Nowhere")),
        std::string::npos)
        << "the good login is no failure";
}

} // namespace
} // namespace wire_test
