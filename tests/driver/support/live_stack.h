// The whole live stack for driver tests that go through the driver manager: the stand-in database
// server with one data set VALS of a given schema, the session host in front of it with a data
// source of the test's own name, and the client's odbc.ini entry that reaches the host.
//
// Threads: one test thread.
#pragma once

#include <gtest/gtest.h>
#include <sql.h>

#include <string>

#include "driver/support/live_host.h"
#include "driver/support/odbc_fixture.h"
#include "support/temp_dir.h"
#include "support/zvdbsrv_process.h"

namespace vrex_test {

class LiveStack {
  public:
    // root_name: the prefix of the database's temporary folder.
    explicit LiveStack(const char* root_name) : root_(root_name) {}

    // Starts both servers. The data source is named dsn_prefix and a number taken from the running
    // test's name (the installer caches sections, and the driver manager wants short names).
    // host_keys: further lines of the host's data-source section; client_keys: further lines of
    // the client's. encrypted: the host encrypts its sessions and the data source demands it.
    ::testing::AssertionResult Start(const std::string& dsn_prefix, const std::string& schema,
                                     const std::string& host_keys = "", const std::string& client_keys = "",
                                     bool encrypted = false);
    // Has the host renew its RSA key pair and waits until the new pair is in place.
    bool RenewHostKeys() { return host_.renew_keys() != 0; }
    // Logs dbc in as the test user (user "fred") on the data source.
    SQLRETURN Connect(SQLHDBC dbc) const;

    const std::string& dsn() const { return dsn_; }
    TempDir& root() { return root_; }
    std::string db_address() const { return db_.address(); }

  private:
    OdbcSetup setup_;
    TempDir root_;
    ZvdbsrvProcess db_;
    LiveHost host_;
    std::string dsn_;
};

} // namespace vrex_test
