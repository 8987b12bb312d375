// Conversions of SQL_C_CHAR texts into the SQL types: digits-only texts for the integer types,
// whole decimal numbers for BIT, FLOAT and DOUBLE, and date and time texts.
#include <cmath>

#include "driver/stmt/param_convert.h"
#include "driver/stmt/param_number.h"
#include "driver/stmt/param_values.h"

namespace vrexdrv::param {

namespace {

// A text that must be a whole decimal number; SQL_SUCCESS with a finite value, else the failure.
SQLRETURN ReadNumber(DiagQueue& diag, std::string_view text, double& v) {
    const int read = ParseDecimal(text, v);
    if (read < 0)
        return Fail(diag, Diag::MemoryAllocation);
    if (read == 0)
        return Fail(diag, Diag::NonNumericText);
    if (!std::isfinite(v))
        return Fail(diag, Diag::ValueOutOfRange);
    return SQL_SUCCESS;
}

SQLRETURN SendByte(Parameter& p, DiagQueue& diag, int v) {
    const auto b = static_cast<int8_t>(v);
    return SendFixed(p, diag, &b, 1);
}

SQLRETURN ToBit(Parameter& p, DiagQueue& diag, std::string_view text) {
    if (IsDigitString(text)) {
        const uint64_t v = DigitValue(text);
        return v <= 1 ? SendByte(p, diag, static_cast<int>(v)) : Fail(diag, Diag::BitOutOfRange);
    }
    double v = 0;
    if (ReadNumber(diag, text, v) != SQL_SUCCESS)
        return SQL_ERROR;
    if (v == 0.0 || v == 1.0)
        return SendByte(p, diag, static_cast<int>(v));
    return Fail(diag, v < 0.0 || v >= 2.0 ? Diag::BitOutOfRange : Diag::FractionalBitValue);
}

SQLRETURN ToWhole(Parameter& p, DiagQueue& diag, SqlKind kind, std::string_view text) {
    if (!IsDigitString(text))
        return Fail(diag, Diag::NonNumericText);
    const uint64_t v = DigitValue(text);
    const uint64_t hi = kind == SqlKind::TinyInt ? 127 : kind == SqlKind::SmallInt ? 32767 : INT32_MAX;
    if (v > hi)
        return Fail(diag, Diag::DataOutOfRange);
    if (kind == SqlKind::TinyInt)
        return SendByte(p, diag, static_cast<int>(v));
    if (kind == SqlKind::SmallInt) {
        const auto h = static_cast<int16_t>(v);
        return SendFixed(p, diag, &h, sizeof h);
    }
    const auto i = static_cast<int32_t>(v);
    return SendFixed(p, diag, &i, sizeof i);
}

} // namespace

SQLRETURN ConvertChar(Parameter& p, DiagQueue& diag, const SqlTypeInfo& target, std::string_view text) {
    switch (target.kind) {
    case SqlKind::Text:
        return SendText(p, diag, text);
    case SqlKind::Bit:
        return ToBit(p, diag, text);
    case SqlKind::TinyInt:
    case SqlKind::SmallInt:
    case SqlKind::Integer:
        return ToWhole(p, diag, target.kind, text);
    case SqlKind::Double: {
        double v = 0;
        if (ReadNumber(diag, text, v) != SQL_SUCCESS)
            return SQL_ERROR;
        return SendFixed(p, diag, &v, sizeof v);
    }
    // A text that names no date or time, whatever its length, is refused before anything is
    // sent, never sent as the fields it happens to hold; the blanks around it are not read.
    case SqlKind::Date: {
        DateValue d;
        if (!DateValue::FromText(text, d))
            return Fail(diag, Diag::InvalidDatetimeFormat);
        if (CheckYear(diag, target, d.year) != SQL_SUCCESS)
            return SQL_ERROR;
        return SendFixed(p, diag, &d, sizeof d);
    }
    case SqlKind::Time: {
        TimeValue t;
        if (!TimeValue::FromText(text, t))
            return Fail(diag, Diag::InvalidDatetimeFormat);
        return SendFixed(p, diag, &t, sizeof t);
    }
    case SqlKind::Timestamp: {
        // Digits of the fraction past nanoseconds are below what the wire value holds.
        TimestampValue ts;
        bool cut = false;
        if (!TimestampValue::FromText(text, ts, cut))
            return Fail(diag, Diag::InvalidDatetimeFormat);
        if (CheckYear(diag, target, ts.year) != SQL_SUCCESS)
            return SQL_ERROR;
        return SendFixed(p, diag, &ts, sizeof ts);
    }
    default:
        return Fail(diag, Diag::ConversionNotSupported);
    }
}

} // namespace vrexdrv::param
