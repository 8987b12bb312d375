// value_conv_param: a client's parameter value into a typed value.
#include <cstdio>
#include <cstring>
#include <ctime>

#include "common/gdebug.h"
#include "engine/mgmt/value_conv.h"
#include "engine/util/qstatus.h"
#include "expr/values/val_setup.h"

namespace {

template <typename T> T read_as(const void* data) {
    T v;
    std::memcpy(&v, data, sizeof v);
    return v;
}

// Only years 0-99 are two-digit years (1900 + y); every other year is taken as given, so that
// 1900 stays 1900 and year 1000 is refused by the calendar instead of becoming 2900.
int full_year(int year) {
    return year >= 0 && year <= 99 ? 1900 + year : year;
}

xtime_t calendar_seconds(int year, int month, int day, int hour, int minute, int second) {
    struct tm tm = {};
    tm.tm_year = full_year(year) - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return tm_to_time(&tm);
}

// A parameter's time of day: hour 24, which a literal text may name, is the next day's midnight
// in a client's structure, and a parameter is refused rather than carried into another day.
bool param_time(int h, int m, int s) {
    return h < 24 && conv_valid_time(h, m, s);
}

int set_null(int n, int type, ValPtr* value) {
    const char* kind;
    int rc;
    if (type >= VREX_VARCHAR && type <= VREX_CHAR)
        kind = "String", rc = SetupSTRING_VAL(value);
    else if (type >= VREX_BIT && type <= VREX_INTEGER)
        kind = "Integer", rc = SetupINT_VAL(value);
    else if (type == VREX_FLOAT || type == VREX_DOUBLE)
        kind = "Double", rc = SetupDOUBLE_VAL(value);
    else if (type == VREX_DATE)
        kind = "Date", rc = SetupDATE_VAL(value);
    else if (type == VREX_TIME)
        kind = "Time", rc = SetupTIME_VAL(value);
    else
        kind = "Timestamp", rc = SetupTIMESTAMP_VAL(value);
    // A NULL parameter is NULL against everything: not the no-date value a stored 0 date reads as,
    // which counts as 0 beside a number.
    if (rc == 0 && *value)
        (*value)->SetNull();
    gdebug_printf('K', 3, "Vrex: conv_param(%d): %s NULL", n, kind);
    return rc;
}

} // namespace

int value_code_size(int type) {
    static const int sizes[] = {1, 1, 2, 4, 8, 8, 6, 6, 16}; // BIT .. TIMESTAMP
    return type >= VREX_BIT && type <= VREX_TIMESTAMP ? sizes[type - VREX_BIT] : 0;
}

int conv_param(int n, int null_flag, int type, const void* data, int size, ValPtr* value) {
    if (type < VREX_VARCHAR || type > VREX_TIMESTAMP) {
        gdebug_printf('K', 1, "Vrex: conv_param(%d): Bad parameter type (%d)", n, type);
        return QERR(Q_INVVAL);
    }
    if (null_flag)
        return set_null(n, type, value);
    if (type >= VREX_BIT ? size != value_code_size(type) : (size < 0 || (size > 0 && data == nullptr)))
        return QERR(Q_INVVAL);
    const auto* bytes = static_cast<const char*>(data);
    switch (type) {
    case VREX_VARCHAR:
    case VREX_LONGVARCHAR:
    case VREX_CHAR: {
        // The text ends at a NUL byte within the data.
        const void* nul = size > 0 ? std::memchr(bytes, '\0', static_cast<size_t>(size)) : nullptr;
        int len = nul ? static_cast<int>(static_cast<const char*>(nul) - bytes) : size;
        gdebug_printf('K', 3, "Vrex: conv_param(%d): String \"%.*s\"", n, len, len > 0 ? bytes : "");
        return SetupSTRING_VAL(value, len > 0 ? bytes : "", static_cast<uint64_t>(len));
    }
    case VREX_BIT:
        gdebug_printf('K', 3, "Vrex: conv_param(%d): Bit %d", n, bytes[0] != 0);
        return SetupINT_VAL(value, bytes[0] != 0 ? 1 : 0);
    case VREX_TINYINT:
        gdebug_printf('K', 3, "Vrex: conv_param(%d): Tinyint %d", n, read_as<int8_t>(data));
        return SetupINT_VAL(value, read_as<int8_t>(data));
    case VREX_SMALLINT:
        gdebug_printf('K', 3, "Vrex: conv_param(%d): Smallint %d", n, read_as<int16_t>(data));
        return SetupINT_VAL(value, read_as<int16_t>(data));
    case VREX_INTEGER:
        gdebug_printf('K', 3, "Vrex: conv_param(%d): Integer %d", n, read_as<int32_t>(data));
        return SetupINT_VAL(value, read_as<int32_t>(data));
    case VREX_FLOAT:
    case VREX_DOUBLE:
        gdebug_printf('K', 3, "Vrex: conv_param(%d): Double %g", n, read_as<double>(data));
        return SetupDOUBLE_VAL(value, read_as<double>(data));
    case VREX_TIME: {
        int h = read_as<uint16_t>(bytes), m = read_as<uint16_t>(bytes + 2), s = read_as<uint16_t>(bytes + 4);
        gdebug_printf('K', 3, "Vrex: conv_param(%d): Time %02d:%02d:%02d", n, h, m, s);
        // The parts are not added up into another time of day: one that is no time is refused.
        if (!param_time(h, m, s)) {
            std::snprintf(q_info, Q_INFO_SIZE, "Parameter %d: no such time %02d:%02d:%02d", n, h, m, s);
            return QERR(Q_INVVAL);
        }
        return SetupTIME_VAL(value, static_cast<xtime_t>(h) * 3600 + m * 60 + s);
    }
    default: { // DATE, TIMESTAMP
        int y = read_as<int16_t>(bytes), mo = read_as<uint16_t>(bytes + 2), d = read_as<uint16_t>(bytes + 4);
        int h = 0, mi = 0, s = 0;
        uint32_t fraction = 0;
        if (type == VREX_TIMESTAMP)
            h = read_as<uint16_t>(bytes + 6), mi = read_as<uint16_t>(bytes + 8),
            s = read_as<uint16_t>(bytes + 10), fraction = read_as<uint32_t>(bytes + 12);
        const char* kind = type == VREX_DATE ? "Date" : "Timestamp";
        gdebug_printf('K', 3, "Vrex: conv_param(%d): %s %d-%02d-%02d %02d:%02d:%02d", n, kind, y, mo, d, h,
                      mi, s);
        // The calendar would move a day that the month lacks (or a 24th hour) to a later one; a
        // parameter that names no moment is refused instead. The fraction is dropped, but one of a
        // second or more is no fraction.
        if (!conv_valid_day(full_year(y), mo, d) || !param_time(h, mi, s) || fraction > 999999999) {
            if (type == VREX_DATE)
                std::snprintf(q_info, Q_INFO_SIZE, "Parameter %d: no such date %d-%02d-%02d", n, y, mo, d);
            else
                std::snprintf(q_info, Q_INFO_SIZE,
                              "Parameter %d: no such timestamp %d-%02d-%02d %02d:%02d:%02d", n, y, mo, d, h,
                              mi, s);
            return QERR(Q_INVVAL);
        }
        xtime_t t = calendar_seconds(y, mo, d, h, mi, s);
        if (t == XTIME_NULL)
            return QERR(Q_INVVAL);
        return type == VREX_DATE ? SetupDATE_VAL(value, t) : SetupTIMESTAMP_VAL(value, t);
    }
    }
}

int conv_param(int n, const ParamDesc& param, ValPtr* value) {
    return conv_param(n, param.null, param.type, param.data, param.size, value);
}
