// The first step of every statement entry point: find the handle with its connection's call lock
// and clear the statement's diagnostics.
//
// Threads: any thread; the lock is held by the returned object until it goes.
#pragma once

#include <sql.h>

#include "driver/handles/registry.h"

namespace vrexdrv {

// The statement, its diagnostics cleared; empty when the handle is unknown.
inline Held<Statement> EnterStatement(SQLHSTMT handle) {
    auto stmt = Environments().FindStatement(handle);
    if (stmt)
        stmt->ClearErrors();
    return stmt;
}

} // namespace vrexdrv
