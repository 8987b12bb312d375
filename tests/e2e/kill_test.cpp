// Processes killed under the server: a client handler inside an open transaction, and the
// listener itself with its handlers running.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "e2e/odbc_server.h"
#include "e2e/session_helpers.h"

namespace {

using vrex_test::column;
using vrex_test::eventually;
using vrex_test::login;
using vrex_test::OdbcServer;

// Row 10 is committed and row 11 is left pending, so a single kill shows both that committed work
// stays and that pending work goes.
TEST(Kill, HandlerKilledInsideATransactionLosesOnlyItsUncommittedChange) {
    OdbcServer server;
    ASSERT_TRUE(server.start());
    wire::Session writer;
    ASSERT_TRUE(login(writer, server.address(), "fred", "fredpw", "E2E-KILLED"));
    ASSERT_EQ(writer.set_autocommit(false), wire::RC_SUCCESS);
    EXPECT_EQ(column(writer, "INSERT INTO items (id, name, qty) VALUES (10, 'kept', 1)"), "");
    // Ends the transaction with a commit, as row 10 is still there for the reader below; the next
    // insert begins a new one.
    ASSERT_EQ(writer.transact(false), wire::RC_SUCCESS);
    EXPECT_EQ(column(writer, "INSERT INTO items (id, name, qty) VALUES (11, 'lost', 1)"), "");
    // The writer sees its own pending row, which proves that row 11 had reached the database
    // before the kill.
    EXPECT_EQ(column(writer, "SELECT name FROM items WHERE id >= 10 ORDER BY id"), "kept,lost");
    EXPECT_NE(server.http_get("/session").find("E2E-KILLED"), std::string::npos);

    std::vector<pid_t> pids = server.handlers();
    ASSERT_EQ(pids.size(), 1u);
    // SIGKILL cannot be caught, so the handler has no chance to roll back or sign off by itself.
    ASSERT_EQ(kill(pids[0], SIGKILL), 0);
    ASSERT_TRUE(vrex_test::wait_process_end(pids[0], 20000));

    wire::Session reader;
    ASSERT_TRUE(login(reader, server.address(), "anne", "annepw"));
    EXPECT_EQ(column(reader, "SELECT name FROM items WHERE id >= 10 ORDER BY id"), "kept");
    // The dead handler's entry may take a moment to leave the session page, so the page is asked
    // repeatedly.
    EXPECT_TRUE(
        eventually([&] { return server.http_get("/session").find("E2E-KILLED") == std::string::npos; }));
    // The listener says which handler died, and whose.
    EXPECT_NE(server.log().find("Client handler " + std::to_string(pids[0]) +
                                " for 127.0.0.1 (user fred) ended by signal 9"),
              std::string::npos)
        << server.log();
}

// Session b is opened but never logs in, so a handler still waiting for a login has to end as
// well. The killed listener cannot tell its handlers anything; they must notice its end
// themselves.
TEST(Kill, KilledListenerEndsItsHandlers) {
    OdbcServer server;
    ASSERT_TRUE(server.start());
    wire::Session a, b;
    ASSERT_TRUE(login(a, server.address(), "fred", "fredpw"));
    ASSERT_TRUE(b.open(server.address(), {}));
    std::vector<pid_t> pids = server.handlers();
    ASSERT_EQ(pids.size(), 2u);
    ASSERT_EQ(kill(server.process().pid(), SIGKILL), 0);
    for (pid_t pid : pids)
        EXPECT_TRUE(vrex_test::wait_process_end(pid, 20000)) << pid;
}

} // namespace
