// Event log of the host program, over syslog.
//
// Linux stand-in for the Windows event-log calls that the trace facility binds at run time
// (RegisterEventSource, ReportEvent, DeregisterEventSource). An event source is the syslog ident;
// the event type chooses the priority (error -> LOG_ERR, warning -> LOG_WARNING, information ->
// LOG_INFO, audit -> LOG_DEBUG); the category number 1-26 is written as its letter 'A'-'Z' in
// front of the message, and the message is the event id's template filled with the inserts.
//
// Threads: all functions may be called from any thread; reports are serialised.
#pragma once

// Event types, with the numbers of the Windows event log.
constexpr int PLATFORM_EVENT_ERROR = 1;
constexpr int PLATFORM_EVENT_WARNING = 2;
constexpr int PLATFORM_EVENT_INFORMATION = 4;
constexpr int PLATFORM_EVENT_AUDIT_SUCCESS = 8;

struct PlatformEventSource;

// Opens the event source of that name; null for a null or empty name or when out of memory.
PlatformEventSource* platform_eventlog_register(const char* source_name);

// Releases a source handle (null is accepted). Returns 0.
int platform_eventlog_deregister(PlatformEventSource* source);

// Reports one event. Returns 1 when written, 0 for a null source.
int platform_eventlog_report(PlatformEventSource* source, int event_type, int category, unsigned event_id,
                             int nstrings, const char* const* strings);

// The syslog priority of an event type.
int platform_eventlog_priority(int event_type);

// Formats the message text of an event into out (cut to size - 1): category letter, ": ", then
// the event id's template with %1, %2 ... replaced by the inserts. Returns the text length.
int platform_eventlog_format(char* out, int size, int category, unsigned event_id, int nstrings,
                             const char* const* strings);

// The socket syslog writes to.
constexpr const char* PLATFORM_SYSLOG_SOCKET = "/dev/log";
// Read once: a further socket that must be there for the system log to count as present. It can
// only take a system log away, never supply one (syslog writes to PLATFORM_SYSLOG_SOCKET alone);
// tests use it to run as on a machine without a system log.
constexpr const char* PLATFORM_SYSLOG_SOCKET_ENV = "VREX_SYSLOG_SOCKET";
// Whether reports reach anyone: a writer is set, or the system log's socket is there (without it,
// as in a container or a minimal system, syslog drops every line).
bool platform_eventlog_present();
// The socket found missing when no writer is set and the system log is not present, else null.
const char* platform_eventlog_missing_socket();

// Where reports go: syslog by default. A test or a host may set its own writer; null restores
// syslog.
using PlatformEventLogWriter = void (*)(int priority, const char* ident, const char* message);
void platform_eventlog_set_writer(PlatformEventLogWriter writer);
