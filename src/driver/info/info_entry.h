// The entry points SQLGetInfo and SQLGetFunctions: what the driver reports about itself and its
// data source.
//
// Threads: any application thread; each call holds its connection's call lock.
#pragma once

#include <sql.h>

namespace vrexdrv {

SQLRETURN ApiGetInfo(SQLHDBC connection, SQLUSMALLINT type, SQLPOINTER buffer, SQLSMALLINT buffer_length,
                     SQLSMALLINT* length);
SQLRETURN ApiGetFunctions(SQLHDBC connection, SQLUSMALLINT function, SQLUSMALLINT* supported);

} // namespace vrexdrv
