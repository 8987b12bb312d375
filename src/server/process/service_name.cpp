// The service's name and the program's string resources (see service_host.h).
#include <cstdio>

#include "common/gdebug.h"

#include "server/process/service_host.h"

namespace {

struct StringResource {
    int id;
    const char* text;
};

constexpr StringResource kStrings[] = {
    {IDS_SERVICE_NAME, "VREXODBC"},
    {IDS_SERVICE_DESCRIPTION, "Vrex Server"},
};

char g_service_name[80] = "";
// The event source of the trace's event-log lines is the service name.
const char* g_event_source = g_service_name;

} // namespace

const char* ServiceString(int id) {
    for (const StringResource& s : kStrings)
        if (s.id == id)
            return s.text;
    return "";
}

const char* ServiceName() {
    return g_service_name;
}

void SetServiceName(const char* name) {
    std::snprintf(g_service_name, sizeof g_service_name, "%s", name);
    for (char* p = g_service_name; *p != '\0'; ++p)
        if (*p == ' ')
            *p = '_';
}

void BindServiceEventSource() {
    gdebug_set_event_source(&g_event_source);
}
