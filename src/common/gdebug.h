// gdebug: the one trace facility of a program.
//
// Every component writes its diagnostic lines through it, tagged with a class letter 'A'-'Z' and
// a level (0 error, 9 warning, 1 notable event, 2 operations, 3 detail and hex dumps). A flag
// string decides per letter up to which level lines are written: "*0" errors and warnings of
// every letter, "X3P2" X up to 3 and P up to 2. Levels are kept in 8 signed bits, so a level of
// 128 or more wraps negative and silences its letter completely, errors included.
//
// Lines go to one output stream (a log file or the console) or, when no stream is set, to the
// system event log (syslog) under the event source that the host program names.
//
// Threads: every function may be called from any thread. Formatting and writing one line (or one
// hex dump) is atomic, also against writers that take only the stream's own lock (a whole entry
// is written holding it); configuration calls take effect for lines started after they return.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdio>

// Trace letters by subsystem, chosen once for every program (docs/ARCHITECTURE.md has the table).
// Within one program a letter has one meaning; the drivers and the report programs are programs of
// their own and reuse some letters for their own subsystems. New code names its letter with these
// constants; a new subsystem picks its letter here first.
enum gdebug_letter : int {
    // The SQL server program (vrexodbcd) with the client library and the SQL engine it links.
    GDEBUG_CONFIG = 'C',    // configuration, connection options, national-language files
    GDEBUG_PROCESS = 'D',   // server process: listener, service, client handler; the stand-in server
    GDEBUG_AUDIT = 'E',     // audit records
    GDEBUG_HTTP = 'H',      // the HTTP status page
    GDEBUG_DBSTATUS = 'I',  // client library: status and failure lines
    GDEBUG_ENGINE = 'K',    // engine interface, query execution, value conversion, panics
    GDEBUG_LDAP = 'L',      // LDAP logons
    GDEBUG_OPTIMIZER = 'O', // index candidates and plan choice
    GDEBUG_DBCALL = 'P',    // client library: intrinsic calls; the server's session protocol
    GDEBUG_SESSION = 'S',   // sessions, database transactions, statement set-up
    GDEBUG_STMT = 'T',      // statements and cursors
    GDEBUG_TEMP = 'V',      // temporary tables
    GDEBUG_TCP = 'X',       // TCP layer, crypto library loading, data that fails to decrypt
    GDEBUG_EXPR = 'Y',      // expressions, the SQL parser, engine status lines (qerr)
    GDEBUG_CACHE = 'Z',     // the client library's read-ahead cache
    // The ODBC drivers.
    GDEBUG_DRV_API = 'A',    // API calls with their arguments and return codes
    GDEBUG_DRV_NET = 'N',    // network
    GDEBUG_DRV_PROTO = 'P',  // protocol, encryption, diagnostics
    GDEBUG_DRV_STRING = 'X', // string conversion failures
    // The report engine and its programs.
    GDEBUG_RPT_SESSION = 'O', // session and statements
    GDEBUG_RPT_OUTPUT = 'Q',  // output devices and formats
    GDEBUG_RPT_SCANNER = 'Y', // report scanner
};

namespace gdebug_detail {
// The level of each letter 'A'-'Z' (set by the flag string); read through gdebug_enabled.
extern std::atomic<signed char> g_levels[26];
} // namespace gdebug_detail

// Level test: nonzero when a line of this letter and level would be written. Level 9 counts as
// 0; a letter outside 'A'-'Z' gives 0. Inline and one load: callers use it on every row and before
// building costly texts.
inline int gdebug_enabled(int letter, int level) {
    if (letter < 'A' || letter > 'Z')
        return 0;
    if (level == 9)
        level = 0;
    return gdebug_detail::g_levels[letter - 'A'].load(std::memory_order_relaxed) >= level;
}

// Formats the text and writes it as one line when gdebug_enabled(letter, level). Texts longer
// than 1023 bytes are cut.
void gdebug_printf(int letter, int level, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
void gdebug_vprintf(int letter, int level, const char* fmt, va_list ap) __attribute__((format(printf, 3, 0)));

// Writes "%s: [%d] %s" (text, code, system message of the code) when enabled.
void gdebug_syserr(int letter, int level, unsigned code, const char* text);

// Writes one line without a level test. A leading newline becomes an empty line of its own.
void gdebug_emit(int letter, int level, const char* text);

// Called with every error line (level 0) written after it is set, before it is written, on the
// writing thread; null removes it. The hook must not call back into the trace facility.
using gdebug_error_hook = void (*)(int letter, const char* text);
void gdebug_set_error_hook(gdebug_error_hook hook);

// Hex dump of size bytes to the output stream (nothing without one). No level test: callers ask
// gdebug_enabled(letter, 3) first. From 1024 bytes on only the first and last 256 are shown.
void gdebug_dump(const char* title, const void* data, unsigned size);

// The dump rows from start_offset to the end ("%03x:" offset, 16 hex columns, printable text).
void gdebug_hexdump_rows(const void* data, unsigned size, unsigned start_offset);

// The system's message for an error number, trailing white space and dots cut, or
// "No system message". The text lives in a per-thread area, valid until the thread's next call.
const char* gdebug_syserr_text(unsigned code);

// Switches the output stream. The previous stream is closed unless it is the same stream or
// standard output/error. Standard output/error count as console; they carry no time stamp when
// they are a terminal. Null: no stream (lines go to the event log).
void gdebug_set_output(FILE* stream);

// Sets stream and no-time-stamp flag explicitly; never closes the previous stream.
void gdebug_set_output_ex(FILE* stream, int no_timestamp);

// Reads a flag string into 26 levels, 'A' first: all start at 0; "*" sets every letter, an
// upper-case letter its own; a number right after the character is the level, else 1; any other
// character is skipped. Shared by every trace facility that takes flag strings.
void gdebug_parse_flag_levels(const char* flags, signed char levels[26]);

// Whether a flag string says only what the parse reads from it: "*" or upper-case letters, each
// with an optional level of at most 255, blanks or commas between them; no letter twice, and "*"
// only first (it would undo the letters before it). What the parse skips (a lower-case letter, a
// stray character) or overrides is a slip that a configuration names instead of running without
// the trace that was asked for. Null and the empty string are valid.
bool gdebug_flags_valid(const char* flags);

// Parses a flag string (every call starts from all levels 0) and writes the banner into a log
// file (not to a console) when the string is not empty. _ex writes the banner only when asked.
int gdebug_set_flags(const char* flags);
int gdebug_set_flags_ex(const char* flags, int banner);

// gdebug_set_output(stream), then gdebug_set_flags(flags).
int gdebug_set_output_flags(const char* flags, FILE* stream);

// The current output stream, or null.
FILE* gdebug_get_output();
// The same, and in *no_timestamp whether its lines are written without a time stamp.
FILE* gdebug_get_output_ex(int* no_timestamp);

// Runs write(stream, arg) on the output stream under the facility's lock, then flushes: a block of
// text of its own form (an engine dump, say) is never mixed with lines of other threads, and the
// stream is not switched or closed meanwhile. Returns 0 (write not called) when no stream is set,
// else 1. write must not call back into the trace facility.
int gdebug_write_output(void (*write)(FILE* stream, void* arg), void* arg);

// Runs run(arg) under the facility's lock, whether or not a stream is set: no line or hex dump,
// which each take several writes, is half-written while it runs, and none begins until it returns
// (a log file pointed at a new file for rotation thus never cuts one in two). run must not call
// back into the trace facility.
void gdebug_between_entries(void (*run)(void* arg), void* arg);

// strftime format of the time stamp (at most 64 characters of result); null restores the
// default "%Y-%m-%d %H:%M:%S". When the copy cannot be made the old format stays.
void gdebug_set_timefmt(const char* fmt);

// Event-log sink. The host program names its event source through a variable holding a pointer
// to the name: either handed over with gdebug_set_event_source, or found by name as the exported
// symbol zv__win32_event_source (a `const char*`) of the program. The binding is tried once, on
// the first call of gdebug_eventlog_available (setting a source starts it afresh).
void gdebug_set_event_source(const char* const* source_name_p);
int gdebug_eventlog_available();

// Reports one line to the event log: type and event id by level (0 error, 9 warning, 1
// information, other levels audit), category letter - 64, inserts process id and text.
int gdebug_eventlog_report(int letter, int level, const char* text);
