// Why a start failed: the error lines written while the listener starts, kept so that a run that
// ends before it listens says why on standard error and in the service status, whatever log the
// configuration chose (the event log of a service run, a file, or none yet).
//
// Threads: start_report_begin and start_report_listening on the server thread; the recording hook
// on any thread that writes an error line; the rest on the main thread after the role has ended.
#pragma once

#include <string>
#include <vector>

// Starts recording error lines (afresh).
void start_report_begin();
// Forgets the lines recorded so far: those before it did not stop the start.
void start_report_clear();
// The server listens: recording stops and the start counts as done.
void start_report_listening();
bool start_report_listened();
// The lines recorded (at most a few dozen, the last ones kept).
std::vector<std::string> start_report_lines();
// The lines joined by "; " and cut to fit a service status line.
std::string start_report_summary();
// Writes each recorded line to standard error as "vrexodbcd: <line>", unless the log is standard
// error itself (then they stand there already).
void start_report_print(bool log_is_stderr);
