// Engine control: start and end of the report engine, pushing scripts and statement texts,
// the character set, the VREX_OPTIONS settings and the SET SYNTAX flag letters.
//
// Threads: one caller at a time; the engine state is process-wide and unlocked.
#pragma once

namespace rpt {

// Starts the engine with the default user and password for OPEN DATABASE (null or empty: none);
// returns q_status (0 when started).
int engine_init(const char* user, const char* password);

// Ends the engine: the sources, devices and session are released.
void engine_exit();

// Finds the script, opens it and pushes it with its arguments as $1..; returns q_status.
int exec_file(const char* name, int argc, const char* const* argv);

// Pushes length bytes of statement text; returns 0.
int exec_string(const char* text, int length);

// Runs statement after statement from the source stack until it is empty or one fails; a failure
// drops every source. Returns q_status.
int exec_run();

// Selects a character set by name (case ignored); 0, or -1 for an unknown name (nothing changes).
int set_charset(const char* name);

// Reads a VREX_OPTIONS value ("syntax=...;compat=...;charset=..."); bad items are reported on
// standard error and skipped, a bad syntax letter records failure 54.
void read_vrex_options(const char* text);

// The SET SYNTAX letters: "0" all, "1" ALFTR, "2" none, else upper case sets and lower case clears
// a flag, each at once. Returns 0, or 54 for a bad letter (the letters before it stay).
int set_syntax_flags(const char* text);

} // namespace rpt
