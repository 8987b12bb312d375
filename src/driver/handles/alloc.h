// Allocation and release of environments and connections, and the statement free as far as
// statements exist yet.
//
// Threads: any thread; each takes the registry's and the handle's locks itself.
#pragma once

#include <sql.h>

namespace vrexdrv {

SQLRETURN vrex_AllocEnv(SQLHENV* output);
SQLRETURN vrex_AllocConnect(SQLHENV environment, SQLHDBC* output);
SQLRETURN vrex_FreeConnect(SQLHDBC connection);
SQLRETURN vrex_FreeEnv(SQLHENV environment);
// SQLFreeStmt's options; no statement can be allocated yet, so every handle is unknown.
SQLRETURN vrex_FreeStmt(SQLHSTMT statement, SQLUSMALLINT option);

} // namespace vrexdrv
