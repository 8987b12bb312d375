// Allocation and release of statements: SQLAllocHandle for statements, SQLFreeStmt's options,
// SQLCloseCursor and SQLFreeHandle for statements come here.
//
// Threads: any thread; each takes the registry's and the connection's locks itself.
#pragma once

#include <sql.h>

#include <cstdint>

namespace vrexdrv {

// The most statements one connection holds at once. Each may keep a cursor open on the database,
// whose server keeps only so many for one session, and a request past that fails with no word of
// why; the driver refuses the statement past this limit itself, before anything is sent.
inline constexpr int32_t kMaxOpenStatements = 4096;

SQLRETURN vrex_AllocStmt(SQLHDBC connection, SQLHSTMT* output);
// Options 0 close, 1 drop, 2 unbind, 3 reset parameters; any other value is passed to the server.
SQLRETURN vrex_FreeStmt(SQLHSTMT statement, SQLUSMALLINT option);

} // namespace vrexdrv
