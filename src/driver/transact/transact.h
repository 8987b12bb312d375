// Ending transactions on the server: the commit or rollback of one connection's session, of every
// logged-in connection of an environment, and the entry points SQLEndTran and SQLTransact.
//
// Threads: any thread. A connection's transaction runs under its call lock; an environment's holds
// the environment's call lock and its connection-list lock for the whole walk and takes each
// connection's call lock in turn (the registry's lock order).
#pragma once

#include <sql.h>

namespace vrexdrv {

SQLRETURN ApiEndTran(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT completion);
SQLRETURN ApiTransact(SQLHENV environment, SQLHDBC connection, SQLUSMALLINT completion);

} // namespace vrexdrv
