// The prologue of every engine entry that reaches the engine: its trace line (class K, level 2),
// then q_status and q_info cleared. The level is tested first: the row calls (fetch, results)
// would otherwise pass their arguments to the formatter for nothing.
//
// Threads: process-global state; one thread at a time uses the engine.
#pragma once

#include "common/gdebug.h"
#include "engine/util/qstatus.h"

#define VREX_PROLOGUE(...)                                                                                   \
    do {                                                                                                     \
        if (gdebug_enabled('K', 2))                                                                          \
            gdebug_printf('K', 2, __VA_ARGS__);                                                              \
        q_status = 0;                                                                                        \
        q_info[0] = '\0';                                                                                    \
    } while (0)
