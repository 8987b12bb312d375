// The listener's log lines about its own life that an administrator reads at the default level:
// a hangup (the log file was opened afresh, the server keeps serving, and the line says what only a
// restart changes) and its passing on to the client handlers, a signal the server does not use, and a stop
// requested by a signal or the service manager, with the client sessions that were running.
//
// Threads: any; the lines go through the trace facility, which serialises them.
#pragma once

// What a new connection reads afresh and what the listener read once at its start; the hangup
// line carries it and the README repeats it.
extern const char* const SRV_READ_AT_START;

// Logs the hangup signal (D, warning) with the result of srv_reopen_log (1: reopened).
void log_hangup(int reopened);
// Passes a hangup on to every registered client handler, which opens its data source's log afresh;
// the number of handlers reached.
int forward_hangup_to_handlers();

// Logs SIGUSR1 or SIGUSR2, which change nothing (D, warning).
void log_unused_signal(int sig);

// Logs the stop requested by signal sig, with the number of client sessions still running, in
// their own processes or inside the listener (D, 0).
void log_stop_request(int sig);
