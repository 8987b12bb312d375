// Binding parameters: the list kept in ascending order of parameter number, a number bound again
// changed in place; and the description of a parameter.
#include <sqlext.h>

#include <algorithm>
#include <limits>
#include <new>

#include "common/alloc_seam.h"
#include "driver/base/trace.h"
#include "driver/stmt/c_types.h"
#include "driver/stmt/enter.h"
#include "driver/stmt/stmt_entry.h"

namespace vrexdrv {

namespace {

// Records the application's parameter bindings on the statement and describes parameters from
// them. ApiBindParameter narrows the 64-bit sizes, checks the types, then changes or inserts a
// Parameter; ApiDescribeParam reads it back through find_parameter or falls back to fixed
// defaults. Walks go through the list's own First and Next, so one walk must finish before another
// starts on the same list.
uint32_t clamp_size(SQLULEN value) {
    return static_cast<uint32_t>(std::min<SQLULEN>(value, std::numeric_limits<uint32_t>::max()));
}

Parameter* find_parameter(Statement& stmt, uint16_t number) {
    for (Parameter* p = stmt.parameters.First(); p; p = stmt.parameters.Next())
        if (p->number == number)
            return p;
    return nullptr;
}

} // namespace

SQLRETURN ApiBindParameter(SQLHSTMT statement, SQLUSMALLINT number, SQLSMALLINT parameter_type,
                           SQLSMALLINT c_type, SQLSMALLINT sql_type, SQLULEN column_size, SQLSMALLINT digits,
                           SQLPOINTER value, SQLLEN buffer_length, SQLLEN* indicator) {
    dbg_printf('A', 2, "SQLBindParameter: hstmt=%p", statement);
    const uint32_t size = clamp_size(column_size);
    const int32_t length = ClampLength(buffer_length);
    dbg_printf('A', 2, " ipar=%d fParamType=%d fCType=%d fSqlType=%d cbColDef=%d ibScale=%d", number,
               parameter_type, c_type, sql_type, static_cast<int>(size), digits);
    dbg_printf('A', 2, " rgbValue=%p cbValueMax=%d pcbValue=%p", value, length,
               static_cast<void*>(indicator));
    auto stmt = EnterStatement(statement);
    if (!stmt)
        return TraceReturnCode(SQL_INVALID_HANDLE);
    // Both types are checked before the list is touched, so a refused call leaves an earlier
    // binding of this number as it was.
    const int32_t mapped = MapParameterSqlType(sql_type);
    if (!IsSupportedCType(c_type) || mapped == SQL_UNKNOWN_TYPE)
        return TraceReturnCode(VREX_POST_DIAG(*stmt, SQL_ERROR, Diag::DataTypeNotSupported));
    // Stops at the first parameter whose number is not below the new one, or at null past the end.
    // With 1 and 3 bound, binding 2 stops at 3 and goes in before it, while binding 4 reaches the
    // end and is appended.
    Parameter* at = stmt->parameters.First();
    for (; at && at->number < number; at = stmt->parameters.Next()) {
    }
    if (at && at->number == number) {
        at->Rebind(c_type, value, indicator, number, size, parameter_type, digits, mapped, length);
        return TraceReturnCode(SQL_SUCCESS);
    }
    std::unique_ptr<Parameter> created;
    // When the seam reports a failure, created stays null and takes the same path as a real failed
    // allocation.
    if (!alloc_seam_fails())
        created.reset(new (std::nothrow) Parameter(c_type, value, indicator, number, size, parameter_type,
                                                   digits, mapped, length));
    if (!created)
        return TraceReturnCode(stmt->PostMemoryError(__FILE__, __LINE__));
    // release hands the parameter over to the list.
    if (at)
        stmt->parameters.InsertBefore(at, created.release());
    else
        stmt->parameters.Append(created.release());
    return TraceReturnCode(SQL_SUCCESS);
}

SQLRETURN ApiDescribeParam(SQLHSTMT statement, SQLUSMALLINT number, SQLSMALLINT* data_type, SQLULEN* size,
                           SQLSMALLINT* digits, SQLSMALLINT* nullable) {
    dbg_printf('A', 2, "SQLDescribeParam: hstmt=%p", statement);
    auto stmt = EnterStatement(statement);
    if (!stmt)
        return TraceReturnCode(SQL_INVALID_HANDLE);
    // The answer for a parameter the server counts but the application has not bound: CHAR of 254,
    // no nulls.
    SQLSMALLINT type = SQL_CHAR;
    SQLULEN column_size = 254;
    SQLSMALLINT scale = 0;
    SQLSMALLINT can_be_null = SQL_NO_NULLS;
    // A binding is looked up first, so a bound parameter is described even when its number is
    // above the server's count. An unbound one needs a count that is not negative and reaches its
    // number.
    if (const Parameter* p = find_parameter(*stmt, number)) {
        type = static_cast<SQLSMALLINT>(p->sql_type);
        column_size = p->column_size;
        scale = p->decimal_digits;
        can_be_null = SQL_NULLABLE_UNKNOWN;
    } else if (stmt->server_parameter_count < 0 || number > stmt->server_parameter_count) {
        return TraceReturnCode(VREX_POST_DIAG(*stmt, SQL_ERROR, Diag::InvalidParameterIndex));
    }
    // Each output is optional, and none is written when the call is refused.
    if (data_type)
        *data_type = type;
    if (size)
        *size = column_size;
    if (digits)
        *digits = scale;
    if (nullable)
        *nullable = can_be_null;
    return TraceReturnCode(SQL_SUCCESS);
}

} // namespace vrexdrv
