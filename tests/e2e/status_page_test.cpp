// vrexodbcd's status page as a real process against peers that hold its connections half-sent:
// the listener goes on accepting ODBC logins, other peers still get their pages, one peer gets at
// most its share of connections; refused peers are logged and unknown paths are not found; the
// listener's hex dumps of its page traffic stay whole among the lines of busy client handlers.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/odbc_server.h"
#include "e2e/session_helpers.h"
#include "wireclient/wire_session.h"

namespace {

using vrex_test::connect_from;
using vrex_test::OdbcServer;

// Status-page connections one peer may hold at once.
constexpr int kPerPeer = 4;
constexpr int kGuardSeconds = 30;

void guard(int s) {
    timeval bound{kGuardSeconds, 0};
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
}

// The whole answer to a GET of path from the loopback address local.
std::string get_from(const char* local, int port, const std::string& path) {
    const int s = connect_from(local, port);
    if (s < 0)
        return "no connection";
    guard(s);
    const std::string request = "GET " + path + " HTTP/1.0\r\n\r\n";
    std::string answer;
    if (send(s, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        char buffer[4096];
        for (ssize_t n; (n = recv(s, buffer, sizeof buffer, 0)) > 0;)
            answer.append(buffer, static_cast<size_t>(n));
    }
    close(s);
    return answer;
}

std::string status_line(const std::string& answer) {
    return answer.substr(0, answer.find("\r\n"));
}

TEST(StatusPage, HalfSentRequestsHoldNeitherTheListenerNorOtherPeers) {
    OdbcServer server;
    // H2: the end of each status-page connection is logged, in order with the listener's lines.
    ASSERT_TRUE(server.start("", {"-d", "D3H2"}));
    std::vector<int> held;
    for (int i = 0; i < kPerPeer; ++i) {
        const int s = connect_from("127.0.0.1", server.http_port());
        ASSERT_GE(s, 0);
        held.push_back(s);
        ASSERT_EQ(send(s, "G", 1, MSG_NOSIGNAL), 1);
    }
    // One more from that peer is closed at once, unanswered.
    const int extra = connect_from("127.0.0.1", server.http_port());
    ASSERT_GE(extra, 0);
    guard(extra);
    char byte;
    EXPECT_EQ(recv(extra, &byte, 1, 0), 0);
    close(extra);

    // A login from another address completes, and another peer reads a page, while the held
    // connections wait for the rest of their requests: the listener takes the ODBC connection
    // before any held connection has ended (each ends at its request's time limit).
    wire::Session session;
    ASSERT_TRUE(session.open_socket(connect_from("127.0.0.2", server.port()), {})) << session.error();
    EXPECT_EQ(session.connect("Shop", "fred", "fredpw"), wire::RC_SUCCESS);
    EXPECT_EQ(status_line(get_from("127.0.0.3", server.http_port(), "/session")), "HTTP/1.0 200 OK");
    const std::string log = server.log();
    const size_t accepted = log.find("Spawning client handler process");
    const size_t held_ended = log.find("HTTP finished 127.0.0.1\n");
    ASSERT_NE(accepted, std::string::npos) << log;
    EXPECT_TRUE(held_ended == std::string::npos || accepted < held_ended) << log;
    for (int s : held)
        close(s);
    EXPECT_NE(log.find("Too many status page connections from 127.0.0.1 (limit 4) - dropping connection"),
              std::string::npos)
        << log;
}

TEST(StatusPage, RefusedPeersAreLoggedAndUnknownPathsAreNotFound) {
    OdbcServer server;
    ASSERT_TRUE(server.start("[Access]\nAllow = ALL\nDeny = 127.0.0.5\n"));
    EXPECT_EQ(status_line(get_from("127.0.0.5", server.http_port(), "/config")),
              "HTTP/1.0 403 Permission denied");
    EXPECT_NE(server.log().find("Access denied - dropping HTTP connection from 127.0.0.5"), std::string::npos)
        << server.log();
    const struct {
        const char* path;
        const char* status;
    } cases[] = {
        {"/", "HTTP/1.0 200 OK"},
        {"/index", "HTTP/1.0 200 OK"},
        {"/config", "HTTP/1.0 200 OK"},
        {"/nosuch", "HTTP/1.0 404 Not Found"},
        {"/CONFIG", "HTTP/1.0 404 Not Found"},
        {"/config?x=1", "HTTP/1.0 404 Not Found"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(status_line(get_from("127.0.0.1", server.http_port(), c.path)), c.status) << c.path;
}

// Everything traced (*3): the listener dumps the bytes of each status page it sends and receives,
// while client handlers, tracing as much, have their lines copied into the same log. No line may
// be cut: every line that begins as a dump row is one row whole.
TEST(StatusPage, DumpRowsStayWholeAmongHandlerLines) {
    OdbcServer server;
    ASSERT_TRUE(server.start("LogFlags = *3\n"));
    std::atomic<bool> pages_done{false};
    std::vector<std::thread> sessions;
    for (int i = 0; i < 3; ++i)
        sessions.emplace_back([&] {
            while (!pages_done.load()) {
                wire::Session session;
                if (!session.open(server.address(), {}) ||
                    session.connect("Shop", "fred", "fredpw") != wire::RC_SUCCESS)
                    return;
                vrex_test::column(session, "SELECT name FROM items");
                session.disconnect();
            }
        });
    constexpr int kPages = 300;
    int answered = 0;
    for (int i = 0; i < kPages; ++i)
        answered += status_line(get_from("127.0.0.1", server.http_port(), "/session")) == "HTTP/1.0 200 OK";
    pages_done = true;
    for (std::thread& t : sessions)
        t.join();
    EXPECT_EQ(answered, kPages);
    static const std::regex row_start("^[0-9a-f]{3,8}: [0-9a-f ]{2}");
    static const std::regex row("^[0-9a-f]{3,8}:( [0-9a-f]{2}|   ){16} \\|[ -~]{16}\\|$");
    std::istringstream in(server.log());
    size_t rows = 0;
    std::vector<std::string> cut;
    for (std::string line; std::getline(in, line);) {
        if (!std::regex_search(line, row_start))
            continue;
        if (std::regex_match(line, row))
            ++rows;
        else if (cut.size() < 5)
            cut.push_back(line);
    }
    EXPECT_GT(rows, static_cast<size_t>(kPages) * 8);
    EXPECT_TRUE(cut.empty()) << cut.size() << " cut, the first: " << cut.front();
}

} // namespace
