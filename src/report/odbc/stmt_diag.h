// Driver diagnostics that go to the trace instead of the failure record: those of a call that
// succeeded with information (the call counts as done), and those of a cleanup call that failed
// while an earlier failure is recorded (the earlier one is what the caller must see).
//
// Threads: single-threaded, like the engine.
#pragma once

#include <sql.h>

namespace rpt {

class DbSession;

// Takes every diagnostic the driver holds for the session's handles and stmt (may be null) and
// writes each as a trace line under letter O at level, tagged with call.
void trace_diagnostics(DbSession& session, SQLHSTMT stmt, int level, const char* call);

// A return code other than SQL_SUCCESS of a cleanup call: recorded (status 97) when no failure is
// recorded yet, else only traced at level 0.
void cleanup_failed(DbSession& session, SQLHSTMT stmt, SQLRETURN rc, const char* call, const char* file,
                    int line);

} // namespace rpt
