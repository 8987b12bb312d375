// Date, time and timestamp parameter values: the conversions of the date and time C types. An
// application's structure is read as a text is: fields that name no moment (hour 24, the 31st of
// a 30-day month, a fraction of a second or more) are refused, never sent for the server's
// calendar to carry into another day.
#include <cstdio>

#include "common/calendar_day.h"
#include "driver/stmt/param_convert.h"
#include "driver/stmt/param_values.h"

namespace vrexdrv {

namespace param {

namespace {

SQLRETURN SendTimestamp(Parameter& p, DiagQueue& diag, const TimestampValue& ts) {
    return SendFixed(p, diag, &ts, sizeof ts);
}

// A date or a time: as text, as itself into a column of its own kind, else as a timestamp whose
// other fields are zero.
template <class Value>
SQLRETURN FromPart(Parameter& p, DiagQueue& diag, const SqlTypeInfo& target, SqlKind own, const Value& v,
                   std::string_view text, const TimestampValue& widened) {
    if (target.kind == SqlKind::Text)
        return SendText(p, diag, text);
    if (target.kind == own)
        return SendFixed(p, diag, &v, sizeof v);
    return SendTimestamp(p, diag, widened);
}

SQLRETURN FromDate(Parameter& p, DiagQueue& diag, const SqlTypeInfo& target, const DateValue& d) {
    if (!d.Exists())
        return Fail(diag, Diag::InvalidDatetimeFormat);
    if (CheckYear(diag, target, d.year) != SQL_SUCCESS)
        return SQL_ERROR;
    char text[64];
    const int n = std::snprintf(text, sizeof text, "%04d-%02u-%02u", d.year, d.month, d.day);
    TimestampValue ts;
    ts.year = d.year;
    ts.month = d.month;
    ts.day = d.day;
    return FromPart(p, diag, target, SqlKind::Date, d, std::string_view(text, static_cast<size_t>(n)), ts);
}

SQLRETURN FromTime(Parameter& p, DiagQueue& diag, const SqlTypeInfo& target, const TimeValue& t) {
    if (!t.Exists())
        return Fail(diag, Diag::InvalidDatetimeFormat);
    char text[64];
    const int n = std::snprintf(text, sizeof text, "%02u:%02u:%02u", t.hour, t.minute, t.second);
    TimestampValue ts;
    ts.hour = t.hour;
    ts.minute = t.minute;
    ts.second = t.second;
    return FromPart(p, diag, target, SqlKind::Time, t, std::string_view(text, static_cast<size_t>(n)), ts);
}

SQLRETURN FromTimestamp(Parameter& p, DiagQueue& diag, const SqlTypeInfo& target, const TimestampValue& ts) {
    if (!ts.Exists())
        return Fail(diag, Diag::InvalidDatetimeFormat);
    if (CheckYear(diag, target, ts.year) != SQL_SUCCESS)
        return SQL_ERROR;
    switch (target.kind) {
    case SqlKind::Text: {
        char text[128];
        int n = std::snprintf(text, sizeof text, "%04d-%02u-%02u %02u:%02u:%02u", ts.year, ts.month, ts.day,
                              ts.hour, ts.minute, ts.second);
        const uint32_t f = ts.fraction;
        if (f != 0) {
            n += std::snprintf(text + n, sizeof text - static_cast<size_t>(n), ".%03u", f / 1000000);
            if (f % 1000000 != 0)
                n += std::snprintf(text + n, sizeof text - static_cast<size_t>(n), "%03u", f / 1000 % 1000);
            if (f % 1000 != 0)
                n += std::snprintf(text + n, sizeof text - static_cast<size_t>(n), "%03u", f % 1000);
        }
        return SendText(p, diag, std::string_view(text, static_cast<size_t>(n)));
    }
    case SqlKind::Date: {
        if (ts.hour || ts.minute || ts.second || ts.fraction)
            return Fail(diag, Diag::TimeInformationLost);
        const DateValue d{ts.year, ts.month, ts.day};
        return SendFixed(p, diag, &d, sizeof d);
    }
    case SqlKind::Time: {
        if (ts.fraction)
            return Fail(diag, Diag::FractionInformationLost);
        const TimeValue t{ts.hour, ts.minute, ts.second};
        return SendFixed(p, diag, &t, sizeof t);
    }
    default:
        return SendTimestamp(p, diag, ts);
    }
}

} // namespace

SQLRETURN CheckYear(DiagQueue& diag, const SqlTypeInfo& target, int year) {
    const bool carries_year = target.kind == SqlKind::Date || target.kind == SqlKind::Timestamp;
    return !carries_year || database_year(year) ? SQL_SUCCESS : Fail(diag, Diag::DatetimeFieldOverflow);
}

SQLRETURN ConvertDateTime(Parameter& p, DiagQueue& diag, const SqlTypeInfo& target, int32_t c_type) {
    switch (c_type) {
    case SQL_C_DATE:
    case SQL_C_TYPE_DATE:
        return FromDate(p, diag, target, Read<DateValue>(p.value));
    case SQL_C_TIME:
    case SQL_C_TYPE_TIME:
        return FromTime(p, diag, target, Read<TimeValue>(p.value));
    default:
        return FromTimestamp(p, diag, target, Read<TimestampValue>(p.value));
    }
}

} // namespace param

} // namespace vrexdrv
