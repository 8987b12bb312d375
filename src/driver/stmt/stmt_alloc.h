// Allocation and release of statements: SQLAllocHandle for statements, SQLFreeStmt's options,
// SQLCloseCursor and SQLFreeHandle for statements come here.
//
// Threads: any thread; each takes the registry's and the connection's locks itself.
#pragma once

#include <sql.h>

namespace vrexdrv {

SQLRETURN vrex_AllocStmt(SQLHDBC connection, SQLHSTMT* output);
// Options 0 close, 1 drop, 2 unbind, 3 reset parameters; any other value is passed to the server.
SQLRETURN vrex_FreeStmt(SQLHSTMT statement, SQLUSMALLINT option);

} // namespace vrexdrv
