// vrexodbcd's status page as a real process against peers that hold its connections half-sent:
// the listener goes on accepting ODBC logins, other peers still get their pages, one peer gets at
// most its share of connections; refused peers are logged and unknown paths are not found.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "e2e/odbc_server.h"
#include "e2e/session_helpers.h"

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

} // namespace
