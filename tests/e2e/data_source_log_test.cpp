// A data source's own log file, written by the client handlers of its sessions, rotated as
// logrotate does while a session runs: the file moved away, SIGHUP to the server, and the
// session's next lines in a new file of the configured name, made private as the first.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "e2e/odbc_server.h"
#include "e2e/session_helpers.h"
#include "support/file_wait.h"

namespace {

using vrex_test::column;
using vrex_test::eventually;
using vrex_test::has;
using vrex_test::login;
using vrex_test::OdbcServer;
using vrex_test::read_file;

TEST(DataSourceLog, SighupReopensTheLogFileOfARunningSession) {
    vrex_test::TempDir dir("dsn-log");
    const std::string log = dir.file("shop.log");
    const std::string moved = dir.file("shop.log.1");
    OdbcServer server;
    ASSERT_TRUE(server.start("", {},
                             "[Traced]\nDatabase = @DB@/SHOP\nLogin = dbuser\nPassword = dbpass\nLogFile = " +
                                 log + "\nLogFlags = S3\n"));
    wire::Session session;
    wire::HandshakeItems items;
    ASSERT_TRUE(session.open(server.address(), items)) << session.error();
    ASSERT_EQ(session.connect("Traced", "fred", "fredpw"), wire::RC_SUCCESS);
    EXPECT_EQ(column(session, "SELECT name FROM items WHERE id = 1"), "bolt");
    // Each statement's result is traced at this level.
    const std::string result = "S2: Statement::CreateResult() qualifier=Traced";
    ASSERT_TRUE(has(read_file(log), result)) << read_file(log);

    ASSERT_EQ(std::rename(log.c_str(), moved.c_str()), 0);
    ASSERT_EQ(kill(server.process().pid(), SIGHUP), 0);
    // The listener passes the hangup on; the handler makes the file afresh and says so in it.
    ASSERT_TRUE(vrex_test::wait_for_path(log, 30000)) << read_file(moved);
    EXPECT_TRUE(eventually([&] {
        return has(read_file(log), "SIGHUP received - log file '" + log + "' reopened");
    })) << read_file(log);
    // The session goes on, and what it does from now on lands in the new file only.
    const std::string old_text = read_file(moved);
    EXPECT_FALSE(has(old_text, "SIGHUP")) << old_text;
    EXPECT_FALSE(has(read_file(log), result));
    EXPECT_EQ(column(session, "SELECT name FROM items WHERE id = 2"), "nut");
    EXPECT_TRUE(has(read_file(log), result)) << read_file(log);
    EXPECT_EQ(read_file(moved), old_text);
    struct stat st = {};
    ASSERT_EQ(stat(log.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The server's own log was reopened as well.
    EXPECT_TRUE(has(server.log(), "SIGHUP received - log file reopened, still serving")) << server.log();
}

} // namespace
