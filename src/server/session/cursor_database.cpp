// DatabaseCursor: the rows of an engine statement, read through the engine's fetch interface.
#include "common/gdebug.h"
#include "engine/vrex.h"
#include "server/session/cursor.h"
#include "server/session/vrex_binding.h"

DatabaseCursor::~DatabaseCursor() {
    vrex_drop_stmt(handle_);
}

int DatabaseCursor::Close() {
    vrex_close_stmt(handle_);
    return Cursor::Close();
}

int DatabaseCursor::NumRows(int32_t& n) {
    n = vrex_num_rows(handle_);
    return 1;
}

int DatabaseCursor::Fetch() {
    int rc = vrex_fetch(handle_);
    if (rc == 0) {
        ++rowCounter_;
        gdebug_printf('T', 3, "DatabaseCursor::Fetch() #%u", rowCounter_);
        return 1;
    }
    int mapped = Vrex::MapError(rc);
    if (mapped == ERR_NO_DATA)
        gdebug_printf('T', 3, "DatabaseCursor::Fetch() NO_DATA_FOUND");
    return mapped;
}

int DatabaseCursor::GetColumn(uint32_t column, int32_t& sqlType, const void*& data, uint32_t& size,
                              int16_t& null) {
    // The column number comes from the client: the engine sees only numbers of its own columns.
    if (column == 0 || column > NumColumns())
        return ColumnOutOfRange("DatabaseCursor::GetColumn()", column);
    null = 1;
    ResultValue value;
    int rc = vrex_get_result(handle_, static_cast<int>(column - 1), &value);
    if (rc != 0)
        return Vrex::MapError(rc);
    int type = 0;
    if (Vrex::MapColumnType(value.type, &type) != 1)
        return 0;
    sqlType = type;
    data = value.data;
    size = value.size > 0 ? static_cast<uint32_t>(value.size) : 0;
    // An engine NULL stays NULL even where the engine left a data pointer behind.
    if (value.data && !value.null_flag)
        null = 0;
    TraceColumn("DatabaseCursor::GetColumn() #%u type=", column, sqlType, data, size, null);
    return 1;
}
