// The entry points SQLConnect and SQLDisconnect, and the credentials export.
//
// Threads: any application thread; each call holds its connection's call lock.
#pragma once

#include <sql.h>

namespace vrexdrv {

SQLRETURN ApiConnect(SQLHDBC connection, const SQLCHAR* dsn, SQLSMALLINT dsn_length, const SQLCHAR* user,
                     SQLSMALLINT user_length, const SQLCHAR* password, SQLSMALLINT password_length);
SQLRETURN ApiDisconnect(SQLHDBC connection);

} // namespace vrexdrv
