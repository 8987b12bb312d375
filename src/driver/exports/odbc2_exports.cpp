// The C entry points only the ODBC 2 library exports: its handle functions, each the worker of the
// same job exported under its ODBC 2 name, and its connection and statement option functions.
#include <sql.h>

#include "driver/exports/c_export.h"
#include "driver/handles/entry.h"
#include "driver/handles/level2_entry.h"
#include "driver/options/option_calls2.h"

// Forwards the ODBC 2 handle and option calls to the vrexdrv::Api functions. Each entry runs
// EnterDriver before anything else, then passes its arguments on untouched and returns the
// worker's code as it is. Checks of handles and pointers therefore belong in the workers. A new
// entry also needs its row in the ODBC 2 export table and its name in that library's version
// script.
VREX_EXPORT SQLRETURN SQL_API SQLAllocEnv(SQLHENV* output) {
    vrexdrv::EnterDriver();
    return vrexdrv::ApiAllocEnv(output);
}

VREX_EXPORT SQLRETURN SQL_API SQLAllocConnect(SQLHENV environment, SQLHDBC* output) {
    vrexdrv::EnterDriver();
    return vrexdrv::ApiAllocConnect(environment, output);
}

VREX_EXPORT SQLRETURN SQL_API SQLAllocStmt(SQLHDBC connection, SQLHSTMT* output) {
    vrexdrv::EnterDriver();
    return vrexdrv::ApiAllocStmt(connection, output);
}

VREX_EXPORT SQLRETURN SQL_API SQLFreeEnv(SQLHENV environment) {
    vrexdrv::EnterDriver();
    return vrexdrv::ApiFreeEnv(environment);
}

VREX_EXPORT SQLRETURN SQL_API SQLFreeConnect(SQLHDBC connection) {
    vrexdrv::EnterDriver();
    return vrexdrv::ApiFreeConnect(connection);
}

// The value travels as an integer wide enough for a pointer; whether it is a number or an address
// depends on the option, so it is not interpreted here.
VREX_EXPORT SQLRETURN SQL_API SQLSetConnectOption(SQLHDBC connection, SQLUSMALLINT option, SQLULEN value) {
    vrexdrv::EnterDriver();
    return vrexdrv::ApiSetConnectOption(connection, option, value);
}

// This call has no buffer length, unlike SQLGetConnectAttr, so the caller must supply room enough
// for the option asked for.
VREX_EXPORT SQLRETURN SQL_API SQLGetConnectOption(SQLHDBC connection, SQLUSMALLINT option, SQLPOINTER value) {
    vrexdrv::EnterDriver();
    return vrexdrv::ApiGetConnectOption(connection, option, value);
}

VREX_EXPORT SQLRETURN SQL_API SQLSetStmtOption(SQLHSTMT statement, SQLUSMALLINT option, SQLULEN value) {
    vrexdrv::EnterDriver();
    return vrexdrv::ApiSetStmtOption(statement, option, value);
}

VREX_EXPORT SQLRETURN SQL_API SQLGetStmtOption(SQLHSTMT statement, SQLUSMALLINT option, SQLPOINTER value) {
    vrexdrv::EnterDriver();
    return vrexdrv::ApiGetStmtOption(statement, option, value);
}
