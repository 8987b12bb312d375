// A server told to log to the system log on a machine that has none: every line would be lost, so
// it logs to standard error instead and says so at start; its client handlers' lines follow there.
#include <gtest/gtest.h>

#include <string>

#include "e2e/odbc_server.h"
#include "e2e/session_helpers.h"
#include "support/env_guard.h"

namespace {

using vrex_test::eventually;
using vrex_test::has;
using vrex_test::OdbcServer;

TEST(SystemLog, WithoutOneTheServerLogsToStandardErrorAndSaysSo) {
    vrex_test::TempDir dir("no-syslog");
    // A socket the system log needs and that is not there: the test runs as on a machine without
    // a system log, whether this one has one or not.
    const std::string missing = dir.file("log-socket");
    vrex_test::EnvGuard env;
    env.set("VREX_SYSLOG_SOCKET", missing.c_str());
    OdbcServer server;
    ASSERT_TRUE(server.start("", {"-l", "syslog"}));
    const std::string start = server.error_output();
    EXPECT_TRUE(has(start, "No system log (" + missing +
                               " is missing): logging to standard error; LogFile or -l "
                               "names a file instead"))
        << start;
    EXPECT_TRUE(has(start, "Listening for ODBC on 0.0.0.0:" + std::to_string(server.port()))) << start;
    // The fixture's LogFile is not used: -l chose the system log.
    EXPECT_EQ(server.log(), "");

    // A client handler's line reaches standard error as well.
    wire::Session session;
    ASSERT_TRUE(session.open(server.address(), {})) << session.error();
    EXPECT_NE(session.connect("Nowhere", "fred", "fredpw"), wire::RC_SUCCESS);
    EXPECT_TRUE(eventually([&] {
        return has(server.error_output(),
                   "Data source 'Nowhere' refused for user 'fred' from 127.0.0.1: unknown data source");
    })) << server.error_output();
}

} // namespace
