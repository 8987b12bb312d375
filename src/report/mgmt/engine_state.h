// Process-wide state of the report engine: the last status, the kind of the last statement, the
// settings of SET statements and the current session. One engine per process.
//
// Threads: single-threaded; nothing here is locked.
#pragma once

#include <clocale>
#include <memory>
#include <string>

namespace rpt {

class DbSession;
class DbStmt;
class OutDev;

// Kinds of the last statement (stmt_kind).
constexpr int STMT_NONE = -100;
constexpr int STMT_CONNECT = -12; // OPEN DATABASE or CONNECT TO
constexpr int STMT_CLOSE = -13;   // CLOSE DATABASE
constexpr int STMT_SCRIPT = -6;   // CALL, RUN or RETURN
constexpr int STMT_EXIT = -1;
constexpr int STMT_REPORT = 0; // REPORT or SELECT

// Source kinds of the scanner's stack.
constexpr int SC_FILE = 1;
constexpr int SC_STRING = 2;
constexpr int SC_INTERNAL = 3;

// Compatibility letters of VREX_OPTIONS.
constexpr int COMPAT_F = 1;
constexpr int COMPAT_W = 2;

constexpr int kSyntaxFlagsAtStart = 0x7F;

extern int q_status;
extern int stmt_kind;
extern int syntax_flags;
extern int compat_flags;
extern int echo_level;
extern int autocommit_mode; // -1 driver default, 0 off, 1 on
extern bool force_tty;      // the report loop treats standard output as a terminal

// The current session, owned by the engine control (null before engine_init and after exit).
extern DbSession* qsession;

// The current statement: the one being built, or the one whose result the host reads row by row.
// The session's disconnect may destroy it; its destructor then releases it from here.
extern std::unique_ptr<DbStmt> qstmt;

// SET OUTPUT's device (the terminal after start) and the device of the current statement.
extern std::unique_ptr<OutDev> qdev_out;
extern std::unique_ptr<OutDev> qdev_into;

// SET PRINTER's name; the spooler "|lp" after start.
extern std::string printer_name;

// Canonical character-set name ("HPROMAN8", "ISO8859-1") or null when none was chosen.
extern const char* charset_name;

// The runtime's numeric conventions, taken at start and after each SET LOCALE.
extern const std::lconv* numeric_conv;

} // namespace rpt
