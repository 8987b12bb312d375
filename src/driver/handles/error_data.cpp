// Diagnostic records and their per-handle queues.
#include "driver/handles/error_data.h"

#include <cstdio>
#include <cstring>

#include "common/alloc_seam.h"
#include "driver/base/odbc_level.h"
#include "driver/base/trace.h"

namespace vrexdrv {

namespace {

// Builds diagnostic records and keeps them per handle in the order they were raised. A driver
// failure runs from PostDiag or PostDiagDetail through PostError, which fills an ErrorData and
// appends it; a record already set up enters at AppendRecord. TakeNewest unlinks from the end,
// while MoveErrorsTo drains from the front so that the order survives the move. The list is
// touched only under errors_mutex_, and the flag that lets ClearErrors skip the lock is stored
// under it too.
constexpr int32_t kSqlstateLength = 5;

// Only '/' separates: "a/b/c.cpp" gives "c.cpp". The result points into path, and null stays null
// for Setup to turn into an empty string.
const char* base_name(const char* path) {
    if (!path)
        return nullptr;
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

void trace_record(const char* title, const ErrorData& r) {
    if (!dbg_enabled('P', 2))
        return;
    dbg_printf('P', 2, "%s", title);
    // The level's own fields line; every level's takes the same six values in this order.
    dbg_printf('P', 2, kLevel.diag->setup_fields, r.source, r.native, r.sqlstate.Text(), r.text.Text(),
               r.file.Text(), r.line);
}

} // namespace

int ErrorData::Setup(int32_t src, int32_t code, const char* state, const char* message, const char* where,
                     int32_t at) {
    source = src;
    native = code;
    line = at;
    const char* shown = kLevel.record_file_base ? base_name(where) : where;
    // The chain stops at the first string that fails, leaving the later ones unset; PostError then
    // drops the record.
    const int ok = sqlstate.SetString(state ? state : "") && text.SetString(message ? message : "") &&
                   file.SetString(shown ? shown : "");
    trace_record(kLevel.diag->driver_setup_title, *this);
    return ok;
}

int ErrorData::Setup(int32_t src, int32_t code, const String& state, const String& message,
                     const String& where, int32_t at) {
    source = src;
    native = code;
    line = at;
    // A longer state keeps its first five characters ("HY0001" becomes "HY000"); a shorter one is
    // taken whole.
    const int32_t n =
        state.Length() > kSqlstateLength ? kSqlstateLength : static_cast<int32_t>(state.Length());
    const int ok = sqlstate.SetString(state.Buffer(), n) && text.SetString(message) && file.SetString(where);
    trace_record("ErrorData::Setup (String): ", *this);
    return ok;
}

void DiagQueue::ClearHeldErrors() {
    std::lock_guard<std::recursive_mutex> hold(errors_mutex_);
    errors_.Clear();
    // Lowered before the lock is left, so it cannot overwrite the true of a record appended
    // afterwards.
    may_hold_records_.store(false, std::memory_order_release);
}

SQLRETURN DiagQueue::PostError(SQLRETURN code, int32_t native, const char* sqlstate, const char* text,
                               const char* file, int32_t line) {
    auto record = alloc_new<ErrorData>();
    if (record && record->Setup(ErrorData::FROM_DRIVER, native, sqlstate, text, file, line))
        AppendRecord(std::move(record));
    return code;
}

SQLRETURN DiagQueue::PostDiag(SQLRETURN code, Diag id, const char* file, int32_t line) {
    const DiagRecord d = DiagInfo(id);
    return PostError(code, d.native, d.sqlstate, d.text, file, line);
}

SQLRETURN DiagQueue::PostDiagDetail(SQLRETURN code, Diag id, const char* detail, const char* file,
                                    int32_t line) {
    // Without this, an empty detail would leave the text ending in ": ".
    if (detail == nullptr || *detail == '\0')
        return PostDiag(code, id, file, line);
    const DiagRecord d = DiagInfo(id);
    char text[SQL_MAX_MESSAGE_LENGTH];
    std::snprintf(text, sizeof text, "%s: %s", d.text, detail);
    return PostError(code, d.native, d.sqlstate, text, file, line);
}

SQLRETURN DiagQueue::PostMemoryError(const char* file, int32_t line) {
    return PostDiag(SQL_ERROR, Diag::MemoryAllocation, file, line);
}

void DiagQueue::AppendRecord(std::unique_ptr<ErrorData> record) {
    std::lock_guard<std::recursive_mutex> hold(errors_mutex_);
    errors_.Append(record.release());
    may_hold_records_.store(true, std::memory_order_release);
}

// The flag stays true even when this takes the last record; the next ClearErrors then locks once,
// clears nothing and lowers it.
std::unique_ptr<ErrorData> DiagQueue::TakeNewest() {
    std::lock_guard<std::recursive_mutex> hold(errors_mutex_);
    ErrorData* last = errors_.Last();
    if (!last)
        return nullptr;
    errors_.Unlink(last);
    return std::unique_ptr<ErrorData>(last);
}

int32_t DiagQueue::ErrorCount() {
    std::lock_guard<std::recursive_mutex> hold(errors_mutex_);
    return errors_.Count();
}

// Holds this queue's lock and takes the target's inside it for each record. The target must be
// another queue, or the loop would never run out.
void DiagQueue::MoveErrorsTo(DiagQueue& target) {
    std::lock_guard<std::recursive_mutex> hold(errors_mutex_);
    while (ErrorData* oldest = errors_.First())
        target.AppendRecord(std::unique_ptr<ErrorData>(static_cast<ErrorData*>(errors_.Unlink(oldest))));
}

} // namespace vrexdrv
