// vrexodbcd as an administrator runs it: a hangup leaves it serving, and its log at the default
// level (no LogFlags) tells the start with what the configuration leaves open, each refused data
// source, a database lost under a session and a stop with the sessions that were running; vrexq's
// help and its connect failures.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/odbc_server.h"
#include "e2e/session_helpers.h"
#include "support/env_guard.h"

namespace {

using vrex_test::children_of;
using vrex_test::column;
using vrex_test::eventually;
using vrex_test::has;
using vrex_test::login;
using vrex_test::OdbcServer;

// The fixture's configuration with the log level back at its default.
const char* const kDefaultLevel = "LogFlags = *0\n";

TEST(Service, HangupDuringASessionKeepsServing) {
    OdbcServer server;
    ASSERT_TRUE(server.start(kDefaultLevel));
    wire::Session first;
    ASSERT_TRUE(login(first, server.address(), "fred", "fredpw"));

    ASSERT_EQ(kill(server.process().pid(), SIGHUP), 0);
    // The fixture logs to a file, which the hangup opens afresh.
    ASSERT_TRUE(eventually([&] {
        return has(server.log(), "SIGHUP received - log file reopened, still serving; ");
    })) << server.log();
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

// A session served inside the listener (-f) counts in the stop line as one in its own process does.
TEST(Service, StopCountsTheSessionServedInsideTheListener) {
    OdbcServer server;
    ASSERT_TRUE(server.start(kDefaultLevel, {"-f"}));
    wire::Session session;
    ASSERT_TRUE(login(session, server.address(), "fred", "fredpw"));
    EXPECT_EQ(column(session, "SELECT name FROM items WHERE id = 1"), "bolt");
    EXPECT_TRUE(server.handlers().empty()); // no process of its own
    int status = server.process().stop();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(has(server.log(), "Vrex ODBCD A.04.20 stopping on SIGTERM with 1 client session(s) running"))
        << server.log();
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
    const std::string out = vrex_test::read_file(dir.file("out"));
    EXPECT_EQ(out.rfind("usage: vrexq -s HOST:PORT -d DSN -u USER [-p PASSWORD] [-f] [-e SQL]...\n", 0), 0u)
        << out;
    // Each option has a line of its own that says what it does.
    for (const char* option : {"\n  -s HOST:PORT  the server", "\n  -d DSN        ", "\n  -u USER       ",
                               "\n  -p PASSWORD   ", "\n  -f            fetch the rows one by one",
                               "\n  -e SQL        a statement to run", "\n  --help        "})
        EXPECT_TRUE(has(out, option)) << option << "\n" << out;
}

// A connect that fails says where the server was looked for and why it was not reached, after the
// text that it is a connection failure.
TEST(Service, VrexqConnectFailureNamesAddressAndReason) {
    vrex_test::TempDir dir("vrexq-connect");
    // A port nobody listens on: bound, never listening, so the connect is refused.
    int holder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::getsockname(holder, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    const std::string port = std::to_string(ntohs(addr.sin_port));
    struct Case {
        std::string server;
        std::string line;
    };
    const Case cases[] = {
        {"127.0.0.1:" + port, "vrexq: connect: connection failure: 127.0.0.1:" + port + " (127.0.0.1 port " +
                                  port + "): Connection refused\n"},
        {"127.0.0.1:no-such-service",
         "vrexq: connect: connection failure: 127.0.0.1:no-such-service: unknown service\n"},
    };
    for (const Case& c : cases) {
        vrex_test::ChildProcess vrexq;
        const std::string out = dir.file("out-" + std::to_string(&c - cases));
        ASSERT_TRUE(
            vrexq.start(VREXQ_PATH, {"-s", c.server, "-d", "Shop", "-u", "fred", "-e", "SELECT 1"}, out));
        int status = vrexq.wait_exit();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
        EXPECT_EQ(vrex_test::read_file(out), c.line);
    }
    ::close(holder);
}

// The start warns at the default level of what the configuration leaves open: sessions in clear
// without an [Encryption] list, and PassKey passwords without a usable database key file.
TEST(Service, StartWarnsOfSessionsInClearAndAMissingKeyFile) {
    vrex_test::TempDir dir("start-warnings");
    const std::string key = dir.write("db.key", std::string(64, 'c') + "\n");
    const std::string no_key = dir.file("no-such-key");
    const std::string keyed = "[Keyed]\nDatabase = @DB@/SHOP\nLogin = dbuser\nPassKey = shop_db\n";
    const std::string encrypted = "[Encryption]\nOn = ALL\n";
    const std::string clear =
        "Warning: no [Encryption] list (On = ...): a session is encrypted only when its "
        "client asks; the others send passwords and rows in clear";
    const std::string unset =
        "Warning: the configuration names PassKey passwords, but ZV_DBKEYFILE is not set: "
        "the database key file is missing";
    const std::string unusable =
        "Warning: the configuration names PassKey passwords, but the database key file "
        "ZV_DBKEYFILE names (" +
        no_key + ") cannot be used";
    struct Case {
        std::string config;
        std::string dsn;
        const std::string* key_file; // null: ZV_DBKEYFILE not set
        std::vector<std::string> warnings;
    };
    const Case cases[] = {
        {"", "", nullptr, {clear}},
        {encrypted, "", nullptr, {}},
        {"[Encryption]\nOff = 10.0.0.0/8\n", "", nullptr, {}}, // a list, however narrow, is a choice
        {encrypted, keyed, nullptr, {unset}},
        {encrypted, keyed, &no_key, {unusable}},
        {"", keyed, &key, {clear}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config + c.dsn + (c.key_file != nullptr ? *c.key_file : ""));
        vrex_test::EnvGuard env;
        env.set("ZV_DBKEYFILE", c.key_file != nullptr ? c.key_file->c_str() : nullptr);
        OdbcServer server;
        ASSERT_TRUE(server.start(kDefaultLevel + c.config, {}, c.dsn));
        const std::string log = server.log();
        for (const std::string& warning : {clear, unset, unusable}) {
            bool expected = std::find(c.warnings.begin(), c.warnings.end(), warning) != c.warnings.end();
            EXPECT_EQ(has(log, warning), expected) << warning << "\n" << log;
        }
    }
}

} // namespace
