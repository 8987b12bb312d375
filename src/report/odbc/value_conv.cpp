// Conversions of any value: to double, to int, to text, to broken-down time, to and from seconds.

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/util/xtime.h"
#include "report/odbc/value.h"
#include "report/odbc/value_parse.h"
#include "report/odbc/value_types.h"
#include "report/util/panic.h"

namespace rpt {
namespace {

static_assert(sizeof(DATE_STRUCT) == 6 && sizeof(TIME_STRUCT) == 6 && sizeof(TIMESTAMP_STRUCT) == 16,
              "binding structures have their ODBC sizes");

// A double's whole part as seconds; false for NaN and values beyond 64 bits.
bool double_to_seconds(double d, DbSeconds* out) {
    if (!(d > -9.2e18 && d < 9.2e18))
        return false;
    *out = static_cast<DbSeconds>(d);
    return true;
}

// The text of a text value: the buffer itself when it holds its NUL, else a bounded copy (a
// driver that filled the whole buffer never makes a conversion read past it).
const char* value_text(const void* buf, int size, std::string* copy) {
    const char* text = static_cast<const char*>(buf);
    size_t len = strnlen(text, static_cast<size_t>(size));
    if (len < static_cast<size_t>(size))
        return text;
    copy->assign(text, len);
    return copy->c_str();
}

// The number of a date or time value (the types not of text or numbers): a DATE as yyyymmdd, a
// TIME as hhmmss, the other date types as seconds. False when the value has no number.
bool date_time_number(int type, const void* v, DbSeconds* out) {
    if (is_date_type(type)) {
        DATE_STRUCT d = read_as<DATE_STRUCT>(v);
        *out = d.year * 10000 + d.month * 100 + d.day;
        return true;
    }
    if (is_time_type(type)) {
        TIME_STRUCT t = read_as<TIME_STRUCT>(v);
        *out = t.hour * 10000 + t.minute * 100 + t.second;
        return true;
    }
    return value_seconds(type, v, out);
}

} // namespace

int DbValue::GetDouble(double* out) {
    const void* v = Val();
    RPT_ASSERT(v != nullptr && out != nullptr);
    int type = ValType();
    if (type == SQL_C_CHAR) {
        const char* text = value_text(v, ValSize(), &text_copy_);
        char* end = nullptr;
        errno = 0;
        double d = std::strtod(text, &end);
        if (errno != 0 || *end != '\0')
            return -1;
        *out = d;
        return 0;
    }
    if (type == SQL_C_LONG) {
        *out = read_as<SQLINTEGER>(v);
        return 0;
    }
    if (type == SQL_C_DOUBLE) {
        *out = read_as<SQLDOUBLE>(v);
        return 0;
    }
    DbSeconds s = 0;
    if (!date_time_number(type, v, &s))
        return -1;
    *out = static_cast<double>(s);
    return 0;
}

int DbValue::GetLong(int* out) {
    const void* v = Val();
    RPT_ASSERT(v != nullptr && out != nullptr);
    int type = ValType();
    if (type == SQL_C_CHAR) {
        const char* text = value_text(v, ValSize(), &text_copy_);
        char* end = nullptr;
        errno = 0;
        long n = std::strtol(text, &end, 10);
        if (errno != 0 || *end != '\0' || n < INT_MIN || n > INT_MAX)
            return -1;
        *out = static_cast<int>(n);
        return 0;
    }
    if (type == SQL_C_LONG) {
        *out = read_as<SQLINTEGER>(v);
        return 0;
    }
    if (type == SQL_C_DOUBLE) {
        // Truncated toward zero; a value without an int (NaN, beyond 32 bits) fails instead of
        // giving an undefined one.
        double d = read_as<SQLDOUBLE>(v);
        if (!(d > INT_MIN - 1.0 && d < INT_MAX + 1.0))
            return -1;
        *out = static_cast<int>(d);
        return 0;
    }
    DbSeconds s = 0;
    if (!date_time_number(type, v, &s) || s < INT_MIN || s > INT_MAX)
        return -1;
    *out = static_cast<int>(s);
    return 0;
}

int DbValue::GetString(const char** out) {
    const void* v = Val();
    RPT_ASSERT(v != nullptr && out != nullptr);
    int type = ValType();
    if (type == SQL_C_CHAR) {
        *out = value_text(v, ValSize(), &text_copy_);
        return 0;
    }
    if (type == SQL_C_LONG) {
        std::snprintf(str_buf_, sizeof str_buf_, "%d", static_cast<int>(read_as<SQLINTEGER>(v)));
    } else if (type == SQL_C_DOUBLE) {
        std::snprintf(str_buf_, sizeof str_buf_, "%.14g", read_as<SQLDOUBLE>(v));
    } else if (is_date_type(type)) {
        DATE_STRUCT d = read_as<DATE_STRUCT>(v);
        std::snprintf(str_buf_, sizeof str_buf_, "%04d%02d%02d", d.year, d.month, d.day);
    } else if (is_time_type(type)) {
        TIME_STRUCT t = read_as<TIME_STRUCT>(v);
        std::snprintf(str_buf_, sizeof str_buf_, "%02d%02d%02d", t.hour, t.minute, t.second);
    } else if (is_timestamp_type(type)) {
        TIMESTAMP_STRUCT ts = read_as<TIMESTAMP_STRUCT>(v);
        std::snprintf(str_buf_, sizeof str_buf_, "%04d%02d%02d%02d%02d%02d", ts.year, ts.month, ts.day,
                      ts.hour, ts.minute, ts.second);
    } else {
        panic("invalid data type", __FILE__, __LINE__);
    }
    *out = str_buf_;
    return 0;
}

int DbValue::GetTm(struct tm* out) {
    const void* v = Val();
    RPT_ASSERT(v != nullptr && out != nullptr);
    int type = ValType();
    DbSeconds s = 0;
    if (type == SQL_C_CHAR) {
        if (parse_date_time_text(value_text(v, ValSize(), &text_copy_), &s) != 0)
            return -1;
    } else if (type == SQL_C_LONG) {
        s = read_as<SQLINTEGER>(v);
    } else if (type == SQL_C_DOUBLE) {
        if (!double_to_seconds(read_as<SQLDOUBLE>(v), &s))
            return -1;
    } else if (!value_seconds(type, v, &s)) {
        return -1;
    }
    xtime_t t = s;
    const struct tm* tm = time_to_tm(&t);
    if (tm == nullptr)
        return -1;
    *out = *tm;
    return 0;
}

int DbValue::GetSeconds(DbSeconds* out) {
    const void* v = Val();
    RPT_ASSERT(v != nullptr && out != nullptr);
    if (value_type_class(ValType()) != ValueClass::DateTime)
        panic("invalid data type", __FILE__, __LINE__);
    if (!value_seconds(ValType(), v, out)) {
        *out = XTIME_NULL;
        return -1;
    }
    return 0;
}

int DbValue::SetSeconds(DbSeconds seconds) {
    void* buf = ValPtr();
    RPT_ASSERT(buf != nullptr);
    if (value_type_class(ValType()) != ValueClass::DateTime)
        panic("invalid data type", __FILE__, __LINE__);
    return value_set_seconds(ValType(), buf, seconds) ? 0 : -1;
}

} // namespace rpt
