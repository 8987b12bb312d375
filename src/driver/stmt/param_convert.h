// The conversion steps behind Parameter::Convert, one file per family of C types: the SQL type's
// kind and wire width, and the converters each family provides. Internal to the parameter files.
//
// Threads: as Parameter (pure functions over one parameter).
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "driver/stmt/param.h"

namespace vrexdrv::param {

// What a parameter's SQL type travels as.
enum class SqlKind { Text, Bit, TinyInt, SmallInt, Integer, Double, Date, Time, Timestamp, None };

struct SqlTypeInfo {
    int32_t sql_type;
    SqlKind kind;
    uint32_t width;   // bytes of the wire layout; 0 for text
    int native_index; // position among the native lengths; -1 for text
};

// The row of a (mapped) SQL type; kind None for a type no parameter carries.
const SqlTypeInfo& SqlTypeOf(int32_t sql_type);

// The application's value of type T at at, which may be unaligned.
template <class T> T Read(const void* at) {
    T v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

// A converted value of a fixed-size kind: its width must equal the connection's native length
// (checked before conversion), so the bytes are sent as they are.
SQLRETURN SendFixed(Parameter& p, DiagQueue& diag, const void* bytes, uint32_t width);
SQLRETURN SendText(Parameter& p, DiagQueue& diag, std::string_view text);
// Posts a diagnostic of the conversion table; SQL_ERROR.
SQLRETURN Fail(DiagQueue& diag, Diag id);
// SQL_SUCCESS unless a date or timestamp SQL type would carry a year the database cannot hold;
// then posts 22008 and returns SQL_ERROR. The wire reads years 0-99 as 1900-1999, so such a year
// is refused here, never stored in another century.
SQLRETURN CheckYear(DiagQueue& diag, const SqlTypeInfo& target, int year);

// Families of C types. IsNumericCType covers the integer, bit and floating C types.
bool IsNumericCType(int32_t c_type);
// The bytes of a numeric C value; 0 for the other C types.
uint32_t NumericCTypeSize(int32_t c_type);
SQLRETURN ConvertNumeric(Parameter& p, DiagQueue& diag, const SqlTypeInfo& target);
SQLRETURN ConvertChar(Parameter& p, DiagQueue& diag, const SqlTypeInfo& target, std::string_view text);
// The value at p.value read as the structure of c_type, one of the date and time C types.
SQLRETURN ConvertDateTime(Parameter& p, DiagQueue& diag, const SqlTypeInfo& target, int32_t c_type);

} // namespace vrexdrv::param
