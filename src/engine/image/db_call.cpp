// db_call: the replaceable DBINFO call and the report of failed client calls.
#include "engine/image/db_call.h"

#include <sys/mman.h>

#include <cstdio>
#include <cstring>
#include <new>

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

// The library's text for status into text, terminated; false when the library gives none that
// fits.
bool db_status_text(const int32_t* status, char (&text)[IDB_STATUS_TEXT_AREA]) {
    int32_t length = 0;
    if (idb_status_text(status, text, &length) != 0 || length < 0 ||
        length >= static_cast<int32_t>(sizeof text))
        return false;
    text[length] = '\0';
    return true;
}

} // namespace

DbInfoList::DbInfoList(size_t words) : bytes_(words * sizeof(int32_t)) {
    void* area = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED)
        throw std::bad_alloc();
    words_ = static_cast<int32_t*>(area);
}

DbInfoList::~DbInfoList() {
    munmap(words_, bytes_);
}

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
    if (!db_status_text(status, text))
        std::strcpy(text, "< invalid >");
    std::snprintf(q_info, sizeof q_info, "%s", text); // at most 255 characters
    if (gdebug_enabled('S', 2))
        gdebug_printf('S', 0, "Database operation failed status %d:%d - %s [%s:%d]", status[0], status[9],
                      text, base_name(source_path), line);
    else
        gdebug_printf('S', 0, "Database operation failed status %d:%d - %s", status[0], status[9], text);
    q_status = qerr(Q_FAILED, "Q_FAILED", source_path, line);
    return Q_FAILED;
}

idb_scan_ctx* NewScanContext(uint32_t dbid, int setno, int fld_offs, int fld_cnt, const void* bitmap) {
    idb_scan_ctx* scan = idb_scan_new_context(dbid, 0, setno, fld_offs, fld_cnt, bitmap);
    if (scan != nullptr)
        return scan;
    gdebug_printf('S', 1, "Unable to create db scan context: %d %d", idb__last_status, idb__last_subcode);
    // Each open cursor holds a scan per table it reads: a server that keeps a limit of them says so
    // here, and the client must learn it rather than a failure without a reason.
    const char* reason = idb_scan_refusal_text();
    char text[IDB_STATUS_TEXT_AREA];
    if (reason[0] == '\0') {
        const int32_t status[10] = {idb__last_status, 0, 0, 0, 0, 0, 0, 0, 0, idb__last_subcode};
        if (db_status_text(status, text))
            reason = text;
    }
    // The info line holds 255 characters: the reason is cut to what remains after the lead.
    static constexpr char kLead[] = "Unable to open a scan on the database server: ";
    std::snprintf(q_info, sizeof q_info, "%s%.*s", kLead, static_cast<int>(sizeof q_info - sizeof kLead),
                  reason);
    return nullptr;
}
