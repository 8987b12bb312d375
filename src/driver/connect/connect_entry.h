// The entry points SQLConnect and SQLDisconnect, and the result of a connect as the calls give it.
//
// Threads: any application thread; each call holds its connection's call lock.
#pragma once

#include <sql.h>

#include <cstdint>

namespace vrexdrv {

class Connection;

// Connection::Connect's result as a call's: SQL_SUCCESS for 0; SQL_SUCCESS_WITH_INFO for a
// warning on a connection that did log in (the server's note on a setting sent after the login,
// say); SQL_ERROR otherwise.
SQLRETURN ConnectReturn(const Connection& c, int32_t rc);

SQLRETURN ApiConnect(SQLHDBC connection, const SQLCHAR* dsn, SQLSMALLINT dsn_length, const SQLCHAR* user,
                     SQLSMALLINT user_length, const SQLCHAR* password, SQLSMALLINT password_length);
SQLRETURN ApiDisconnect(SQLHDBC connection);

} // namespace vrexdrv
