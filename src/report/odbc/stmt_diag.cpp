// Diagnostics written to the trace rather than recorded.

#include "report/odbc/stmt_diag.h"

#include "report/odbc/session.h"
#include "report/util/debug.h"

namespace rpt {
namespace {

constexpr int kDiagTextSize = 512;
// A driver that keeps answering SQL_SUCCESS must not hold the engine in this loop.
constexpr int kMaxDiagnostics = 256;

} // namespace

// SQLError removes each record from the driver's queue as it returns it, so calling it again walks
// on to the next one, and a diagnostic traced here cannot be collected afterwards.
void trace_diagnostics(DbSession& session, SQLHSTMT stmt, int level, const char* call) {
    for (int n = 0; n < kMaxDiagnostics; ++n) {
        // Holds the five SQLSTATE characters and a NUL.
        SQLCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLCHAR text[kDiagTextSize] = {};
        SQLSMALLINT text_len = 0;
        SQLRETURN rc =
            SQLError(session.Env(), session.Dbc(), stmt, state, &native, text, kDiagTextSize, &text_len);
        if (rc != SQL_SUCCESS)
            break;
        debug_print('O', level, "%s: [%s] %d %s", call, reinterpret_cast<const char*>(state),
                    static_cast<int>(native), reinterpret_cast<const char*>(text));
    }
}

void cleanup_failed(DbSession& session, SQLHSTMT stmt, SQLRETURN rc, const char* call, const char* file,
                    int line) {
    if (session.Err().ErrCode() == 0) {
        session.CollectErrors(stmt, rc, file, line);
        return;
    }
    // Written before the diagnostics, so that the call and its return code reach the trace even
    // when the driver has no record to give.
    debug_print('O', 0, "%s failed (%d) after failure #%d", call, static_cast<int>(rc),
                session.Err().ErrCode());
    trace_diagnostics(session, stmt, 0, call);
}

} // namespace rpt
