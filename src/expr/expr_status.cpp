// The failure report of expression and value code.
#include "expr/expr_status.h"

#include <cstdarg>
#include <cstdio>

int expr_fail(int status, const char* name, const char* source_path, int line, const char* fmt, ...) {
    // A message longer than q_info is cut to fit, terminator included, and is in place before qerr
    // runs.
    if (fmt != nullptr) {
        va_list ap;
        va_start(ap, fmt);
        std::vsnprintf(q_info, sizeof q_info, fmt, ap);
        va_end(ap);
    }
    q_status = qerr(status, name, source_path, line);
    return q_status;
}
