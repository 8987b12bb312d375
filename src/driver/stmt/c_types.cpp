// One table of the supported C types; the SQL types of numbers.
#include "driver/stmt/c_types.h"

#include <sqlext.h>

#include <algorithm>
#include <iterator>

namespace vrexdrv {

namespace {

// Holds two membership tests on type codes: IsSupportedCType searches this table, and
// IsNumberSqlType switches over the numeric SQL codes. SQL_C_DEFAULT is in the table, so it passes
// as a supported type.
constexpr int32_t kSupported[] = {
    SQL_C_CHAR,     SQL_C_LONG,      SQL_C_SHORT,     SQL_C_FLOAT,     SQL_C_DOUBLE,         SQL_C_DATE,
    SQL_C_TIME,     SQL_C_TIMESTAMP, SQL_C_TYPE_DATE, SQL_C_TYPE_TIME, SQL_C_TYPE_TIMESTAMP, SQL_C_DEFAULT,
    SQL_C_UTINYINT, SQL_C_UBIGINT,   SQL_C_STINYINT,  SQL_C_SBIGINT,   SQL_C_ULONG,          SQL_C_USHORT,
    SQL_C_SLONG,    SQL_C_SSHORT,    SQL_C_BIT,       SQL_C_TINYINT,   SQL_C_BINARY,
};

} // namespace

bool IsSupportedCType(int32_t c_type) {
    return std::find(std::begin(kSupported), std::end(kSupported), c_type) != std::end(kSupported);
}

// Codes outside the list, known or not, give false, so a caller that must tell an unknown type
// from a non-numeric one needs its own check.
bool IsNumberSqlType(int32_t sql_type) {
    switch (sql_type) {
    case SQL_NUMERIC:
    case SQL_DECIMAL:
    case SQL_INTEGER:
    case SQL_SMALLINT:
    case SQL_FLOAT:
    case SQL_REAL:
    case SQL_DOUBLE:
    case SQL_TINYINT:
    case SQL_BIGINT:
        return true;
    default:
        return false;
    }
}

} // namespace vrexdrv
