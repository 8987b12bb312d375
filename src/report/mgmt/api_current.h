// Shared steps of the engine access layer: the checks every reader of the current statement makes
// first, and recording a status with its message.
//
// Threads: single-threaded, like the engine.
#pragma once

namespace rpt {

class DbStmt;

// Records status with one message line (none when msg is null) in the session's failure record,
// or only in q_status before the engine has a session; returns status.
int api_fail(int status, const char* msg, const char* file, int line);

// q_status = 0, then the current statement when it exists with a handle (else -10 "No active SQL
// statement") and its device is the host's (else 42 "Wrong output device"); null after a failure.
DbStmt* api_current_stmt();

} // namespace rpt
