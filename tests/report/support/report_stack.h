// The live stack behind the report engine's tests: the stand-in database server with two copies of
// the repshop fixture (REPSHOP and REPSHOP2), vrexodbcd in front of it (its temporary data source at
// the default, the fixture's data source and the user fred), and the client side the linked driver
// reads: a private odbc.ini with the data source of the same name for CONNECT TO, the driver's settings
// file, and VREX_SERVER naming vrexodbcd's port. Sessions (rpt::DbSession) read VREX_SERVER when
// they are made, so make them after Start.
//
// Threads: one test thread.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "driver/support/odbc_setup.h"
#include "support/child_process.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"
#include "support/zvdbsrv_process.h"

namespace rpt_test {

class ReportStack {
  public:
    ReportStack();

    // Starts both servers and writes the client's files; client_keys: further lines of the client's
    // data source (e.g. "Charset = ...\n"); the data source's name is dsn_prefix and a number.
    ::testing::AssertionResult Start(const std::string& client_keys = "",
                                     const std::string& dsn_prefix = "RepShop");

    // vrexodbcd's ODBC port.
    int port() const { return port_; }
    std::string port_text() const { return std::to_string(port_); }
    // The database server's host:port as the server's data sources name it.
    std::string db_address() const { return db_.address(); }
    // A database of OPEN DATABASE: "127.0.0.1:<database port>/db" (the host is vrexodbcd's, which
    // the server takes for its own), or ":<database port>/db" without a host.
    std::string db_name(const char* db = "REPSHOP", bool with_host = true) const;
    // The client's data source for CONNECT TO (reaches vrexodbcd through its own Server/Service).
    const std::string& dsn() const { return dsn_; }
    // Sets VREX_SERVER (null removes it) for sessions made from now on.
    void set_server(const char* value) { env_.set("VREX_SERVER", value); }
    // vrexodbcd's log (the server's diagnostics of refused logins and opens).
    std::string server_log() const { return vrex_test::read_file(dir_.file("server.log")); }

  private:
    vrex_test::OdbcSetup setup_;
    vrex_test::EnvGuard env_;
    vrex_test::TempDir root_{"repshop"};
    vrex_test::TempDir dir_{"repsrv"};
    vrex_test::ZvdbsrvProcess db_;
    vrex_test::ChildProcess server_;
    int port_ = 0;
    int http_port_ = 0;
    std::string dsn_;
};

} // namespace rpt_test
