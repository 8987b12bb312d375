// The values that depend on the ODBC level a driver library is built for, in one constant object.
// The core is compiled once; each library links the level object that defines kLevel
// (levels/odbc3 or levels/odbc2), so the code that uses these values never changes between them.
//
// Threads: constant data; any thread.
#pragma once

#include <cstdint>

namespace vrexdrv {

struct DiagLevel;
struct InfoLevel;

struct OdbcLevel {
    int32_t env_version;       // the environment's ODBC version (0: the library has none)
    const char* o_item_prefix; // options the login's O item starts with (null: none)
    bool record_file_base;     // a driver record keeps its source file's base name (else the path)
    // The application may set autocommit (and asynchronous execution) before the login, which then
    // sends an autocommit that is off; else only the login timeout is taken before the login, the
    // login never sends autocommit and setting it traces no line.
    bool autocommit_before_login;
    const DiagLevel* diag; // how the level's diagnostics differ from the table's rows
    const InfoLevel* info; // what SQLGetInfo and SQLGetFunctions answer at the level
};

// Defined by the level object the library links.
extern const OdbcLevel kLevel;

} // namespace vrexdrv
