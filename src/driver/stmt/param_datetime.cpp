// Date, time and timestamp parameter values: the conversions of the date and time C types, and
// the reading of date and time texts by character positions.
#include <cstdio>

#include "driver/stmt/param_convert.h"
#include "driver/stmt/param_values.h"

namespace vrexdrv {

namespace {

// The field at 1-based character positions first to last, read like atoi: blanks, a sign, then
// digits up to the first other character; 0 when nothing is there.
int ReadField(std::string_view text, size_t first, size_t last) {
    if (first > text.size())
        return 0;
    const std::string_view field = text.substr(first - 1, last - first + 1);
    size_t i = 0;
    while (i < field.size() && (field[i] == ' ' || (field[i] >= '\t' && field[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < field.size() && (field[i] == '+' || field[i] == '-'))
        negative = field[i++] == '-';
    int v = 0;
    for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i)
        v = v * 10 + (field[i] - '0');
    return negative ? -v : v;
}

} // namespace

bool DateValue::FromText(std::string_view text, DateValue& out) {
    if (text.size() > 10)
        return false;
    out.year = static_cast<int16_t>(ReadField(text, 1, 4));
    out.month = static_cast<uint16_t>(ReadField(text, 6, 7));
    out.day = static_cast<uint16_t>(ReadField(text, 9, 10));
    return true;
}

bool TimeValue::FromText(std::string_view text, TimeValue& out) {
    if (text.size() > 9)
        return false;
    out.hour = static_cast<uint16_t>(ReadField(text, 1, 2));
    out.minute = static_cast<uint16_t>(ReadField(text, 4, 5));
    out.second = static_cast<uint16_t>(ReadField(text, 7, 8));
    return true;
}

void TimestampValue::FromText(std::string_view text, TimestampValue& out) {
    out.year = static_cast<int16_t>(ReadField(text, 1, 4));
    out.month = static_cast<uint16_t>(ReadField(text, 6, 7));
    out.day = static_cast<uint16_t>(ReadField(text, 9, 10));
    out.hour = static_cast<uint16_t>(ReadField(text, 12, 13));
    out.minute = static_cast<uint16_t>(ReadField(text, 15, 16));
    out.second = static_cast<uint16_t>(ReadField(text, 18, 19));
    // Digits after the point, as nanoseconds: ".5" is half a second; a tenth digit is below them.
    uint32_t fraction = 0;
    uint32_t scale = 1000000000;
    for (size_t i = 20; i < text.size() && text[i] >= '0' && text[i] <= '9' && scale > 1; ++i) {
        scale /= 10;
        fraction += static_cast<uint32_t>(text[i] - '0') * scale;
    }
    out.fraction = fraction;
}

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
    char text[64];
    const int n = std::snprintf(text, sizeof text, "%04d-%02u-%02u", d.year, d.month, d.day);
    TimestampValue ts;
    ts.year = d.year;
    ts.month = d.month;
    ts.day = d.day;
    return FromPart(p, diag, target, SqlKind::Date, d, std::string_view(text, static_cast<size_t>(n)), ts);
}

SQLRETURN FromTime(Parameter& p, DiagQueue& diag, const SqlTypeInfo& target, const TimeValue& t) {
    char text[64];
    const int n = std::snprintf(text, sizeof text, "%02u:%02u:%02u", t.hour, t.minute, t.second);
    TimestampValue ts;
    ts.hour = t.hour;
    ts.minute = t.minute;
    ts.second = t.second;
    return FromPart(p, diag, target, SqlKind::Time, t, std::string_view(text, static_cast<size_t>(n)), ts);
}

SQLRETURN FromTimestamp(Parameter& p, DiagQueue& diag, const SqlTypeInfo& target, const TimestampValue& ts) {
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

SQLRETURN ConvertDateTime(Parameter& p, DiagQueue& diag, const SqlTypeInfo& target) {
    switch (p.c_type) {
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
