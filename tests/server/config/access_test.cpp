// Access and encryption rules judged against real peers: IPv4 clients bound to addresses of
// 127.0.0.0/8 (all loopback), the IPv6 loopback, an IPv4-mapped peer and a local socket pair.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "server/config/access.h"
#include "server/config/config.h"
#include "server/config/config_fixture.h"
#include "support/trace_capture.h"

namespace {

using vrex_test::TraceCapture;

// The server side of one connection (the accepted socket) and its client.
struct Peer {
    // -1 marks a descriptor not opened yet. The destructor skips it, so a Peer whose connection
    // failed halfway still closes just what it has.
    int server = -1;
    int client = -1;
    Peer() = default;
    // A copy would own the same descriptors and close them a second time, by when the numbers may
    // belong to other sockets.
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;
    ~Peer() {
        for (int fd : {server, client})
            if (fd >= 0)
                close(fd);
    }
};

// Connects a client bound to from (IPv4) to a listener on 127.0.0.1, or, with mapped, to an IPv6
// listener that takes IPv4 connections (its peer is then ::ffff:from).
bool connect_v4(Peer& p, const char* from, bool mapped = false) {
    int listener = socket(mapped ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
    if (listener < 0)
        return false;
    // Large enough for either address family. It is zeroed, so the port is 0 and the system picks
    // a free one, which getsockname reads back below.
    sockaddr_storage ss{};
    socklen_t len;
    if (mapped) {
        int off = 0;
        // Has to come before bind. Where IPv6 sockets default to IPv6 only, the listener would
        // otherwise not take the IPv4 client.
        setsockopt(listener, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
        auto* a6 = reinterpret_cast<sockaddr_in6*>(&ss);
        a6->sin6_family = AF_INET6;
        inet_pton(AF_INET6, "::ffff:127.0.0.1", &a6->sin6_addr);
        len = sizeof *a6;
    } else {
        auto* a4 = reinterpret_cast<sockaddr_in*>(&ss);
        a4->sin_family = AF_INET;
        a4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        len = sizeof *a4;
    }
    // The chain stops at the first failure. getsockname overwrites ss with the bound address, and
    // without it the port read next would still be 0.
    bool ok = bind(listener, reinterpret_cast<sockaddr*>(&ss), len) == 0 && listen(listener, 1) == 0 &&
              getsockname(listener, reinterpret_cast<sockaddr*>(&ss), &len) == 0;
    uint16_t port = mapped ? ntohs(reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port)
                           : ntohs(reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
    p.client = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in local{}, remote{};
    // The local port stays 0, so only the client's address is fixed and many cases can use the
    // same one without agreeing on ports.
    local.sin_family = remote.sin_family = AF_INET;
    inet_pton(AF_INET, from, &local.sin_addr);
    remote.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    remote.sin_port = htons(port);
    // The connection completes in the listener's backlog of 1, so a blocking connect returns
    // although nobody has called accept yet.
    ok = ok && p.client >= 0 && bind(p.client, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
         connect(p.client, reinterpret_cast<sockaddr*>(&remote), sizeof remote) == 0;
    // Only after a successful connect: with no client waiting, accept would block the test for
    // good.
    if (ok)
        p.server = accept(listener, nullptr, nullptr);
    // The accepted socket is a descriptor of its own and stays connected without the listener.
    close(listener);
    return ok && p.server >= 0;
}

// A client on ::1 connected to a listener on ::1; false when the host has no IPv6 loopback.
bool connect_v6_loopback(Peer& p) {
    int listener = socket(AF_INET6, SOCK_STREAM, 0);
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_loopback;
    socklen_t len = sizeof a;
    // On a host without ::1 the bind fails and the chain ends, which the caller takes as a reason
    // to skip rather than as a failure.
    bool ok = listener >= 0 && bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
              listen(listener, 1) == 0 && getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) == 0;
    // Not bound to an address: connecting to ::1 makes the system choose ::1 as the source as
    // well.
    p.client = socket(AF_INET6, SOCK_STREAM, 0);
    ok = ok && p.client >= 0 && connect(p.client, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    if (ok)
        p.server = accept(listener, nullptr, nullptr);
    if (listener >= 0)
        close(listener);
    return ok && p.server >= 0;
}

// A list of "Allow x" / "Deny x" rules.
struct Rules {
    CfgAccess list;
    explicit Rules(std::vector<std::string> entries) {
        for (std::string& e : entries) {
            // rfind with position 0 only tests the start of the text. Whatever does not start with
            // "Allow " is added as a Deny rule.
            bool allow = e.rfind("Allow ", 0) == 0;
            // Cuts at the first blank only, so later ones belong to the entry: "Allow [::1] /128"
            // passes "[::1] /128" to Add.
            std::string text = e.substr(e.find(' ') + 1);
            EXPECT_EQ(list.Add(text.data(), allow), 0) << e;
        }
    }
};

// A list of rules, the address the client binds to and the answer expected of Allowed: 1 for let
// in, 0 for kept out.
struct WeightCase {
    std::vector<std::string> rules;
    const char* peer;
    int expected;
};

TEST(CfgAccessAllowed, WeightsAndTiesOverIpv4Loopback) {
    const WeightCase cases[] = {
        {{"Allow 127.0.0.0/8", "Deny 127.1.0.0/16"}, "127.1.2.3", 0},
        {{"Allow 127.0.0.0/8", "Deny 127.1.0.0/16"}, "127.2.3.4", 1},
        {{"Allow ALL", "Deny 127.9.9.9"}, "127.9.9.9", 0},
        {{"Allow ALL", "Deny 127.9.9.9"}, "127.0.0.1", 1},
        {{"Deny 127.5.0.0/16"}, "127.5.0.1", 0},
        {{"Deny 127.5.0.0/16"}, "127.0.0.1", 0},
        {{"Allow 127.3.0.0/24", "Deny 127.3.0.0/24"}, "127.3.0.7", 0},
        {{"Allow 127.0.0.0/255.255.0.0"}, "127.0.5.6", 1},
        {{"Allow 127.0.0.0/255.255.0.0"}, "127.1.0.1", 0},
        {{"Allow 127.0.0.0/255.255.255.254"}, "127.0.0.1", 1},
        {{"Allow 127.0.0.0/255.255.255.254"}, "127.0.0.2", 0},
        {{"Allow 127.0.0.10"}, "127.0.0.10", 1},
        {{"Allow 127.0.0.10"}, "127.0.0.8", 0},
        {{"Allow 127.0.0.0/8", "Deny localhost"}, "127.0.0.1", 0},
        {{"Allow localhost"}, "127.0.0.2", 0},
        {{"Deny ALL", "Allow 127.4.4.4/32"}, "127.4.4.4", 1},
        {{"Allow 127.0.0.0/8", "Deny 127.8.0.0/255.255.0.0", "Allow 127.8.1.0/24"}, "127.8.1.9", 1},
    };
    for (const WeightCase& c : cases) {
        std::string name = c.peer;
        for (const std::string& r : c.rules)
            name += " | " + r;
        SCOPED_TRACE(name);
        Rules rules(c.rules);
        // Declared inside the loop so that both sockets of a case are closed before the next one
        // connects.
        Peer p;
        ASSERT_TRUE(connect_v4(p, c.peer));
        EXPECT_EQ(rules.list.Allowed(p.server), c.expected);
    }
}

TEST(CfgAccessAllowed, Ipv6MappedAndLocalPeers) {
    Peer mapped;
    ASSERT_TRUE(connect_v4(mapped, "127.1.2.3", true));
    EXPECT_EQ(Rules({"Allow 127.1.0.0/16", "Deny ALL"}).list.Allowed(mapped.server), 1);
    EXPECT_EQ(Rules({"Allow ALL", "Deny 127.1.2.3"}).list.Allowed(mapped.server), 0);
    EXPECT_EQ(Rules({"Allow 127.2.0.0/16"}).list.Allowed(mapped.server), 0);

    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    EXPECT_EQ(Rules({"Allow 127.0.0.1"}).list.Allowed(pair[0]), 1);
    EXPECT_EQ(Rules({"Allow [::1]"}).list.Allowed(pair[0]), 1);
    EXPECT_EQ(Rules({"Allow 127.0.0.2"}).list.Allowed(pair[0]), 0);
    close(pair[0]);
    close(pair[1]);

    // Not a socket: the peer cannot be named.
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    // Even a rule for ALL gives -1 here, a third answer beside 0 and 1 that callers have to tell
    // apart from a plain refusal.
    EXPECT_EQ(Rules({"Allow ALL"}).list.Allowed(pipe_fds[0]), -1);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    // A list without rules lets everyone in (and, for [Encryption], makes everyone encrypt).
    EXPECT_EQ(CfgAccess().Allowed(-1), 1);

    // Kept for the end of the test because GTEST_SKIP returns at once: on a host without IPv6 the
    // checks above have already run.
    Peer v6;
    if (!connect_v6_loopback(v6))
        GTEST_SKIP() << "no IPv6 loopback on this host";
    EXPECT_EQ(Rules({"Allow [::1]/64"}).list.Allowed(v6.server), 1);
    EXPECT_EQ(Rules({"Allow ::1", "Deny ALL"}).list.Allowed(v6.server), 1);
    // ::2/127 leaves the last bit open and covers ::2 and ::3, so ::1 is just outside.
    EXPECT_EQ(Rules({"Allow ::2/127"}).list.Allowed(v6.server), 0);
    EXPECT_EQ(Rules({"Allow [::1] /128", "Deny ALL"}).list.Allowed(v6.server), 1);
    EXPECT_EQ(Rules({"Allow [fe80::1]/64"}).list.Allowed(v6.server), 0);
    EXPECT_EQ(Rules({"Allow 127.0.0.0/8"}).list.Allowed(v6.server), 0);
}

TEST(CfgAccessAdd, RulesAndTheirTraceLines) {
    // Set up before the first Add, since each rule writes its trace line as it is added.
    TraceCapture trace("C2");
    CfgAccess list;
    // Writable arrays, because Add takes a pointer to characters that are not const.
    char a[] = "10.0.0.0/255.255.0.0";
    char b[] = "all";
    char c[] = "[::1] /64";
    char d[] = "";
    ASSERT_EQ(list.Add(a, true), 0);
    ASSERT_EQ(list.Add(b, false), 0);
    ASSERT_EQ(list.Add(c, true), 0);
    // An empty entry succeeds without adding a rule or a trace line, so four calls leave three
    // rules.
    ASSERT_EQ(list.Add(d, true), 0);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Item(0)->order, 16);
    EXPECT_EQ(list.Item(0)->ipv4_mask, 0xFFFF0000u);
    EXPECT_EQ(list.Item(0)->host, "10.0.0.0");
    // "all" is accepted in lower case and stored as a rule without a host, of order 0, so rules
    // with a prefix outweigh it.
    EXPECT_FALSE(list.Item(1)->has_host);
    EXPECT_EQ(list.Item(1)->type, CFG_ACCESS_DENY);
    EXPECT_EQ(list.Item(2)->host, "::1");
    EXPECT_EQ(list.Item(2)->order, 64);
    // Positions run from 0 to 2 here. Item answers null on either side of them, so a caller has to
    // check before using the rule.
    EXPECT_EQ(list.Item(3), nullptr);
    EXPECT_EQ(list.Item(-1), nullptr);
    EXPECT_EQ(trace.text(), "C2: CfgAccess: type=1, af=4, order=16, ipv4mask=ffff0000, name=10.0.0.0\n"
                            "C2: CfgAccess: type=2, af=0, order=0, ipv4mask=0, name=<NULL>\n"
                            "C2: CfgAccess: type=1, af=6, order=64, ipv4mask=0, name=::1\n");
}

// A refused entry returns -1, writes one line and adds nothing. The whole message is compared, so
// changing its wording means changing it here too.
TEST(CfgAccessAdd, MalformedEntries) {
    struct Case {
        const char* entry;
        std::string message;
    };
    // Each message shows the entry as written, its subnet part included.
    const std::string kDecimal = " (an address is four decimal numbers 0 to 255 without leading zeros)";
    const std::string kMask = " (a mask is 1 to 32 one bits from the top, as a prefix length is 1 to 32)";
    const std::string kCompatible = " (the IPv4-compatible form is obsolete and no peer has it: write ";
    const std::string kMappedPrefix =
        " (an IPv4-mapped address names IPv4 hosts: its prefix length is 97 to 128)";
    const std::string kUnspecified =
        " (the unspecified address is no host: no peer has it, so the entry would "
        "match none)";
    // Also left open, to be finished with the host alone, so that localhost:8471 suggests
    // localhost.
    const std::string kPort = " (an address with a port: an entry names hosts only, write ";
    const Case cases[] = {
        {"10.0.0.0/33", "Bad ipv4 subnet specification: 10.0.0.0/33"},
        {"10.0.0.0/0", "Bad ipv4 subnet specification: 10.0.0.0/0"},
        {"10.0.0.0/", "Bad ipv4 subnet specification: 10.0.0.0/"},
        {"10.0.0.0/255.255.0.256", "Bad ipv4 subnet specification: 10.0.0.0/255.255.0.256"},
        {"10.0.0.0/255.255.0", "Bad ipv4 subnet specification: 10.0.0.0/255.255.0"},
        {"10.0.0.0/8x", "Bad ipv4 subnet specification: 10.0.0.0/8x"},
        {"somehost/40", "Bad subnet specification: somehost/40"},
        {"somehost/0", "Bad subnet specification: somehost/0"},
        {"somehost/129", "Bad subnet specification: somehost/129"},
        {"somehost/abc", "Bad subnet specification: somehost/abc"},
        {"[::1", "Bad address specification: [::1"},
        {"-host", "Bad address specification: -host"},
        {"*", "Bad address specification: *"},
        {"[zz]", "Bad ipv6 address specification: [zz]"},
        {"[10.0.0.1]", "Bad ipv6 address specification: [10.0.0.1]"},
        {"[::1]/129", "Bad ipv6 subnet specification: [::1]/129"},
        {"[::1]/0", "Bad ipv6 subnet specification: [::1]/0"},
        {"[::1]x", "Bad ipv6 subnet specification: [::1]x"},
        // Digits and dots are an address in dotted decimal, or nothing: never a name to look up,
        // which would read 010 as octal, 127.1 as 127.0.0.1, 2130706433 as one number.
        {"127.000.000.010", "Bad ipv4 address specification: 127.000.000.010" + kDecimal},
        {"127.0.0.010/32", "Bad ipv4 address specification: 127.0.0.010/32" + kDecimal},
        {"127.1", "Bad ipv4 address specification: 127.1" + kDecimal},
        {"2130706433", "Bad ipv4 address specification: 2130706433" + kDecimal},
        {"1.2.3.4.5", "Bad ipv4 address specification: 1.2.3.4.5" + kDecimal},
        {"0x7f.1", "Bad ipv4 address specification: 0x7f.1" + kDecimal},
        {"0x7f000001", "Bad ipv4 address specification: 0x7f000001" + kDecimal},
        {"127.0.0.1 127.0.0.2", "Bad ipv4 address specification: 127.0.0.1 127.0.0.2" + kDecimal},
        // A mask means what its prefix length means: none for 0.0.0.0, as /0 has none.
        {"10.0.0.0/0.0.0.0", "Bad ipv4 subnet specification: 10.0.0.0/0.0.0.0" + kMask},
        {"10.0.0.0/255.0.255.0", "Bad ipv4 subnet specification: 10.0.0.0/255.0.255.0" + kMask},
        {"10.0.0.0/0.255.255.255", "Bad ipv4 subnet specification: 10.0.0.0/0.255.255.255" + kMask},
        {"10.0.0.0/255.255.000.000", "Bad ipv4 subnet specification: 10.0.0.0/255.255.000.000"},
        // An IPv6 address without brackets is read as strictly as one with them.
        {"::ffff:127.000.000.010", "Bad ipv6 address specification: ::ffff:127.000.000.010"},
        {"[::ffff:127.0.0.010]", "Bad ipv6 address specification: [::ffff:127.0.0.010]"},
        {"fe80::1%lo", "Bad ipv6 address specification: fe80::1%lo"},
        {"::1/129", "Bad ipv6 subnet specification: ::1/129"},
        {"::1/0", "Bad ipv6 subnet specification: ::1/0"},
        // Entries no peer can match, and a port where a host belongs.
        {"::127.0.0.1", "Bad ipv6 address specification: ::127.0.0.1" + kCompatible + "127.0.0.1)"},
        {"[::127.0.0.0]/104",
         "Bad ipv6 address specification: [::127.0.0.0]/104" + kCompatible + "127.0.0.0/8)"},
        {"[::ffff:127.0.0.0]/96", "Bad ipv6 subnet specification: [::ffff:127.0.0.0]/96" + kMappedPrefix},
        {"::", "Bad address specification: ::" + kUnspecified},
        {"::0", "Bad address specification: ::0" + kUnspecified},
        {"[::]/128", "Bad address specification: [::]/128" + kUnspecified},
        {"0.0.0.0", "Bad address specification: 0.0.0.0" + kUnspecified},
        {"0.0.0.0/32", "Bad address specification: 0.0.0.0/32" + kUnspecified},
        {"::ffff:0.0.0.0", "Bad address specification: ::ffff:0.0.0.0" + kUnspecified},
        {"127.0.0.1:8471", "Bad address specification: 127.0.0.1:8471" + kPort + "127.0.0.1)"},
        {"localhost:8471", "Bad address specification: localhost:8471" + kPort + "localhost)"},
        {"[::1]:8471", "Bad ipv6 address specification: [::1]:8471" + kPort + "[::1])"},
    };
    for (const Case& c : cases) {
        // A new capture for each case, so that its text holds the message of this entry and no
        // earlier one.
        TraceCapture trace("C0");
        CfgAccess list;
        // Add gets a copy to work on, and the entry stays as written for the failure messages.
        std::string text = c.entry;
        EXPECT_EQ(list.Add(text.data(), true), -1) << c.entry;
        EXPECT_EQ(trace.text(), std::string("C0: ") + c.message + "\n") << c.entry;
        EXPECT_EQ(list.Count(), 0);
    }
}

// An IPv4 host or network written IPv4-mapped is the IPv4 rule it names: it judges a peer on an
// IPv4 socket as the same peer on an IPv6 socket that takes IPv4 too.
TEST(CfgAccessAdd, Ipv4MappedEntriesAreIpv4Rules) {
    struct Case {
        const char* entry;
        const char* host;
        int order;
        uint32_t mask;
        const char* inside;  // a peer the entry names
        const char* outside; // one it does not
    };
    const Case cases[] = {
        {"::ffff:127.1.2.3", "127.1.2.3", 0, 0, "127.1.2.3", "127.1.2.4"},
        {"::FFFF:7F01:203", "127.1.2.3", 0, 0, "127.1.2.3", "127.1.2.4"},
        {"[::ffff:127.1.2.3]/128", "127.1.2.3", 32, 0xFFFFFFFFu, "127.1.2.3", "127.1.2.4"},
        {"[::ffff:127.0.0.0]/104", "127.0.0.0", 8, 0xFF000000u, "127.5.6.7", nullptr},
        {"::ffff:127.1.0.0/112", "127.1.0.0", 16, 0xFFFF0000u, "127.1.9.9", "127.2.0.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        // Allow ALL makes the two answers differ. With the Deny alone, a peer outside the entry
        // would be refused as well, for want of a matching rule, and the test could not tell them
        // apart.
        Rules rules({"Allow ALL", std::string("Deny ") + c.entry});
        ASSERT_EQ(rules.list.Count(), 2);
        const CfgAccessRule* rule = rules.list.Item(1);
        EXPECT_EQ(rule->af, 4);
        EXPECT_EQ(rule->host, c.host);
        EXPECT_EQ(rule->order, c.order);
        EXPECT_EQ(rule->ipv4_mask, c.mask);
        for (bool mapped : {false, true}) {
            SCOPED_TRACE(mapped ? "IPv6 socket" : "IPv4 socket");
            Peer in;
            ASSERT_TRUE(connect_v4(in, c.inside, mapped));
            EXPECT_EQ(rules.list.Allowed(in.server), 0);
            if (c.outside != nullptr) {
                Peer out;
                ASSERT_TRUE(connect_v4(out, c.outside, mapped));
                EXPECT_EQ(rules.list.Allowed(out.server), 1);
            }
        }
    }
    // A host rule weighs the same for an IPv4 peer on either socket: a tie with the /32 denies.
    for (bool mapped : {false, true}) {
        Peer p;
        ASSERT_TRUE(connect_v4(p, "127.1.2.3", mapped));
        // The bare host weighs as much as the /32, so the two tie and Deny wins. Were the host
        // weighed differently on one kind of socket, the answer would depend on how the server
        // listens.
        EXPECT_EQ(Rules({"Allow 127.1.2.3", "Deny 127.1.2.3/32"}).list.Allowed(p.server), 0) << mapped;
    }
}

// An IPv6 prefix that covers the IPv4-mapped addresses names every IPv4 host on either socket,
// below any IPv4 rule (which weighs as its mapped form) and above ALL; one that does not names none.
TEST(CfgAccessAllowed, Ipv6PrefixesOverTheMappedAddressesJudgeIpv4PeersOnEitherSocket) {
    const WeightCase cases[] = {
        {{"Allow [::]/64", "Deny 127.0.0.0/8"}, "127.0.0.1", 0},
        {{"Allow [::]/96", "Deny 127.0.0.0/1"}, "127.0.0.1", 0},
        {{"Deny [::]/64", "Allow 127.0.0.0/8"}, "127.0.0.1", 1},
        {{"Allow [::]/1", "Deny ALL"}, "127.0.0.1", 1},
        {{"Allow [::fffe:0:0]/95"}, "127.0.0.1", 1},
        {{"Allow [::ffff:0:0]/97"}, "127.0.0.1", 1},
        {{"Allow [::1]/128", "Allow [::fffe:0:0]/96", "Allow [1::]/16"}, "127.0.0.1", 0},
    };
    for (const WeightCase& c : cases) {
        Rules rules(c.rules);
        for (bool mapped : {false, true}) {
            Peer p;
            ASSERT_TRUE(connect_v4(p, c.peer, mapped));
            EXPECT_EQ(rules.list.Allowed(p.server), c.expected)
                << c.rules[0] << (mapped ? " (IPv6 socket)" : "");
        }
    }
    // The IPv4 hosts each names, for the load's warning.
    const std::pair<const char*, const char*> named[] = {
        {"[::]/64", "0.0.0.0/0, every IPv4 host"},
        {"[::fffe:0:0]/95", "0.0.0.0/0, every IPv4 host"},
        {"[::ffff:0:0]/97", ""},
        {"[::fffe:0:0]/96", ""},
        {"[::1]/128", ""},
        {"127.0.0.0/8", ""},
        {"ALL", ""},
    };
    for (const auto& [entry, hosts] : named) {
        Rules rules({std::string("Allow ") + entry});
        // Item gives null when there is no such rule, so the count is asserted before Item(0) is
        // dereferenced.
        ASSERT_EQ(rules.list.Count(), 1);
        EXPECT_EQ(cfg_access_ipv4_hosts(*rules.list.Item(0)), hosts) << entry;
    }
}

class AccessConfig : public vrex_test::ConfigTree {};

// A list that cannot be built as written falls to the strict side: [Access] then refuses everyone,
// and [Encryption] makes everyone encrypt. Only the [Encryption] mistakes also make Setup return
// 1. One connected peer serves all the blocks, each with its own Config.
TEST_F(AccessConfig, SectionsAndFallbacks) {
    Peer p;
    ASSERT_TRUE(connect_v4(p, "127.6.0.1"));
    {
        // No [Access], or only empty values: no list, every peer is let in.
        Config cfg;
        ASSERT_EQ(cfg.Setup(main_file("[config]\n[Access]\nAllow =\nDeny = \n").c_str()), 0);
        EXPECT_EQ(cfg.access(), nullptr);
        EXPECT_EQ(cfg.encryption(), nullptr);
    }
    {
        // An Allow host that does not resolve is left out; the list left without rules denies
        // everyone.
        TraceCapture trace("C0");
        Config cfg;
        ASSERT_EQ(cfg.Setup(main_file("[config]\n[Access]\nAllow = nohost.invalid\n").c_str()), 0);
        EXPECT_TRUE(trace.contains("C0: Warning: unable to resolve host nohost.invalid: [Access].ALLOW="));
        ASSERT_NE(cfg.access(), nullptr);
        // The one rule matters: a list with no rules at all lets everyone in, so dropping the
        // unresolved host without putting a Deny in its place would open the server to every peer.
        ASSERT_EQ(cfg.access()->Count(), 1);
        EXPECT_EQ(cfg.access()->Item(0)->type, CFG_ACCESS_DENY);
        EXPECT_EQ(cfg.access()->Allowed(p.server), 0);
    }
    {
        // An On host that does not resolve would leave that host unencrypted: the configuration
        // is invalid, and every peer must encrypt.
        Config cfg;
        // Setup returns 1 for an invalid configuration but still leaves a usable list, and the
        // checks below rely on it.
        ASSERT_EQ(cfg.Setup(main_file("[config]\n[Encryption]\nOn = nohost.invalid\n").c_str()), 1);
        ASSERT_NE(cfg.encryption(), nullptr);
        EXPECT_EQ(cfg.encryption()->Count(), 1);
        EXPECT_EQ(cfg.encryption()->Allowed(p.server), 1);
    }
    {
        // A malformed [Encryption] entry: encryption for all, and the configuration is invalid, so
        // that the server does not start with rules nobody wrote.
        TraceCapture trace("C0");
        Config cfg;
        std::string path = main_file("[config]\n[Encryption]\nOff = 127.6.0.0/16\nOn = [zz]\n");
        ASSERT_EQ(cfg.Setup(path.c_str()), 1);
        EXPECT_EQ(trace.text(), "C0: Bad ipv6 address specification: [zz]\n"
                                "C0: Bad configuration value: [Encryption].ON='[zz]' in " +
                                    path +
                                    " line 4 (a setting that guards access: refused)\n"
                                    "C0: [Encryption] Note: enforcing encryption for all connections\n");
        ASSERT_EQ(cfg.encryption()->Count(), 1);
        EXPECT_FALSE(cfg.encryption()->Item(0)->has_host);
        EXPECT_EQ(cfg.encryption()->Allowed(p.server), 1);
    }
    {
        Config cfg;
        ASSERT_EQ(
            cfg.Setup(main_file("[config]\n[Encryption]\nOn = 127.6.0.0/16\n[Access]\nAllow = 127.6.0.1\n")
                          .c_str()),
            0);
        EXPECT_EQ(cfg.encryption()->Allowed(p.server), 1);
        EXPECT_EQ(cfg.access()->Allowed(p.server), 1);
        Peer other;
        ASSERT_TRUE(connect_v4(other, "127.7.0.1"));
        EXPECT_EQ(cfg.encryption()->Allowed(other.server), 0);
        EXPECT_EQ(cfg.access()->Allowed(other.server), 0);
    }
}

// Each case sets one value and expects the other two at their defaults of 1024, 128 and 60. A
// refused value leaves its own default in place as well. The whole text has to be a number, so "15
// minutes" is refused rather than read as 15.
TEST_F(AccessConfig, KeySizes) {
    struct Case {
        const char* line;
        int rsa, aes, refresh;
        bool bad;
    };
    const Case cases[] = {
        {"RsaExchangeKeySize = 1536", 1536, 128, 60, false},
        {"RsaExchangeKeySize = 16384", 16384, 128, 60, false},
        {"RsaExchangeKeySize = 1000", 1024, 128, 60, true},
        {"RsaExchangeKeySize = 16896", 1024, 128, 60, true},
        {"RsaExchangeKeySize = 0", 1024, 128, 60, true},
        {"RsaExchangeKeySize = -512", 1024, 128, 60, true},
        {"AesSessionKeySize = 192", 1024, 192, 60, false},
        {"AesSessionKeySize = 320", 1024, 128, 60, true},
        {"KeyRefreshInterval = 15", 1024, 128, 15, false},
        {"KeyRefreshInterval = 15 minutes", 1024, 128, 60, true},
        {"KeyRefreshInterval = 0", 1024, 128, 60, true},
        {"KeyRefreshInterval = abc", 1024, 128, 60, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        TraceCapture trace("C0");
        Config cfg;
        // A size that cannot be taken makes the configuration invalid.
        ASSERT_EQ(cfg.Setup(main_file(std::string("[config]\n[Encryption]\n") + c.line + "\n").c_str()),
                  c.bad ? 1 : 0);
        // Read after a failed Setup too: the getters have to give the defaults then, never the
        // refused number.
        EXPECT_EQ(cfg.rsa_exchange_key_size(), c.rsa);
        EXPECT_EQ(cfg.aes_session_key_size(), c.aes);
        EXPECT_EQ(cfg.key_refresh_interval(), c.refresh);
        // Checked in both directions, so a warning about an accepted value fails just as a missing
        // one does.
        EXPECT_EQ(trace.contains("C0: Bad configuration value: [Encryption]."), c.bad) << trace.text();
        // Key settings are not rules, so an [Encryption] section holding nothing else creates no
        // list.
        EXPECT_EQ(cfg.encryption(), nullptr);
    }
}

} // namespace
