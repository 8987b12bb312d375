// The C entry points only the ODBC 3 library exports: the handle, transaction and attribute
// functions of that level.
#include <sql.h>

#include "driver/exports/c_export.h"
#include "driver/handles/entry.h"
#include "driver/options/options_entry.h"
#include "driver/transact/transact.h"

// Forwards the ODBC 3 handle, cursor, transaction and attribute calls to the vrexdrv::Api
// functions. EnterDriver comes first in each entry, the arguments follow unchanged, and the
// worker's return code goes straight back. Nothing is checked at this level, so a null or stale
// handle reaches the worker as given. A new entry also needs its row in the ODBC 3 export table
// and its name in that library's version script.
VREX_EXPORT SQLRETURN SQL_API SQLAllocHandle(SQLSMALLINT type, SQLHANDLE input, SQLHANDLE* output) {
    vrexdrv::EnterDriver();
    return vrexdrv::ApiAllocHandle(type, input, output);
}

// The type must match the handle, which arrives as an untyped pointer and cannot show here what it
// is.
VREX_EXPORT SQLRETURN SQL_API SQLFreeHandle(SQLSMALLINT type, SQLHANDLE handle) {
    vrexdrv::EnterDriver();
    return vrexdrv::ApiFreeHandle(type, handle);
}

VREX_EXPORT SQLRETURN SQL_API SQLCloseCursor(SQLHSTMT statement) {
    vrexdrv::EnterDriver();
    return vrexdrv::ApiCloseCursor(statement);
}

// The type says whether the handle is an environment or a connection; SQLTransact takes the two as
// separate arguments instead.
VREX_EXPORT SQLRETURN SQL_API SQLEndTran(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT completion) {
    vrexdrv::EnterDriver();
    return vrexdrv::ApiEndTran(type, handle, completion);
}

VREX_EXPORT SQLRETURN SQL_API SQLGetEnvAttr(SQLHENV environment, SQLINTEGER attribute, SQLPOINTER value,
                                            SQLINTEGER buffer_length, SQLINTEGER* length) {
    vrexdrv::EnterDriver();
    return vrexdrv::ApiGetEnvAttr(environment, attribute, value, buffer_length, length);
}

// Depending on the attribute, value is an integer carried in the pointer or a real address, so it
// must not be dereferenced here.
VREX_EXPORT SQLRETURN SQL_API SQLSetEnvAttr(SQLHENV environment, SQLINTEGER attribute, SQLPOINTER value,
                                            SQLINTEGER length) {
    vrexdrv::EnterDriver();
    return vrexdrv::ApiSetEnvAttr(environment, attribute, value, length);
}

VREX_EXPORT SQLRETURN SQL_API SQLGetConnectAttr(SQLHDBC connection, SQLINTEGER attribute, SQLPOINTER value,
                                                SQLINTEGER buffer_length, SQLINTEGER* length) {
    vrexdrv::EnterDriver();
    return vrexdrv::ApiGetConnectAttr(connection, attribute, value, buffer_length, length);
}

VREX_EXPORT SQLRETURN SQL_API SQLSetConnectAttr(SQLHDBC connection, SQLINTEGER attribute, SQLPOINTER value,
                                                SQLINTEGER length) {
    vrexdrv::EnterDriver();
    return vrexdrv::ApiSetConnectAttr(connection, attribute, value, length);
}

// Both lengths matter for text attributes: buffer_length is the room the caller has, length
// receives what there was to return.
VREX_EXPORT SQLRETURN SQL_API SQLGetStmtAttr(SQLHSTMT statement, SQLINTEGER attribute, SQLPOINTER value,
                                             SQLINTEGER buffer_length, SQLINTEGER* length) {
    vrexdrv::EnterDriver();
    return vrexdrv::ApiGetStmtAttr(statement, attribute, value, buffer_length, length);
}

VREX_EXPORT SQLRETURN SQL_API SQLSetStmtAttr(SQLHSTMT statement, SQLINTEGER attribute, SQLPOINTER value,
                                             SQLINTEGER length) {
    vrexdrv::EnterDriver();
    return vrexdrv::ApiSetStmtAttr(statement, attribute, value, length);
}
