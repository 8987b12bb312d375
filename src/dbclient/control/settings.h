// Process-wide settings of the database client library: the byte orders in which the caller's
// records hold numbers, the character sets of the caller and of the server, and the API
// compatibility level. Read and changed through idb_ctl (control.h) and taken afresh by every
// request. Also the copies of the environment values that the first initialisation reads.
//
// Threads: one thread uses the library; nothing here is locked.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "dbclient/idb.h"

inline constexpr const char* IDB_VERSION_TEXT = "B.08.40.00";

struct idb_settings {
    int32_t int_byteorder = IDB_LITTLE_ENDIAN;  // I and K values of the caller's records
    int32_t ieee_byteorder = IDB_LITTLE_ENDIAN; // E values of the caller's records
    int32_t local_charset = -1;                 // caller's strings; -1 until set
    int32_t default_charset = -1;               // named by ZV_DBCHARSET
    int32_t server_charset = -1;                // overrides the server's announced charset; -1 = take it
    int32_t api_compat = -1;                    // 0, 3000 or 9000; -1 until decided
    int32_t io_timeout_ms = 0;                  // bounds each new connect and each reply; 0: none
};

// Values copied from the environment by the first initialisation (absent when unset or empty).
struct idb_env_values {
    std::optional<std::string> dbserver; // ZV_DBSERVER
    std::optional<std::string> user;     // ZV_DBUSER
    std::optional<std::string> password; // ZV_DBPASSWORD
};

idb_settings& idb__settings();
idb_env_values& idb__env_values();
