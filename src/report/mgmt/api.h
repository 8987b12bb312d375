// Engine access for the language-runtime host: run statement texts, read the current statement's
// columns, values, heading lines and formatted rows, and explain the last failure. Each call sets
// q_status or returns it; the host hands the codes to its caller as they are.
//
// Every reader of the current statement (api_col_count, api_col_info, api_get_value, api_fetch,
// api_hdrline, api_nextrow) first checks that there is a current statement (else -10 "No active
// SQL statement") and that it has the host's device (else 42 "Wrong output device"); a failed
// statement leaves none, so reading after it is an answer, never a stop.
//
// Threads: single-threaded, like the engine.
#pragma once

#include <string>

namespace rpt {

// Status codes of the access layer besides those of the statements themselves.
constexpr int API_NO_DATA = -9;      // end of data, or no such heading line
constexpr int API_NO_STMT = -10;     // "No active SQL statement"
constexpr int API_BREAK_LINE = -11;  // api_nextrow's line is a break line (q_status only)
constexpr int API_FILE_ERROR = 12;   // api_set_logfile could not open the file
constexpr int API_WRONG_DEVICE = 42; // "Wrong output device"
constexpr int API_BAD_INDEX = 54;    // "Bad column index"
constexpr int API_BAD_RESULT = 99;   // "Bad result type" or "Data format conversion failed"

// Column classes of ApiColInfo::col_class.
constexpr char API_CLASS_TEXT = 'c';   // character values
constexpr char API_CLASS_DATE = 'd';   // date, time and timestamp
constexpr char API_CLASS_NUMBER = 'r'; // integers and doubles
constexpr char API_CLASS_OTHER = '?';

// Value kinds of api_get_value.
constexpr int API_KIND_TEXT = 'c';
constexpr int API_KIND_LONG = 'l';
constexpr int API_KIND_REAL = 'r';

struct ApiColInfo {
    int sql_type = 0;     // the column's SQL type
    int val_type = 0;     // the binding type code of its values
    char col_class = '?'; // API_CLASS_*
    int val_size = 0;     // bytes of one bound value
    std::string title;    // the column's title (its heading text)
};

// One value in the kind asked for: text for 'c', integer for 'l', real for 'r'.
struct ApiValue {
    std::string text;
    int integer = 0;
    double real = 0.0;
};

// Starts the engine for the host: trace to standard error with "*0", no default user or
// password, and the host's device as the default output. Returns q_status (0 when started).
int api_init();

// Ends the engine; q_status = 0.
void api_exit();

// Runs length bytes of statement text (one or more statements) to the end or the first failure;
// returns q_status. A negative length is taken as 0.
int api_exec(const char* text, int length);

// Writes the explanation of the last failure into buf: at most size - 1 characters and a NUL
// (nothing when size <= 0). mode is accepted and does not change the text. Returns the number of
// characters written. q_status is left as it is.
int api_explain(char* buf, int size, int mode);

// Applies a trace flag string ("O3Y", "*2"); null is taken as empty. Returns 0.
int api_set_debug(const char* flags);

// Opens path for appending and makes it the trace output; 12 (q_status too) when it cannot be
// opened, the previous output then stays. Returns q_status.
int api_set_logfile(const char* path);

// *count = the current statement's column count. Returns q_status.
int api_col_count(int* count);

// Describes column n (1-based); 54 for n outside 1..count. Returns q_status.
int api_col_info(int n, ApiColInfo* out);

// Value of column n (1-based) of the current row, as kind 'c', 'l' or 'r'; 54 for a bad n, 99 for
// another kind or a value that does not convert. Returns q_status.
int api_get_value(int n, int kind, ApiValue* out);

// Fetches the next row of the current statement; -9 at the end of data (again on every later
// call, without counting a row twice), 97 when the driver fails. Returns q_status.
int api_fetch();

// Heading line n (1-based) into buf (size bytes, NUL-terminated, cut to size - 1 characters):
// lines 1..titles are the statement's title lines, titles + 1 is the column heading line; -9 for
// any other n (buf then empty). Returns q_status.
int api_hdrline(int n, char* buf, int size);

// The next formatted line of the report into buf (size bytes, NUL-terminated); -9 at the end of
// output, a negative fetch status kept. Returns 0 for a line; q_status is then -11 for a break
// line and 0 for the others (a SKIP or PAGE line leaves buf empty).
int api_nextrow(char* buf, int size);

// *rows = the current statement's row count; -10 without a current statement (no device check).
// Returns q_status.
int api_rowcount(int* rows);

} // namespace rpt
