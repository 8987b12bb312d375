// Statement: reading the result row by row (values by reference), in bulks of up to twenty rows
// (values copied), and one column without moving.
#include "common/alloc_seam.h"
#include "common/gdebug.h"
#include "server/proto/cql_error.h"
#include "server/session/statement.h"

bool Statement::RowLimitReached(const char* who) const {
    if (maxRows == 0 || !cursor_->IsDatabaseCursor() || cursor_->RowNumber() < maxRows)
        return false;
    gdebug_printf('T', 2, "%s, maxRows reached (%d)", who, static_cast<int>(maxRows));
    return true;
}

namespace {

// A value of the current row: every cursor checks the column number; an engine cursor's bulk
// reads only its own columns and skips that.
int ReadValue(Cursor& cursor, uint32_t column, int32_t& type, const void*& data, uint32_t& size,
              int16_t& null) {
    return cursor.GetColumn(column, type, data, size, null);
}
int ReadValue(DatabaseCursor& cursor, uint32_t column, int32_t& type, const void*& data, uint32_t& size,
              int16_t& null) {
    return cursor.ReadColumn(column, type, data, size, null);
}

// Copies columns 1 to numColumns of the cursor's current row into the bulk's wire image; false
// when a column fails (its error pending) or memory is short.
template <class AnyCursor> bool CopyRow(AnyCursor& cursor, FetchDataBulk& bulk, uint32_t numColumns) {
    if (!bulk.ImageRow(static_cast<uint16_t>(numColumns)))
        return false;
    for (uint32_t column = 1; column <= numColumns; ++column) {
        int32_t type = 0;
        const void* data = nullptr;
        uint32_t size = 0;
        int16_t null = 1;
        if (ReadValue(cursor, column, type, data, size, null) != 1 ||
            !bulk.ImageValue(static_cast<uint16_t>(column), data, size, null != 0, type))
            return false;
    }
    return true;
}

} // namespace

FetchData* Statement::AppendData(FetchDataSet& set) {
    auto fresh = alloc_new<FetchData>();
    if (!fresh)
        return nullptr;
    FetchData* next = fresh.get();
    set.DataList()->Append(std::move(fresh));
    return next;
}

int Statement::Fetch(FetchDataSet*& reply, const std::vector<uint16_t>& columns) {
    reply = nullptr;
    if (!HasRows())
        return NoResult();
    if (!fetchReply_) {
        auto set = alloc_new<FetchDataSet>();
        if (!set || !set->Reset())
            return CQL_ERROR(ERR_MEMORY_ALLOCATION);
        fetchReply_ = std::move(set);
    }
    if (RowLimitReached("Statement::Fetch()")) {
        fetchReply_->SetValidData(0);
        reply = fetchReply_.get();
        return CQL_NO_DATA;
    }
    int rc = cursor_->Fetch();
    if (rc == CQL_NO_DATA) {
        fetchReply_->SetValidData(0);
        reply = fetchReply_.get();
        return CQL_NO_DATA;
    }
    if (rc != 1) {
        FreeFetchData();
        return rc == 0 ? 0 : rc;
    }
    FetchData* item = nullptr;
    for (uint16_t column : columns) {
        int32_t type = 0;
        const void* data = nullptr;
        uint32_t size = 0;
        int16_t null = 1;
        if (cursor_->GetColumn(column, type, data, size, null) != 1 || !(item = DataAt(*fetchReply_, item))) {
            FreeFetchData();
            return CQL_ERROR(ERR_MEMORY_ALLOCATION); // only when GetColumn left nothing pending
        }
        item->SetDataRef(column, data, size, null != 0, type);
    }
    fetchReply_->SetValidData(static_cast<uint16_t>(columns.size()));
    reply = fetchReply_.get();
    return 1;
}

int Statement::FetchBulk(FetchDataBulk*& reply) {
    reply = nullptr;
    if (!HasRows())
        return NoResult();
    if (!bulkReply_) {
        auto bulk = alloc_new<FetchDataBulk>();
        if (!bulk || !bulk->Reset())
            return CQL_ERROR(ERR_MEMORY_ALLOCATION);
        bulkReply_ = std::move(bulk);
    }
    int rc = CQL_NO_DATA;
    if (bulkFailed_) {
        // A client reading ahead sent this request before it read the failure. It gets the end of
        // the result: the rows after a failed one are never read, and the failure's record stays
        // the newest for the client's Error request.
        bulkReply_->contStatus = CQL_NO_DATA;
        bulkReply_->StartImage();
    } else {
        // An engine cursor's rows and values are read without a virtual call each.
        rc = cursor_->IsDatabaseCursor() ? FillBulk(static_cast<DatabaseCursor&>(*cursor_))
                                         : FillBulk(*cursor_);
    }
    if (rc != 1 && rc != CQL_NO_DATA) {
        FreeFetchData();
        bulkFailed_ = true;
        return rc;
    }
    reply = bulkReply_.get();
    return rc;
}

template <class AnyCursor> int Statement::FillBulk(AnyCursor& cursor) {
    FetchDataBulk& bulk = *bulkReply_;
    bulk.contStatus = 0;
    // The rows are copied straight into their wire form: the reply is then sent without another
    // pass over the values.
    bulk.StartImage();
    const uint32_t numColumns = cursor.NumColumns();
    for (int taken = 0; taken < BULK_ROWS; ++taken) {
        int rc = RowLimitReached("Statement::FetchBulk()") ? CQL_NO_DATA : cursor.Fetch();
        if (rc == CQL_NO_DATA) {
            // The end was met while this bulk was filled: nothing follows, also when it holds no
            // row (a call after a full last bulk must not say that more may come).
            bulk.contStatus = CQL_NO_DATA;
            return taken == 0 ? CQL_NO_DATA : 1;
        }
        if (rc != 1)
            return rc;
        if (!CopyRow(cursor, bulk, numColumns))
            return CQL_ERROR(ERR_MEMORY_ALLOCATION); // only when GetColumn left nothing pending
    }
    return 1;
}

int Statement::GetData(FetchData& out, uint16_t column) {
    if (!HasRows())
        return CQL_ERROR(ERR_CURSOR_STATE);
    int32_t type = 0;
    const void* data = nullptr;
    uint32_t size = 0;
    int16_t null = 1;
    if (cursor_->GetColumn(column, type, data, size, null) != 1)
        return 0;
    if (!out.SetDataRef(column, data, size, null != 0, type))
        return CQL_ERROR(ERR_MEMORY_ALLOCATION);
    return 1;
}
