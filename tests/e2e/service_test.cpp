// vrexodbcd as an administrator runs it: a hangup leaves it serving, and its log at the default
// level (no LogFlags) tells the start, each refused data source, a database lost under a session
// and a stop with the sessions that were running.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/odbc_server.h"
#include "e2e/session_helpers.h"

namespace {

using vrex_test::column;
using vrex_test::eventually;
using vrex_test::login;
using vrex_test::OdbcServer;

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The child processes of pid (its client handlers): the log at the default level does not name
// them.
std::vector<pid_t> children_of(pid_t pid) {
    std::vector<pid_t> pids;
    std::error_code ec;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream in(task.path() / "children");
        for (pid_t child; in >> child;)
            pids.push_back(child);
    }
    return pids;
}

// The fixture's configuration with the log level back at its default.
const char* const kDefaultLevel = "LogFlags = *0\n";

TEST(Service, HangupDuringASessionKeepsServing) {
    OdbcServer server;
    ASSERT_TRUE(server.start(kDefaultLevel));
    wire::Session first;
    ASSERT_TRUE(login(first, server.address(), "fred", "fredpw"));

    ASSERT_EQ(kill(server.process().pid(), SIGHUP), 0);
    ASSERT_TRUE(eventually([&] { return has(server.log(), "SIGHUP received - still serving; "); }))
        << server.log();
    // The line names what only a restart changes.
    EXPECT_TRUE(has(server.log(), "read only at start (restart to change): the command line, Service,"));

    // The running session goes on, a hangup sent to its handler too is no end, and a new
    // connection is served.
    EXPECT_EQ(column(first, "SELECT name FROM items WHERE id = 1"), "bolt");
    std::vector<pid_t> handlers = children_of(server.process().pid());
    ASSERT_EQ(handlers.size(), 1u);
    ASSERT_EQ(kill(handlers[0], SIGHUP), 0);
    EXPECT_EQ(column(first, "SELECT name FROM items WHERE id = 2"), "nut");
    wire::Session second;
    ASSERT_TRUE(login(second, server.address(), "anne", "annepw"));
    EXPECT_EQ(column(second, "SELECT name FROM items WHERE id = 4"), "hinge");
    EXPECT_TRUE(server.process().running());
}

TEST(Service, DefaultLevelLogsRefusedDataSources) {
    OdbcServer server;
    // Private is offered to anne only; Sealed needs an encrypted session, which ours is not.
    ASSERT_TRUE(
        server.start(kDefaultLevel, {},
                     "[Private]\nDatabase = @DB@/SHOP\nLogin = dbuser\nPassword = dbpass\nUserList = anne\n"
                     "[Sealed]\nDatabase = @DB@/SHOP\nLogin = dbuser\nPassword = dbpass\nEncryption = 1\n"));
    EXPECT_TRUE(has(server.log(), "Vrex ODBCD A.04.20 started"));
    struct Case {
        std::string dsn;
        std::string line;
    };
    const Case cases[] = {
        {"Nowhere", "Data source 'Nowhere' refused for user 'fred' from 127.0.0.1: unknown data source"},
        {"Private", "Data source 'Private' refused for user 'fred' from 127.0.0.1: "},
        {"Sealed", "Data source 'Sealed' refused for user 'fred' from 127.0.0.1: secure connection required"},
        // A name from the client cannot break the line.
        {"Two\nLines", "Data source 'Two?Lines' refused for user 'fred' from 127.0.0.1: unknown data source"},
    };
    for (const Case& c : cases) {
        wire::Session session;
        ASSERT_TRUE(session.open(server.address(), {}));
        EXPECT_NE(session.connect(c.dsn, "fred", "fredpw"), wire::RC_SUCCESS) << c.dsn;
        EXPECT_TRUE(eventually([&] { return has(server.log(), c.line); })) << c.dsn << "\n" << server.log();
    }
    // The client's password never reaches the log; the session lines of level 1 stay away
    EXPECT_FALSE(has(server.log(), "fredpw"));
    // (the refused login's own line quotes the name: 'Nowhere': Invalid DSN).
    EXPECT_FALSE(has(server.log(), "Nowhere: Invalid DSN"));
}

TEST(Service, DefaultLevelLogsALostDatabaseAndTheStop) {
    OdbcServer server;
    ASSERT_TRUE(server.start(kDefaultLevel));
    wire::Session a, b;
    ASSERT_TRUE(login(a, server.address(), "fred", "fredpw"));
    ASSERT_TRUE(login(b, server.address(), "anne", "annepw"));
    EXPECT_EQ(column(a, "SELECT name FROM items WHERE id = 1"), "bolt");

    server.database().stop();
    EXPECT_EQ(column(a, "SELECT name FROM items WHERE id = 2"), "error");
    EXPECT_TRUE(eventually([&] { return has(server.log(), "Database connection lost: server 127.0.0.1:"); }))
        << server.log();

    // The stop names its signal and the two sessions still running, which end with the server.
    std::vector<pid_t> handlers = children_of(server.process().pid());
    ASSERT_EQ(handlers.size(), 2u);
    int status = server.process().stop();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(has(server.log(), "Vrex ODBCD A.04.20 stopping on SIGTERM with 2 client session(s) running"))
        << server.log();
    for (pid_t pid : handlers)
        EXPECT_TRUE(vrex_test::wait_process_end(pid, 20000)) << pid;
}

// vrexq's "--help": the usage on standard output and exit 0, with no settings store and no server.
TEST(Service, VrexqDoubleDashHelpPrintsTheUsage) {
    vrex_test::TempDir dir("vrexq-help");
    vrex_test::ChildProcess vrexq;
    ASSERT_TRUE(
        vrexq.start(VREXQ_PATH, {"--help"}, dir.file("out"),
                    {"VREX_REGISTRY_USER=" + dir.file("none"), "VREX_REGISTRY_MACHINE=" + dir.file("none")}));
    int status = vrexq.wait_exit();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(vrex_test::read_file(dir.file("out")),
              "usage: vrexq -s HOST:PORT -d DSN -u USER [-p PASSWORD] [-f] [-e SQL]...\n");
}

} // namespace
