// ErrorData: filling a diagnostic record, and queueing the pending error (see error_data.h).
#include "server/session/error_data.h"

#include <memory>

#include "common/alloc_seam.h"
#include "server/proto/cql_error.h"

bool ErrorData::Set(int32_t code, const char* sqlstate, const char* text, const char* file, int32_t line) {
    code_ = code;
    line_ = line;
    bool ok = sqlstate_.SetString(sqlstate);
    ok = text_.SetString(text) && ok;
    return file_.SetString(file) && ok;
}

bool QueueError(ErrorDataList& list) {
    CqlError& pending = CqlError::Pending();
    // Only a pending error becomes a diagnostic: a fetch that ends with no data, for one, has none.
    if (pending.Code() == ErrorConstants::ERR_NONE)
        return true;
    std::unique_ptr<ErrorData> record = alloc_new<ErrorData>();
    if (!record)
        return false;
    record->Set(pending.Code(), pending.State().Data(), pending.Message().Data(), pending.File().Data(),
                pending.Line());
    list.Append(std::move(record));
    pending.ClearCode();
    return true;
}
