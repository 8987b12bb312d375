// The received forms of the result values that have no C structure of their own: BIGINT as four
// magnitude words and a sign word, NUMERIC as a sign, a power of ten and sixteen packed decimal
// digits (ten bytes received, held in twelve). Dates and times arrive in the layouts of the ODBC
// date and time structures (DateValue, TimeValue, TimestampValue). All integers are in the
// host's byte order.
//
// Threads: any (plain values).
#pragma once

#include <cstdint>

#include "driver/stmt/param_values.h"

namespace vrexdrv {

struct BigintValue {
    uint16_t words[4] = {}; // magnitude, most significant first
    int16_t sign = 0;       // not 0: negative

    uint64_t Magnitude() const;
    bool Negative() const { return sign != 0; }
};
static_assert(sizeof(BigintValue) == 10);

struct DecimalValue {
    static constexpr uint32_t kReceivedSize = 10;

    uint8_t sign = 0;    // 1: negative
    int8_t exponent = 0; // the power of ten
    uint8_t zero[2] = {};
    uint32_t low = 0;  // the last eight digits, four bits each, the last digit lowest
    uint32_t high = 0; // the first eight digits

    // From the received ten bytes: sign, exponent, then the digit pairs, least significant first.
    // False when a digit is not 0 to 9.
    bool FromReceived(const uint8_t* bytes);
    // The sixteen digits as a whole number.
    uint64_t Digits() const;
    double ToDouble() const;
};
static_assert(sizeof(DecimalValue) == 12);

} // namespace vrexdrv
