// Handshake and request exchange of the client library against a real zvdbsrv process: the exact
// handshake request bytes, both server byte orders, the stored server values, and the handshake
// refusals.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "conn_test_util.h"
#include "support/full_listener.h"
#include "support/param_name.h"

namespace {

std::vector<unsigned char> bytes_of(const std::string& s, bool nul) {
    std::vector<unsigned char> v(s.begin(), s.end());
    if (nul)
        v.push_back(0);
    return v;
}

void append(std::vector<unsigned char>& to, const std::vector<unsigned char>& more) {
    const size_t at = to.size();
    to.resize(at + more.size());
    std::copy(more.begin(), more.end(), to.begin() + static_cast<std::ptrdiff_t>(at));
}

std::string os_user() {
    struct passwd* pw = getpwuid(geteuid());
    return pw ? pw->pw_name : "";
}

TEST_F(ConnTest, HandshakeRequestBytesAreExact) {
    ASSERT_TRUE(start());
    ASSERT_NE(open(), nullptr);
    const std::string user = os_user();
    ASSERT_LE(user.size(), 80u);
    std::vector<unsigned char> body = {'Z',  'V',  '.',  'D', 'B', 'S', 'R', 'V', 0x00, 0x18, 0x04,
                                       0xd2, 0x00, 0x06, 'W', 'I', 'N', '3', '2', 0x00, 0x00, 0x0a,
                                       'I',  'S',  'O',  '8', '8', '5', '9', '/', '1',  0x00};
    body.push_back(0x00);
    body.push_back(static_cast<unsigned char>(user.size() + 1));
    append(body, bytes_of(user, true));
    std::vector<unsigned char> frame = {0, 0, 0, static_cast<unsigned char>(body.size())};
    append(frame, body);
    auto lines = srv_.captured();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], vrex_test::hex_bytes(frame));
}

TEST_F(ConnTest, HandshakeValuesAreStored) {
    ASSERT_TRUE(start({"--revision", "30", "--byte-order", "4321", "--platform", "HPUX", "--charset",
                       "HP-ROMAN8", "--capabilities", "0x4012", "--max-size", "0", "--challenge", "c0ffee"}));
    idb_server* s = open();
    ASSERT_NE(s, nullptr) << trace();
    EXPECT_EQ(s->protocol_revision, 30);
    EXPECT_EQ(s->byte_order, 4321u);
    EXPECT_EQ(s->platform, "HPUX");
    EXPECT_EQ(s->charset_name, "HP-ROMAN8");
    EXPECT_EQ(s->charset_id, 0);
    EXPECT_EQ(s->capabilities, 0x4012u);
    EXPECT_EQ(s->max_reply, 1048576u);
    EXPECT_EQ(s->challenge, "c0ffee");
    EXPECT_TRUE(s->local);
    EXPECT_EQ(s->request_id, 0);
}

TEST_F(ConnTest, HugeAnnouncedReplySizeIsCapped) {
    ASSERT_TRUE(start({"--max-size", "4294967295"}));
    idb_server* s = open();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->max_reply, IDB_MAX_REPLY_CAP);
}

// The API compatibility request 10/3 and a status block, in both server byte orders: the
// request's integers and the reply's values must be swapped exactly when the order is 4321.
struct OrderCase {
    const char* order;
    const char* compat_frame; // 10/3 request as captured
};

std::string param_name(const OrderCase& c) {
    return c.order;
}

class ConnOrderTest : public ConnTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(ConnOrderTest, CompatRequestAndStatusBlock) {
    ASSERT_TRUE(start({"--byte-order", GetParam().order, "--fault", "3/77=cond:-31"}));
    ASSERT_EQ(idb_ctl(IDBCTL_SET_API_COMPAT, 9000), 0);
    idb_server* s = open();
    ASSERT_NE(s, nullptr);
    auto lines = srv_.captured();
    ASSERT_EQ(lines.size(), 2u);
    // After the length prefix: magic, version 8 under compat 9000, byte order 1234.
    EXPECT_EQ(lines[0].substr(12, 35), "5a 56 2e 44 42 53 52 56 00 08 04 d2");
    EXPECT_EQ(lines[1], GetParam().compat_frame);
    EXPECT_EQ(trace_count("idb__connect_server: compat = 18 2328"), 1);

    ASSERT_EQ(probe(s), 0);
    int32_t status[10] = {0, 5, 5, 5, 5, 5, 5, 5, 5, 5};
    ASSERT_EQ(idb__get_status(buffer(), status), 0);
    EXPECT_EQ(status[0], -31);
    EXPECT_EQ(status[1], 5); // mask bit clear: kept
}

INSTANTIATE_TEST_SUITE_P(Orders, ConnOrderTest,
                         ::testing::Values(OrderCase{"4321", "00 00 00 0a 00 01 00 0a 00 03 00 18 23 28"},
                                           OrderCase{"1234", "00 00 00 0a 01 00 0a 00 03 00 18 00 28 23"}),
                         vrex_test::ParamName());

struct RefusedHandshake {
    std::vector<std::string> settings;
    const char* trace_text;
};

// Named by the server settings that make the handshake fail.
std::string param_name(const RefusedHandshake& c) {
    std::string name;
    for (const auto& s : c.settings)
        name += s + " ";
    return name;
}

class ConnHandshakeRefusalTest : public ConnTest, public ::testing::WithParamInterface<RefusedHandshake> {};

TEST_P(ConnHandshakeRefusalTest, ConnectionFails) {
    ASSERT_TRUE(start(GetParam().settings));
    EXPECT_EQ(open(), nullptr);
    EXPECT_EQ(idb__last_status, S_REMOTE);
    EXPECT_EQ(idb__last_subcode, IDB_SUB_MEMORY);
    EXPECT_EQ(trace_count(GetParam().trace_text), 1) << trace();
    idb_client* c = idb__get_client(false);
    for (idb_server* s = c->servers; s; s = s->next)
        EXPECT_NE(s->service, srv_.port_text());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConnHandshakeRefusalTest,
    ::testing::Values(RefusedHandshake{{"--revision", "256"}, "incompatible server protocol_revision = 100"},
                      RefusedHandshake{{"--charset", "KOI8-R"}, "Server uses unrecognized charset KOI8-R"},
                      RefusedHandshake{{"--fault", "handshake=refuse:3:no thanks"}, "server: no thanks"},
                      RefusedHandshake{{"--fault", "handshake=drop"}, "idb__connection_is_dead()"},
                      RefusedHandshake{{"--challenge", std::string(300, 'c')},
                                       "server message size exceeds limit"}),
    vrex_test::ParamName());

TEST_F(ConnTest, ServerCharsetSettingOverridesAnnouncement) {
    ASSERT_TRUE(start({"--charset", "KOI8-R"}));
    ASSERT_EQ(idb_ctl(IDBCTL_SET_SERVER_CHARSET, 0), 0);
    idb_server* s = open();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->charset_id, 0);
}

TEST_F(ConnTest, UnreachableServerGivesConnectFailure) {
    ASSERT_TRUE(start());
    std::string port = srv_.port_text();
    ASSERT_EQ(srv_.stop() & 0x7f, 0);
    int32_t status[10] = {};
    EXPECT_EQ(idb__open_connection("127.0.0.1", port.c_str(), status), nullptr);
    EXPECT_EQ(idb__last_status, S_REMOTE);
    EXPECT_EQ(idb__last_subcode, IDB_SUB_CONNECT);
}

// A server that a caller does not trust may stay silent: under the library's time-out a connect
// that is never answered, and a reply that never comes, fail in time instead of waiting for ever.
TEST_F(ConnTest, TimeOutEndsTheWaitForASilentServer) {
    gdebug_set_flags_ex("P2X1", 0);
    ASSERT_EQ(idb_ctl(IDBCTL_SET_TIMEOUT, 300), 0);
    // Accepts (the system completes the connection into its queue) and never says a word.
    int silent = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(silent, 4), 0);
    ASSERT_EQ(getsockname(silent, reinterpret_cast<sockaddr*>(&a), &len), 0);
    int32_t status[10] = {};
    EXPECT_EQ(idb__open_connection("127.0.0.1", std::to_string(ntohs(a.sin_port)).c_str(), status), nullptr);
    EXPECT_EQ(idb__last_status, S_REMOTE);
    EXPECT_EQ(trace_count("net_recv: no reply within 300 ms"), 1) << trace();
    close(silent);
    // A connect that is never answered.
    vrex_test::FullListener full;
    ASSERT_TRUE(full.open("127.0.0.1"));
    EXPECT_EQ(idb__open_connection("127.0.0.1", std::to_string(full.port()).c_str(), status), nullptr);
    EXPECT_EQ(idb__last_status, S_REMOTE);
    EXPECT_EQ(idb__last_subcode, IDB_SUB_CONNECT);
}

} // namespace
