// Result columns without a driver: a column set up for an SQL type with its buffers allocated, and
// writers that put a value (or NULL) into it the way a fetch would.
// Thread rule: single-threaded, like the report engine.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "report/odbc/session.h"
#include "report/odbc/value.h"

namespace rpt_test {

// Set up for sql_type with its buffers; the test fails when the set-up does.
inline void setup_column(rpt::DbSession& s, rpt::DbColumn& col, int sql_type, int precision = 10,
                         int scale = 0) {
    ASSERT_EQ(col.Setup(s, "c", "c", sql_type, precision, scale, 1), 0);
    col.AllocValues();
}

template <typename T> void put(rpt::DbValue& v, const T& value) {
    std::memcpy(v.ValPtr(), &value, sizeof value);
}

inline void put_null(rpt::DbColumn& col) {
    std::memset(col.ValPtr(), 0, static_cast<size_t>(col.ValSize()));
    *col.IndPtr() = SQL_NULL_DATA;
}

inline void put_long(rpt::DbColumn& col, SQLINTEGER n) {
    put(col, n);
    *col.IndPtr() = sizeof n;
}

inline void put_double(rpt::DbColumn& col, SQLDOUBLE d) {
    put(col, d);
    *col.IndPtr() = sizeof d;
}

inline void put_text(rpt::DbColumn& col, const std::string& text) {
    ASSERT_LT(static_cast<int>(text.size()), col.ValSize());
    std::memcpy(col.ValPtr(), text.c_str(), text.size() + 1);
    *col.IndPtr() = static_cast<SQLLEN>(text.size());
}

inline void put_date(rpt::DbColumn& col, int y, int m, int d) {
    DATE_STRUCT v{static_cast<SQLSMALLINT>(y), static_cast<SQLUSMALLINT>(m), static_cast<SQLUSMALLINT>(d)};
    put(col, v);
    *col.IndPtr() = sizeof v;
}

inline void put_time(rpt::DbColumn& col, int h, int mi, int s) {
    TIME_STRUCT v{static_cast<SQLUSMALLINT>(h), static_cast<SQLUSMALLINT>(mi), static_cast<SQLUSMALLINT>(s)};
    put(col, v);
    *col.IndPtr() = sizeof v;
}

inline void put_timestamp(rpt::DbColumn& col, int y, int m, int d, int h, int mi, int s) {
    TIMESTAMP_STRUCT v{static_cast<SQLSMALLINT>(y),
                       static_cast<SQLUSMALLINT>(m),
                       static_cast<SQLUSMALLINT>(d),
                       static_cast<SQLUSMALLINT>(h),
                       static_cast<SQLUSMALLINT>(mi),
                       static_cast<SQLUSMALLINT>(s),
                       0};
    put(col, v);
    *col.IndPtr() = sizeof v;
}

} // namespace rpt_test
