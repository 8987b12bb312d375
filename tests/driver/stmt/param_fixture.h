// Test helpers for parameter conversions: values as bytes, the native lengths the server
// announces, and one conversion run with its outcome (wire bytes, NULL, or the one diagnostic).
//
// Threads: no shared state; each conversion run belongs to the test thread that made it.
#pragma once

#include <sqlext.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "driver/stmt/param.h"

namespace param_test {

using Bytes = std::vector<uint8_t>;

// The native lengths of a login reply, in the order of the login: BIGINT, BIT, DATE, DECIMAL,
// DOUBLE, FLOAT, INTEGER, NUMERIC, REAL, SMALLINT, TIME, TIMESTAMP, TINYINT.
inline constexpr int16_t kServerNative[vrexdrv::NL_COUNT] = {8, 1, 6, 10, 8, 8, 4, 10, 4, 2, 6, 16, 1};

template <class T> Bytes Of(T v) {
    Bytes b(sizeof v);
    std::memcpy(b.data(), &v, sizeof v);
    return b;
}

// A C text as the application holds it: the characters and a terminator.
inline Bytes Chars(std::string_view s) {
    Bytes b(s.begin(), s.end());
    b.push_back(0);
    return b;
}

// The wire form of a text value: the characters and one NUL.
inline Bytes WireText(std::string_view s) {
    return Chars(s);
}

struct Outcome {
    SQLRETURN rc = 0;
    bool is_null = false;
    Bytes wire;
    int32_t errors = 0;
    std::string sqlstate;
    int32_t native = 0;
    std::string text;
};

// Converts input (held in a buffer of its own) with the indicator given (none when null).
Outcome Convert(int32_t c_type, int32_t sql_type, const Bytes& input, const SQLLEN* indicator,
                const int16_t (&native)[vrexdrv::NL_COUNT] = kServerNative);

// The outcome of a parameter's last conversion and the diagnostics it posted on diag.
Outcome Take(vrexdrv::Parameter& p, vrexdrv::DiagQueue& diag, SQLRETURN rc);

// One row of a conversion table: a C value, its SQL type and indicator, and either the wire bytes,
// NULL, or the one diagnostic expected.
struct Case {
    std::string name;
    int32_t c_type;
    Bytes input;
    int32_t sql_type;
    Bytes wire;
    const char* state = nullptr; // null: the conversion succeeds
    const char* text = nullptr;
    int32_t native = 1027;
    SQLLEN indicator = SQL_NTS;
    bool has_indicator = true;
    bool want_null = false;
};
inline std::string param_name(const Case& c) {
    return c.name;
}

Case Ok(std::string name, int32_t c, Bytes in, int32_t sql, Bytes wire);
Case Err(std::string name, int32_t c, Bytes in, int32_t sql, const char* state, const char* text);
Case Range(std::string name, int32_t c, Bytes in, int32_t sql);   // "22003" "value out of range"
Case Digits(std::string name, int32_t c, Bytes in, int32_t sql);  // "22003" "whole digits lost"
Case Refused(std::string name, int32_t c, Bytes in, int32_t sql); // "07006"
Case NullValue(std::string name, int32_t c, Bytes in, int32_t sql);
Case WithIndicator(Case c, SQLLEN indicator);

// Converts the row's value and checks the outcome (gtest assertions).
void ExpectCase(const Case& c);

} // namespace param_test
