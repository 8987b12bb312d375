// The engine's value type codes, the coding of parameter and result values across the engine
// interface, and the record of one result value. Plain data shared by the engine and its host.
//
// Threads: constants and a plain record, safe everywhere.
#pragma once

#include <cstdint>

// Engine value type codes (not the CAST/CONVERT codes, which are a coding of their own).
enum VrexValueType {
    VREX_VARCHAR = 1,
    VREX_LONGVARCHAR = 2,
    VREX_CHAR = 3,
    VREX_BIT = 4,       // 1 byte, 0 false
    VREX_TINYINT = 5,   // 1 byte, signed
    VREX_SMALLINT = 6,  // 2 bytes, signed
    VREX_INTEGER = 7,   // 4 bytes, signed
    VREX_FLOAT = 8,     // 8-byte IEEE double
    VREX_DOUBLE = 9,    // 8-byte IEEE double
    VREX_DATE = 10,     // year (signed 16), month, day (16 each)
    VREX_TIME = 11,     // hour, minute, second (16 each)
    VREX_TIMESTAMP = 12 // year (signed 16), month, day, hour, minute, second (16 each), fraction (32)
};

// A string column of this storage length or more is a LONGVARCHAR.
inline constexpr int VREX_LONGVARCHAR_MIN_STORAGE = 256;

// One value in client representation (numbers in the server's byte order).
struct ResultValue {
    int32_t type = 0;      // engine value type code
    int32_t null_flag = 0; // non-zero: the value is NULL
    const void* data = nullptr;
    int32_t size = 0; // bytes at data
};
