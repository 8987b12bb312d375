// The Cursor base: column descriptions, row counter, the operations only in-memory cursors have,
// the type names and the column trace shared by both kinds.
#include "server/session/cursor.h"

#include <cstdio>

#include "common/gdebug.h"
#include "server/proto/cql_error.h"

namespace {

// Provides what cursors share: the column table and its count, the row counter, failing fallbacks
// for row operations, and tracing. A column table ends at an entry with a null name, and the
// cursor either borrows it or owns it. TraceColumn has SqlTypeName put the type name into a format
// string and then fills in the column's values.
struct TypeNameEntry {
    int32_t sqlType;
    const char* name;
};

// The date and time types are listed under two codes each, so 9 and 91 both give "DATE".
constexpr TypeNameEntry kTypeNames[] = {
    {1, "CHAR"},         {2, "NUMERIC"}, {3, "DECIMAL"},    {4, "INTEGER"},        {5, "SMALLINT"},
    {6, "FLOAT"},        {7, "REAL"},    {8, "DOUBLE"},     {9, "DATE"},           {91, "DATE"},
    {10, "TIME"},        {92, "TIME"},   {11, "TIMESTAMP"}, {93, "TIMESTAMP"},     {12, "VARCHAR"},
    {-1, "LONGVARCHAR"}, {-2, "BINARY"}, {-3, "VARBINARY"}, {-4, "LONGVARBINARY"}, {-5, "BIGINT"},
    {-6, "TINYINT"},     {-7, "BIT"},
};

} // namespace

// The result lies in one static buffer that the next call overwrites, so use or copy it before
// then. An unlisted type gives "<unknown>", and a null prefix or suffix counts as empty.
const char* SqlTypeName(int32_t sqlType, const char* prefix, const char* suffix) {
    static char buffer[512];
    const char* name = "<unknown>";
    for (const auto& entry : kTypeNames)
        if (entry.sqlType == sqlType)
            name = entry.name;
    std::snprintf(buffer, sizeof buffer, "%s%s%s", prefix ? prefix : "", name, suffix ? suffix : "");
    return buffer;
}

// The table is borrowed and must outlive its use by the cursor. A null table gives zero columns.
int Cursor::SetColumns(const CursorColumnDesc* table) {
    owned_.reset();
    columns_ = table;
    numColumns_ = 0;
    while (columns_ && columns_[numColumns_].name)
        ++numColumns_;
    return 1;
}

int Cursor::SetColumns(std::unique_ptr<CursorColumnArray> owned) {
    const CursorColumnDesc* table = owned && !owned->descs.empty() ? owned->descs.data() : nullptr;
    SetColumns(table);
    // Ownership is taken only now because the call above resets owned_. Moving the pointer leaves
    // the descriptions where columns_ points.
    if (table)
        owned_ = std::move(owned);
    return 1;
}

// Only the row counter is reset; the column table stays set.
int Cursor::Close() {
    rowCounter_ = 0;
    return 1;
}

int Cursor::NewRow() {
    gdebug_printf('T', 0, "Cursor::NewRow() not implemented");
    CQL_ERROR(ERR_INTERNAL);
    return ERR_INTERNAL;
}

int Cursor::SetColumn(uint32_t, const void*, int32_t) {
    gdebug_printf('T', 0, "Cursor::SetColumn() not implemented");
    CQL_ERROR(ERR_INTERNAL);
    return ERR_INTERNAL;
}

// The prefix becomes part of a format, so it must contain exactly one conversion, for the unsigned
// column number. With "col %u: ", column 2, type 4 and size 4, a null value is traced as "col 2:
// INTEGER, size=4, flag=Null".
void Cursor::TraceColumn(const char* prefix, uint32_t column, int32_t sqlType, const void* data,
                         uint32_t size, int16_t null) {
    if (!gdebug_enabled('T', 3))
        return;
    // The format comes from the constant type-name table and our own prefixes only.
    const char* format = SqlTypeName(sqlType, prefix, ", size=%u, flag=%s");
    char line[600];
    std::snprintf(line, sizeof line, format, column, size, null ? "Null" : "notNull");
    if (!data || size == 0)
        gdebug_printf('T', 3, "%s", line);
    else
        gdebug_dump(line, data, size);
}

// Logs and records the error, then returns its code so that a caller can pass it straight on.
int Cursor::ColumnOutOfRange(const char* what, uint32_t column) {
    gdebug_printf('T', 0, "%s failed: column index %u out of range", what, column);
    CQL_ERROR(ERR_INTERNAL);
    return ERR_INTERNAL;
}
