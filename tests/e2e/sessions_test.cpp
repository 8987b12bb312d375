// vrexodbcd as a real process: each client served by its own client handler, registrations and
// logins on the session page, refused peers, the renewed key pair, the in-process mode, what a
// client handler inherits, and no zombies left behind.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <set>
#include <string>

#include "common/tcputil.h"
#include "e2e/odbc_server.h"
#include "e2e/session_helpers.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace {

using vrex_test::column;
using vrex_test::eventually;
using vrex_test::login;
using vrex_test::OdbcServer;

const char* const kNames[] = {"bolt", "nut", "washer <&>", "hinge", "bracket"};

TEST(Server, TwentyClientsInParallelEachWithItsOwnHandler) {
    OdbcServer server;
    ASSERT_TRUE(server.start());
    constexpr int kClients = 20;
    vrex_test::TempDir out("vrexq");
    std::vector<std::unique_ptr<vrex_test::ChildProcess>> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.push_back(std::make_unique<vrex_test::ChildProcess>());
        std::string sql = "SELECT name FROM items WHERE id = " + std::to_string(i % 5 + 1);
        ASSERT_TRUE(clients.back()->start(VREXQ_PATH,
                                          {"-s", server.address(), "-d", "Shop", "-u", "fred", "-e", sql},
                                          out.file(std::to_string(i)), {"VREXQ_PASSWORD=fredpw"}));
    }
    for (int i = 0; i < kClients; ++i) {
        SCOPED_TRACE(i);
        int status = clients[i]->wait_exit();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ(vrex_test::read_file(out.file(std::to_string(i))),
                  std::string("name\n") + kNames[i % 5] + "\n(1 rows)\n");
    }
    std::vector<pid_t> handlers = server.handlers();
    std::set<pid_t> distinct(handlers.begin(), handlers.end());
    EXPECT_EQ(handlers.size(), static_cast<size_t>(kClients));
    EXPECT_EQ(distinct.size(), static_cast<size_t>(kClients));
    EXPECT_EQ(distinct.count(server.process().pid()), 0u);
}

TEST(Server, SessionPageShowsRegistrationsAndLogins) {
    OdbcServer server;
    ASSERT_TRUE(server.start());
    wire::Session fred, anne, anonymous;
    ASSERT_TRUE(login(fred, server.address(), "fred", "fredpw", "E2E-ONE"));
    ASSERT_TRUE(login(anne, server.address(), "anne", "annepw", "E2E-TWO"));
    wire::HandshakeItems items;
    items.platform = "E2E-<&>";
    ASSERT_TRUE(anonymous.open(server.address(), items));

    std::string page = server.http_get("/session");
    EXPECT_NE(page.find("Number of active sessions: 3<p>"), std::string::npos) << page;
    std::vector<pid_t> pids = server.handlers();
    ASSERT_EQ(pids.size(), 3u);
    for (auto [pid, user, platform] :
         {std::tuple{pids[0], "fred", "E2E-ONE"}, std::tuple{pids[1], "anne", "E2E-TWO"},
          std::tuple{pids[2], "-", "E2E-&lt;&amp;&gt;"}}) {
        std::string row = "<td>" + std::to_string(pid) + "</td><td>" + user +
                          "</td><td>127.0.0.1</td><td>127.0.0.1</td><td>" + platform + "</td>";
        EXPECT_NE(page.find(row), std::string::npos) << row << "\n" << page;
    }
    // A session that ends leaves the page once its process is gone.
    EXPECT_EQ(fred.disconnect(), wire::RC_SUCCESS);
    fred.close();
    ASSERT_TRUE(vrex_test::wait_process_end(pids[0], 20000));
    EXPECT_TRUE(eventually([&] { return server.http_get("/session").find("E2E-ONE") == std::string::npos; }));
    EXPECT_NE(server.http_get("/session").find("Number of active sessions: 2<p>"), std::string::npos);
}

TEST(Server, DeniedPeerIsDroppedBeforeAnyHandshakeByte) {
    OdbcServer server;
    ASSERT_TRUE(server.start("[Access]\nDeny = 127.0.0.1\n"));
    int socket = net_connect(server.address().c_str(), "vrexodbc");
    ASSERT_GE(socket, 0);
    char byte;
    EXPECT_EQ(recv(socket, &byte, 1, 0), 0); // closed, nothing sent
    net_disconnect(socket);
    EXPECT_TRUE(eventually([&] {
        return server.log().find("Access denied - dropping connection from 127.0.0.1") != std::string::npos;
    }));
}

// The renewal counts poll rounds; each ODBC connection turns the loop, so a renewal after one
// minute's worth of rounds comes without waiting a minute. (Connections over the peer's limit
// before login are closed by the listener itself, so they cost no handler.)
TEST(Server, SecureSessionReceivesTheRenewedPublicKey) {
    OdbcServer server;
    ASSERT_TRUE(server.start("MaxLoginsPerPeer = 1\n[Encryption]\nOn = ALL\nKeyRefreshInterval = 1\n"));
    wire::Session session;
    ASSERT_TRUE(login(session, server.address(), "fred", "fredpw"));
    ASSERT_TRUE(session.secure());
    EXPECT_EQ(column(session, "SELECT name FROM items WHERE id = 1"), "bolt");
    EXPECT_EQ(session.renewed_keys(), 0);
    wire::Session pending; // holds the peer's one place before login
    ASSERT_TRUE(pending.open(server.address(), {})) << pending.error();
    for (int i = 0; i < 70; ++i) {
        const int s = vrex_test::connect_from("127.0.0.1", server.port());
        ASSERT_GE(s, 0);
        timeval guard{20, 0};
        setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
        char byte;
        EXPECT_EQ(recv(s, &byte, 1, 0), 0); // closed at once by the listener
        ::close(s);
    }
    EXPECT_NE(server.log().find("Refreshing RSA private/public key pair."), std::string::npos);
    // The next reply carries the new public key; the request after it a new session key.
    EXPECT_EQ(column(session, "SELECT name FROM items WHERE id = 2"), "nut");
    EXPECT_EQ(session.renewed_keys(), 1);
    EXPECT_EQ(column(session, "SELECT name FROM items WHERE id = 3"), "washer <&>");
}

TEST(Server, InProcessModeServesConnectionsItself) {
    OdbcServer server;
    ASSERT_TRUE(server.start("", {"-f"}));
    for (const char* user : {"fred", "anne"}) {
        wire::Session session;
        ASSERT_TRUE(login(session, server.address(), user, std::string(user) + "pw"));
        EXPECT_EQ(column(session, "SELECT name FROM items WHERE id = 4"), "hinge");
        // While it serves a session the listener answers nothing else: the next connection waits.
        EXPECT_EQ(session.disconnect(), wire::RC_SUCCESS);
    }
    // No process of their own, so nothing on the session page.
    EXPECT_TRUE(server.handlers().empty());
    EXPECT_NE(server.http_get("/session").find("Number of active sessions: 0<p>"), std::string::npos);
}

// What /proc says a descriptor is ("socket:[...]", "anon_inode:[pidfd]", "/memfd:...").
std::string fd_kind(pid_t pid, int fd) {
    char link[256] = "";
    std::string path = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
    ssize_t n = readlink(path.c_str(), link, sizeof link - 1);
    return n > 0 ? std::string(link, static_cast<size_t>(n)) : "";
}

TEST(Server, ClientHandlerHoldsOnlyWhatItInherits) {
    OdbcServer server;
    ASSERT_TRUE(server.start());
    // A second handler must not see the first one's connection, nor the listen sockets.
    wire::Session first, second;
    ASSERT_TRUE(first.open(server.address(), {}));
    ASSERT_TRUE(second.open(server.address(), {}));
    std::vector<pid_t> pids = server.handlers();
    ASSERT_EQ(pids.size(), 2u);
    int parent = -1, socket = -1, segment = -1;
    ASSERT_TRUE(server.handler_descriptors(1, &parent, &socket, &segment));
    pid_t pid = pids[1];
    EXPECT_EQ(fd_kind(pid, parent), "anon_inode:[pidfd]");
    EXPECT_EQ(fd_kind(pid, socket).rfind("socket:", 0), 0u);
    EXPECT_EQ(fd_kind(pid, segment).rfind("/memfd:", 0), 0u);
    // Besides the segment, memory files hold the configuration files as the listener checked them.
    int sockets = 0, segments = 0, pidfds = 0, config_copies = 0;
    std::string dir = "/proc/" + std::to_string(pid) + "/fd";
    DIR* d = opendir(dir.c_str());
    ASSERT_NE(d, nullptr);
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.')
            continue;
        std::string kind = fd_kind(pid, std::atoi(e->d_name));
        sockets += kind.rfind("socket:", 0) == 0;
        const bool config_copy = kind.rfind("/memfd:vrex-config", 0) == 0;
        config_copies += config_copy;
        segments += kind.rfind("/memfd:", 0) == 0 && !config_copy;
        pidfds += kind == "anon_inode:[pidfd]";
    }
    closedir(d);
    EXPECT_EQ(sockets, 1);
    EXPECT_EQ(segments, 1);
    EXPECT_GT(config_copies, 0);
    EXPECT_EQ(pidfds, 1);
    for (int fd = 0; fd <= 2; ++fd)
        EXPECT_FALSE(fd_kind(pid, fd).empty()) << fd;
}

// The children of a process, over all its threads.
std::string children_of(pid_t pid) {
    std::string all;
    std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* d = opendir(tasks.c_str());
    if (d == nullptr)
        return all;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] != '.')
            all += vrex_test::read_file(tasks + "/" + e->d_name + "/children");
    }
    closedir(d);
    return all;
}

TEST(Server, NoZombiesAfterManySessions) {
    OdbcServer server;
    ASSERT_TRUE(server.start());
    for (int i = 0; i < 16; ++i) {
        wire::Session session;
        ASSERT_TRUE(login(session, server.address(), "fred", "fredpw"));
        // Every other one just drops its connection.
        if (i % 2 == 0) {
            EXPECT_EQ(session.disconnect(), wire::RC_SUCCESS);
        }
    }
    EXPECT_EQ(server.handlers().size(), 16u);
    // Ended handlers are reaped by the listener: none stays its child.
    pid_t listener = server.process().pid();
    EXPECT_TRUE(eventually([&] { return children_of(listener).find_first_not_of(' ') == std::string::npos; }))
        << children_of(listener);
}

} // namespace
