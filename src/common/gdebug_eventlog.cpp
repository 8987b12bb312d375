// Trace facility: the event-log sink used when no output stream is set.
//
// The host program names its event source through a `const char*` variable: handed over with
// gdebug_set_event_source, or exported under the name zv__win32_event_source and found at run
// time. The event-log functions are bound completely before the binding is published as
// available, so a second thread never sees "available" with unbound functions.

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <unistd.h>

#include "common/gdebug.h"
#include "platform/eventlog.h"

namespace {

enum BindState : int { kNotTried = 0, kAvailable = 1, kUnavailable = 2 };

struct EventLogBinding {
    const char* const* source_name_p = nullptr;
    PlatformEventSource* (*register_source)(const char*) = nullptr;
    int (*deregister_source)(PlatformEventSource*) = nullptr;
    int (*report_event)(PlatformEventSource*, int, int, unsigned, int, const char* const*) = nullptr;
};

std::mutex g_bind_mutex;
std::atomic<int> g_state{kNotTried};
const char* const* g_explicit_source = nullptr; // guarded by g_bind_mutex
EventLogBinding g_binding;                      // written under g_bind_mutex before publication

struct LevelEvent {
    int level;
    int type;
    unsigned id;
};

// Event type and id per trace level; every other level is an audit entry with id 0x67.
constexpr LevelEvent kLevelEvents[] = {
    {0, PLATFORM_EVENT_ERROR, 0xC0000064u},
    {1, PLATFORM_EVENT_INFORMATION, 0x40000065u},
    {2, PLATFORM_EVENT_AUDIT_SUCCESS, 0x66u},
    {9, PLATFORM_EVENT_WARNING, 0x40000065u},
};
constexpr LevelEvent kOtherLevel = {-1, PLATFORM_EVENT_AUDIT_SUCCESS, 0x67u};

const LevelEvent& event_for_level(int level) {
    for (const auto& e : kLevelEvents)
        if (e.level == level)
            return e;
    return kOtherLevel;
}

void bind_locked() {
    EventLogBinding b;
    b.source_name_p = g_explicit_source;
    if (b.source_name_p == nullptr)
        b.source_name_p = static_cast<const char* const*>(dlsym(RTLD_DEFAULT, "zv__win32_event_source"));
    if (b.source_name_p == nullptr) {
        g_state.store(kUnavailable, std::memory_order_release);
        return;
    }
    b.register_source = platform_eventlog_register;
    b.deregister_source = platform_eventlog_deregister;
    b.report_event = platform_eventlog_report;
    g_binding = b;
    g_state.store(kAvailable, std::memory_order_release);
}

} // namespace

void gdebug_set_event_source(const char* const* source_name_p) {
    std::lock_guard<std::mutex> lock(g_bind_mutex);
    g_explicit_source = source_name_p;
    g_state.store(kNotTried, std::memory_order_release);
}

int gdebug_eventlog_available() {
    int state = g_state.load(std::memory_order_acquire);
    if (state == kNotTried) {
        std::lock_guard<std::mutex> lock(g_bind_mutex);
        if (g_state.load(std::memory_order_acquire) == kNotTried)
            bind_locked();
        state = g_state.load(std::memory_order_acquire);
    }
    return state == kAvailable;
}

int gdebug_eventlog_report(int letter, int level, const char* text) {
    if (!gdebug_eventlog_available())
        return 0;
    EventLogBinding b;
    {
        std::lock_guard<std::mutex> lock(g_bind_mutex);
        b = g_binding;
    }
    const char* name = *b.source_name_p;
    PlatformEventSource* source = (name != nullptr) ? b.register_source(name) : nullptr;
    if (source == nullptr)
        return 0; // no registered source: the line is dropped
    char pid[16];
    std::snprintf(pid, sizeof pid, "%u", static_cast<unsigned>(getpid()));
    const char* strings[2] = {pid, text ? text : ""};
    const LevelEvent& e = event_for_level(level);
    int rc = b.report_event(source, e.type, letter - 64, e.id, 2, strings);
    b.deregister_source(source);
    return rc;
}
