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

FetchData* Statement::DataAt(FetchDataSet& set, FetchData* previous) {
    FetchDataList* list = set.DataList();
    FetchData* next = previous ? list->Next() : list->First();
    if (next)
        return next;
    auto fresh = alloc_new<FetchData>();
    if (!fresh)
        return nullptr;
    next = fresh.get();
    list->Append(std::move(fresh));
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
    FetchDataSetList* sets = bulkReply_->DataSetList();
    bulkReply_->contStatus = 0;
    FetchDataSet* set = nullptr;
    uint16_t taken = 0;
    const uint32_t numColumns = cursor_->NumColumns();
    while (taken < BULK_ROWS) {
        int rc = RowLimitReached("Statement::FetchBulk()") ? CQL_NO_DATA : cursor_->Fetch();
        if (rc == CQL_NO_DATA) {
            if (taken == 0) {
                bulkReply_->SetValidDataSet(0);
                reply = bulkReply_.get();
                return CQL_NO_DATA;
            }
            bulkReply_->contStatus = CQL_NO_DATA;
            break;
        }
        if (rc != 1) {
            FreeFetchData();
            return rc;
        }
        set = set ? sets->Next() : sets->First();
        if (!set) {
            auto fresh = alloc_new<FetchDataSet>();
            if (!fresh || !fresh->Reset()) {
                FreeFetchData();
                return CQL_ERROR(ERR_MEMORY_ALLOCATION);
            }
            set = fresh.get();
            sets->Append(std::move(fresh));
        }
        FetchData* item = nullptr;
        for (uint32_t column = 1; column <= numColumns; ++column) {
            int32_t type = 0;
            const void* data = nullptr;
            uint32_t size = 0;
            int16_t null = 1;
            if (cursor_->GetColumn(column, type, data, size, null) != 1 || !(item = DataAt(*set, item)) ||
                !item->SetData(static_cast<uint16_t>(column), data, size, null != 0, type)) {
                FreeFetchData();
                return CQL_ERROR(ERR_MEMORY_ALLOCATION);
            }
        }
        set->SetValidData(static_cast<uint16_t>(numColumns));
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
