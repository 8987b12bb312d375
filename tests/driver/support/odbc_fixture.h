// The driver as an application meets it, for tests: the private files of OdbcSetup (odbc_setup.h),
// diagnostics and handles through the driver manager. DriverLibrary loads the library directly (dlopen,
// functions by name) for what the driver manager would answer itself.
//
// Threads: one test thread owns each object.
#pragma once

#include <sql.h>

#include <string>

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

// An ODBC 3 environment with one connection handle through the driver manager; both are freed
// when this goes (declare it after what the connection uses, so it goes first).
class DmHandles {
  public:
    DmHandles() = default;
    ~DmHandles();
    DmHandles(const DmHandles&) = delete;
    DmHandles& operator=(const DmHandles&) = delete;
    // False when the driver manager refused one of the steps.
    bool Open();

    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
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
