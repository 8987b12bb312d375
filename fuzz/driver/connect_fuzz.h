// Fuzz entry of the drivers' connection strings (libFuzzer signature; see fuzz_check.h), and the
// comparison of two connections' settings that the read-back property and its tests use. The
// ODBC installer reads an empty scratch folder of the process (no data source has a section).
//
// Threads: one thread at a time (the installer and the process environment are process-wide).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vrexdrv {
class Connection;
}

// The first setting in which the two connections differ as a login would use them ("" when none):
// the bulk-fetch switch rather than its number, the protocol a login would take, whether encryption is
// required, the database
// specification left out (the completed string never carries it).
std::string connect_settings_difference(const vrexdrv::Connection& a, const vrexdrv::Connection& b);

// Reads the string as SQLDriverConnect does (data source, then keywords) into a new connection.
// 0, or -1 when the settings could not be stored.
int connect_apply_string(vrexdrv::Connection& c, const char* string);

// Holds for any string: each keyword's value fits its limit and has no NUL; when the settings are complete,
// the completed string, given back, gives the same settings and is complete too, and completing again gives
// the same string.
int fuzz_connect_string(const uint8_t* data, size_t size);
