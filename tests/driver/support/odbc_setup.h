// The private configuration of a driver test: OdbcSetup writes an odbcinst.ini that names the built
// driver library as Driver and Setup, an odbc.ini with one data source and the driver's settings
// file, and points ODBCSYSINI, ODBCINI and VREXODBC_INI at them; the variables are set before the
// first driver-manager call of the test and put back afterwards. It needs only the installer
// library, so tests that link the driver itself (no driver manager) use it too.
//
// Threads: one test thread owns each object.
#pragma once

#include <string>

#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace vrex_test {

// The data source name the private files register.
constexpr const char* kTestDsn = "vrextest";

// The driver library under test and the driver name the private files register it under; each
// test binary defines them for the library of its level (driver_under_test.cpp).
extern const char* const kTestDriverPath;
extern const char* const kTestDriverName;

class OdbcSetup {
  public:
    // settings: text of the driver's settings file ("vrexodbc.ini"); empty writes none.
    explicit OdbcSetup(const std::string& settings = "");

    const TempDir& dir() const { return dir_; }
    // Appends a data source section with the given key lines ("Key = value\n" each).
    void add_dsn(const std::string& name, const std::string& keys);
    // Sets or removes one more variable for the test (e.g. the driver's trace variables).
    void set_env(const char* name, const char* value) { env_.set(name, value); }

  private:
    void ForgetCachedKeys();

    TempDir dir_{"vrexodbc"};
    EnvGuard env_;
};

} // namespace vrex_test
