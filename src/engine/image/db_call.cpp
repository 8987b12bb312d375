// db_call: the replaceable DBINFO call and the report of failed client calls.
#include "engine/image/db_call.h"

#include <cstdio>
#include <cstring>

#include "common/gdebug.h"
#include "dbclient/idb.h"
#include "engine/util/qstatus.h"

namespace {

DbInfoFn dbinfo_fn = idb_info;

// The file name after the last '/'.
const char* base_name(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

} // namespace

int image_dbinfo(uint32_t dbid, const void* qualifier, int32_t mode, int32_t* status, void* buffer) {
    return dbinfo_fn(dbid, qualifier, mode, status, buffer);
}

DbInfoFn image_set_dbinfo_fn(DbInfoFn fn) {
    DbInfoFn previous = dbinfo_fn;
    dbinfo_fn = fn ? fn : idb_info;
    return previous;
}

int ReportDbError(const int32_t* status, const char* source_path, int line) {
    char text[IDB_STATUS_TEXT_AREA];
    int32_t length = 0;
    if (idb_status_text(status, text, &length) != 0 || length < 0 ||
        length >= static_cast<int32_t>(sizeof text))
        std::strcpy(text, "< invalid >");
    else
        text[length] = '\0';
    std::snprintf(q_info, sizeof q_info, "%s", text); // at most 255 characters
    if (gdebug_enabled('S', 2))
        gdebug_printf('S', 0, "Database operation failed status %d:%d - %s [%s:%d]", status[0], status[9],
                      text, base_name(source_path), line);
    else
        gdebug_printf('S', 0, "Database operation failed status %d:%d - %s", status[0], status[9], text);
    q_status = qerr(Q_FAILED, "Q_FAILED", source_path, line);
    return Q_FAILED;
}
