// Engine access for the language-runtime host: the heading lines (the statement's title lines and
// the column titles) and the formatted report lines of the current statement, as its device's
// columnar format makes them.

#include <algorithm>
#include <cstring>

#include "report/format/fdev_field.h"
#include "report/format/outdev.h"
#include "report/mgmt/api.h"
#include "report/mgmt/api_current.h"
#include "report/mgmt/engine_state.h"
#include "report/odbc/stmt.h"

namespace rpt {
namespace {

// The device's format, made and prepared for stmt on first use; null with the failure recorded.
FDev_FIELD* line_format(DbStmt& stmt) {
    FormatDev* dev = qdev_into->Format();
    if (dev == nullptr) {
        dev = qdev_into->FmtDev();
        if (dev == nullptr)
            return nullptr;
        dev->Prepare(stmt);
    }
    auto* field = dynamic_cast<FDev_FIELD*>(dev);
    if (field == nullptr)
        api_fail(API_WRONG_DEVICE, "Wrong output device", __FILE__, __LINE__);
    return field;
}

void copy_cut(const char* text, char* buf, int size) {
    const std::size_t n = std::min(std::strlen(text), static_cast<std::size_t>(size) - 1);
    std::memcpy(buf, text, n);
    buf[n] = '\0';
}

// The caller's buffer, emptied; a caller without room still gets the status, the line then goes
// to a one-byte scratch.
struct LineOut {
    LineOut(char* caller, int room)
        : buf(caller != nullptr && room > 0 ? caller : none), size(caller != nullptr && room > 0 ? room : 1) {
        buf[0] = '\0';
    }
    char none[1];
    char* buf;
    int size;
};

} // namespace

int api_hdrline(int n, char* buf, int size) {
    LineOut out(buf, size);
    DbStmt* stmt = api_current_stmt();
    if (stmt == nullptr)
        return q_status;
    const int titles = stmt->TitleCount();
    if (n <= 0 || n > titles + 1)
        return api_fail(API_NO_DATA, nullptr, __FILE__, __LINE__);
    if (n <= titles) {
        copy_cut(stmt->TitleLine(n - 1), out.buf, out.size);
        return q_status;
    }
    FDev_FIELD* fmt = line_format(*stmt);
    if (fmt != nullptr)
        fmt->FormatTitleLine(*stmt, out.buf, out.size);
    return q_status;
}

int api_nextrow(char* buf, int size) {
    LineOut out(buf, size);
    DbStmt* stmt = api_current_stmt();
    FDev_FIELD* fmt = stmt != nullptr ? line_format(*stmt) : nullptr;
    if (fmt == nullptr)
        return q_status;
    int mode = NO_LINE;
    const int rc = fmt->NextLine(*stmt, out.buf, out.size, &mode);
    if (rc < 0)
        return q_status != 0 ? q_status : api_fail(97, nullptr, __FILE__, __LINE__);
    if (rc > 0)
        return api_fail(API_NO_DATA, nullptr, __FILE__, __LINE__);
    if (mode == SKIP_LINE || mode == PAGE_BREAK)
        out.buf[0] = '\0';
    q_status = mode == BREAK_LINE ? API_BREAK_LINE : 0;
    return 0;
}

} // namespace rpt
