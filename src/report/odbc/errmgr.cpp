// The failure record and its canned failures.

#include "report/odbc/errmgr.h"

#include <cstring>

#include "report/mgmt/engine_state.h"
#include "report/util/debug.h"
#include "report/util/panic.h"

namespace rpt {
namespace {

// Holds one failure at a time: SetFailure resets the record and stores status and origin, then the
// Add calls append items in the order they arrive. Raise does both steps from a fixed table,
// DbSession::CollectErrors with the driver's diagnostics. SetFailure and Clear also write
// q_status, so the global status changes together with the record. The accessors reach an item by
// index through Item, which asserts the range; SqlState and Msg return pointers into the stored
// items, good only until the record is next changed.
struct CannedEntry {
    CannedFailure which;
    int status;
    int sql_code; // with sql_state only
    const char* sql_state;
    const char* msg;
};

// Raise uses the enumerator's value as the index, so a new failure must take the same place here
// and in CannedFailure. FormFile, for instance, has the value 2 and finds its status 38 in
// kCanned[2].
constexpr CannedEntry kCanned[] = {
    {CannedFailure::InvalidCalcType, 48, 0, nullptr, "invalid data type in calculate expression"},
    {CannedFailure::OdbcTypeUnsupported, 97, 1027, "S1C00", "ODBC data type not supported"},
    {CannedFailure::FormFile, 38, 0, nullptr, "unable to open form file"},
    {CannedFailure::ConnIncomplete, 97, 99, "08001", "connection argument is incomplete"},
    {CannedFailure::InvalidDataType, 97, 1027, "S1C00", "invalid data type"},
    {CannedFailure::ValuesCharRequired, 70, 0, nullptr, "VALUES ARE: character format required"},
    {CannedFailure::PageLength, 83, 0, nullptr, "page length is insufficient"},
    {CannedFailure::ColumnNotFound, 76, 0, nullptr, "column not found"},
    {CannedFailure::ParamRange, 77, 0, nullptr, "parameter reference out of range"},
    {CannedFailure::ValuesIncompatible, 70, 0, nullptr, "VALUES ARE: incompatible ODBC data type"},
    {CannedFailure::WriteOutput, 12, 0, nullptr, "failed to write output file"},
};

struct ReturnName {
    int rc;
    const char* name;
};

constexpr ReturnName kReturnNames[] = {
    {0, "SQL_SUCCESS"},         {1, "SQL_SUCCESS_WITH_INFO"}, {99, "SQL_NEED_DATA"},
    {100, "SQL_NO_DATA_FOUND"}, {-2, "SQL_INVALID_HANDLE"},   {-1, "SQL_ERROR"},
};

// The file name after the last '/', else after the last '\', else the whole name.
const char* base_name(const char* path) {
    // A backslash counts only when the path has no '/' at all: "src\a.cpp" gives "a.cpp", but
    // "src/x\a.cpp" gives "x\a.cpp". The result points into path.
    const char* slash = std::strrchr(path, '/');
    if (slash == nullptr)
        slash = std::strrchr(path, '\\');
    return slash != nullptr ? slash + 1 : path;
}

} // namespace

void DbErrMgr::SetFailure(int err_code, const char* err_file, int err_line) {
    // 0 is what Clear leaves in q_status, so a failure must not use it.
    RPT_ASSERT(err_code != 0);
    RPT_ASSERT(err_file != nullptr);
    RPT_ASSERT(err_line != 0);
    const char* base = base_name(err_file);
    debug_print('O', 1, "Failure #%d [%s:%d]", err_code, base, err_line);
    // Must come before the assignments below, because it zeroes the same fields and q_status and
    // drops the items of the previous failure.
    Clear();
    err_code_ = err_code;
    err_file_ = base;
    err_line_ = err_line;
    q_status = err_code;
}

void DbErrMgr::Clear() {
    err_code_ = 0;
    err_line_ = 0;
    err_file_.clear();
    items_.clear();
    // The destructor calls Clear too, so destroying a record also resets the global status.
    q_status = 0;
}

void DbErrMgr::AddItem(int sql_code, const char* sql_state, const char* msg) {
    RPT_ASSERT(msg != nullptr);
    if (debug_enabled('O', 1)) {
        if (sql_state != nullptr)
            debug_print('O', 1, " sql_code=%d, sql_state=%s", sql_code, sql_state);
        else if (sql_code != 0)
            debug_print('O', 1, " sql_code=%d", sql_code);
        if (msg[0] != '\0')
            debug_print('O', 1, " [%s]", msg);
    }
    DbErrItem item;
    item.sql_code = sql_code;
    // Kept apart from the text so that an empty state differs from none; SqlState returns null
    // only for the latter.
    item.has_state = sql_state != nullptr;
    if (sql_state != nullptr)
        item.sql_state = sql_state;
    item.msg = msg;
    items_.push_back(std::move(item));
}

void DbErrMgr::Add(int sql_code, const char* sql_state, const char* msg) {
    RPT_ASSERT(sql_state != nullptr);
    RPT_ASSERT(msg != nullptr);
    AddItem(sql_code, sql_state, msg);
}

void DbErrMgr::Add(const char* msg) {
    RPT_ASSERT(msg != nullptr);
    AddItem(0, nullptr, msg);
}

const DbErrItem& DbErrMgr::Item(int idx) const {
    RPT_ASSERT(idx >= 0 && idx < ItemCount());
    return items_[static_cast<std::size_t>(idx)];
}

bool DbErrMgr::HasSqlState(int idx) const {
    return Item(idx).has_state;
}

int DbErrMgr::SqlCode(int idx) const {
    return Item(idx).sql_code;
}

const char* DbErrMgr::SqlState(int idx) const {
    const DbErrItem& item = Item(idx);
    return item.has_state ? item.sql_state.c_str() : nullptr;
}

const char* DbErrMgr::Msg(int idx) const {
    return Item(idx).msg.c_str();
}

int DbErrMgr::LineCount(int idx) const {
    const std::string& msg = Item(idx).msg;
    if (msg.empty())
        return 0;
    int count = 1;
    for (char c : msg)
        count += c == '\n';
    return count;
}

char* DbErrMgr::GetLine(char* buf, int size, int idx, int line_idx) const {
    RPT_ASSERT(buf != nullptr);
    RPT_ASSERT(line_idx >= 0);
    const std::string& msg = Item(idx).msg;
    if (size <= 0 || msg.empty())
        return nullptr;
    std::size_t start = 0;
    for (int i = 0; i < line_idx; ++i) {
        std::size_t nl = msg.find('\n', start);
        // An index past the last line gives null, so a caller can also loop until null instead of
        // asking LineCount.
        if (nl == std::string::npos)
            return nullptr;
        start = nl + 1;
    }
    std::size_t end = msg.find('\n', start);
    std::size_t len = (end == std::string::npos ? msg.size() : end) - start;
    // One byte is kept for the NUL: with size 4 the line "abcdef" is cut to "abc". The subtraction
    // cannot wrap, as sizes of 0 and below have already returned.
    if (len > static_cast<std::size_t>(size) - 1)
        len = static_cast<std::size_t>(size) - 1;
    std::memcpy(buf, msg.data() + start, len);
    buf[len] = '\0';
    return buf;
}

void DbErrMgr::Raise(CannedFailure which, const char* file, int line) {
    const CannedEntry& entry = kCanned[static_cast<int>(which)];
    // Stops when the table and the enum have got out of step, before a wrong status is reported.
    RPT_ASSERT(entry.which == which);
    // Has to precede the Add calls, since it drops the items already there.
    SetFailure(entry.status, file, line);
    if (entry.sql_state != nullptr) {
        Add(entry.sql_code, entry.sql_state, entry.msg);
    } else {
        debug_print('O', 1, " [%s]", entry.msg);
        Add(entry.msg);
    }
}

const char* odbc_return_name(int rc) {
    // The codes run from -2 to 100 with gaps, so they are searched for rather than used as an
    // index.
    for (const ReturnName& entry : kReturnNames) {
        if (entry.rc == rc)
            return entry.name;
    }
    return nullptr;
}

} // namespace rpt
