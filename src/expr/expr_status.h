// How expression and value code reports a failure: the message goes into q_info, the status is
// traced through qerr, stored in q_status and returned, so a caller hands it up unchanged.
//
// Threads: writes the engine's process-wide status; one thread uses the engine.
#pragma once

#include "engine/util/qstatus.h"

// Formats the message into q_info (left as it is when fmt is null), then qerr, q_status, return.
int expr_fail(int status, const char* name, const char* source_path, int line, const char* fmt, ...)
    __attribute__((format(printf, 5, 6)));

#define EXPR_FAIL(status, ...) expr_fail((status), #status, __FILE__, __LINE__, __VA_ARGS__)
