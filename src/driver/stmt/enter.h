// The first step of every statement entry point: find the handle with its connection's call lock
// and clear the statement's diagnostics.
//
// Threads: any thread; the lock is held by the returned object until it goes.
#pragma once

#include <sql.h>

#include "driver/handles/registry.h"
#include "driver/handles/statement_index.h"

namespace vrexdrv {

// The statement found last, when handle is that statement and it is not being freed: its call lock
// taken and its diagnostics cleared. Null otherwise, and the caller takes the registry's road.
// Once per row or per value, so this road is taken without the registry's calls.
inline Statement* EnterRecentStatement(SQLHSTMT handle) {
    if (!LiveStatements().IsRecent(handle))
        return nullptr;
    auto* recent = static_cast<Statement*>(handle);
    if (recent->freeing_mark.load() != 0)
        return nullptr;
    recent->connection->this_mutex.lock();
    recent->ClearErrors();
    return recent;
}

// The statement, its diagnostics cleared; empty when the handle is unknown.
inline Held<Statement> EnterStatement(SQLHSTMT handle) {
    if (Statement* recent = EnterRecentStatement(handle))
        return Held<Statement>(recent, recent->connection->this_mutex);
    auto stmt = Environments().FindStatement(handle);
    if (stmt)
        stmt->ClearErrors();
    return stmt;
}

// The rest of SQLPrepare and SQLExecDirect: traces the text, copies it (trailing blanks dropped)
// and hands it to op on the statement; returns through the return-code trace.
SQLRETURN RunWithText(SQLHSTMT statement, const SQLCHAR* text, SQLINTEGER length,
                      SQLRETURN (Statement::*op)(const String&));

// Copies name with its NUL into a buffer of buffer_length bytes, cut to buffer_length - 1 bytes and
// a NUL when it does not fit (nothing without a buffer or room); true when it was cut.
bool CopyCut(const String& name, char* buffer, int32_t buffer_length);

} // namespace vrexdrv
