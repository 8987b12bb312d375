// Binding type classes, sizes and the seconds of date and time buffers.

#include "report/odbc/value_types.h"

#include <cstring>

#include "calendar/calendar.h"
#include "engine/util/xtime.h"
#include "report/util/panic.h"

namespace rpt {
namespace {

// Classifies ODBC binding types and converts date and time buffers to and from a count of seconds.
// The three predicates accept both the older and the newer ODBC code of a type, and the classes,
// sizes and conversions rest on them. Buffers are copied into local structures, so they need no
// alignment. A value that cannot be converted gives false, while a type code outside the known
// ones ends in a panic everywhere but in the predicates.
[[noreturn]] void invalid_type() {
    panic("invalid data type", __FILE__, __LINE__);
}

} // namespace

bool is_date_type(int val_type) {
    return val_type == SQL_C_DATE || val_type == SQL_C_TYPE_DATE;
}

bool is_time_type(int val_type) {
    return val_type == SQL_C_TIME || val_type == SQL_C_TYPE_TIME;
}

bool is_timestamp_type(int val_type) {
    return val_type == SQL_C_TIMESTAMP || val_type == SQL_C_TYPE_TIMESTAMP;
}

ValueClass value_type_class(int val_type) {
    if (val_type == SQL_C_CHAR)
        return ValueClass::Text;
    if (val_type == SQL_C_LONG || val_type == SQL_C_DOUBLE)
        return ValueClass::Numeric;
    if (is_date_type(val_type) || is_time_type(val_type) || is_timestamp_type(val_type))
        return ValueClass::DateTime;
    invalid_type();
}

int value_type_size(int val_type) {
    switch (value_type_class(val_type)) {
    case ValueClass::Text:
        // The size of one character; the type alone does not tell a text buffer's length.
        return 1;
    case ValueClass::Numeric:
        return val_type == SQL_C_LONG ? 4 : 8;
    case ValueClass::DateTime:
        break;
    }
    // A timestamp is six 16-bit fields and a 32-bit fraction, 16 bytes; a date or a time is three
    // 16-bit fields.
    return is_timestamp_type(val_type) ? 16 : 6;
}

bool value_seconds(int val_type, const void* buf, DbSeconds* out) {
    if (is_date_type(val_type)) {
        DATE_STRUCT d;
        std::memcpy(&d, buf, sizeof d);
        // A date counts as its midnight, equal to a timestamp of that day at 00:00:00.
        return make_time(out, d.year, d.month, d.day, 0, 0, 0);
    }
    // Seconds since midnight, without the calendar: 01:02:03 gives 3600 + 120 + 3 = 3723. The
    // fields are not range-checked.
    if (is_time_type(val_type)) {
        TIME_STRUCT t;
        std::memcpy(&t, buf, sizeof t);
        *out = DbSeconds{t.hour} * 3600 + DbSeconds{t.minute} * 60 + t.second;
        return true;
    }
    if (is_timestamp_type(val_type)) {
        TIMESTAMP_STRUCT ts;
        std::memcpy(&ts, buf, sizeof ts);
        // The fraction is left out, so timestamps within one second give the same result.
        return make_time(out, ts.year, ts.month, ts.day, ts.hour, ts.minute, ts.second);
    }
    invalid_type();
}

bool value_set_seconds(int val_type, void* buf, DbSeconds seconds) {
    if (is_time_type(val_type)) {
        // Hours may pass 23, which lets a sum of times fit: 90000 seconds become 25:00:00. The
        // limit is the 16-bit hour field, so 65535:59:59 is the largest time.
        if (seconds < 0 || seconds / 3600 > 0xFFFF)
            return false;
        TIME_STRUCT t;
        t.hour = static_cast<SQLUSMALLINT>(seconds / 3600);
        t.minute = static_cast<SQLUSMALLINT>(seconds / 60 % 60);
        t.second = static_cast<SQLUSMALLINT>(seconds % 60);
        std::memcpy(buf, &t, sizeof t);
        return true;
    }
    if (!is_date_type(val_type) && !is_timestamp_type(val_type))
        invalid_type();
    xtime_t t = seconds;
    const struct tm* tm = time_to_tm(&t);
    // Fails before buf is written, so its old contents stay.
    if (tm == nullptr)
        return false;
    if (is_date_type(val_type)) {
        DATE_STRUCT d;
        // struct tm counts years from 1900 and months from 0: 124 and 0 become January 2024. The
        // time of day is dropped for a date.
        d.year = static_cast<SQLSMALLINT>(tm->tm_year + 1900);
        d.month = static_cast<SQLUSMALLINT>(tm->tm_mon + 1);
        d.day = static_cast<SQLUSMALLINT>(tm->tm_mday);
        std::memcpy(buf, &d, sizeof d);
        return true;
    }
    TIMESTAMP_STRUCT ts;
    ts.year = static_cast<SQLSMALLINT>(tm->tm_year + 1900);
    ts.month = static_cast<SQLUSMALLINT>(tm->tm_mon + 1);
    ts.day = static_cast<SQLUSMALLINT>(tm->tm_mday);
    ts.hour = static_cast<SQLUSMALLINT>(tm->tm_hour);
    ts.minute = static_cast<SQLUSMALLINT>(tm->tm_min);
    ts.second = static_cast<SQLUSMALLINT>(tm->tm_sec);
    // Whole seconds carry no fraction, and the field must not be copied out unset.
    ts.fraction = 0;
    std::memcpy(buf, &ts, sizeof ts);
    return true;
}

} // namespace rpt
