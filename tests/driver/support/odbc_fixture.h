// The driver as an application meets it, for tests: the private files of OdbcSetup (odbc_setup.h),
// diagnostics, handles and logins through the driver manager. DriverLibrary loads the library
// directly (dlopen, functions by name) for what the driver manager would answer itself.
//
// Threads: one test thread owns each object.
#pragma once

#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <string>
#include <vector>

#include "driver/support/odbc_setup.h"
#include "support/temp_dir.h"

namespace vrex_test {

// Copies the built library into dir; returns the copy's path.
std::string copy_driver_library(const TempDir& dir);

// One diagnostic as SQLGetDiagRec or SQLError gives it.
struct DiagText {
    std::string sqlstate;
    SQLINTEGER native = 0;
    std::string message;
};

// The first diagnostic record of a handle through the driver manager (empty sqlstate: none).
DiagText first_diag(SQLSMALLINT type, SQLHANDLE handle);

// The answer rc of a login on dbc as an assertion: a failure that carries the return code and the
// connection's first diagnostic unless it is SQL_SUCCESS.
::testing::AssertionResult connected(SQLHDBC dbc, SQLRETURN rc);

// Logs dbc in through the driver manager by the connection string text, without a prompt; checked
// as connected() checks it.
::testing::AssertionResult driver_connect(SQLHDBC dbc, const std::string& text);

// An environment of one ODBC version through the driver manager, with one connection handle (Open)
// or the connections a test adds to it (OpenEnvironment, AddConnection). When this goes, dbc is
// freed, then each added connection is disconnected and freed, then the environment (declare it
// after what the connections use, so it goes first).
class DmHandles {
  public:
    DmHandles() = default;
    ~DmHandles();
    DmHandles(const DmHandles&) = delete;
    DmHandles& operator=(const DmHandles&) = delete;
    // The environment and dbc; a failure names the step the driver manager refused.
    ::testing::AssertionResult Open(SQLINTEGER odbc_version = SQL_OV_ODBC3);
    // The environment alone.
    ::testing::AssertionResult OpenEnvironment(SQLINTEGER odbc_version = SQL_OV_ODBC3);
    // A further connection handle in *added: the driver manager's answer. The handle is kept for
    // the end even when refused (freeing a null handle is harmless).
    SQLRETURN AddConnection(SQLHDBC* added);

    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;

  private:
    std::vector<SQLHDBC> added_;
};

class DriverLibrary {
  public:
    // Loads the built library, or the copy at path (a copy is a library of its own, so it starts
    // with fresh process-wide state even when the driver manager holds the original).
    explicit DriverLibrary(const std::string& path = kTestDriverPath);
    ~DriverLibrary();
    DriverLibrary(const DriverLibrary&) = delete;
    DriverLibrary& operator=(const DriverLibrary&) = delete;

    bool loaded() const { return handle_ != nullptr; }
    void* symbol(const char* name) const;
    template <class F> F* fn(const char* name) const { return reinterpret_cast<F*>(symbol(name)); }

    // The driver's own entry points, called directly.
    SQLRETURN AllocHandle(SQLSMALLINT type, SQLHANDLE input, SQLHANDLE* output) const;
    SQLRETURN FreeHandle(SQLSMALLINT type, SQLHANDLE handle) const;
    SQLRETURN Error(SQLHENV env, SQLHDBC dbc, SQLHSTMT stmt, DiagText& out) const;

  private:
    void* handle_ = nullptr;
};

} // namespace vrex_test
