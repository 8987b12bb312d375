// A data source's own log file, written by the client handlers of its sessions, rotated as
// logrotate does while a session runs: the file moved away, SIGHUP to the server, and the
// session's next lines in a new file of the configured name, made private as the first.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/odbc_server.h"
#include "e2e/running_edit_helpers.h"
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

// What is wrong with a line of a data source's log, or "" when it is a whole line of an entry: a
// stamped line (a trace line, or a protocol dump's head) holding no second stamp, or a whole row of
// a dump (16 bytes in hex and as text, or 64 as text).
std::string line_fault(const std::string& line) {
    static const std::regex stamp(R"((\d{4}-\d{2}-\d{2}|[A-Z][a-z]{2} \d{2}) \d{2}:\d{2}:\d{2} \( *\d+\) )");
    static const std::regex row(R"([0-9a-f]{3,}:(( [0-9a-f]{2}|   ){16} \|.{16}| \|.{64})\|)");
    if (std::regex_match(line, row) || line.empty() || line.rfind("buffer contains ", 0) == 0 ||
        line.rfind("** ", 0) == 0 || line == "... skipped ...")
        return "";
    std::smatch found;
    if (!std::regex_search(line, found, stamp) || found.position(0) != 0)
        return "not an entry's line";
    const std::string rest = found.suffix();
    return std::regex_search(rest, stamp) ? "two entries run together" : "";
}

// Sessions tracing their protocol into the data source's log while their handlers get a hangup
// every millisecond or so: each hangup points the log at its file afresh, and never inside an
// entry, so every line of the file is whole.
TEST(DataSourceLog, HangupsToTracingHandlersCutNoLine) {
    vrex_test::TempDir dir("dsn-log");
    const std::string log = dir.file("shop.log");
    OdbcServer server;
    ASSERT_TRUE(server.start("", {},
                             "[Traced]\nDatabase = @DB@/SHOP\nLogin = dbuser\nPassword = dbpass\nLogFile = " +
                                 log + "\nLogFlags = P2\n"));
    constexpr int kSessions = 3;
    constexpr int kStatements = 25;
    std::atomic<bool> done{false};
    std::atomic<long> sent{0};
    std::thread storm([&] {
        while (!done.load()) {
            for (pid_t child : vrex_test::children_of(server.process().pid()))
                if (kill(child, SIGHUP) == 0)
                    ++sent;
            // The storm's pace, as signals from outside would come.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    std::atomic<int> wrong{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < kSessions; ++c)
        clients.emplace_back([&] {
            wire::Session session;
            wire::HandshakeItems items;
            if (!session.open(server.address(), items) ||
                session.connect("Traced", "fred", "fredpw") != wire::RC_SUCCESS) {
                ++wrong;
                return;
            }
            for (int i = 0; i < kStatements; ++i)
                if (column(session, "SELECT name FROM items WHERE id = 1") != "bolt")
                    ++wrong;
        });
    for (std::thread& client : clients)
        client.join();
    done = true;
    storm.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_GT(sent.load(), kSessions) << "the hangups reached too few handlers to tell";
    for (pid_t pid : server.handlers())
        EXPECT_TRUE(vrex_test::wait_process_end(pid, 20000)) << pid;
    const std::string text = read_file(log);
    EXPECT_TRUE(has(text, "SIGHUP received - log file '" + log + "' reopened"));
    std::istringstream in(text);
    int lines = 0;
    int faults = 0;
    for (std::string line; std::getline(in, line); ++lines)
        if (const std::string fault = line_fault(line); !fault.empty() && ++faults <= 5)
            ADD_FAILURE() << fault << ": " << line;
    EXPECT_EQ(faults, 0) << "of " << lines << " lines";
}

// Several sessions tracing their protocol through their handlers' output into the server's own
// log, which the listener shares among them: a handler's read may end inside a line, yet every
// line of the log is one process's whole line.
TEST(DataSourceLog, TracingHandlersWriteWholeLinesIntoTheServerLog) {
    OdbcServer server;
    ASSERT_TRUE(server.start("LogFlags = D3P2\n"));
    constexpr int kSessions = 6;
    constexpr int kStatements = 30;
    std::atomic<int> wrong{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < kSessions; ++c)
        clients.emplace_back([&] {
            wire::Session session;
            if (!login(session, server.address(), "fred", "fredpw")) {
                ++wrong;
                return;
            }
            for (int i = 0; i < kStatements; ++i)
                if (column(session, "SELECT name FROM items ORDER BY id") !=
                    "bolt,nut,washer <&>,hinge,bracket")
                    ++wrong;
        });
    for (std::thread& client : clients)
        client.join();
    EXPECT_EQ(wrong.load(), 0);
    for (pid_t pid : server.handlers())
        EXPECT_TRUE(vrex_test::wait_process_end(pid, 20000)) << pid;
    EXPECT_NE(server.process().stop(), -1);
    std::istringstream in(server.log());
    int lines = 0;
    int handler_lines = 0;
    int faults = 0;
    for (std::string line; std::getline(in, line); ++lines) {
        handler_lines += has(line, " P2: ");
        if (const std::string fault = line_fault(line); !fault.empty() && ++faults <= 5)
            ADD_FAILURE() << fault << ": " << line;
    }
    EXPECT_EQ(faults, 0) << "of " << lines << " lines";
    EXPECT_GT(handler_lines, kSessions * kStatements) << "too few traced lines to tell";
}

// An edit that points one data source's LogFile at another's user file: logins to that data
// source are refused, with the reason logged, before a line goes into the file; the data source
// whose file it is goes on serving its users.
TEST(DataSourceLog, AnEditThatLogsIntoAnotherDataSourcesUserFileRefusesItsLogins) {
    OdbcServer server;
    const std::string users = "[ann]\nPassword = annpw\n";
    const std::string orders_users = server.file("etc/orders.user");
    server.before_start([&] { server.rewrite("etc/orders.user", users); });
    ASSERT_TRUE(server.start(
        "", {},
        "[Orders]\nDatabase = @DB@/SHOP\nLogin = dbuser\nPassword = dbpass\nUserFile = " + orders_users +
            "\n[Other]\nDatabase = @DB@/SHOP\nLogin = dbuser\nPassword = dbpass\n"));
    ASSERT_EQ(vrex_test::login_as(server, "fred", "fredpw", "Other"), 0);
    ASSERT_EQ(vrex_test::login_as(server, "ann", "annpw", "Orders"), 0);

    // Other's section ends the file.
    server.rewrite("etc/odbc.dsn", read_file(server.file("etc/odbc.dsn")) + "LogFile = " + orders_users +
                                       "\nLogFlags = S3\n");
    EXPECT_EQ(vrex_test::login_as(server, "fred", "fredpw", "Other"), -1);
    EXPECT_TRUE(eventually([&] {
        return has(server.log(),
                   "[OTHER].LOGFILE='" + orders_users + "' in " + server.file("etc/odbc.dsn") + " line ") &&
               has(server.log(),
                   "(it is the user file of data source [ORDERS] " + orders_users + ": refused)");
    })) << server.log();
    EXPECT_EQ(vrex_test::login_as(server, "ann", "annpw", "Orders"), 0) << server.log();
    EXPECT_EQ(vrex_test::login_as(server, "fred", "fredpw", "Shop"), 0) << server.log();
    EXPECT_EQ(read_file(orders_users), users);
}

} // namespace
