// Engine status codes and the way a failure site reports one.
//
// Every engine operation ends with an int status: 0 success, Q_NOTFOUND end of data, a positive
// Q_* code for an error. A failure site may write one line of explanation into q_info and then
// returns through qerr (usually via QERR), which traces the failure and remembers where it
// happened; the engine interface stores the returned status in q_status. qerr_message turns a
// status into the catalogue text for a client.
//
// Threads: all of this is process-global and unguarded; one thread at a time uses the engine.
#pragma once

inline constexpr int Q_NOTFOUND = -9; // end of data: no row, no more rows
inline constexpr int Q_INVSTMT = 1;   // syntax error or empty statement
inline constexpr int Q_INVFLD = 2;
inline constexpr int Q_FLDEXPR = 4;
inline constexpr int Q_FILERR = 12; // repository file or statement buffer failure
inline constexpr int Q_NOMEMORY = 14;
inline constexpr int Q_NOFIELD = 30;
inline constexpr int Q_INVREL = 32; // unresolved table or view, unsupported relation
inline constexpr int Q_TOOBIG = 35;
inline constexpr int Q_INVEXPR = 48;
inline constexpr int Q_INVVAL = 54; // invalid literal, handle or argument
inline constexpr int Q_DISTINCT = 60;
inline constexpr int Q_COLREF = 76;
inline constexpr int Q_DIVBYZERO = 79;
inline constexpr int Q_DBNOTOPEN = 84;
inline constexpr int Q_INVARG = 87;   // invalid parameter index
inline constexpr int Q_UNION = 88;    // UNION segments do not match (no catalogue entry)
inline constexpr int Q_OVERFLOW = 89; // an integer result outside the 32-bit range
inline constexpr int Q_NOTRANS = 90;  // a database that offers no transactions asked for one
inline constexpr int Q_SORRY = 97;    // not supported (no catalogue entry)
inline constexpr int Q_READONLY = 98; // read-only database or operation not offered (no entry)
inline constexpr int Q_FAILED = 99;   // internal failure or failed database operation

// Size of the info text, its terminating NUL included.
inline constexpr int Q_INFO_SIZE = 256;

// Status of the last engine operation; the engine interface clears and sets it.
extern int q_status;
// One line explaining the last failure (at most 255 characters and a NUL); emptied by each
// engine call, written by the failure site before it calls qerr.
extern char q_info[Q_INFO_SIZE];

// The symbolic name of a status ("Q_INVSTMT"), or null for a code without one.
const char* qstatus_name(int status);
// The status of a symbolic name; 0 when no status has that name.
int qstatus_code(const char* name);

// Traces "qerr: status = %d (%s) [%.*s:%d]" under 'Y' level 2 (plus "qerr: info = %s" when q_info
// is set), remembers the file name (after the last '/') and line, and returns status unchanged.
// It does not touch q_status.
int qerr(int status, const char* name, const char* source_path, int line);

// qerr with the status's own symbolic name and the calling site's location.
#define QERR(status) qerr((status), #status, __FILE__, __LINE__)

// The location of the most recent qerr: file name with its extension ("" before any) and line.
const char* qerr_last_file();
int qerr_last_line();

// Composes the message of a status: "no error" below 1, "<catalogue text> (#<status>)" when the
// catalogue has the status, else "unable to obtain message #100:<status>". Each out argument may
// be null: detail receives the catalogue's detail lines (each ended by '\n') or null when there
// are none; info, file and line the info text and the last qerr location. Returns the message;
// the message and detail texts stay valid until the next call.
const char* qerr_message(int status, const char** message, const char** detail, const char** info,
                         const char** file, int* line);
