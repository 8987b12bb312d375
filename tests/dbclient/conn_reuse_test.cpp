// Connection reuse: by name without regard to case, by address, and through the local-alias
// table; release and freeing of unused connections; server-name parsing.
#include "conn_test_util.h"
#include "dbclient/conn/server_name.h"
#include "support/param_name.h"

namespace {

// Counts by service alone, whatever host name was used, so a second connection to the same port
// under another name would raise the count. Dead entries can still be in the list and are skipped.
// The client is used unchecked, so a connection must have been opened before the call.
int live_connections_to(const std::string& service) {
    int n = 0;
    for (idb_server* s = idb__get_client(false)->servers; s; s = s->next)
        if (!s->dead && s->service == service)
            ++n;
    return n;
}

TEST_F(ConnTest, ReuseByNameIgnoresCase) {
    ASSERT_TRUE(start());
    idb_server* a = open("localhost");
    idb_server* b = open("LocalHost");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->references, 2);
    // One trace line for two opens shows that the second was answered without connecting.
    EXPECT_EQ(trace_count("idb__connect_server: peer_addr="), 1);
}

// The two host texts differ, so comparing names cannot find the first connection; the match has to
// come from the address and port.
TEST_F(ConnTest, ReuseByAddress) {
    ASSERT_TRUE(start());
    idb_server* a = open("127.0.0.1");
    idb_server* b = open("localhost"); // another name for the same address and port
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(live_connections_to(srv_.port_text()), 1);
}

TEST_F(ConnTest, LocalAliasFoldsIntoTheLocalConnection) {
    // [::1] reaches the same server as 127.0.0.1 under another address; the connection to it is
    // local because its peer and local addresses are equal.
    if (!start({"--listen", "127.0.0.1", "--listen", "::1"}))
        GTEST_SKIP() << "no IPv6 loopback";
    idb_server* local = open("127.0.0.1");
    ASSERT_NE(local, nullptr);
    // The alias path depends on this flag, so the test stops here if the first connection is not
    // seen as local.
    ASSERT_TRUE(local->local);
    // The new socket is closed again and the name becomes an alias of the local connection.
    EXPECT_EQ(open("[::1]"), local);
    EXPECT_EQ(trace_count("idb__open_connection: add local alias"), 1) << trace();
    // The count is 2 because the unknown address had to be connected to before it could be
    // recognised as local. The next open must leave it at 2.
    EXPECT_EQ(trace_count("idb__connect_server: peer_addr="), 2);
    // Known now: found without connecting.
    EXPECT_EQ(open("[::1]"), local);
    EXPECT_EQ(trace_count("idb__connect_server: peer_addr="), 2);
    // All three opens returned this connection, and each one counts as a reference, including the
    // two made through the alias.
    EXPECT_EQ(local->references, 3);
    EXPECT_EQ(live_connections_to(srv_.port_text()), 1);
    EXPECT_EQ(srv_.captured().size(), 1u); // one handshake only
}

// The open transaction is imitated by setting tx_level by hand. Both ways of freeing a connection,
// the release of its last reference and the sweep over unused ones, must respect it.
TEST_F(ConnTest, ReleaseFreesUnusedConnectionUnlessTransactionOpen) {
    ASSERT_TRUE(start());
    int32_t status[10] = {};
    idb_server* s = idb__open_connection("127.0.0.1", srv_.port_text().c_str(), status);
    ASSERT_NE(s, nullptr);
    idb_client* c = idb__get_client(false);
    c->tx_level = 1;
    // This gives up the only reference. From here on the test looks at the client's list and no
    // longer at s, which the last sweep frees.
    idb__server_release(s);
    EXPECT_EQ(live_connections_to(srv_.port_text()), 1); // kept while the transaction is open
    idb__close_unused_servers(c);
    EXPECT_EQ(live_connections_to(srv_.port_text()), 1);
    c->tx_level = 0;
    // Lowering the level frees nothing by itself; this sweep removes the connection that the
    // release had to keep.
    idb__close_unused_servers(c);
    EXPECT_EQ(live_connections_to(srv_.port_text()), 0);
}

TEST_F(ConnTest, MarkRelogonFlagsEveryConnection) {
    ASSERT_TRUE(start());
    idb_server* s = open();
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->relogon);
    // The call receives the client and not s, so the flag has to arrive through the client's own
    // connections.
    idb__mark_relogon(idb__get_client(false));
    EXPECT_TRUE(s->relogon);
}

// A null default_service leaves zelvdb as the service when the text names none. The text itself
// may be null too and then gives localhost.
struct ParseCase {
    const char* name;
    const char* text;
    const char* default_service;
    const char* host;
    const char* service;
};

// Supplies the name for vrex_test::ParamName. Names must differ between cases, since GoogleTest
// rejects duplicate test names in a suite.
std::string param_name(const ParseCase& c) {
    return c.name;
}

class ServerNameTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ServerNameTest, Splits) {
    const ParseCase& c = GetParam();
    // A std::string must not be built from a null pointer, hence the guard for the NullWithDefault
    // case.
    std::string original = c.text ? c.text : "";
    std::string host, service;
    idb__parse_server(c.text, c.default_service, host, service);
    EXPECT_EQ(host, c.host);
    EXPECT_EQ(service, c.service);
    if (c.text) {
        EXPECT_EQ(original, c.text); // the caller's text is left alone
    }
}

// Without brackets the text is split at its first colon, so fe80::1 gives host fe80 and service
// :1. An IPv6 address therefore needs brackets, which stay in the host: [::1]:5000 gives [::1] and
// 5000. A colon with nothing after it counts as no service, so dbhost: falls back to zelvdb.
INSTANTIATE_TEST_SUITE_P(Forms, ServerNameTest,
                         ::testing::Values(ParseCase{"HostOnly", "dbhost", nullptr, "dbhost", "zelvdb"},
                                           ParseCase{"HostAndPort", "dbhost:5000", nullptr, "dbhost", "5000"},
                                           ParseCase{"EmptyPort", "dbhost:", nullptr, "dbhost", "zelvdb"},
                                           ParseCase{"PortOnly", ":5000", nullptr, "localhost", "5000"},
                                           ParseCase{"BracketedWithPort", "[::1]:5000", nullptr, "[::1]",
                                                     "5000"},
                                           ParseCase{"BracketedWithDefault", "[::1]", "svc", "[::1]", "svc"},
                                           ParseCase{"Bracketed", "[::1]", nullptr, "[::1]", "zelvdb"},
                                           ParseCase{"UnbracketedIpv6", "fe80::1", nullptr, "fe80", ":1"},
                                           ParseCase{"EmptyWithDefault", "", "svc", "localhost", "svc"},
                                           ParseCase{"NullWithDefault", nullptr, "svc", "localhost", "svc"},
                                           ParseCase{"HostWithDefault", "dbhost", "svc", "dbhost", "svc"}),
                         vrex_test::ParamName());

// The same two strings go through all three calls, so each call must overwrite both. After :6000
// has stored 6000, the text far must bring the service back to zelvdb.
TEST(ServerNameDefaultTest, DefaultServerRules) {
    std::string host, service;
    idb__parse_server_default(1, nullptr, nullptr, host, service);
    EXPECT_EQ(host, "localhost");
    EXPECT_EQ(service, "zelvdb");
    idb__parse_server_default(1, ":6000", nullptr, host, service);
    EXPECT_EQ(host, "localhost");
    EXPECT_EQ(service, "6000");
    idb__parse_server_default(1, "far", nullptr, host, service);
    EXPECT_EQ(host, "far");
    EXPECT_EQ(service, "zelvdb");
}

} // namespace
