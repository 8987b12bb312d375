// The ODBC 2 option functions behind the ODBC 2 library's exports: connection and statement
// options set and read through the attribute workers of the connection and the statement, with
// the refusals of the ODBC 2 interface (which options it takes, what an unknown option gives).
// Each traces its call, finds its handle with its call lock (SQL_INVALID_HANDLE when it is
// unknown), clears the handle's diagnostics, does its work and returns through the return-code
// trace. The interface passes no buffer length and takes no length back.
//
// Threads: any thread; the registry's locks and the connection's call lock are taken here.
#pragma once

#include <sql.h>

namespace vrexdrv {

// Before the login only the login timeout is taken.
SQLRETURN ApiSetConnectOption(SQLHDBC connection, SQLUSMALLINT option, SQLULEN value);
// Numbers are written as 32-bit values; the current qualifier as text of at most
// kMaxOptionString bytes with its NUL.
SQLRETURN ApiGetConnectOption(SQLHDBC connection, SQLUSMALLINT option, SQLPOINTER value);
SQLRETURN ApiSetStmtOption(SQLHSTMT statement, SQLUSMALLINT option, SQLULEN value);
// The maximum rows, maximum length and rowset size are written as SQLULEN (the 64-bit interface
// widens those three), every other value as a 32-bit value.
SQLRETURN ApiGetStmtOption(SQLHSTMT statement, SQLUSMALLINT option, SQLPOINTER value);

// The largest option string of the ODBC 2 interface, its NUL included: the room an application
// gives the current qualifier.
constexpr SQLINTEGER kMaxOptionString = 256;

} // namespace vrexdrv
