// The report engine's stop for broken internal invariants: one trace line under Q, the same line
// on standard error, then abort. RPT_ASSERT panics with the text of the failed condition.
//
// Threads: any; it never returns.
#pragma once

namespace rpt {

[[noreturn]] void panic(const char* message, const char* source_path, int line);

} // namespace rpt

#define RPT_ASSERT(cond)                                                                                     \
    do {                                                                                                     \
        if (!(cond))                                                                                         \
            ::rpt::panic(#cond, __FILE__, __LINE__);                                                         \
    } while (0)
