// The values that depend on the ODBC level the driver is built for, in one constant object, so the
// ODBC 2 build (VREX_ODBC2) swaps them without touching the code that uses them.
//
// Threads: constant data; any thread.
#pragma once

#include <cstdint>

namespace vrexdrv {

struct OdbcLevel {
    int32_t env_version;       // the environment's ODBC version (0: the build has none)
    const char* o_item_prefix; // options the login's O item starts with (null: none)
    bool record_file_base;     // a driver record keeps its source file's base name (else the path)
    // The application may set autocommit (and asynchronous execution) before the login, which then
    // sends an autocommit that is off; else only the login timeout is taken before the login, the
    // login never sends autocommit and setting it traces no line.
    bool autocommit_before_login;
};

#ifdef VREX_ODBC2
inline constexpr OdbcLevel kLevel = {0, nullptr, false, false};
#else
inline constexpr OdbcLevel kLevel = {3, "O3DT,O3SC", true, true};
#endif

} // namespace vrexdrv
