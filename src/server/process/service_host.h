// The service host: the program's entry. It decides the process's role (a systemd service, a
// console program, or a client handler that the listener started for one connection), installs
// and removes the service, keeps the service's saved command line, tells the service manager how
// the service is doing, runs the role's main on a thread of its own and waits for the done event
// (or, in a client handler, for the listener's end, taking the handler's hangups meanwhile).
//
// A service run is a run with VREXODBCD_SERVICE=<name> in the environment (the unit sets it); any
// other run without client-handler arguments is a console run. SIGTERM and SIGINT stop both (a
// signal thread logs the stop with the sessions running and signals the done event); SIGHUP opens
// the log file afresh (so it can be rotated), is logged and is passed on to the client handlers,
// which open their data source's own log file afresh and otherwise go on; SIGUSR1 and SIGUSR2 are
// logged and change nothing; SIGPIPE is ignored, and a client handler ignores SIGUSR1 and SIGUSR2.
// The service manager hears "ready" once the listener listens; a run that stops before says why on
// standard error and in its last status.
//
// Threads: ServiceEntry runs on the main thread; the role main on the server or child thread;
// ExitServerThread may be called from the role's thread; the rest is the host's own.
#pragma once

#include <string>
#include <vector>

// String resources of the program: 1 the default service name, 2 the service's description.
inline constexpr int IDS_SERVICE_NAME = 1;
inline constexpr int IDS_SERVICE_DESCRIPTION = 2;
// The text of a string resource, or the empty text for an unknown number.
const char* ServiceString(int id);

// The environment variable that marks a service run and names the service.
inline constexpr const char* SERVICE_ENV_NAME = "VREXODBCD_SERVICE";
// Longest saved command line, in bytes with its terminating NUL.
inline constexpr int SAVED_COMMAND_LINE_SIZE = 8192;

// The program's main: never returns except after installing or removing (result 0); every other
// road ends the process with its exit code.
int ServiceEntry(int argc, char** argv);

// The service name of this run (at most 79 characters; blanks become '_').
const char* ServiceName();
void SetServiceName(const char* name);
// Names the trace's event-log source after the service.
void BindServiceEventSource();

// The user the service's unit names: the value "User" under the product key's subkey "Service" in
// the settings store, else SERVICE_DEFAULT_USER (also the installed unit's default).
inline constexpr const char* SERVICE_DEFAULT_USER = "vrex";
std::string ServiceUser();

// Writes the service's unit; prints what happened. 0, or 1 (failure, printed).
int InstallService(const char* program);

// The saved command line of the service name, under the machine settings.
// Save: argv[1..argc-1] (a single "--" deletes the value; a first "-save" or "/save", any case, is
// dropped; nothing left deletes it). 0, or -1 with errno set (E2BIG when the text would not fit).
int SaveCommandLine(const char* service, int argc, const char* const* argv);
// The text Save would store for these arguments: 0, or -1 (E2BIG too long; EINVAL an argument
// ending in an unpaired backslash, which no saved form can give back).
int BuildCommandLine(int argc, const char* const* argv, std::string* text);
// Load: the saved arguments after args[0] (args unchanged when nothing is saved). 1 loaded, 0 none.
int LoadCommandLine(const char* service, std::vector<std::string>* args);
// Splits a saved text into arguments (appended to args).
void SplitCommandLine(const char* text, std::vector<std::string>* args);
void DeleteCommandLine(const char* service);

// The roles (service_host_run.cpp); each returns the exit code the process ends with.
int ServiceMain(std::vector<std::string> args);
int RunConsole(std::vector<std::string> args);
int RunChildProcess(int parent_pidfd, std::vector<std::string> args);

// Signals the done event; the main wait then ends the process.
void SignalServiceDone();

// The listener listens: the start is done, and a service run reports itself ready.
void ServiceListening();
