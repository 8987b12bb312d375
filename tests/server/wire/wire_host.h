// The server side of the wire tests: a private product tree (settings store, main file, data
// sources, users; ConfigTree), the stand-in database server over a small database of the test's own, and the
// session host program serving each connection in a process of its own on a free loopback port.
// The database ITEMS holds the 32-bit ID, the 8-character NAME and the 16-bit QTY, three records;
// its third name holds the ISO 8859-1 letter e-acute (0xE9). Data source Sales may write,
// ReadOnly only read, Secure demands encryption; user fred (password fredpw) may log in, and the
// database login tmpuser (password Tmp-Secret-77) is there for temporary data sources.
// One test thread owns each host.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/config/config_fixture.h"
#include "server/wire/wire_session.h"
#include "support/session_host_process.h"
#include "support/zvdbsrv_process.h"

namespace wire_test {

struct HostOptions {
    std::string flags = "*2";          // trace flags of the host's log
    std::string config;                // lines of [config]
    std::string sections;              // further sections of the main file ([Encryption] ...)
    std::vector<std::string> database; // further zvdbsrv settings (faults)
    bool crypto = true;                // false: the host runs without the crypto layer
};

class WireHost : public vrex_test::ConfigTree {
  protected:
    void TearDown() override;

    // Starts zvdbsrv and the session host; a test calls it first (ASSERT_TRUE).
    bool StartHost(const HostOptions& options = {});
    int port() const { return host_.port(); }
    // Everything the host and its session processes wrote to standard error and the trace file.
    std::string HostLog() const;
    // Has the host renew its RSA key pair and waits until the new pair is in place.
    bool RenewKeys() { return host_.renew_keys() != 0; }
    // Whether the stand-in database server still answers a new connection.
    bool DatabaseAlive();

    // A connection with a finished A03 handshake (plain unless the items or the configuration ask
    // for encryption); false when any step failed.
    bool Open(WireConn& conn, ClientSession& s, const std::vector<A03Item>& more = {});
    // Open, then Connect to dsn as fred; false unless the connect answered 0.
    bool Login(WireConn& conn, ClientSession& s, const std::string& dsn = "Sales",
               const std::vector<A03Item>& more = {});

    vrex_test::ZvdbsrvProcess db_;
    vrex_test::SessionHostProcess host_;
};

} // namespace wire_test
