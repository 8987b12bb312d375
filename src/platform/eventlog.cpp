// Event log over syslog: event sources are syslog idents, event types are priorities.

#include "platform/eventlog.h"

#include <sys/stat.h>
#include <syslog.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

// Formats trace events into single lines and sends them to syslog, or to a writer set in its
// place. A caller registers a source, which holds the name used as ident, reports events through
// it and deregisters it at the end. Reporting builds the line in a local buffer, maps the event
// type to a priority and then delivers under g_mutex, which guards both the writer and the ident
// that syslog points to. The presence check looks for socket files only when no writer is set.
struct PlatformEventSource {
    std::string name;
};

namespace {

struct TypePriority {
    int type;
    int priority;
};

constexpr TypePriority kTypePriorities[] = {
    {PLATFORM_EVENT_ERROR, LOG_ERR},
    {PLATFORM_EVENT_WARNING, LOG_WARNING},
    {PLATFORM_EVENT_INFORMATION, LOG_INFO},
    {PLATFORM_EVENT_AUDIT_SUCCESS, LOG_DEBUG},
};

struct EventMessage {
    unsigned id;
    const char* text;
};

// The host's message table: every trace event reads "[%1] %2" (process id, then the line).
constexpr EventMessage kMessages[] = {
    {0xC0000064u, "[%1] %2"},
    {0x40000065u, "[%1] %2"},
    {0x66u, "[%1] %2"},
    {0x67u, "[%1] %2"},
};

std::mutex g_mutex;
PlatformEventLogWriter g_writer = nullptr; // guarded by g_mutex; null: syslog
char g_open_ident[256];                    // ident syslog holds a pointer to; guarded by g_mutex

void syslog_write_locked(int priority, const char* ident, const char* message) {
    // openlog keeps the pointer, so the ident lives in a static area and changes only here.
    if (std::strcmp(g_open_ident, ident) != 0) {
        // The array starts empty and registration refuses empty names, so the first write through
        // syslog always gets here and opens the log. Later writes reopen it only when the source
        // changes.
        std::snprintf(g_open_ident, sizeof g_open_ident, "%s", ident);
        openlog(g_open_ident, LOG_NDELAY, LOG_DAEMON);
    }
    // The message goes in as an argument, not as the format, so percent signs in it are printed as
    // they are.
    syslog(priority, "%s", message);
}

const char* message_template(unsigned event_id) {
    for (const auto& m : kMessages)
        if (m.id == event_id)
            return m.text;
    return nullptr;
}

// Appends text to out at *len, cut to size - 1.
void append(char* out, int size, int* len, const char* text, std::size_t n) {
    // Needs size of at least 1. One byte stays reserved for the NUL: with size 8 and *len 5, room
    // is 2, and further calls add nothing.
    if (*len >= size - 1)
        return;
    std::size_t room = static_cast<std::size_t>(size - 1 - *len);
    if (n > room)
        n = room;
    std::memcpy(out + *len, text, n);
    *len += static_cast<int>(n);
    out[*len] = '\0';
}

} // namespace

bool platform_eventlog_present() {
    return platform_eventlog_missing_socket() == nullptr;
}

const char* platform_eventlog_missing_socket() {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // With a writer set, syslog is not used, so no socket can be missing.
        if (g_writer != nullptr)
            return nullptr;
    }
    // Read once, at the first call that gets this far; later changes to the environment are not
    // seen.
    static const char* const also = std::getenv(PLATFORM_SYSLOG_SOCKET_ENV);
    for (const char* path : {also, PLATFORM_SYSLOG_SOCKET}) {
        struct stat st;
        // An unset variable is skipped, but a set one must name a socket as well as the default
        // path. The first path that fails is returned, and the caller must not free it.
        if (path != nullptr && (stat(path, &st) != 0 || !S_ISSOCK(st.st_mode)))
            return path;
    }
    return nullptr;
}

PlatformEventSource* platform_eventlog_register(const char* source_name) {
    if (source_name == nullptr || source_name[0] == '\0')
        return nullptr;
    // The caller owns the source and gives it back through platform_eventlog_deregister.
    return new (std::nothrow) PlatformEventSource{source_name};
}

int platform_eventlog_deregister(PlatformEventSource* source) {
    delete source;
    return 0;
}

int platform_eventlog_priority(int event_type) {
    for (const auto& tp : kTypePriorities)
        if (tp.type == event_type)
            return tp.priority;
    // A type without a row is still logged, at the lowest priority.
    return LOG_DEBUG;
}

int platform_eventlog_format(char* out, int size, int category, unsigned event_id, int nstrings,
                             const char* const* strings) {
    if (out == nullptr || size <= 0)
        return 0;
    out[0] = '\0';
    int len = 0;
    // Categories 1 to 26 become letters: 3 gives 'A' + 3 - 1, so the line starts "C: ". Others
    // show '?'.
    char head[4] = {static_cast<char>(category >= 1 && category <= 26 ? 'A' + category - 1 : '?'), ':', ' ',
                    0};
    append(out, size, &len, head, 3);
    const char* tmpl = message_template(event_id);
    if (tmpl == nullptr) {
        // Unknown id: the inserts joined by blanks.
        for (int i = 0; i < nstrings; ++i) {
            if (i > 0)
                append(out, size, &len, " ", 1);
            const char* s = strings[i] ? strings[i] : "";
            append(out, size, &len, s, std::strlen(s));
        }
        return len;
    }
    for (const char* p = tmpl; *p != '\0'; ++p) {
        // One digit only, so "%10" would be insert 1 followed by "0". With inserts "412" and
        // "started", "[%1] %2" gives "[412] started". A null or absent insert adds nothing, and a
        // '%' without a digit from 1 to 9 is copied.
        if (p[0] == '%' && p[1] >= '1' && p[1] <= '9') {
            int idx = p[1] - '1';
            ++p;
            if (idx < nstrings && strings[idx] != nullptr)
                append(out, size, &len, strings[idx], std::strlen(strings[idx]));
        } else {
            append(out, size, &len, p, 1);
        }
    }
    return len;
}

int platform_eventlog_report(PlatformEventSource* source, int event_type, int category, unsigned event_id,
                             int nstrings, const char* const* strings) {
    if (source == nullptr)
        return 0;
    // Longer lines are cut to 1399 characters.
    char message[1400];
    platform_eventlog_format(message, sizeof message, category, event_id, nstrings, strings);
    int priority = platform_eventlog_priority(event_type);
    // Taken after formatting, to keep the locked part short. The writer runs with the mutex held,
    // so it must not report events or set a writer itself: std::mutex is not recursive.
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_writer != nullptr) {
        g_writer(priority, source->name.c_str(), message);
    } else {
        syslog_write_locked(priority, source->name.c_str(), message);
    }
    // Means the line was handed over; neither syslog nor the writer reports a failure here.
    return 1;
}

void platform_eventlog_set_writer(PlatformEventLogWriter writer) {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Because reports deliver under the same mutex, once this returns the previous writer is no
    // longer running and will not be called again.
    g_writer = writer;
}
