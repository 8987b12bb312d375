// The failure exit of an engine operation that answers -1: the status goes through qerr, under a
// source tag that names the module in the trace, into q_status.
//
// Threads: process-global state (q_status); one thread at a time uses the engine.
#pragma once

#include "engine/util/qstatus.h"

inline int qfail(int status, const char* name, const char* tag, int line) {
    q_status = qerr(status, name, tag, line);
    return -1;
}

// qfail with the status's own symbolic name and the calling line; tag is a text such as "mgmt".
#define QFAIL(status, tag) qfail((status), #status, (tag), __LINE__)
