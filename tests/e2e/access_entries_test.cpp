// vrexodbcd as a real process with [Access] and [Encryption] entries that name IPv4 hosts in IPv6
// spellings, on each kind of service: IPv4 only, one IPv6 socket that takes IPv4 too, and one
// socket of each family. An entry names the same hosts on all of them (an IPv6 prefix over the
// IPv4-mapped addresses too, with a warning); one that no peer can match, or that names a port,
// stops the start with its file, line, key and value.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "e2e/odbc_server.h"
#include "e2e/running_edit_helpers.h"
#include "e2e/session_helpers.h"
#include "wireclient/wire_session.h"

namespace {

using vrex_test::connect_from;
using vrex_test::has;
using vrex_test::OdbcServer;

// The services a server is started with: the configuration's Service line, or the -s option over
// a configuration that asks for IPv6 only.
struct ServiceCase {
    const char* what;
    const char* service_line;
    std::vector<std::string> args;
    bool ipv6_peers; // ::1 is served
};

const ServiceCase kServices[] = {
    {"a socket of each family", "Service = 0/46\n", {}, true},
    {"one IPv6 socket for both families", "Service = 0/6\n", {}, true},
    {"IPv4 only (-s 0/4)", "Service = 0/6\n", {"-s", "0/4"}, false},
};

// The main file: the fixture's lines with the case's service, then the entries.
std::string main_file(const OdbcServer& server, const ServiceCase& service, const std::string& entries) {
    std::string main = server.base_config();
    const std::string fixture = "Service = 0/4\n";
    main.replace(main.find(fixture), fixture.size(), service.service_line);
    return main + entries;
}

bool start(OdbcServer& server, const ServiceCase& service, const std::string& entries) {
    return server.start_files(main_file(server, service, entries), OdbcServer::fixture_dsn(),
                              OdbcServer::fixture_users(), service.args);
}

// The port of the IPv6 socket, as the log says where it listens; 0 when it has none.
int ipv6_port(const OdbcServer& server) {
    for (const std::string& line : vrex_test::lines_with(server.log(), "Listening for ODBC on ["))
        return std::stoi(line.substr(line.rfind("]:") + 2));
    return 0;
}

int connect_ipv6_loopback(int port) {
    int s = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in6 to{};
    to.sin6_family = AF_INET6;
    to.sin6_addr = in6addr_loopback;
    to.sin6_port = htons(static_cast<uint16_t>(port));
    if (s >= 0 && ::connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(s);
        return -1;
    }
    return s;
}

// Whether a connection from local (an IPv4 loopback address, or "::1") gets through the handshake:
// 1 yes, 0 refused, -1 no socket reached.
int handshake_from(const OdbcServer& server, const std::string& local) {
    const int fd = local == "::1" ? connect_ipv6_loopback(ipv6_port(server))
                                  : connect_from(local.c_str(), server.port());
    if (fd < 0)
        return -1;
    wire::Session session;
    return session.open_socket(fd, {}) ? 1 : 0;
}

struct Judged {
    const char* entries;
    std::vector<std::pair<std::string, int>> peers; // peer, handshake_from
    int fred;                                       // fred_login
};

TEST(AccessEntries, AnIpv4HostWrittenIpv4MappedIsTheSameHostOnEverySocket) {
    const Judged cases[] = {
        // The /104 is 127.0.0.0/8; the host within it weighs more; ::1 matches neither. The
        // [Encryption] entry makes 127.0.0.1 encrypt.
        {"[Access]\nAllow = [::ffff:127.0.0.0]/104\nDeny = ::ffff:127.0.0.9\n"
         "[Encryption]\nOn = ::ffff:127.0.0.1\n",
         {{"127.0.0.9", 0}, {"127.3.2.1", 1}, {"::1", 0}},
         1},
        {"[Access]\nAllow = ALL\nDeny = ::FFFF:7F00:9\n", {{"127.0.0.9", 0}, {"::1", 1}}, 0},
    };
    for (const ServiceCase& service : kServices) {
        SCOPED_TRACE(service.what);
        for (const Judged& c : cases) {
            SCOPED_TRACE(c.entries);
            OdbcServer server;
            ASSERT_TRUE(start(server, service, c.entries)) << server.error_output();
            // The service is what was asked for: an IPv6 socket only where one was.
            EXPECT_EQ(ipv6_port(server) != 0, service.ipv6_peers) << server.log();
            for (const auto& [peer, expected] : c.peers) {
                if (peer == "::1" && !service.ipv6_peers)
                    continue;
                EXPECT_EQ(handshake_from(server, peer), expected) << peer << "\n" << server.log();
            }
            EXPECT_EQ(fred_login(server), c.fred) << server.log();
        }
    }
}

// An IPv6 prefix that covers the IPv4-mapped addresses ::ffff:0:0/96 names every IPv4 host, on
// every socket, and weighs less than any IPv4 entry (which weighs as its mapped form); the load
// warns about it, naming the IPv4 hosts.
TEST(AccessEntries, AnIpv6PrefixOverTheMappedAddressesNamesEveryIpv4HostOnEverySocket) {
    struct Covering {
        Judged judged;
        const char* warned; // the entry as the warning quotes it, on the main file's line 8
    };
    const Covering cases[] = {
        // The /8 is the more exact entry for 127.0.0.1, the /64 for ::1.
        {{"[Access]\nAllow = [::]/64\nDeny = 127.0.0.0/8\n", {{"127.0.0.1", 0}, {"::1", 1}}, -1},
         "[Access].ALLOW='[::]/64'"},
        // Any such prefix weighs more than ALL.
        {{"[Access]\nAllow = [::]/1\nDeny = ALL\n", {{"127.0.0.1", 1}, {"::1", 1}}, 0},
         "[Access].ALLOW='[::]/1'"},
        {{"[Encryption]\nOff = [::fffe:0:0]/95\nOn = ALL\n", {{"127.0.0.1", 1}}, 0},
         "[Encryption].OFF='[::fffe:0:0]/95'"},
    };
    for (const ServiceCase& service : kServices) {
        SCOPED_TRACE(service.what);
        for (const Covering& c : cases) {
            SCOPED_TRACE(c.judged.entries);
            OdbcServer server;
            ASSERT_TRUE(start(server, service, c.judged.entries)) << server.error_output();
            for (const auto& [peer, expected] : c.judged.peers) {
                if (peer == "::1" && !service.ipv6_peers)
                    continue;
                EXPECT_EQ(handshake_from(server, peer), expected) << peer << "\n" << server.log();
            }
            EXPECT_EQ(fred_login(server), c.judged.fred) << server.log();
            const std::string warning = std::string("Warning: ") + c.warned + " in " +
                                        server.file("etc/odbc.cfg") +
                                        " line 8 covers IPv4-mapped addresses (::ffff:0:0/96): it names "
                                        "the IPv4 hosts 0.0.0.0/0, every IPv4 host, on every socket";
            EXPECT_TRUE(has(server.log() + server.error_output(), warning)) << warning << "\n"
                                                                            << server.log();
        }
    }
}

TEST(AccessEntries, AnEntryNoPeerCanMatchOrWithAPortStopsTheStart) {
    struct Refused {
        const char* value;
        const char* why;
    };
    const Refused cases[] = {
        {"::127.0.0.1", "(the IPv4-compatible form is obsolete and no peer has it: write 127.0.0.1)"},
        {"::", "(the unspecified address is no host"},
        {"::0", "(the unspecified address is no host"},
        {"0.0.0.0", "(the unspecified address is no host"},
        {"127.0.0.1:8471", "(an address with a port: an entry names hosts only, write 127.0.0.1)"},
    };
    std::string entries = "[Access]\nAllow = ALL\n";
    for (const Refused& c : cases)
        entries += std::string("Deny = ") + c.value + "\n";
    for (const ServiceCase& service : kServices) {
        SCOPED_TRACE(service.what);
        OdbcServer server;
        ASSERT_FALSE(start(server, service, entries));
        EXPECT_NE(server.process().wait_exit(), 0);
        const std::string said = server.error_output() + server.log();
        // Each where it stands: the main file's lines 9 on, after the fixture's six lines, [Access]
        // and Allow.
        int line = 9;
        for (const Refused& c : cases) {
            SCOPED_TRACE(c.value);
            EXPECT_TRUE(has(said, c.why)) << said;
            EXPECT_TRUE(has(said, std::string("Bad configuration value: [Access].DENY='") + c.value +
                                      "' in " + server.file("etc/odbc.cfg") + " line " +
                                      std::to_string(line++) + " (a setting that guards access: refused)"))
                << said;
        }
    }
}

} // namespace
