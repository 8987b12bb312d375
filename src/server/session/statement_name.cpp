// Statement: cursor names, generated from a process-wide counter or set by the client once.
#include <cstdio>

#include "server/proto/cql_error.h"
#include "server/session/sql_server.h"
#include "server/session/statement.h"

namespace {

// Codes the error table does not know: they reach the client as "99999".
constexpr int32_t ERR_CURSOR_NAME_SET = 1047;
constexpr int32_t ERR_CURSOR_NAME_USED = 1048;

uint32_t g_cursorNameCounter = 0;

} // namespace

int Statement::GetCursorName(SqlServer&, String& name) {
    if (cursorName_.IsEmpty()) {
        char text[32];
        std::snprintf(text, sizeof text, "SQL_CUR_%x", ++g_cursorNameCounter);
        if (!cursorName_.SetString(text))
            return CQL_ERROR(ERR_MEMORY_ALLOCATION);
    }
    if (!name.SetString(cursorName_))
        return CQL_ERROR(ERR_MEMORY_ALLOCATION);
    return 1;
}

int Statement::SetCursorName(SqlServer& session, const char* name) {
    if (!cursorName_.IsEmpty())
        return CQL_ERROR(ERR_CURSOR_NAME_SET);
    for (Statement* other = session.statements.First(); other; other = session.statements.Next()) {
        if (other == this || !other->cursor_ || !other->cursor_->HasResult())
            continue;
        if (other->cursorName_.Compare(name ? name : "") == 0)
            return CQL_ERROR(ERR_CURSOR_NAME_USED);
    }
    if (!cursorName_.SetString(name))
        return CQL_ERROR(ERR_MEMORY_ALLOCATION);
    return 1;
}
