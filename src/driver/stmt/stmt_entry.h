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
SQLRETURN ApiBindParameter(SQLHSTMT statement, SQLUSMALLINT number, SQLSMALLINT parameter_type,
                           SQLSMALLINT c_type, SQLSMALLINT sql_type, SQLULEN column_size, SQLSMALLINT digits,
                           SQLPOINTER value, SQLLEN buffer_length, SQLLEN* indicator);
SQLRETURN ApiDescribeParam(SQLHSTMT statement, SQLUSMALLINT number, SQLSMALLINT* data_type, SQLULEN* size,
                           SQLSMALLINT* digits, SQLSMALLINT* nullable);
SQLRETURN ApiExecDirect(SQLHSTMT statement, const SQLCHAR* text, SQLINTEGER length);
SQLRETURN ApiExecute(SQLHSTMT statement);
SQLRETURN ApiParamData(SQLHSTMT statement, SQLPOINTER* token);
SQLRETURN ApiPutData(SQLHSTMT statement, SQLPOINTER data, SQLLEN length);
SQLRETURN ApiCancel(SQLHSTMT statement);
// The output buffer and length are never written: the driver does not translate SQL.
SQLRETURN ApiNativeSql(SQLHDBC connection, const SQLCHAR* text, SQLINTEGER length);

} // namespace vrexdrv
