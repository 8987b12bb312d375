// The result description and the column bindings: result columns made from the server's
// description, bindings kept by column number across descriptions, and SQLBindCol,
// SQLNumResultCols and SQLDescribeCol.
#include <sqlext.h>

#include <cstring>

#include "common/alloc_seam.h"
#include "driver/base/trace.h"
#include "driver/stmt/c_types.h"
#include "driver/stmt/enter.h"
#include "driver/stmt/stmt_entry.h"

namespace vrexdrv {

namespace {

// Keeps two lists on a statement in step: the result columns, rebuilt for each description, and
// the bindings, which outlive them. A result column only points at its binding, and the binding
// list holds it. SetResultDescription sets these pointers for new columns, and BindCol updates
// them when a binding changes, so binding works before or after the result is described. The
// remaining functions report the columns to the application.
BoundColumn* find_binding(Statement& stmt, uint16_t number) {
    for (BoundColumn* b = stmt.bound_columns.First(); b; b = stmt.bound_columns.Next())
        if (b->column_number == number)
            return b;
    return nullptr;
}

} // namespace

// Returns true only when the text was cut; a missing buffer or one without room gives false and
// nothing is written.
bool CopyCut(const String& name, char* buffer, int32_t buffer_length) {
    if (!buffer || buffer_length <= 0)
        return false;
    const uint32_t size = name.Length();
    // Strictly less, because the NUL needs a byte too: 4 characters in a buffer of 4 are cut to 3
    // and a NUL.
    if (size < static_cast<uint32_t>(buffer_length)) {
        // The size + 1 takes the NUL along; an empty name with a null buffer copies the NUL of the
        // literal.
        std::memcpy(buffer, name.Buffer() ? name.Buffer() : "", size + 1);
        return false;
    }
    std::memcpy(buffer, name.Buffer(), static_cast<size_t>(buffer_length - 1));
    buffer[buffer_length - 1] = '\0';
    return true;
}

// Replaces the old columns and rows even when the new description has no descriptors, which leaves
// a statement without a result.
SQLRETURN Statement::SetResultDescription(ResultSetDescription& description) {
    result_columns.Clear();
    ClearRows();
    if (!description.descriptors)
        return SQL_SUCCESS;
    for (ResultElementDescriptor* d = description.descriptors->First(); d;
         d = description.descriptors->Next()) {
        Diag failure = Diag::MemoryAllocation;
        std::unique_ptr<ResultColumn> column = ResultColumn::Create(*d, failure);
        if (!column) {
            // Drops the columns made so far, so a failure leaves no result instead of the first
            // part of one.
            result_columns.Clear();
            return PostDiag(SQL_ERROR, failure, __FILE__, __LINE__);
        }
        // The column is not in the list yet, so its number is the count plus one: the first column
        // looks for binding 1.
        column->bound_column = find_binding(*this, static_cast<uint16_t>(result_columns.Count() + 1));
        result_columns.Append(column.release());
    }
    return SQL_SUCCESS;
}

// Binds a column, replaces its binding, or with a null buffer removes it; removing one that does
// not exist also succeeds.
SQLRETURN Statement::BindCol(uint16_t number, int32_t c_type, void* buffer, int32_t buffer_length,
                             SQLLEN* length_indicator) {
    if (number == 0)
        return VREX_POST_DIAG(*this, SQL_ERROR, Diag::BookmarksNotSupported);
    // The type is checked only when there is a buffer, so a column can be unbound with any type
    // code.
    if (buffer && !IsSupportedCType(c_type))
        return VREX_POST_DIAG(*this, SQL_ERROR, Diag::DataTypeNotSupported);
    ResultColumn* column = ColumnAt(number);
    // The column's pointer is cleared before the old binding leaves the list, so it cannot go on
    // pointing at a removed one. The old binding is gone from here on, even if the allocation
    // below fails.
    if (BoundColumn* old = find_binding(*this, number)) {
        if (column)
            column->bound_column = nullptr;
        bound_columns.Remove(old);
    }
    if (!buffer)
        return SQL_SUCCESS;
    auto binding = alloc_new<BoundColumn>();
    if (!binding)
        return PostMemoryError(__FILE__, __LINE__);
    binding->column_number = number;
    binding->c_type = c_type;
    binding->buffer = buffer;
    binding->buffer_length = buffer_length;
    binding->length_indicator = length_indicator;
    // Must come before release, after which binding no longer holds the pointer. Without a
    // matching column the link is made by the next SetResultDescription.
    if (column)
        column->bound_column = binding.get();
    bound_columns.Append(binding.release());
    return SQL_SUCCESS;
}

SQLRETURN ApiBindCol(SQLHSTMT statement, SQLUSMALLINT column, SQLSMALLINT c_type, SQLPOINTER buffer,
                     SQLLEN buffer_length, SQLLEN* length_indicator) {
    dbg_printf('A', 2, "SQLBindCol: hstmt=%p, icol=%u, fCType=%d", statement, column, c_type);
    auto stmt = EnterStatement(statement);
    if (!stmt)
        return TraceReturnCode(SQL_INVALID_HANDLE);
    return TraceReturnCode(
        stmt->BindCol(column, c_type, buffer, ClampLength(buffer_length), length_indicator));
}

// A statement without a result gives 0 and success, where ApiDescribeCol gives an error.
SQLRETURN ApiNumResultCols(SQLHSTMT statement, SQLSMALLINT* count) {
    dbg_printf('A', 2, "SQLNumResultCols: hstmt=%p", statement);
    auto stmt = EnterStatement(statement);
    if (!stmt)
        return TraceReturnCode(SQL_INVALID_HANDLE);
    if (!count)
        return TraceReturnCode(VREX_POST_DIAG(*stmt, SQL_ERROR, Diag::NumResultColsNullPointer));
    *count = static_cast<SQLSMALLINT>(stmt->result_columns.Count());
    return TraceReturnCode(SQL_SUCCESS);
}

SQLRETURN ApiDescribeCol(SQLHSTMT statement, SQLUSMALLINT number, SQLCHAR* name, SQLSMALLINT buffer_length,
                         SQLSMALLINT* name_length, SQLSMALLINT* data_type, SQLULEN* column_size,
                         SQLSMALLINT* digits, SQLSMALLINT* nullable) {
    dbg_printf('A', 2, "SQLDescribeCol: hstmt=%p, icol=%u", statement, number);
    auto stmt = EnterStatement(statement);
    if (!stmt)
        return TraceReturnCode(SQL_INVALID_HANDLE);
    // All the checks come before the first output is written, so a refused call changes none of
    // the application's variables.
    if (stmt->result_columns.Count() == 0)
        return TraceReturnCode(VREX_POST_DIAG(*stmt, SQL_ERROR, Diag::ResultSetDoesNotExist));
    ResultColumn* column = stmt->ColumnAt(number);
    if (!column)
        return TraceReturnCode(VREX_POST_DIAG(*stmt, SQL_ERROR, Diag::ColumnNumberOutOfRange));
    if (buffer_length < 0)
        return TraceReturnCode(VREX_POST_DIAG(*stmt, SQL_ERROR, Diag::InvalidBufferLength));
    const ResultElementDescriptor& d = *column->descriptor;
    dbg_printf('A', 2, " name = %s", d.columnName.Buffer() ? d.columnName.Buffer() : "");
    dbg_printf('A', 2, " type = %d", d.sqlType);
    dbg_printf('A', 2, " precision = %lu", static_cast<unsigned long>(d.ColumnSize()));
    dbg_printf('A', 2, " scale = %d", d.scale);
    dbg_printf('A', 2, " nullable = %d", d.nullability);
    // The full length of the name, even when the copy below is cut.
    if (name_length)
        *name_length = static_cast<SQLSMALLINT>(d.columnName.Length());
    if (data_type)
        *data_type = static_cast<SQLSMALLINT>(d.sqlType);
    if (column_size)
        *column_size = d.ColumnSize();
    if (digits)
        *digits = d.scale;
    if (nullable)
        *nullable = static_cast<SQLSMALLINT>(d.nullability);
    // Copied last, so a cut name still comes with all the other outputs filled in. Without a name
    // buffer nothing counts as cut and the call succeeds.
    if (CopyCut(d.columnName, reinterpret_cast<char*>(name), buffer_length))
        return TraceReturnCode(VREX_POST_DIAG(*stmt, SQL_SUCCESS_WITH_INFO, Diag::DataTruncated));
    return TraceReturnCode(SQL_SUCCESS);
}

} // namespace vrexdrv
