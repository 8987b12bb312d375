// Connecting through a connection string: SQLDriverConnect with its completions and the browse
// dialogue of SQLBrowseConnect (with the temporary server-side data source "~$"), each handing
// back its string under the output-buffer rules.
//
// Threads: any application thread; each call holds its connection's call lock.
#pragma once

#include <sql.h>

#include <cstdint>

namespace vrexdrv {

class Connection;
class String;

// The string's settings, the completion's checks (a window-less call shows no dialog), login and
// the completed string into output. An ODBC return code; SQL_NO_DATA when a dialog was cancelled.
SQLRETURN DriverConnect(Connection& c, SQLHWND window, const char* string, String& output,
                        SQLUSMALLINT completion);
// The next request of the browse dialogue into output and 99 (SQL_NEED_DATA), or 0 with the
// completed string when the connection can log in, or -1 with diagnostics queued.
int32_t BrowseConnect(Connection& c, String& output);

SQLRETURN ApiDriverConnect(SQLHDBC connection, SQLHWND window, const SQLCHAR* in, SQLSMALLINT in_length,
                           SQLCHAR* out, SQLSMALLINT out_size, SQLSMALLINT* out_length,
                           SQLUSMALLINT completion);
SQLRETURN ApiBrowseConnect(SQLHDBC connection, const SQLCHAR* in, SQLSMALLINT in_length, SQLCHAR* out,
                           SQLSMALLINT out_size, SQLSMALLINT* out_length);

} // namespace vrexdrv
