// A client that hangs up while its statement runs, against a real vrexodbcd: the client handler
// abandons the statement and ends (its database connections close with it, so the database server
// stops working for it), the log names the client, and the server goes on serving the others. The
// watch that sees the hang-up costs an idle session nothing: its handler sleeps until spoken to. A
// hangup storm from the start's first moment on neither stops the start nor loses the log.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/odbc_server.h"
#include "e2e/session_helpers.h"

namespace {

using vrex_test::column;
using vrex_test::eventually;
using vrex_test::has;
using vrex_test::login;
using vrex_test::OdbcServer;

// CPU time a process has used (user and system, in clock ticks); -1 once it is gone.
long cpu_ticks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long utime = 0;
    long stime = 0;
    // After the name: state is field 3; utime and stime are fields 14 and 15.
    for (int n = 3; n <= 15 && fields >> field; ++n) {
        if (n == 14)
            utime = std::stol(field);
        if (n == 15)
            stime = std::stol(field);
    }
    return utime + stime;
}

// The times each thread of a process has gone to sleep of its own accord (waits, time-outs), by
// thread id; empty unless every thread sleeps.
std::map<std::string, long> voluntary_switches(pid_t pid) {
    std::map<std::string, long> counts;
    std::error_code error;
    const std::string key = "voluntary_ctxt_switches:";
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream in(task.path() / "status");
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("State:", 0) == 0 && line.find("(sleeping)") == std::string::npos)
                return {};
            if (line.rfind(key, 0) == 0)
                counts[task.path().filename().string()] = std::stol(line.substr(key.size()));
        }
    }
    return counts;
}

// The counts once the process has settled: every thread sleeps, and two looks in a row agree (a
// thread just started, or one that has just answered, may still be on its way to sleep).
std::map<std::string, long> settled_switches(pid_t pid) {
    std::map<std::string, long> last;
    std::map<std::string, long> now;
    eventually([&] {
        now = voluntary_switches(pid);
        const bool same = !now.empty() && now == last;
        last = now;
        return same;
    });
    return now;
}

// Logs fred in to the Lots data source (one group and its lots on a chain, writable).
bool login_lots(wire::Session& session, const std::string& address) {
    wire::HandshakeItems items;
    items.platform = "LINUX";
    return session.open(address, items) && session.connect("Lots", "fred", "fredpw") == wire::RC_SUCCESS;
}

TEST(HangUp, TheHandlerOfAClientGoneMidStatementEnds) {
    OdbcServer server;
    ASSERT_TRUE(server.start("", {},
                             "[Lots]\nDatabase = @DB@/LOTS\nLogin = dbuser\nPassword = dbpass\n"
                             "EnableWrite = full\n"));
    wire::Session other;
    ASSERT_TRUE(login_lots(other, server.address())) << other.error();
    // 1,024 lots of one group: a three-way join along their chain counts 1,024^3 (a billion) rows,
    // each step a read of the database server, far longer than any wait of this test.
    for (int i = 0; i < 8; ++i)
        ASSERT_EQ(column(other, "INSERT INTO LOTS (LOT, GRP) SELECT LOT, GRP FROM LOTS"), "");
    ASSERT_EQ(column(other, "SELECT COUNT(*) FROM LOTS"), "1024");

    wire::Session leaving;
    ASSERT_TRUE(login_lots(leaving, server.address())) << leaving.error();
    const std::vector<pid_t> handlers = server.handlers();
    ASSERT_EQ(handlers.size(), 2u);
    const pid_t handler = handlers.back();
    const long ticks_before = cpu_ticks(handler);
    ASSERT_GE(ticks_before, 0);

    std::thread runner([&leaving] {
        uint32_t statement = 0;
        std::vector<wire::Column> columns;
        std::vector<std::vector<std::string>> rows;
        bool more = true;
        // The count is made as the first row is fetched.
        if (leaving.alloc_stmt(&statement) == wire::RC_SUCCESS &&
            leaving.exec_direct(statement,
                                "SELECT COUNT(*) FROM LOTS A, LOTS B, LOTS C "
                                "WHERE A.GRP = B.GRP AND B.GRP = C.GRP",
                                &columns) == wire::RC_SUCCESS)
            leaving.bulk_fetch(statement, columns, &rows, &more);
    });
    // The handler is at work on the join once it has spent a second of CPU past its login.
    const long tick = sysconf(_SC_CLK_TCK);
    EXPECT_TRUE(eventually([&] { return cpu_ticks(handler) > ticks_before + tick; }, 120000));
    ::shutdown(leaving.socket(), SHUT_RDWR);
    runner.join();

    EXPECT_TRUE(vrex_test::wait_process_end(handler, 60000)) << server.log();
    const std::string log = server.log();
    EXPECT_NE(log.find("(user fred) hung up during a request"), std::string::npos) << log;

    // The connected client was never disturbed, and new clients are served.
    EXPECT_EQ(column(other, "SELECT COUNT(*) FROM LOTS"), "1024");
    wire::Session next;
    ASSERT_TRUE(login_lots(next, server.address())) << next.error();
    EXPECT_EQ(column(next, "SELECT COUNT(*) FROM LOTS WHERE LOT = 1"), "256");
}

TEST(HangUp, IdleSessionsWakeNoThreadOfTheirHandlers) {
    OdbcServer server;
    ASSERT_TRUE(server.start());
    // One session only logged in, two that ran a statement (their watch has started).
    wire::Session sessions[3];
    for (wire::Session& session : sessions)
        ASSERT_TRUE(login(session, server.address(), "fred", "fredpw"));
    for (int i = 1; i < 3; ++i)
        ASSERT_EQ(column(sessions[i], "SELECT name FROM items WHERE id = 1"), "bolt");
    const std::vector<pid_t> handlers = server.handlers();
    ASSERT_EQ(handlers.size(), 3u);
    std::vector<std::map<std::string, long>> before;
    for (pid_t handler : handlers) {
        before.push_back(settled_switches(handler));
        ASSERT_FALSE(before.back().empty()) << handler;
    }
    // Long enough for a watch that looks at its socket twice a second to have done so a few times;
    // nothing is to end the handler.
    EXPECT_FALSE(vrex_test::wait_process_end(handlers[0], 1800));
    for (size_t i = 0; i < handlers.size(); ++i)
        EXPECT_EQ(voluntary_switches(handlers[i]), before[i]) << "handler " << i << " woke while idle";
    // Still served at once.
    EXPECT_EQ(column(sessions[0], "SELECT name FROM items WHERE id = 2"), "nut");
}

// A hangup sent to every process of the server (as killall -HUP or the service manager's kill
// does) while clients log in: a handler it reaches at any moment of its start goes on, so every
// login is served and no handler ends by the signal.
TEST(HangUp, AHangupToEveryProcessOfTheServerEndsNoHandler) {
    OdbcServer server;
    ASSERT_TRUE(server.start());
    const pid_t listener = server.process().pid();
    std::atomic<bool> done{false};
    std::atomic<long> sent{0};
    std::thread storm([&] {
        while (!done.load()) {
            kill(listener, SIGHUP);
            for (pid_t child : vrex_test::children_of(listener))
                if (kill(child, SIGHUP) == 0)
                    ++sent;
            // The storm's pace, as a signal every few milliseconds from outside would come.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    constexpr int kLogins = 12;
    int refused = 0;
    for (int i = 0; i < kLogins; ++i) {
        wire::Session session;
        wire::HandshakeItems items;
        if (!session.open(server.address(), items) ||
            session.connect("Shop", "fred", "fredpw") != wire::RC_SUCCESS)
            ++refused;
    }
    done = true;
    storm.join();
    // Every handler has ended (its client gone) before the log is read for how.
    for (pid_t handler : server.handlers())
        EXPECT_TRUE(vrex_test::wait_process_end(handler, 20000)) << handler;
    const std::string log = server.log();
    EXPECT_EQ(refused, 0) << log;
    EXPECT_EQ(vrex_test::lines_with(log, "ended by signal").size(), 0u) << log;
    EXPECT_GT(sent.load(), kLogins) << "the hangups reached too few handlers to tell";
    EXPECT_TRUE(has(log, "SIGHUP received - log file reopened, still serving"));
}

// The listener the test process started last: its child running the server's program, once that
// blocks SIGHUP (its signal thread takes them from then on; before, a hangup would end it); -1
// while there is none.
pid_t listener_taking_hangups() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::canonical(VREXODBCD_PATH, error);
    for (pid_t pid : vrex_test::children_of(getpid())) {
        const std::string proc = "/proc/" + std::to_string(pid);
        if (std::filesystem::read_symlink(proc + "/exe", error) != program)
            continue;
        std::ifstream status(proc + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("SigBlk:", 0) == 0 && (std::stoull(line.substr(7), nullptr, 16) & 1u) != 0)
                return pid;
    }
    return -1;
}

// A hangup every millisecond from the moment the starting server takes them: the log's reopen on
// the signal thread meets the start setting the log up, and must find it whole or not at all. The
// start completes, serves, and the log holds the reopens.
TEST(HangUp, AHangupStormFromTheStartsFirstMomentOn) {
    OdbcServer server;
    std::atomic<bool> done{false};
    std::atomic<long> sent{0};
    std::thread storm([&] {
        pid_t listener = -1;
        while (!done.load()) {
            if (listener < 0)
                listener = listener_taking_hangups();
            else if (kill(listener, SIGHUP) == 0)
                ++sent;
            // The storm's pace, as a signal every millisecond from outside would come.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const bool started = server.start();
    wire::Session session;
    const bool served = started && session.open(server.address(), {}) &&
                        session.connect("Shop", "fred", "fredpw") == wire::RC_SUCCESS;
    done = true;
    storm.join();
    ASSERT_TRUE(started) << server.error_output();
    EXPECT_TRUE(served) << server.log();
    EXPECT_GT(sent.load(), 0);
    EXPECT_TRUE(has(server.log(), "SIGHUP received - log file reopened, still serving")) << server.log();
}

} // namespace
