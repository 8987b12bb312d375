// The ODBC 2 handle entry points behind that library's exports: the allocation and release
// workers under their own names, with the return-code trace. A null output place is refused with
// SQL_ERROR before anything is allocated.
//
// Threads: any thread; the workers take the registry's and the handle's locks.
#pragma once

#include <sql.h>

namespace vrexdrv {

SQLRETURN ApiAllocEnv(SQLHENV* output);
SQLRETURN ApiAllocConnect(SQLHENV environment, SQLHDBC* output);
SQLRETURN ApiAllocStmt(SQLHDBC connection, SQLHSTMT* output);
SQLRETURN ApiFreeEnv(SQLHENV environment);
SQLRETURN ApiFreeConnect(SQLHDBC connection);

} // namespace vrexdrv
