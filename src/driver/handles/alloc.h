// Allocation and release of environments and connections.
//
// Threads: any thread; each takes the registry's and the handle's locks itself.
#pragma once

#include <sql.h>

namespace vrexdrv {

SQLRETURN vrex_AllocEnv(SQLHENV* output);
SQLRETURN vrex_AllocConnect(SQLHENV environment, SQLHDBC* output);
SQLRETURN vrex_FreeConnect(SQLHDBC connection);
SQLRETURN vrex_FreeEnv(SQLHENV environment);

} // namespace vrexdrv
