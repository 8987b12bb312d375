// The driver's own trace: one process-wide stream, a level per class letter A to Z, the line,
// value and hex-dump writers, and the helpers that trace API arguments and return codes.
// Letters: A API calls, N network transport, P protocol and diagnostics, X failed string
// allocations. Level 0 lines are written whenever the stream is open.
//
// Threads: any thread may trace. Levels are relaxed atomic bytes, written by dbg_open (start-up)
// and dbg_secure_levels (login); each line is one formatted write, kept whole by the stream lock.
// dbg_open replaces the stream and must not race with other threads' tracing.
#pragma once

#include <sql.h>

#include <atomic>
#include <cstdio>

namespace vrexdrv {

// Sets the trace up from VREX_LOG_FLAGS/VREX_LOG_FILE, else from [Debug] LogMode/LogFile of the
// settings file. Called once per process.
void dbg_init();
// Parses flags into the level table, takes stream (null: nothing is traced; the previous stream
// is closed unless it is a standard stream) and writes the start banner.
void dbg_open(const char* flags, std::FILE* stream);
namespace trace_detail {
// The trace stream, null while nothing is traced. Read in line, so that a call made once per row
// or per value pays one load for a trace that is off.
inline std::atomic<std::FILE*> g_stream{nullptr};
bool level_at_least(int letter, int level);
} // namespace trace_detail

// True when a trace stream is open: the quick test before the arguments of a frequent line are made.
inline bool dbg_active() {
    return trace_detail::g_stream.load(std::memory_order_relaxed) != nullptr;
}
inline bool dbg_enabled(int letter, int level) {
    return dbg_active() && trace_detail::level_at_least(letter, level);
}
void dbg_printf(int letter, int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
// ' name="text"', the text cut to 80 characters and "..."; null shows as <null>.
void dbg_value(int letter, int level, const char* name, const char* text);
// Title line and hex dump; checks only that a stream is open (callers ask dbg_enabled first).
void dbg_dump(const char* title, const void* data, unsigned size);
// True when any letter's level is above 1.
bool dbg_verbose();
// Lowers every level to at most 1 (an encrypted session must not show its data).
void dbg_secure_levels();

// API argument line under A2: name=<null>, name=<null data>, name=[text] or name=[first 80...].
void TraceStringArg(const char* name, const char* text, SQLLEN length);
// The line "Return code: <name>" under A2.
void TraceReturnCodeLine(SQLRETURN code);
// That line when a trace is open; returns code unchanged.
inline SQLRETURN TraceReturnCode(SQLRETURN code) {
    if (dbg_active())
        TraceReturnCodeLine(code);
    return code;
}

} // namespace vrexdrv
