// ODBC 2 handle allocation and release: the workers SQLAllocHandle and SQLFreeHandle use.
#include "driver/handles/level2_entry.h"

#include "driver/base/trace.h"
#include "driver/handles/alloc.h"
#include "driver/stmt/stmt_alloc.h"

namespace vrexdrv {

// Each function passes its arguments to the matching vrex_ worker and returns the result through
// TraceReturnCode, so a refused call is traced as well. The three allocators test the output place
// first; the two releases hand their handle straight on.
SQLRETURN ApiAllocEnv(SQLHENV* output) {
    if (!output)
        return TraceReturnCode(SQL_ERROR);
    return TraceReturnCode(vrex_AllocEnv(output));
}

SQLRETURN ApiAllocConnect(SQLHENV environment, SQLHDBC* output) {
    if (!output)
        return TraceReturnCode(SQL_ERROR);
    return TraceReturnCode(vrex_AllocConnect(environment, output));
}

SQLRETURN ApiAllocStmt(SQLHDBC connection, SQLHSTMT* output) {
    if (!output)
        return TraceReturnCode(SQL_ERROR);
    return TraceReturnCode(vrex_AllocStmt(connection, output));
}

SQLRETURN ApiFreeEnv(SQLHENV environment) {
    return TraceReturnCode(vrex_FreeEnv(environment));
}

SQLRETURN ApiFreeConnect(SQLHDBC connection) {
    return TraceReturnCode(vrex_FreeConnect(connection));
}

} // namespace vrexdrv
