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
    // The handle workers' entry trace lines start with this ("vrex_AllocEnv:", "SQLAllocEnv:").
    const char* handle_trace_prefix;
    // SQLTables passes a qualifier or owner of exactly "%" as empty when only a table type is given.
    bool tables_type_search_widened;
    // Column attribute 1002 gives the date and time types as 91, 92 and 93 (else as described).
    bool desc_type_datetime_codes;
    // SQLFetchScroll tells an orientation it does not scroll ("HY106" 1073) from one out of range
    // (1074), with its own trace; else every orientation but next is refused alike.
    bool fetch_scroll_orientation_kinds;
};

// Defined by the level object the library links.
extern const OdbcLevel kLevel;

// The library's identity, also defined by the level object, for the 64-bit ([0]) and the 32-bit
// ([1]) build; kWordSize picks this build's by the size of a pointer. Arrays, so that constant
// tables (the information values, the setup dialog) can point at them.
constexpr int kWordSize = sizeof(void*) == 8 ? 0 : 1;
extern const char kDriverFileName[2][16]; // "vrex3o64.dll", "vrexo64.dll", ...
extern const char kSetupCaption[2][40];   // the caption of the setup dialog

} // namespace vrexdrv
