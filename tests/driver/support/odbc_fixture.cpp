// Diagnostics, handles and logins through the driver manager, and the direct loader.
#include "driver/support/odbc_fixture.h"

#include <dlfcn.h>
#include <odbcinst.h>
#include <sqlext.h>

#include <cstdint>
#include <filesystem>

#include "support/temp_dir.h"

namespace vrex_test {

DiagText first_diag(SQLSMALLINT type, SQLHANDLE handle) {
    DiagText d;
    SQLCHAR state[6] = {0};
    SQLCHAR text[512] = {0};
    SQLSMALLINT len = 0;
    // A message longer than 511 characters is cut and answered with SQL_SUCCESS_WITH_INFO, which
    // still counts as success here. With no record or a bad handle nothing is copied, so sqlstate
    // stays empty.
    if (SQL_SUCCEEDED(SQLGetDiagRec(type, handle, 1, state, &d.native, text, sizeof text, &len))) {
        d.sqlstate = reinterpret_cast<char*>(state);
        d.message = reinterpret_cast<char*>(text);
    }
    return d;
}

namespace {

// One step of a set-up as an assertion: a failure names the call and its answer.
::testing::AssertionResult Step(const char* call, SQLRETURN rc) {
    if (rc == SQL_SUCCESS)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << call << " returned " << rc << ", not SQL_SUCCESS";
}

} // namespace

::testing::AssertionResult connected(SQLHDBC dbc, SQLRETURN rc) {
    // SQL_SUCCESS_WITH_INFO is a failure here too, so a login that only warns shows its warning in
    // the test's output.
    if (rc == SQL_SUCCESS)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "the login returned " << rc << ", not SQL_SUCCESS: " << first_diag(SQL_HANDLE_DBC, dbc).message;
}

::testing::AssertionResult driver_connect(SQLHDBC dbc, const std::string& text) {
    // SQLDriverConnect takes a non-const string, so it gets a writable copy.
    std::string in = text;
    SQLCHAR out[512];
    SQLSMALLINT out_length = 0;
    return connected(dbc, SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(in.data()), SQL_NTS, out,
                                           sizeof out, &out_length, SQL_DRIVER_NOPROMPT));
}

::testing::AssertionResult DmHandles::OpenEnvironment(SQLINTEGER odbc_version) {
    auto allocated =
        Step("SQLAllocHandle(SQL_HANDLE_ENV)", SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env));
    if (!allocated)
        return allocated;
    // The version has to be set before a connection is allocated on env, or the driver manager
    // refuses the allocation. The attribute is an integer carried in the pointer argument itself,
    // not the address of one, hence the cast through intptr_t.
    return Step("SQLSetEnvAttr(SQL_ATTR_ODBC_VERSION)",
                SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION,
                              reinterpret_cast<SQLPOINTER>(static_cast<intptr_t>(odbc_version)), 0));
}

::testing::AssertionResult DmHandles::Open(SQLINTEGER odbc_version) {
    auto environment = OpenEnvironment(odbc_version);
    if (!environment)
        return environment;
    return Step("SQLAllocHandle(SQL_HANDLE_DBC)", SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc));
}

SQLRETURN DmHandles::AddConnection(SQLHDBC* added) {
    *added = SQL_NULL_HDBC;
    const SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_DBC, env, added);
    // Stored whatever rc is; the destructor's calls on a null handle merely return an error that
    // is ignored.
    added_.push_back(*added);
    return rc;
}

// Connections go before the environment, which cannot be freed while it still has any. dbc is
// freed without a disconnect, so a test that logged in on it disconnects it first: a connected
// handle is not freed.
DmHandles::~DmHandles() {
    if (dbc != SQL_NULL_HDBC)
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    for (SQLHDBC added : added_) {
        SQLDisconnect(added);
        SQLFreeHandle(SQL_HANDLE_DBC, added);
    }
    if (env != SQL_NULL_HENV)
        SQLFreeHandle(SQL_HANDLE_ENV, env);
}

// RTLD_NOW resolves the library's functions at load, so a missing one shows as loaded() being
// false rather than in a later call. RTLD_LOCAL keeps its ODBC names from serving other libraries'
// lookups, as the driver manager exports the same names.
DriverLibrary::DriverLibrary(const std::string& path)
    : handle_(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {}

std::string copy_driver_library(const TempDir& dir) {
    // The file name is fixed, so a second call on the same folder replaces the first copy. A
    // failed copy throws.
    const std::string path = dir.file("libvrexcopy.so");
    std::filesystem::copy_file(kTestDriverPath, path, std::filesystem::copy_options::overwrite_existing);
    return path;
}

DriverLibrary::~DriverLibrary() {
    if (handle_)
        dlclose(handle_);
}

void* DriverLibrary::symbol(const char* name) const {
    return handle_ ? dlsym(handle_, name) : nullptr;
}

SQLRETURN DriverLibrary::AllocHandle(SQLSMALLINT type, SQLHANDLE input, SQLHANDLE* output) const {
    // Needs loaded() to be true and the name to be exported: fn gives null otherwise, and the
    // result is called unchecked here and in the two methods below.
    return fn<SQLRETURN(SQLSMALLINT, SQLHANDLE, SQLHANDLE*)>("SQLAllocHandle")(type, input, output);
}

SQLRETURN DriverLibrary::FreeHandle(SQLSMALLINT type, SQLHANDLE handle) const {
    return fn<SQLRETURN(SQLSMALLINT, SQLHANDLE)>("SQLFreeHandle")(type, handle);
}

SQLRETURN DriverLibrary::Error(SQLHENV env, SQLHDBC dbc, SQLHSTMT stmt, DiagText& out) const {
    using ErrorFn =
        SQLRETURN(SQLHENV, SQLHDBC, SQLHSTMT, SQLCHAR*, SQLINTEGER*, SQLCHAR*, SQLSMALLINT, SQLSMALLINT*);
    SQLCHAR state[6] = {0};
    SQLCHAR text[512] = {0};
    SQLSMALLINT len = 0;
    out = {};
    // Unlike SQLGetDiagRec with record 1, SQLError consumes the record it returns, so repeated
    // calls walk through the diagnostics until SQL_NO_DATA.
    const SQLRETURN rc = fn<ErrorFn>("SQLError")(env, dbc, stmt, state, &out.native, text, sizeof text, &len);
    out.sqlstate = reinterpret_cast<char*>(state);
    out.message = reinterpret_cast<char*>(text);
    return rc;
}

} // namespace vrex_test
