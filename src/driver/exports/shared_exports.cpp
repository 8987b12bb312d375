// The C entry points both driver libraries export under the same names: each runs the per-process
// set-up once and hands over to the driver's entry functions. Where the two levels differ inside
// such a function, the linked level object decides.
#include <odbcinst.h>
#include <sql.h>

#include "driver/catalog/catalog_entry.h"
#include "driver/connect/connect_entry.h"
#include "driver/connect/credentials.h"
#include "driver/connect/driver_connect.h"
#include "driver/exports/c_export.h"
#include "driver/handles/entry.h"
#include "driver/handles/sql_error.h"
#include "driver/info/info_entry.h"
#include "driver/setup/config_dsn.h"
#include "driver/setup/connect_dialogs.h"
#include "driver/stmt/stmt_entry.h"
#include "driver/transact/transact.h"

// Gives both libraries one C surface over the driver's C++ entry functions. Apart from the
// credentials call, LoadByOrdinal and the two dialog procedures, an entry runs EnterDriver before
// its worker, so whichever ODBC call comes first triggers the set-up. Arguments pass through
// unchecked and the worker's result comes back unchanged. Some entries drop parameters, which
// their signatures leave unnamed. No state is kept here; it lives behind the handles.
VREX_EXPORT SQLRETURN SQL_API SQLTransact(SQLHENV environment, SQLHDBC connection, SQLUSMALLINT completion) {
    vrexdrv::EnterDriver();
    return vrexdrv::ApiTransact(environment, connection, completion);
}

// The lengths go on as given, SQL_NTS included, so finding the end of each string is the worker's
// task.
VREX_EXPORT SQLRETURN SQL_API SQLConnect(SQLHDBC connection, SQLCHAR* dsn, SQLSMALLINT dsn_length,
                                         SQLCHAR* user, SQLSMALLINT user_length, SQLCHAR* password,
                                         SQLSMALLINT password_length) {
    vrexdrv::EnterDriver();
    return vrexdrv::ApiConnect(connection, dsn, dsn_length, user, user_length, password, password_length);
}

VREX_EXPORT SQLRETURN SQL_API SQLDisconnect(SQLHDBC connection) {
    vrexdrv::EnterDriver();
    return vrexdrv::ApiDisconnect(connection);
}

// The window and the completion mode travel together because the mode decides whether the user may
// be prompted. out_size is the caller's room and out_length receives the length of the completed
// string, so the two must not be confused.
VREX_EXPORT SQLRETURN SQL_API SQLDriverConnect(SQLHDBC connection, SQLHWND window, SQLCHAR* in,
                                               SQLSMALLINT in_length, SQLCHAR* out, SQLSMALLINT out_size,
                                               SQLSMALLINT* out_length, SQLUSMALLINT completion) {
    vrexdrv::EnterDriver();
    return vrexdrv::ApiDriverConnect(connection, window, in, in_length, out, out_size, out_length,
                                     completion);
}

// Has neither window nor completion mode: in ODBC, browsing hands missing settings back through
// out, and the application calls again with the answers.
VREX_EXPORT SQLRETURN SQL_API SQLBrowseConnect(SQLHDBC connection, SQLCHAR* in, SQLSMALLINT in_length,
                                               SQLCHAR* out, SQLSMALLINT out_size, SQLSMALLINT* out_length) {
    vrexdrv::EnterDriver();
    return vrexdrv::ApiBrowseConnect(connection, in, in_length, out, out_size, out_length);
}

// What buffer points to, text or a number of some width, depends on type, hence the untyped
// pointer.
VREX_EXPORT SQLRETURN SQL_API SQLGetInfo(SQLHDBC connection, SQLUSMALLINT type, SQLPOINTER buffer,
                                         SQLSMALLINT buffer_length, SQLSMALLINT* length) {
    vrexdrv::EnterDriver();
    return vrexdrv::ApiGetInfo(connection, type, buffer, buffer_length, length);
}

// supported may be a single value or a whole array, depending on the function number, and the call
// carries no size to check it against.
VREX_EXPORT SQLRETURN SQL_API SQLGetFunctions(SQLHDBC connection, SQLUSMALLINT function,
                                              SQLUSMALLINT* supported) {
    vrexdrv::EnterDriver();
    return vrexdrv::ApiGetFunctions(connection, function, supported);
}

// Does not run the set-up, unlike the ODBC entries. Login looks up registered credentials through
// vrex_getDsnCredentials when it is given a null or empty password, so an application has to
// register before it connects.
VREX_EXPORT void vrex_setDsnCredentials(const char* dsn, const char* user, const char* password) {
    // The namespace must be spelled out: the bare name would find this exported function and call
    // it without end.
    vrexdrv::vrex_setDsnCredentials(dsn, user, password);
}

// The three handles go on together, null ones included; choosing the one whose diagnostics are
// read is left to ApiError.
VREX_EXPORT SQLRETURN SQL_API SQLError(SQLHENV environment, SQLHDBC connection, SQLHSTMT statement,
                                       SQLCHAR* sqlstate, SQLINTEGER* native, SQLCHAR* message,
                                       SQLSMALLINT buffer_size, SQLSMALLINT* length) {
    vrexdrv::EnterDriver();
    return vrexdrv::ApiError(environment, connection, statement, sqlstate, native, message, buffer_size,
                             length);
}

// In ODBC the length may be SQL_NTS for a terminated text, so it must not be used as a byte count
// here.
VREX_EXPORT SQLRETURN SQL_API SQLPrepare(SQLHSTMT statement, SQLCHAR* text, SQLINTEGER length) {
    vrexdrv::EnterDriver();
    return vrexdrv::ApiPrepare(statement, text, length);
}

VREX_EXPORT SQLRETURN SQL_API SQLNumParams(SQLHSTMT statement, SQLSMALLINT* count) {
    vrexdrv::EnterDriver();
    return vrexdrv::ApiNumParams(statement, count);
}

// With SQL_DROP the statement handle is gone after the call, so nothing may touch it once the
// worker has returned.
VREX_EXPORT SQLRETURN SQL_API SQLFreeStmt(SQLHSTMT statement, SQLUSMALLINT option) {
    vrexdrv::EnterDriver();
    return vrexdrv::ApiFreeStmt(statement, option);
}

// buffer_length is the caller's room and length the output; SQLSetCursorName below has just the
// input length.
VREX_EXPORT SQLRETURN SQL_API SQLGetCursorName(SQLHSTMT statement, SQLCHAR* buffer, SQLSMALLINT buffer_length,
                                               SQLSMALLINT* length) {
    vrexdrv::EnterDriver();
    return vrexdrv::ApiGetCursorName(statement, buffer, buffer_length, length);
}

VREX_EXPORT SQLRETURN SQL_API SQLSetCursorName(SQLHSTMT statement, SQLCHAR* name, SQLSMALLINT length) {
    vrexdrv::EnterDriver();
    return vrexdrv::ApiSetCursorName(statement, name, length);
}

// Row count and row pointer are unnamed and go nowhere, so the caller's row counter is not written
// by this call.
VREX_EXPORT SQLRETURN SQL_API SQLParamOptions(SQLHSTMT statement, SQLULEN, SQLULEN*) {
    vrexdrv::EnterDriver();
    return vrexdrv::ApiParamOptions(statement);
}

// Concurrency, keyset size and rowset size are dropped; the worker's answer cannot depend on them.
VREX_EXPORT SQLRETURN SQL_API SQLSetScrollOptions(SQLHSTMT statement, SQLUSMALLINT, SQLLEN, SQLUSMALLINT) {
    vrexdrv::EnterDriver();
    return vrexdrv::ApiSetScrollOptions(statement);
}

// In ODBC the two pointers are kept and written by later fetches, so the caller's buffers must
// outlive this call. length_indicator may be null.
VREX_EXPORT SQLRETURN SQL_API SQLBindCol(SQLHSTMT statement, SQLUSMALLINT column, SQLSMALLINT c_type,
                                         SQLPOINTER buffer, SQLLEN buffer_length, SQLLEN* length_indicator) {
    vrexdrv::EnterDriver();
    return vrexdrv::ApiBindCol(statement, column, c_type, buffer, buffer_length, length_indicator);
}

VREX_EXPORT SQLRETURN SQL_API SQLNumResultCols(SQLHSTMT statement, SQLSMALLINT* count) {
    vrexdrv::EnterDriver();
    return vrexdrv::ApiNumResultCols(statement, count);
}

// Several neighbouring arguments share the type SQLSMALLINT*, so a swapped pair would still
// compile; keep their order when this call is edited.
VREX_EXPORT SQLRETURN SQL_API SQLDescribeCol(SQLHSTMT statement, SQLUSMALLINT column, SQLCHAR* name,
                                             SQLSMALLINT buffer_length, SQLSMALLINT* name_length,
                                             SQLSMALLINT* data_type, SQLULEN* column_size,
                                             SQLSMALLINT* digits, SQLSMALLINT* nullable) {
    vrexdrv::EnterDriver();
    return vrexdrv::ApiDescribeCol(statement, column, name, buffer_length, name_length, data_type,
                                   column_size, digits, nullable);
}

// An answer comes back through text_buffer with text_length or through numeric, depending on
// field, so all of them are passed on.
VREX_EXPORT SQLRETURN SQL_API SQLColAttributes(SQLHSTMT statement, SQLUSMALLINT column, SQLUSMALLINT field,
                                               SQLPOINTER text_buffer, SQLSMALLINT buffer_length,
                                               SQLSMALLINT* text_length, SQLLEN* numeric) {
    vrexdrv::EnterDriver();
    return vrexdrv::ApiColAttributes(statement, column, field, text_buffer, buffer_length, text_length,
                                     numeric);
}

VREX_EXPORT SQLRETURN SQL_API SQLFetch(SQLHSTMT statement) {
    vrexdrv::EnterDriver();
    return vrexdrv::ApiFetch(statement);
}

// Orientation and offset both reach the worker here, in contrast to SQLExtendedFetch.
VREX_EXPORT SQLRETURN SQL_API SQLFetchScroll(SQLHSTMT statement, SQLSMALLINT orientation, SQLLEN offset) {
    vrexdrv::EnterDriver();
    return vrexdrv::ApiFetchScroll(statement, orientation, offset);
}

// The row offset is unnamed and not forwarded, so the worker has just the fetch type to go by. The
// row count and status pointers do go on.
VREX_EXPORT SQLRETURN SQL_API SQLExtendedFetch(SQLHSTMT statement, SQLUSMALLINT fetch_type, SQLLEN,
                                               SQLULEN* row_count, SQLUSMALLINT* row_status) {
    vrexdrv::EnterDriver();
    return vrexdrv::ApiExtendedFetch(statement, fetch_type, row_count, row_status);
}

// Takes the same arguments as SQLBindCol but fills the buffer during the call, so the pointers
// need not outlive it.
VREX_EXPORT SQLRETURN SQL_API SQLGetData(SQLHSTMT statement, SQLUSMALLINT column, SQLSMALLINT c_type,
                                         SQLPOINTER buffer, SQLLEN buffer_length, SQLLEN* length_indicator) {
    vrexdrv::EnterDriver();
    return vrexdrv::ApiGetData(statement, column, c_type, buffer, buffer_length, length_indicator);
}

VREX_EXPORT SQLRETURN SQL_API SQLMoreResults(SQLHSTMT statement) {
    vrexdrv::EnterDriver();
    return vrexdrv::ApiMoreResults(statement);
}

// Row, operation and lock type are dropped; the worker is told the statement alone, so its answer
// is the same kind for each of them.
VREX_EXPORT SQLRETURN SQL_API SQLSetPos(SQLHSTMT statement, SQLSETPOSIROW, SQLUSMALLINT, SQLUSMALLINT) {
    vrexdrv::EnterDriver();
    return vrexdrv::ApiSetPos(statement);
}

// The count is SQLLEN, 64 bits wide on a 64-bit platform; a worker or caller using a narrower type
// would damage the value.
VREX_EXPORT SQLRETURN SQL_API SQLRowCount(SQLHSTMT statement, SQLLEN* count) {
    vrexdrv::EnterDriver();
    return vrexdrv::ApiRowCount(statement, count);
}

// In ODBC value and indicator are read at execution, not here, so they must stay valid until then.
// The two type numbers stand side by side with the same C type: c_type describes the caller's
// buffer, sql_type the parameter on the server.
VREX_EXPORT SQLRETURN SQL_API SQLBindParameter(SQLHSTMT statement, SQLUSMALLINT number,
                                               SQLSMALLINT parameter_type, SQLSMALLINT c_type,
                                               SQLSMALLINT sql_type, SQLULEN column_size, SQLSMALLINT digits,
                                               SQLPOINTER value, SQLLEN buffer_length, SQLLEN* indicator) {
    vrexdrv::EnterDriver();
    return vrexdrv::ApiBindParameter(statement, number, parameter_type, c_type, sql_type, column_size, digits,
                                     value, buffer_length, indicator);
}

VREX_EXPORT SQLRETURN SQL_API SQLDescribeParam(SQLHSTMT statement, SQLUSMALLINT number,
                                               SQLSMALLINT* data_type, SQLULEN* size, SQLSMALLINT* digits,
                                               SQLSMALLINT* nullable) {
    vrexdrv::EnterDriver();
    return vrexdrv::ApiDescribeParam(statement, number, data_type, size, digits, nullable);
}

// Prepares and executes in one call, and takes the text in the same form as SQLPrepare.
VREX_EXPORT SQLRETURN SQL_API SQLExecDirect(SQLHSTMT statement, SQLCHAR* text, SQLINTEGER length) {
    vrexdrv::EnterDriver();
    return vrexdrv::ApiExecDirect(statement, text, length);
}

VREX_EXPORT SQLRETURN SQL_API SQLExecute(SQLHSTMT statement) {
    vrexdrv::EnterDriver();
    return vrexdrv::ApiExecute(statement);
}

// Belongs to the data-at-execution cycle of ODBC: an execute answers SQL_NEED_DATA, this call
// names the parameter wanted through token, SQLPutData delivers its value, and the next
// SQLParamData moves on or finishes the execution.
VREX_EXPORT SQLRETURN SQL_API SQLParamData(SQLHSTMT statement, SQLPOINTER* token) {
    vrexdrv::EnterDriver();
    return vrexdrv::ApiParamData(statement, token);
}

// May be called repeatedly for one parameter to deliver its value in pieces. length may also be an
// ODBC code such as SQL_NULL_DATA, so a negative number is not an error in itself.
VREX_EXPORT SQLRETURN SQL_API SQLPutData(SQLHSTMT statement, SQLPOINTER data, SQLLEN length) {
    vrexdrv::EnterDriver();
    return vrexdrv::ApiPutData(statement, data, length);
}

// ODBC allows this call from another thread while the statement is busy in a call of its own, so
// anything added here must not assume that the statement is idle.
VREX_EXPORT SQLRETURN SQL_API SQLCancel(SQLHSTMT statement) {
    vrexdrv::EnterDriver();
    return vrexdrv::ApiCancel(statement);
}

// The output buffer, its size and the length pointer are unnamed and do not reach the worker, so
// no translated text is written to them.
VREX_EXPORT SQLRETURN SQL_API SQLNativeSql(SQLHDBC connection, SQLCHAR* text, SQLINTEGER length, SQLCHAR*,
                                           SQLINTEGER, SQLINTEGER*) {
    vrexdrv::EnterDriver();
    return vrexdrv::ApiNativeSql(connection, text, length);
}

// Kept for the report programs, which call it before their first ODBC call.
VREX_EXPORT void LoadByOrdinal() {}

// The library entry of the platforms that call one; here it only makes sure the per-process
// set-up has run, and answers TRUE for every reason.
VREX_EXPORT int DllMain(void*, unsigned, void*) {
    vrexdrv::EnterDriver();
    return 1;
}

// The installer's setup entry: adds, changes or removes a data source.
VREX_EXPORT BOOL INSTAPI ConfigDSN(HWND parent, WORD request, LPCSTR driver, LPCSTR attributes) {
    // The qualified name matters: an unqualified ConfigDSN would be this exported function itself
    // and recurse.
    vrexdrv::EnterDriver();
    return vrexdrv::ConfigDSN(parent, request, driver, attributes);
}

// The procedures of the setup and login dialogs; window is the dialog host's DialogWindow.
VREX_EXPORT intptr_t ConfigDlgProc(void* window, unsigned message, uintptr_t wparam, intptr_t lparam) {
    // A null window answers 0 without reaching the procedure, since the reference needs a real
    // object. The cast undoes a conversion to void*, so the host must pass the address as a
    // DialogWindow*; a pointer of another type would be misread.
    return window ? vrexdrv::ConfigDlgProc(*static_cast<DialogWindow*>(window), message, wparam, lparam) : 0;
}

VREX_EXPORT intptr_t PswdDlgProc(void* window, unsigned message, uintptr_t wparam, intptr_t lparam) {
    // Follows the same window rule as ConfigDlgProc, for the login dialog.
    return window ? vrexdrv::PswdDlgProc(*static_cast<DialogWindow*>(window), message, wparam, lparam) : 0;
}

// Each name comes with its own length, and null and empty names reach the worker as they are. ODBC
// gives the two different meanings, so they must not be merged here.
VREX_EXPORT SQLRETURN SQL_API SQLTables(SQLHSTMT statement, SQLCHAR* qualifier, SQLSMALLINT qualifier_length,
                                        SQLCHAR* owner, SQLSMALLINT owner_length, SQLCHAR* table,
                                        SQLSMALLINT table_length, SQLCHAR* type, SQLSMALLINT type_length) {
    vrexdrv::EnterDriver();
    return vrexdrv::ApiTables(statement, qualifier, qualifier_length, owner, owner_length, table,
                              table_length, type, type_length);
}

// Same argument pattern as SQLTables, with a column name in the place of the table type.
VREX_EXPORT SQLRETURN SQL_API SQLColumns(SQLHSTMT statement, SQLCHAR* qualifier, SQLSMALLINT qualifier_length,
                                         SQLCHAR* owner, SQLSMALLINT owner_length, SQLCHAR* table,
                                         SQLSMALLINT table_length, SQLCHAR* column,
                                         SQLSMALLINT column_length) {
    vrexdrv::EnterDriver();
    return vrexdrv::ApiColumns(statement, qualifier, qualifier_length, owner, owner_length, table,
                               table_length, column, column_length);
}

// unique and accuracy share one type, so a mix-up in the call would compile; the order is unique
// first.
VREX_EXPORT SQLRETURN SQL_API SQLStatistics(SQLHSTMT statement, SQLCHAR* qualifier,
                                            SQLSMALLINT qualifier_length, SQLCHAR* owner,
                                            SQLSMALLINT owner_length, SQLCHAR* table,
                                            SQLSMALLINT table_length, SQLUSMALLINT unique,
                                            SQLUSMALLINT accuracy) {
    vrexdrv::EnterDriver();
    return vrexdrv::ApiStatistics(statement, qualifier, qualifier_length, owner, owner_length, table,
                                  table_length, unique, accuracy);
}

VREX_EXPORT SQLRETURN SQL_API SQLPrimaryKeys(SQLHSTMT statement, SQLCHAR* qualifier,
                                             SQLSMALLINT qualifier_length, SQLCHAR* owner,
                                             SQLSMALLINT owner_length, SQLCHAR* table,
                                             SQLSMALLINT table_length) {
    vrexdrv::EnterDriver();
    return vrexdrv::ApiPrimaryKeys(statement, qualifier, qualifier_length, owner, owner_length, table,
                                   table_length);
}

// Two full table names go through, first the one holding the primary key, then the one holding the
// foreign key. The groups have identical types, so swapping them would compile and ask for the
// opposite relation.
VREX_EXPORT SQLRETURN SQL_API SQLForeignKeys(SQLHSTMT statement, SQLCHAR* pk_qualifier,
                                             SQLSMALLINT pk_qualifier_length, SQLCHAR* pk_owner,
                                             SQLSMALLINT pk_owner_length, SQLCHAR* pk_table,
                                             SQLSMALLINT pk_table_length, SQLCHAR* fk_qualifier,
                                             SQLSMALLINT fk_qualifier_length, SQLCHAR* fk_owner,
                                             SQLSMALLINT fk_owner_length, SQLCHAR* fk_table,
                                             SQLSMALLINT fk_table_length) {
    vrexdrv::EnterDriver();
    return vrexdrv::ApiForeignKeys(statement, pk_qualifier, pk_qualifier_length, pk_owner, pk_owner_length,
                                   pk_table, pk_table_length, fk_qualifier, fk_qualifier_length, fk_owner,
                                   fk_owner_length, fk_table, fk_table_length);
}

// Three of the arguments are plain SQLUSMALLINT codes: column_type leads, scope and nullable close
// the list. The compiler cannot tell them apart, so their order has to be kept by hand.
VREX_EXPORT SQLRETURN SQL_API SQLSpecialColumns(SQLHSTMT statement, SQLUSMALLINT column_type,
                                                SQLCHAR* qualifier, SQLSMALLINT qualifier_length,
                                                SQLCHAR* owner, SQLSMALLINT owner_length, SQLCHAR* table,
                                                SQLSMALLINT table_length, SQLUSMALLINT scope,
                                                SQLUSMALLINT nullable) {
    vrexdrv::EnterDriver();
    return vrexdrv::ApiSpecialColumns(statement, column_type, qualifier, qualifier_length, owner,
                                      owner_length, table, table_length, scope, nullable);
}

VREX_EXPORT SQLRETURN SQL_API SQLTablePrivileges(SQLHSTMT statement, SQLCHAR* qualifier,
                                                 SQLSMALLINT qualifier_length, SQLCHAR* owner,
                                                 SQLSMALLINT owner_length, SQLCHAR* table,
                                                 SQLSMALLINT table_length) {
    vrexdrv::EnterDriver();
    return vrexdrv::ApiTablePrivileges(statement, qualifier, qualifier_length, owner, owner_length, table,
                                       table_length);
}

// Differs from SQLTablePrivileges by the column name at the end, which narrows the answer within
// the table.
VREX_EXPORT SQLRETURN SQL_API SQLColumnPrivileges(SQLHSTMT statement, SQLCHAR* qualifier,
                                                  SQLSMALLINT qualifier_length, SQLCHAR* owner,
                                                  SQLSMALLINT owner_length, SQLCHAR* table,
                                                  SQLSMALLINT table_length, SQLCHAR* column,
                                                  SQLSMALLINT column_length) {
    vrexdrv::EnterDriver();
    return vrexdrv::ApiColumnPrivileges(statement, qualifier, qualifier_length, owner, owner_length, table,
                                        table_length, column, column_length);
}

VREX_EXPORT SQLRETURN SQL_API SQLProcedures(SQLHSTMT statement, SQLCHAR* qualifier,
                                            SQLSMALLINT qualifier_length, SQLCHAR* owner,
                                            SQLSMALLINT owner_length, SQLCHAR* procedure,
                                            SQLSMALLINT procedure_length) {
    vrexdrv::EnterDriver();
    return vrexdrv::ApiProcedures(statement, qualifier, qualifier_length, owner, owner_length, procedure,
                                  procedure_length);
}

// Takes the procedure's name where SQLColumns takes the table's; the column name selects among its
// parameters and result columns.
VREX_EXPORT SQLRETURN SQL_API SQLProcedureColumns(SQLHSTMT statement, SQLCHAR* qualifier,
                                                  SQLSMALLINT qualifier_length, SQLCHAR* owner,
                                                  SQLSMALLINT owner_length, SQLCHAR* procedure,
                                                  SQLSMALLINT procedure_length, SQLCHAR* column,
                                                  SQLSMALLINT column_length) {
    vrexdrv::EnterDriver();
    return vrexdrv::ApiProcedureColumns(statement, qualifier, qualifier_length, owner, owner_length,
                                        procedure, procedure_length, column, column_length);
}

// sql_type is one type code or SQL_ALL_TYPES. Like the catalog calls, this one leaves its answer
// as a result set on the statement, to be read with the fetch functions.
VREX_EXPORT SQLRETURN SQL_API SQLGetTypeInfo(SQLHSTMT statement, SQLSMALLINT sql_type) {
    vrexdrv::EnterDriver();
    return vrexdrv::ApiGetTypeInfo(statement, sql_type);
}
