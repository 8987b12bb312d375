// The value dispatch of the format devices: which conversion and which formatting operation a
// value gets by its format's type letter, repeat suppression, and the rounding of single and
// double precision values to the digits they really hold.

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "calendar/c_number.h"
#include "report/format/fdev.h"
#include "report/format/format_core.h"
#include "report/odbc/value.h"
#include "report/util/panic.h"

namespace rpt {
namespace {

// The significant digits a value of sql_type holds; 0 leaves the printed digits as they are.
int type_digits(int sql_type) {
    if (sql_type == SQL_FLOAT)
        return 7;
    if (sql_type == SQL_DOUBLE)
        return 15;
    return 0;
}

bool is_digit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

} // namespace

int round_digits(char* text, int n) {
    RPT_ASSERT(text != nullptr);
    char* start = text[0] == '-' ? text + 1 : text;
    char* last_kept = nullptr;
    char* dropped = nullptr;
    char* end = start;
    int significant = 0;
    for (; *end != '\0' && *end != 'E' && *end != 'e'; ++end) {
        if (!is_digit(*end) || dropped != nullptr)
            continue;
        if (significant == 0 && *end == '0')
            continue; // leading zeros do not count
        if (significant < n) {
            ++significant;
            last_kept = end;
        } else {
            dropped = end;
        }
    }
    if (dropped == nullptr)
        return static_cast<int>(std::strlen(text));
    // The first dropped digit is compared with the last kept one, not with 5.
    if (*dropped != '0' && last_kept != nullptr && *dropped >= *last_kept) {
        char* c = last_kept;
        for (; c >= start; --c) {
            if (!is_digit(*c))
                continue; // the decimal point
            if (*c != '9') {
                ++*c;
                break;
            }
            *c = '0';
        }
        if (c < start) {
            // A carry out of the first digit: the text grows by one in front.
            std::memmove(start + 1, start, std::strlen(start) + 1);
            *start = '1';
            ++dropped;
            ++end;
        }
    }
    for (char* c = dropped; c < end; ++c)
        if (is_digit(*c))
            *c = '0';
    return static_cast<int>(std::strlen(text));
}

std::string print_fixed(double x, int decimals, int digits, const char* point) {
    decimals = decimals > 0 ? decimals : 0;
    // Both buffers keep one byte beyond the NUL for the digit a carry out of the first digit adds.
    char fast[64];
    int n = -1;
    // to_chars prints exactly as "%.*f" does in the C locale, without printf's big-number
    // arithmetic; other decimal points, infinities and very long texts take printf.
    if (std::isfinite(x) && point[0] == '.' && point[1] == '\0') {
        auto [end, ec] = std::to_chars(fast, fast + sizeof fast - 2, x, std::chars_format::fixed, decimals);
        if (ec == std::errc()) {
            *end = '\0';
            n = static_cast<int>(end - fast);
        }
    }
    std::string text;
    if (n >= 0) {
        if (digits != 0)
            n = round_digits(fast, digits);
        text.assign(fast, static_cast<size_t>(n));
    } else {
        // printf writes the locale's decimal point: the "C" locale's where '.' is asked for.
        const bool c_point = point[0] == '.' && point[1] == '\0';
        n = c_point ? snprintf_c(nullptr, 0, "%.*f", decimals, x)
                    : std::snprintf(nullptr, 0, "%.*f", decimals, x);
        if (n < 0)
            return std::string();
        text.assign(static_cast<size_t>(n) + 2, '\0');
        if (c_point)
            snprintf_c(text.data(), static_cast<size_t>(n) + 1, "%.*f", decimals, x);
        else
            std::snprintf(text.data(), static_cast<size_t>(n) + 1, "%.*f", decimals, x);
        if (digits != 0)
            n = round_digits(text.data(), digits);
        text.resize(static_cast<size_t>(n));
    }
    // No "-0.00": a minus only before a number that has a non-zero digit.
    if (!text.empty() && text[0] == '-' && text.find_first_of("123456789") == std::string::npos)
        text.erase(0, 1);
    return text;
}

int FormatDev::FormatValue(DbStmt& stmt, DbValue& value, char* buf, int size, const Format* fmt) {
    if (fmt == nullptr)
        fmt = value.Fmt();
    RPT_ASSERT(fmt != nullptr);
    return FormatByType(stmt, value, *fmt, buf, size);
}

int FormatDev::FormatShownValue(DbStmt& stmt, DbValue& value, char* buf, int size, const Format* fmt) {
    if (fmt == nullptr)
        fmt = value.Fmt();
    RPT_ASSERT(fmt != nullptr);
    if (fmt->suppress == SUPPRESS_NONE)
        return FormatByType(stmt, value, *fmt, buf, size);
    if (value.IsRepeated() != 0 && value.IsShown() != 0)
        return FormatBlank(stmt, *fmt, buf, size);
    int len = FormatByType(stmt, value, *fmt, buf, size);
    value.SetShown(1);
    return len;
}

int FormatDev::FormatByType(DbStmt& stmt, DbValue& value, const Format& fmt, char* buf, int size) {
    RPT_ASSERT(buf != nullptr && size > 0);
    if (value.ValLen() == SQL_NULL_DATA)
        return FormatNull(stmt, fmt, buf, size);
    int digits = type_digits(value.SqlType());
    switch (fmt.type) {
    case FMT_DATE:
    case FMT_TIME: {
        struct tm tm = {};
        if (value.GetTm(&tm) != 0)
            return FormatError(stmt, fmt, buf, size);
        return fmt.type == FMT_DATE ? FormatDate(stmt, fmt, tm, buf, size)
                                    : FormatTime(stmt, fmt, tm, buf, size);
    }
    case FMT_CHAR: {
        const char* text = nullptr;
        if (value.GetString(&text) != 0)
            return FormatError(stmt, fmt, buf, size);
        if (fmt.HasCodedValues())
            text = fmt.CodedText(text);
        return FormatString(stmt, fmt, text, buf, size);
    }
    case FMT_DOUBLE:
    case FMT_FLOAT:
    case FMT_INTEGER:
    case FMT_SHORT: {
        double d = 0;
        if (value.GetDouble(&d) != 0)
            return FormatError(stmt, fmt, buf, size);
        return FormatNumber(stmt, fmt, d, digits, buf, size);
    }
    case FMT_MONEY:
    case FMT_FIXED: {
        double d = 0;
        if (value.GetDouble(&d) != 0)
            return FormatError(stmt, fmt, buf, size);
        // An integer holds the amount in its smallest unit (cents for two decimals).
        if (value.ValType() == SQL_C_LONG && fmt.decimals > 0)
            d /= std::pow(10.0, fmt.decimals);
        return fmt.type == FMT_MONEY ? FormatMoney(stmt, fmt, d, digits, buf, size)
                                     : FormatNumber(stmt, fmt, d, digits, buf, size);
    }
    default:
        panic("invalid format type", __FILE__, __LINE__);
    }
}

} // namespace rpt
