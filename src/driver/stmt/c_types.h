// The C data types the driver converts values to and from (parameters, column bindings, getting
// data); every other SQL_C_ code is refused where an application names it. Also the SQL types
// that hold numbers, which convert alike.
//
// Threads: constant data; any thread.
#pragma once

#include <sql.h>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace vrexdrv {

bool IsSupportedCType(int32_t c_type);

// NUMERIC, DECIMAL, INTEGER, SMALLINT, FLOAT, REAL, DOUBLE, TINYINT and BIGINT (not BIT).
bool IsNumberSqlType(int32_t sql_type);

// An application's 64-bit buffer length clamped into the 32-bit signed range the driver keeps.
inline int32_t ClampLength(SQLLEN value) {
    return static_cast<int32_t>(
        std::clamp<SQLLEN>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

} // namespace vrexdrv
