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
SQLRETURN ApiBindCol(SQLHSTMT statement, SQLUSMALLINT column, SQLSMALLINT c_type, SQLPOINTER buffer,
                     SQLLEN buffer_length, SQLLEN* length_indicator);
SQLRETURN ApiNumResultCols(SQLHSTMT statement, SQLSMALLINT* count);
SQLRETURN ApiDescribeCol(SQLHSTMT statement, SQLUSMALLINT number, SQLCHAR* name, SQLSMALLINT buffer_length,
                         SQLSMALLINT* name_length, SQLSMALLINT* data_type, SQLULEN* column_size,
                         SQLSMALLINT* digits, SQLSMALLINT* nullable);
// SQLColAttribute is internal: the library exports SQLColAttributes, which traces and calls it.
SQLRETURN ApiColAttribute(SQLHSTMT statement, SQLUSMALLINT column, SQLUSMALLINT field, SQLPOINTER text_buffer,
                          SQLSMALLINT buffer_length, SQLSMALLINT* text_length, SQLLEN* numeric);
SQLRETURN ApiColAttributes(SQLHSTMT statement, SQLUSMALLINT column, SQLUSMALLINT field,
                           SQLPOINTER text_buffer, SQLSMALLINT buffer_length, SQLSMALLINT* text_length,
                           SQLLEN* numeric);
SQLRETURN ApiFetch(SQLHSTMT statement);
SQLRETURN ApiFetchScroll(SQLHSTMT statement, SQLSMALLINT orientation, SQLLEN offset);
SQLRETURN ApiExtendedFetch(SQLHSTMT statement, SQLUSMALLINT fetch_type, SQLULEN* row_count,
                           SQLUSMALLINT* row_status);
SQLRETURN ApiGetData(SQLHSTMT statement, SQLUSMALLINT column, SQLSMALLINT c_type, SQLPOINTER buffer,
                     SQLLEN buffer_length, SQLLEN* length_indicator);
SQLRETURN ApiMoreResults(SQLHSTMT statement);
SQLRETURN ApiSetPos(SQLHSTMT statement);
// The output buffer and length are never written: the driver does not translate SQL.
SQLRETURN ApiNativeSql(SQLHDBC connection, const SQLCHAR* text, SQLINTEGER length);

} // namespace vrexdrv
