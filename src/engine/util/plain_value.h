// PlainValue: one column's value read from a fetched record without an expression value object.
// The access paths decode a stored column into it (the same reading that loads a column
// reference), and the result conversion writes it in the client form of its own type, so that a
// plain column of a one-table scan goes from the record to the client without evaluation.
//
// Threads: a plain struct, filled and read by the one engine thread.
#pragma once

#include <cstdint>

#include "engine/util/field_type.h"
#include "engine/util/xtime.h"

struct PlainValue {
    FieldType type = FldType_Invalid;
    bool null = true;
    int32_t i = 0;              // Int
    double d = 0;               // Double
    xtime_t t = 0;              // Date, Time, Timestamp (seconds)
    const char* text = nullptr; // String: length bytes, not terminated, no NUL among them
    int length = 0;
    char room[48]; // a String's text when it is not in the record (a number's digits)
};
