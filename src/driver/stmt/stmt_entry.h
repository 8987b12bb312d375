// The statement entry points behind the library's exports: each traces its call, finds its
// statement (SQL_INVALID_HANDLE when it is unknown) with its connection's call lock, clears the
// statement's diagnostics, does its work and returns through the return-code trace.
//
// Threads: any thread; the registry's locks and the connection's call lock are taken here.
#pragma once

#include <sql.h>

namespace vrexdrv {

SQLRETURN ApiPrepare(SQLHSTMT statement, const SQLCHAR* text, SQLINTEGER length);
SQLRETURN ApiNumParams(SQLHSTMT statement, SQLSMALLINT* count);
SQLRETURN ApiFreeStmt(SQLHSTMT statement, SQLUSMALLINT option);
SQLRETURN ApiGetCursorName(SQLHSTMT statement, SQLCHAR* buffer, SQLSMALLINT buffer_length,
                           SQLSMALLINT* length);
SQLRETURN ApiSetCursorName(SQLHSTMT statement, const SQLCHAR* name, SQLSMALLINT length);
SQLRETURN ApiParamOptions(SQLHSTMT statement);
SQLRETURN ApiSetScrollOptions(SQLHSTMT statement);
SQLRETURN ApiRowCount(SQLHSTMT statement, SQLLEN* count);

} // namespace vrexdrv
