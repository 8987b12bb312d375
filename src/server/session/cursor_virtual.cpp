// VirtualCursor: rows the server builds in memory for catalog and type-information results.
#include <cstring>

#include "common/alloc_seam.h"
#include "common/gdebug.h"
#include "server/proto/cql_error.h"
#include "server/session/cursor.h"

// Reports a shortage as false instead of throwing, which is why the array is allocated with
// nothrow. The column initializers already make the new row all NULL.
bool CursorRow::SetColumns(uint32_t count) {
    if (alloc_seam_fails())
        return false;
    columns_.reset(new (std::nothrow) CursorColumn[count]);
    return columns_ != nullptr;
}

// current_ points into rows_, so it must be reset together with the list. Restoring beforeFirst_
// lets rows added afterwards be fetched from the first one.
int VirtualCursor::Close() {
    rows_.Clear();
    current_ = nullptr;
    beforeFirst_ = true;
    return Cursor::Close();
}

int VirtualCursor::NewRow() {
    auto row = alloc_new<CursorRow>();
    if (!row) {
        gdebug_printf('T', 0, "VirtualCursor::NewRow(): allocation failed");
        CQL_ERROR(ERR_MEMORY_ALLOCATION);
        return ERR_MEMORY_ALLOCATION;
    }
    // The columns must be installed before the first row is built, because a row gets its size
    // here. Without them the new row is released on return and the list stays unchanged.
    if (NumColumns() == 0)
        return ColumnOutOfRange("VirtualCursor::NewRow()", 0);
    if (!row->SetColumns(NumColumns())) {
        gdebug_printf('T', 0, "CursorRow::SetColumns(): allocation failed (%u elements)", NumColumns());
        return CQL_ERROR(ERR_MEMORY_ALLOCATION);
    }
    // The pointer is taken before the move, which leaves row empty. beforeFirst_ is not touched,
    // so a Fetch after the rows are built still starts at the first row, not after the newest.
    current_ = row.get();
    rows_.Append(std::move(row));
    gdebug_printf('T', 3, "VirtualCursor::NewRow() #%u", rows_.ListSize());
    return 1;
}

int VirtualCursor::NumRows(int32_t& n) {
    n = static_cast<int32_t>(rows_.ListSize());
    return 1;
}

// Steps through the list once: with two rows, successive calls return 1, 1, 100 and 100.
int VirtualCursor::Fetch() {
    if (beforeFirst_) {
        beforeFirst_ = false;
        current_ = rows_.First();
    } else {
        // Past the last row current_ is already null, so Next is not asked again and later calls
        // keep answering no data.
        current_ = current_ ? rows_.Next() : nullptr;
    }
    if (!current_) {
        gdebug_printf('T', 3, "VirtualCursor::Fetch() NO_DATA_FOUND");
        return ERR_NO_DATA;
    }
    ++rowCounter_;
    gdebug_printf('T', 3, "VirtualCursor::Fetch() #%u", rowCounter_);
    return 1;
}

int VirtualCursor::GetColumn(uint32_t column, int32_t& sqlType, const void*& data, uint32_t& size,
                             int16_t& null) {
    if (column == 0 || column > NumColumns())
        return ColumnOutOfRange("VirtualCursor::GetColumn()", column);
    if (!current_)
        return CQL_ERROR(ERR_CURSOR_STATE);
    const CursorColumn& col = current_->Columns()[column - 1];
    sqlType = Columns()[column - 1].sqlType;
    data = col.data.get();
    null = col.data ? col.null : 1;
    size = col.data ? col.length : 0;
    TraceColumn("VirtualCursor::GetColumn() #%u type=", column, sqlType, data, size, null);
    return 1;
}

int VirtualCursor::SetColumn(uint32_t column, const void* data, int32_t size) {
    if (column == 0 || column > NumColumns())
        return ColumnOutOfRange("VirtualCursor::SetColumn()", column);
    if (!current_)
        return CQL_ERROR(ERR_CURSOR_STATE);
    const CursorColumnDesc& desc = Columns()[column - 1];
    // For example, size -1 on a column described with length 4 copies 4 bytes, so data must then
    // hold at least that many.
    if (size < 0)
        size = desc.length;
    CursorColumn& col = current_->Columns()[column - 1];
    // The old value is dropped before the checks below, so a failed call leaves the column NULL,
    // not with its former value. A size of 0 also ends here as NULL, with or without data.
    col.data.reset();
    col.null = 1;
    col.length = 0;
    if (size > 0 && !data) {
        gdebug_printf('T', 0, "VirtualCursor::SetColumn() failed: no data for %d bytes", size);
        return CQL_ERROR(ERR_INTERNAL);
    }
    if (size > 0) {
        std::unique_ptr<uint8_t[]> copy(alloc_seam_fails() ? nullptr : new (std::nothrow) uint8_t[size]);
        if (!copy) {
            gdebug_printf('T', 0, "CursorColumn::SetData(): allocation failed (%u bytes)",
                          static_cast<unsigned>(size));
            return CQL_ERROR(ERR_MEMORY_ALLOCATION);
        }
        std::memcpy(copy.get(), data, static_cast<size_t>(size));
        // The column takes the buffer only once it is filled, and length and null change with it,
        // so the three fields agree.
        col.data = std::move(copy);
        col.length = static_cast<uint32_t>(size);
        col.null = 0;
    }
    TraceColumn("VirtualCursor::SetColumn() #%u type=", column, desc.sqlType, col.data.get(), col.length,
                col.null);
    return 1;
}
