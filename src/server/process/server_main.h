// The role mains of vrexodbcd, run by the service host on their own threads: server_main for the
// listener (service or console run) and child_main for a client handler, with their command lines,
// the start of the trace output, the configuration and the crypto layer. Their options are kept
// for the listener and the status page.
//
// Exit codes: 0 normal end (also "--help"), 1 start-up failure, 2 usage, 6 panic.
//
// Threads: one role main per process, on the role's thread; the options are written before the
// listener starts its threads and only read afterwards.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/build_platform.h"

// Version texts; the platform is the one the program was built for.
inline constexpr const char* SRV_VERSION = "A.04.20";
inline constexpr const char* SRV_VERSION_TEXT = "Vrex ODBCD   A.04.20 / " PLATFORM_BUILT_FOR "   ODBC Server";

struct ServerOptions {
    int console = 0;
    int platform_nt5 = 1; // the system is of the newer family (always so here)
    int foreground = 0;
    std::string trace_flags;
    std::string log_file;     // as named (empty: none)
    FILE* log = nullptr;      // the open log (a file, stderr, or null: the event log)
    std::string service;      // ODBC listener
    std::string http_service; // status pages (empty: none)
    std::string https_service;
};

// Log modes of a client handler.
inline constexpr int CHILD_LOG_NONE = 0;
inline constexpr int CHILD_LOG_TERMINAL = 1; // -L: the listener's console, no time stamps
inline constexpr int CHILD_LOG_FILE = 2;     // -l: a pipe to the listener's log file

struct ChildOptions {
    std::string config_file;
    std::string trace_flags;
    int log_mode = CHILD_LOG_NONE;
    uint32_t child_id = 0;
    int socket = -1;
    int shm = 0;
};

const ServerOptions& server_options();
const ChildOptions& child_options();

// The listener role: returns the process exit code.
int server_main(int argc, char** argv, int console);
// The client-handler role: returns the process exit code.
int child_main(int argc, char** argv);
// Prints the usage text to standard error and ends the thread with exit code 2.
[[noreturn]] void srv_usage();
// The usage text alone (its lines and an empty line).
void srv_print_usage(FILE* out);
// The longer help of "--help" (its lines and an empty line): each option in words.
void srv_print_help(FILE* out);

// SIGHUP: points the log at its file afresh (after the file was moved away to be rotated): 1
// reopened, 0 the log is no file, -1 it could not be opened (logged; the old file stays).
int srv_reopen_log();

// A hexadecimal number that makes up the whole text (at least one digit, no sign, no blanks).
bool ParseHex(const char* text, unsigned long long* value);
