// ErrorData: one queued diagnostic record of a handle, raised by the driver (source 1) or sent by
// the server (source 2); and DiagQueue, the queue with its lock that every handle carries.
// SQLError takes records newest first.
//
// Threads: a record belongs to one queue; a queue is guarded by its own errors lock, which callers
// may take while holding their handle's call lock. Only the flag that the queue may hold records is
// read without it (an atomic, written under it).
#pragma once

#include <sql.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "driver/base/counted_string.h"
#include "driver/base/diag_table.h"
#include "driver/base/list.h"

namespace vrexdrv {

class ErrorData : public ListElement {
  public:
    static constexpr int32_t FROM_DRIVER = 1;
    static constexpr int32_t FROM_SERVER = 2;

    // The driver's own records: the file is kept as the build's level says (base name or path).
    int Setup(int32_t source, int32_t native, const char* sqlstate, const char* text, const char* file,
              int32_t line);
    // Records built from a server reply: everything as sent, the SQLSTATE cut to five characters.
    int Setup(int32_t source, int32_t native, const String& sqlstate, const String& text, const String& file,
              int32_t line);

    int32_t source = 0;
    int32_t native = 0;
    String sqlstate;
    String text;
    String file;
    int32_t line = 0;
};

class ErrorDataList : public TypedList<ErrorData> {};

class DiagQueue {
  public:
    // Inline: every call clears its handle's records, and nearly always there are none.
    void ClearErrors() {
        if (may_hold_records_.load(std::memory_order_acquire))
            ClearHeldErrors();
    }
    // Queues a driver record; a record that cannot be built is dropped. Returns code.
    SQLRETURN PostError(SQLRETURN code, int32_t native, const char* sqlstate, const char* text,
                        const char* file, int32_t line);
    // The same for a row of the diagnostics table.
    SQLRETURN PostDiag(SQLRETURN code, Diag id, const char* file, int32_t line);
    // The same with a detail after the table's text ("connection failure: <detail>"); none: the
    // row as it stands.
    SQLRETURN PostDiagDetail(SQLRETURN code, Diag id, const char* detail, const char* file, int32_t line);
    // The table's memory failure; returns SQL_ERROR.
    SQLRETURN PostMemoryError(const char* file, int32_t line);
    // Queues a record already set up (a server's).
    void AppendRecord(std::unique_ptr<ErrorData> record);
    // Unlinks the newest record, or null when the queue is empty.
    std::unique_ptr<ErrorData> TakeNewest();
    int32_t ErrorCount();
    // Moves every record, oldest first, to the end of target's queue.
    void MoveErrorsTo(DiagQueue& target);

  private:
    void ClearHeldErrors();

    ErrorDataList errors_;
    std::recursive_mutex errors_mutex_;
    // False while the queue is surely empty, so that clearing at every call's entry (once per
    // SQLFetch or SQLGetData) takes no lock; set under the lock when a record is queued.
    std::atomic<bool> may_hold_records_{false};
};

// Posts a row of the diagnostics table with the place that raises it.
#define VREX_POST_DIAG(queue, code, id) (queue).PostDiag((code), (id), __FILE__, __LINE__)
#define VREX_POST_DIAG_DETAIL(queue, code, id, detail)                                                       \
    (queue).PostDiagDetail((code), (id), (detail), __FILE__, __LINE__)

} // namespace vrexdrv
