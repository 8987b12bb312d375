// vrexodbcd as a real process against one peer that holds connections without logging in: that
// peer gets at most its limit of handlers before login, another address still logs in, a login
// gives the peer its place back, and a flood of refused connections, or of handlers that fail,
// leaves a bounded log. The peers are addresses on loopback.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/odbc_server.h"
#include "e2e/session_helpers.h"

namespace {

using vrex_test::connect_from;
using vrex_test::OdbcServer;
using vrex_test::refused_from;

// A session from local through the handshake: its client handler runs and has not logged in.
bool handshake_from(wire::Session& session, const char* local, int port) {
    return session.open_socket(connect_from(local, port), {});
}

// The events that the rate-limited lines ending in mark tell: the first line one, each later line
// the count it carries. -1 when a later line carries none.
int events_told(const std::vector<std::string>& lines, const std::string& mark) {
    int told = lines.empty() ? 0 : 1;
    for (size_t i = 1; i < lines.size(); ++i) {
        const size_t at = lines[i].find(mark + " (");
        if (at == std::string::npos)
            return -1;
        told += std::stoi(lines[i].substr(at + mark.size() + 2));
    }
    return told;
}

TEST(PeerLimit, OneAddressHoldingConnectionsDoesNotKeepAnotherOut) {
    OdbcServer server;
    // Without a limit per peer, the first peer alone would take all six places.
    ASSERT_TRUE(server.start("MaxClients = 6\nMaxLoginsPerPeer = 3\n"));
    std::vector<std::unique_ptr<wire::Session>> held;
    for (int i = 0; i < 3; ++i) {
        held.push_back(std::make_unique<wire::Session>());
        ASSERT_TRUE(handshake_from(*held.back(), "127.0.0.1", server.port()))
            << i << ": " << held.back()->error();
    }
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(refused_from("127.0.0.1", server.port())) << i;

    // The other address logs in, twice, and its sessions work.
    wire::Session other1, other2;
    for (wire::Session* other : {&other1, &other2}) {
        ASSERT_TRUE(handshake_from(*other, "127.0.0.2", server.port())) << other->error();
        ASSERT_EQ(other->connect("Shop", "fred", "fredpw"), wire::RC_SUCCESS);
        EXPECT_EQ(vrex_test::column(*other, "SELECT name FROM items WHERE id = 1"), "bolt");
    }
    // A held connection that logs in gives its peer a place back.
    ASSERT_EQ(held[0]->connect("Shop", "anne", "annepw"), wire::RC_SUCCESS);
    wire::Session again;
    EXPECT_TRUE(handshake_from(again, "127.0.0.1", server.port())) << again.error();

    const std::string log = server.log();
    EXPECT_FALSE(vrex_test::lines_with(
                     log, "Too many connections not logged in from 127.0.0.1 (limit 3) - dropping connection")
                     .empty())
        << log;
    EXPECT_TRUE(vrex_test::lines_with(log, "Too many client handlers").empty()) << log;
}

TEST(PeerLimit, RepeatedRefusalsWriteABoundedNumberOfLogLines) {
    OdbcServer server;
    ASSERT_TRUE(server.start("MaxLoginsPerPeer = 1\n"));
    wire::Session holder;
    ASSERT_TRUE(handshake_from(holder, "127.0.0.1", server.port())) << holder.error();
    constexpr int kRefused = 60;
    for (int i = 0; i < kRefused; ++i)
        ASSERT_TRUE(refused_from("127.0.0.1", server.port())) << i;
    holder.close();
    // The stop tells the count that has not been logged yet.
    server.process().stop();

    const std::string mark =
        "Too many connections not logged in from 127.0.0.1 (limit 1) - dropping connection";
    const std::vector<std::string> lines = vrex_test::lines_with(server.log(), mark);
    // One line for the first refusal, one per minute with the count since (a slow run may take a
    // minute or two), one at the stop.
    ASSERT_GE(lines.size(), 2u) << server.log();
    EXPECT_LE(lines.size(), 4u) << server.log();
    EXPECT_EQ(lines[0].substr(lines[0].size() - mark.size()), mark);
    EXPECT_EQ(events_told(lines, mark), kRefused) << server.log();
}

// Handlers that end with a failure code (here each refused by [Access] at its start) are logged as
// the listener's refusals are: a burst costs the first line and a count, not a line each.
TEST(PeerLimit, ABurstOfFailingHandlersWritesABoundedNumberOfLogLines) {
    OdbcServer server;
    ASSERT_TRUE(server.start("MaxLoginsPerPeer = 64\n[Access]\nAllow = ALL\nDeny = 127.0.0.5\n"));
    constexpr int kBurst = 20;
    for (int i = 0; i < kBurst; ++i)
        ASSERT_TRUE(refused_from("127.0.0.5", server.port())) << i;
    const std::vector<pid_t> handlers = server.handlers();
    ASSERT_EQ(handlers.size(), static_cast<size_t>(kBurst));
    for (pid_t pid : handlers)
        ASSERT_TRUE(vrex_test::wait_process_end(pid, 20000)) << pid;
    // A handler leaves the session list only after the listener has taken its end.
    ASSERT_TRUE(vrex_test::eventually([&] {
        return server.http_get("/session").find("Number of active sessions: 0<p>") != std::string::npos;
    }));
    const std::string mark = "ended with exit code 1";
    // The first at once; the rest are held back for the minute (a slow run may pass one).
    EXPECT_LE(vrex_test::lines_with(server.log(), mark).size(), 2u) << server.log();
    server.process().stop(); // tells the count not logged yet

    const std::vector<std::string> lines = vrex_test::lines_with(server.log(), mark);
    ASSERT_GE(lines.size(), 2u) << server.log();
    EXPECT_LE(lines.size(), 4u) << server.log();
    EXPECT_NE(lines[0].find("for 127.0.0.5 (not logged in) " + mark), std::string::npos) << lines[0];
    EXPECT_EQ(events_told(lines, mark), kBurst) << server.log();
}

} // namespace
