// Conversions between the engine's typed values and the client forms of parameters and results
// (the value type codes of value_codes.h), the date, time and timestamp literal texts of the
// parser, the common type of two operands and the text length of a type.
//
// Every number is read and written in the "C" locale, whatever the process locale is. No time
// zone is ever applied: dates and times are zone-less calendar seconds.
//
// Threads: one thread at a time uses the engine (the status and trace are process-wide).
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

#include "engine/mgmt/host_records.h"
#include "engine/util/field_type.h"
#include "engine/util/plain_value.h"
#include "engine/util/value_codes.h"
#include "engine/util/xtime.h"
#include "expr/values/val_entry.h"

// Fixed data sizes of the codes BIT .. TIMESTAMP; 0 for the character codes and unknown codes.
int value_code_size(int type);

// Parameter n (1-based, for the trace) of the given code, NULL flag and data bytes into *value
// (created or reused): 0, or Q_INVVAL (recorded through qerr) for an unknown code, a size that is
// not the code's fixed size, or a date the calendar refuses; *value is then unchanged.
int conv_param(int n, int null_flag, int type, const void* data, int size, ValPtr* value);
// The same for a parameter as the client sent it.
int conv_param(int n, const ParamDesc& param, ValPtr* value);

// The value in client form, converted to target (0: the value's own type), into out. The data is
// copied into *buffer, which is replaced by one of exactly the needed size when *buffer_size is
// too small. Never fails on data; value types outside String .. Timestamp panic.
void conv_column(VAL_ENTRY* value, ResultValue* out, FieldType target, std::unique_ptr<char[]>* buffer,
                 int* buffer_size);
// A result value of column (from 1) in the type the column was described with at prepare
// (described; FldType_Param when it had none, and then the value's own type): a value of another
// type than the description, which a parameter bound at execute can give, is converted when
// nothing is lost (an Int as a Double, an integral Double within the int range as an Int, a Date
// as a Timestamp, anything as text) and refused otherwise, so a client that keeps the prepared
// description never reads a value of another type. 0, or -1 with q_status Q_OVERFLOW for a number
// the described type cannot hold, Q_INVEXPR for a value of another kind.
int conv_column_described(VAL_ENTRY* value, FieldType described, int column, ResultValue* out,
                          std::unique_ptr<char[]>* buffer, int* buffer_size);
// A plain value in the client form of its own type, as conv_column writes a value of that type.
void conv_plain(const PlainValue& v, ResultValue* out, std::unique_ptr<char[]>* buffer, int* buffer_size);

// The value's bytes (size of them) into *buffer, replaced by one of the needed size when
// *buffer_size is too small, described by out as a value of client type.
inline void conv_bytes(ResultValue* out, int type, const char* data, int size,
                       std::unique_ptr<char[]>* buffer, int* buffer_size) {
    out->type = type;
    out->null_flag = 0;
    if (*buffer_size < size || !*buffer) {
        buffer->reset(new char[static_cast<size_t>(size > 0 ? size : 1)]);
        *buffer_size = size > 0 ? size : 1;
    }
    if (size > 0)
        std::memcpy(buffer->get(), data, static_cast<size_t>(size));
    out->data = buffer->get();
    out->size = size;
}

// An integer and a text (length bytes, then the terminator) as conv_column writes them; inline:
// the results written straight from a record call them for most columns of every row.
inline void conv_int(int32_t v, ResultValue* out, std::unique_ptr<char[]>* buffer, int* buffer_size) {
    conv_bytes(out, VREX_INTEGER, reinterpret_cast<const char*>(&v), 4, buffer, buffer_size);
}

inline void conv_text(const char* text, int length, ResultValue* out, std::unique_ptr<char[]>* buffer,
                      int* buffer_size) {
    int size = length + 1;
    out->type = size > 255 ? VREX_LONGVARCHAR : VREX_VARCHAR;
    out->null_flag = 0;
    if (*buffer_size < size || !*buffer) {
        buffer->reset(new char[static_cast<size_t>(size)]);
        *buffer_size = size;
    }
    if (length > 0)
        std::memcpy(buffer->get(), text, static_cast<size_t>(length));
    (*buffer)[static_cast<size_t>(length)] = '\0';
    out->data = buffer->get();
    out->size = size;
}

// The literal texts "y-m-d", "h:m[:s]" and "y-m-d h:m:s": 0 with the seconds in *out, or
// Q_INVVAL (recorded through qerr) with *out XTIME_NULL.
int conv_date(const char* text, xtime_t* out);
int conv_time(const char* text, xtime_t* out);
int conv_timestamp(const char* text, xtime_t* out);
// The calendar checks of those texts, also made of the parameters' parts: a day that the month
// of that (full) year has; an hour 0-24, a minute and a second 0-59.
bool conv_valid_day(int year, int month, int day);
bool conv_valid_time(int hour, int minute, int second);

// The type two operands are compared in (or a UNION column is built in); FldType_Invalid when
// there is none.
FieldType common_field_type(int a, int b);

// The text length of a value of type, terminator included (Int .. Timestamp; others panic).
int conv_string_len(FieldType type);
