// The binding types of report values and their buffers: the class of each type (text, number,
// date or time), the buffer size it needs, and date, time and timestamp buffers as seconds.
// Values arrive from the driver; the structures are read and written by copy, never by casting
// the byte buffers.
//
// Threads: single-threaded, like the engine (time_to_tm's static result).
#pragma once

#include <cstring>

#include "report/odbc/value.h"

namespace rpt {

enum class ValueClass { Text, Numeric, DateTime };

// A binding value read from or written to a byte buffer by copy (buffers carry no alignment or
// type of their own).
template <typename T> T read_as(const void* buf) {
    T v;
    std::memcpy(&v, buf, sizeof v);
    return v;
}

template <typename T> void write_as(void* buf, const T& v) {
    std::memcpy(buf, &v, sizeof v);
}

// The class of a binding type; any other type is a broken invariant ("invalid data type").
ValueClass value_type_class(int val_type);

// The buffer size a binding type needs (the least for text); other types panic.
int value_type_size(int val_type);

// True for SQL_C_DATE / SQL_C_TYPE_DATE (and the same for time and timestamp).
bool is_date_type(int val_type);
bool is_time_type(int val_type);
bool is_timestamp_type(int val_type);

// A date at midnight or a timestamp (fraction ignored) through tm_to_time, a time as seconds
// since midnight. False when the calendar conversion fails. Other types panic.
bool value_seconds(int val_type, const void* buf, DbSeconds* out);

// Writes seconds into a date (its day), a time (hour = s / 3600, which may pass 23 for sums) or
// a timestamp (fraction 0). False when the seconds lie outside the calendar's range or a time's
// hours do not fit. Other types panic.
bool value_set_seconds(int val_type, void* buf, DbSeconds seconds);

} // namespace rpt
