// Environments and connections: created into the registry, freed by marking them out of reach
// first and deleting them under their owner's list lock.
#include "driver/handles/alloc.h"

#include "common/alloc_seam.h"
#include "driver/base/odbc_level.h"
#include "driver/base/trace.h"
#include "driver/handles/registry.h"

namespace vrexdrv {

// Turns raw ODBC handles into owned objects and back: a handle is the address of its Environment
// or Connection. Allocation builds the object, publishes its address through the output pointer
// and moves ownership into the registry or the parent environment. Freeing looks the handle up
// first, then passes the released pointer to the owner for removal.
SQLRETURN vrex_AllocEnv(SQLHENV* output) {
    dbg_printf('A', 2, "%sAllocEnv:", kLevel.handle_trace_prefix);
    auto env = alloc_new<Environment>();
    if (!env) {
        *output = SQL_NULL_HENV;
        return SQL_ERROR;
    }
    *output = env.get();
    // Comes after the handle is stored, because the move leaves env empty.
    Environments().AddEnvironment(std::move(env));
    dbg_printf('A', 2, "henv=%p", *output);
    return SQL_SUCCESS;
}

SQLRETURN vrex_AllocConnect(SQLHENV environment, SQLHDBC* output) {
    dbg_printf('A', 2, "%sAllocConnect: henv=%p", kLevel.handle_trace_prefix, environment);
    auto env = Environments().FindEnvironment(environment);
    if (!env)
        return SQL_INVALID_HANDLE;
    env->ClearErrors();
    std::unique_ptr<Connection> conn;
    // A simulated failure and a null from the nothrow new both leave conn empty, so they share the
    // error path below and no exception is thrown for lack of memory.
    if (!alloc_seam_fails())
        conn.reset(new (std::nothrow) Connection(env.get()));
    if (!conn) {
        *output = SQL_NULL_HDBC;
        // The diagnostic goes on the environment, since no connection exists to carry it.
        return VREX_POST_DIAG(*env, SQL_ERROR, Diag::ConnectionAllocation);
    }
    *output = conn.get();
    env->AddConnection(std::move(conn));
    dbg_printf('A', 2, "hdbc=%p", *output);
    return SQL_SUCCESS;
}

SQLRETURN vrex_FreeConnect(SQLHDBC connection) {
    dbg_printf('A', 2, "%sFreeConnect: hdbc=%p", kLevel.handle_trace_prefix, connection);
    auto conn = Environments().FindConnection(connection, true);
    if (!conn) {
        dbg_printf('A', 1, "SQLFreeConnect: unknown hdbc=%p", connection);
        return SQL_ERROR;
    }
    // Read before Release() gives up conn's hold on the connection.
    Environment* env = conn->environment;
    env->RemoveConnection(conn.Release());
    return SQL_SUCCESS;
}

SQLRETURN vrex_FreeEnv(SQLHENV environment) {
    dbg_printf('A', 2, "%sFreeEnv: henv=%p", kLevel.handle_trace_prefix, environment);
    auto env = Environments().FindEnvironment(environment, true);
    if (!env) {
        dbg_printf('A', 1, "SQLFreeEnv: unknown henv=%p", environment);
        return SQL_ERROR;
    }
    Environments().RemoveEnvironment(env.Release());
    return SQL_SUCCESS;
}

} // namespace vrexdrv
