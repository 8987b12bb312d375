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

// Copies columns 1 to numColumns of the cursor's current row into the bulk's wire image, setting
// values to the copies; false when a column fails (its error pending) or memory is short.
template <class AnyCursor>
bool CopyRow(AnyCursor& cursor, FetchDataBulk& bulk, FetchData* const* values, uint32_t numColumns) {
    if (!bulk.ImageRow(static_cast<uint16_t>(numColumns)))
        return false;
    for (uint32_t column = 1; column <= numColumns; ++column) {
        int32_t type = 0;
        const void* data = nullptr;
        uint32_t size = 0;
        int16_t null = 1;
        if (cursor.GetColumn(column, type, data, size, null) != 1 ||
            !bulk.ImageValue(*values[column - 1], static_cast<uint16_t>(column), data, size, null != 0, type))
            return false;
    }
    return true;
}

} // namespace

bool Statement::AppendBulkRow(uint32_t numColumns) {
    auto row = alloc_new<FetchDataSet>();
    if (!row || !row->Reset() || !alloc_try([&] {
            bulkRows_.reserve(BULK_ROWS);
            bulkValues_.reserve(size_t{BULK_ROWS} * numColumns);
        }))
        return false;
    for (uint32_t c = 0; c < numColumns; ++c)
        if (!AppendData(*row))
            return false;
    for (FetchData* value = row->DataList()->First(); value; value = row->DataList()->Next())
        bulkValues_.push_back(value); // within the reserved size
    bulkRows_.push_back(row.get());
    bulkReply_->DataSetList()->Append(std::move(row));
    return true;
}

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
    bulkReply_->contStatus = 0;
    // The rows are copied straight into their wire form: the reply is then sent without another
    // pass over the values.
    bulkReply_->StartImage();
    uint16_t taken = 0;
    const uint32_t numColumns = cursor_->NumColumns();
    while (taken < BULK_ROWS) {
        int rc = RowLimitReached("Statement::FetchBulk()") ? CQL_NO_DATA : cursor_->Fetch();
        if (rc == CQL_NO_DATA) {
            // The end was met while this bulk was filled: nothing follows, also when it holds no
            // row (a call after a full last bulk must not say that more may come).
            bulkReply_->contStatus = CQL_NO_DATA;
            if (taken == 0) {
                bulkReply_->SetValidDataSet(0);
                reply = bulkReply_.get();
                return CQL_NO_DATA;
            }
            break;
        }
        if (rc != 1) {
            FreeFetchData();
            return rc;
        }
        if (taken == bulkRows_.size() && !AppendBulkRow(numColumns)) {
            FreeFetchData();
            return CQL_ERROR(ERR_MEMORY_ALLOCATION);
        }
        FetchData* const* values = bulkValues_.data() + size_t{taken} * numColumns;
        // An engine cursor's values are read without a virtual call each.
        bool copied = cursor_->IsDatabaseCursor()
                          ? CopyRow(static_cast<DatabaseCursor&>(*cursor_), *bulkReply_, values, numColumns)
                          : CopyRow(*cursor_, *bulkReply_, values, numColumns);
        if (!copied) {
            FreeFetchData();
            return CQL_ERROR(ERR_MEMORY_ALLOCATION);
        }
        bulkRows_[taken]->SetValidData(static_cast<uint16_t>(numColumns));
        ++taken;
    }
    bulkReply_->SetValidDataSet(taken);
    reply = bulkReply_.get();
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
