// SQLError: hands out a handle's diagnostics newest first, each removed as it is read, with the
// driver's or the server's prefix.
//
// Threads: any thread; takes the handle's call lock through the registry.
#pragma once

#include <sql.h>

namespace vrexdrv {

SQLRETURN ApiError(SQLHENV environment, SQLHDBC connection, SQLHSTMT statement, SQLCHAR* sqlstate,
                   SQLINTEGER* native, SQLCHAR* message, SQLSMALLINT buffer_size, SQLSMALLINT* length);

} // namespace vrexdrv
