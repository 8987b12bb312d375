// The checked number conversions of values: doubles to ints and seconds without undefined
// behaviour, the low 32 bits of seconds, and day numbers.
//
// Threads: pure functions.
#pragma once

#include <cstdint>

#include "engine/util/xtime.h"

inline constexpr xtime_t SECS_PER_DAY = 86400;

// x truncated toward zero; outside the int range (NaN included) the smallest int.
inline int32_t double_to_int32(double x) {
    if (!(x > -2147483649.0 && x < 2147483648.0))
        return INT32_MIN;
    return static_cast<int32_t>(x);
}

// x truncated toward zero to 64 bits; outside the range (NaN included) the smallest value.
inline xtime_t double_to_xtime(double x) {
    if (!(x >= -9223372036854775808.0 && x < 9223372036854775808.0))
        return INT64_MIN;
    return static_cast<xtime_t>(x);
}

// The low 32 bits of secs as a signed int.
inline int32_t low32(xtime_t secs) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(secs)));
}

// The day number of secs: seconds / 86400 truncated toward zero, kept in 32 bits.
inline int32_t day_number(xtime_t secs) {
    return low32(secs / SECS_PER_DAY);
}

// The date of day number d.
inline xtime_t day_to_secs(int32_t d) {
    return static_cast<xtime_t>(d) * SECS_PER_DAY;
}
