// The last-failure record of the client library (see remote_status.h).
#include "dbclient/conn/remote_status.h"

#include <cstdio>
#include <cstring>

#include "common/gdebug.h"

int32_t idb__last_status = 0;
int32_t idb__last_subcode = 0;

namespace {
const char* g_last_module = "";
int g_last_line = 0;
char g_scan_refusal[IDB_STATUS_TEXT_AREA] = "";
} // namespace

const char* idb_scan_refusal_text() {
    return g_scan_refusal;
}

void idb__set_scan_refusal(const char* text) {
    // Longer text is cut to fit the array and stays terminated; null is stored as an empty text.
    std::snprintf(g_scan_refusal, sizeof g_scan_refusal, "%s", text != nullptr ? text : "");
}

const char* idb__last_module() {
    return g_last_module;
}
int idb__last_line() {
    return g_last_line;
}

const char* idb__basename(const char* path) {
    if (path == nullptr)
        return "";
    // The result points into path and is no copy. idb__record_failure keeps that pointer, so its
    // file argument must outlive the record, as a __FILE__ literal does.
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

int idb__record_failure(int32_t condition, int32_t subcode, const char* file, int line) {
    // Clearing comes with each new record, so a refusal text that belongs to a failure has to be
    // set after that failure is recorded; set earlier, it is lost here.
    g_scan_refusal[0] = '\0';
    idb__last_status = condition;
    idb__last_subcode = subcode;
    g_last_module = idb__basename(file);
    g_last_line = line;
    gdebug_printf('I', 2, "S_REMOTE (%d,%d), file %s:%d", condition, subcode, g_last_module, line);
    return -1;
}

int idb__trace_call(int letter, int level, const char* name) {
    if (!gdebug_enabled(letter, level))
        return 0;
    gdebug_printf('P', 2, "\n-----");
    gdebug_printf('P', 2, "%s", name);
    return 1;
}
