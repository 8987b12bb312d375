// The ODBC 3 handle and attribute entry points behind the library's exports: each traces its call,
// finds its handle (SQL_INVALID_HANDLE when it is unknown), clears the handle's diagnostics, does
// its work and returns through the return-code trace.
//
// Threads: any thread; the registry's locks and the handle's call lock are taken here.
#pragma once

#include <sql.h>

namespace vrexdrv {

// The per-process set-up (the trace), run once at the first entry.
void EnterDriver();

SQLRETURN ApiAllocHandle(SQLSMALLINT type, SQLHANDLE input, SQLHANDLE* output);
SQLRETURN ApiFreeHandle(SQLSMALLINT type, SQLHANDLE handle);
SQLRETURN ApiCloseCursor(SQLHSTMT statement);
SQLRETURN ApiGetEnvAttr(SQLHENV environment, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER buffer_length,
                        SQLINTEGER* length);
SQLRETURN ApiSetEnvAttr(SQLHENV environment, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length);
SQLRETURN ApiGetConnectAttr(SQLHDBC connection, SQLINTEGER attribute, SQLPOINTER value,
                            SQLINTEGER buffer_length, SQLINTEGER* length);
SQLRETURN ApiSetConnectAttr(SQLHDBC connection, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length);

} // namespace vrexdrv
