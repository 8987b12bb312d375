// The result column factory, the traced conversion entry points and the choice of conversion by
// C type.
#include "driver/results/result_column.h"

#include <sqlext.h>

#include "common/alloc_seam.h"
#include "driver/base/trace.h"
#include "driver/results/column_classes.h"
#include "driver/results/value_copy.h"

namespace vrexdrv {

namespace {

// Builds the column object for a described result element and sends each requested conversion to
// the code of its SQL type. Create finds the type's row in a constant table, makes the object and
// gives it its own copy of the descriptor, from which SqlType() reads later. ConvertToCType maps a
// C type code to one of the ConvertTo methods, which write a trace line and hand their arguments
// on to the subclass's protected To virtual. The outcome and length_result come back from that
// virtual unaltered.
template <class T> std::unique_ptr<ResultColumn> Make() {
    return alloc_new<T>();
}

struct Factory {
    int32_t sql_type;
    std::unique_ptr<ResultColumn> (*make)();
    bool length_from_descriptor; // else set from each value as it is loaded
};

// The flag must agree with the class. CharResultColumn cuts the received text at length and
// zero-fills its binary form up to it, so it needs the descriptor's length before the first
// SetData; VarcharResultColumn overwrites length with the size of each text. Dates and times have
// two rows because ODBC 2 and ODBC 3 use different codes for them.
constexpr Factory kFactories[] = {
    {SQL_CHAR, Make<CharResultColumn>, true},
    {SQL_NUMERIC, Make<NumericResultColumn>, true},
    {SQL_INTEGER, Make<IntegerResultColumn>, true},
    {SQL_SMALLINT, Make<SmallintResultColumn>, true},
    {SQL_FLOAT, Make<FloatResultColumn>, true},
    {SQL_DOUBLE, Make<FloatResultColumn>, true},
    {SQL_REAL, Make<RealResultColumn>, true},
    {SQL_DATE, Make<DateResultColumn>, true},
    {SQL_TYPE_DATE, Make<DateResultColumn>, true},
    {SQL_TIME, Make<TimeResultColumn>, true},
    {SQL_TYPE_TIME, Make<TimeResultColumn>, true},
    {SQL_TIMESTAMP, Make<TimestampResultColumn>, true},
    {SQL_TYPE_TIMESTAMP, Make<TimestampResultColumn>, true},
    {SQL_VARCHAR, Make<VarcharResultColumn>, false},
    {SQL_BIT, Make<BitResultColumn>, true},
    {SQL_TINYINT, Make<TinyintResultColumn>, true},
    {SQL_BIGINT, Make<BigintResultColumn>, true},
    {SQL_LONGVARBINARY, Make<LongvarbinaryResultColumn>, false},
    {SQL_VARBINARY, Make<VarbinaryResultColumn>, false},
    {SQL_BINARY, Make<BinaryResultColumn>, true},
    {SQL_LONGVARCHAR, Make<LongvarcharResultColumn>, false},
};

// Indexed by NumericCType, so both must keep the same order: Long is 5 and picks "ConvertToCLong".
constexpr const char* kNumberOps[] = {
    "ConvertToCBit",     "ConvertToCTinyint", "ConvertToCUTinyint", "ConvertToCShort",
    "ConvertToCUShort",  "ConvertToCLong",    "ConvertToCULong",    "ConvertToCBigint",
    "ConvertToCUBigint", "ConvertToCFloat",   "ConvertToCDouble",
};

} // namespace

int32_t ResultColumn::DefaultCType(int32_t sql_type) {
    switch (sql_type) {
    case SQL_CHAR:
    case SQL_NUMERIC:
    case SQL_DECIMAL:
    case SQL_VARCHAR:
    // BIGINT goes as text, so SQL_C_DEFAULT on such a column leads to ConvertToCChar and not to
    // ConvertToNumber.
    case SQL_BIGINT:
    case SQL_LONGVARCHAR:
        return SQL_C_CHAR;
    case SQL_INTEGER:
        return SQL_C_LONG;
    case SQL_SMALLINT:
        return SQL_C_SHORT;
    case SQL_FLOAT:
    case SQL_DOUBLE:
        return SQL_C_DOUBLE;
    case SQL_REAL:
        return SQL_C_FLOAT;
    case SQL_DATE:
    case SQL_TYPE_DATE:
        return SQL_C_TYPE_DATE;
    case SQL_TIME:
    case SQL_TYPE_TIME:
        return SQL_C_TYPE_TIME;
    case SQL_TIMESTAMP:
    case SQL_TYPE_TIMESTAMP:
        return SQL_C_TYPE_TIMESTAMP;
    case SQL_BIT:
        return SQL_C_BIT;
    case SQL_TINYINT:
        return SQL_C_TINYINT;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
        return SQL_C_BINARY;
    default:
        return 0;
    }
}

// failure is written only when null is returned; after a success it still holds whatever the
// caller had in it.
std::unique_ptr<ResultColumn> ResultColumn::Create(const ResultElementDescriptor& descriptor, Diag& failure) {
    for (const Factory& f : kFactories) {
        if (f.sql_type != descriptor.sqlType)
            continue;
        std::unique_ptr<ResultColumn> column = f.make();
        if (column != nullptr)
            column->descriptor = alloc_new<ResultElementDescriptor>();
        // The order of the tests matters: each pointer is checked before it is used. A failed copy
        // counts as lack of memory too, and the half-built column is freed on return.
        if (column == nullptr || column->descriptor == nullptr ||
            !column->descriptor->CopyValues(descriptor)) {
            failure = Diag::MemoryAllocation;
            return nullptr;
        }
        if (f.length_from_descriptor)
            column->length = descriptor.length;
        return column;
    }
    failure = Diag::DataTypeNotSupported;
    return nullptr;
}

// The result is the length of the full text even when field is too small, so callers compare it
// with size. For 1234.5 and a size of 5, field gets "1234", integer_chars is 4 and the result is
// 6.
size_t ResultColumn::ConvertDoubleToString(double value, char* field, size_t size, int& integer_chars) {
    if (dbg_active())
        dbg_printf('A', 3, "ResultColumn::ConvertDoubleToString()");
    return DoubleToDecimalText(value, kNumberTextDigits, field, size, integer_chars);
}

int ResultColumn::LoadText(const uint8_t* bytes, uint32_t size, char* buffer, int32_t buffer_length,
                           int32_t& length_result) {
    // SetData replaces the value but, in the text classes, leaves delivered_count alone, and
    // ToCChar starts from that count. It must be 0 here for a new value to be delivered from its
    // first character.
    if (SetData(bytes, size) != LoadStatus::Loaded)
        return kNotLoaded;
    return ToCChar(buffer, buffer_length, length_result);
}

int ResultColumn::ConvertToCChar(char* buffer, int32_t buffer_length, int32_t& length_result) {
    // Testing dbg_active() first spares the virtual ClassName() call for each value when it
    // answers false.
    if (dbg_active())
        dbg_printf('A', 3, "%s::ConvertToCChar(maxLength=%d)", ClassName(), buffer_length);
    // The text classes read delivered_count but do not advance it; that is left to the caller.
    // With "abcdef" in a VARCHAR column and a buffer of 4, the first call writes "abc", reports 6
    // and answers kPiece; once the count is 3, the next writes "def", reports 3 and answers
    // kConverted.
    return ToCChar(buffer, buffer_length, length_result);
}

int ResultColumn::ConvertToCBinary(void* buffer, int32_t buffer_length, int32_t& length_result) {
    dbg_printf('A', 3, "%s::ConvertToCBinary(maxLength=%d)", ClassName(), buffer_length);
    // Text classes add no terminating NUL here, so "abcdef" from a VARCHAR column fits a buffer of
    // 6, where ConvertToCChar needs 7.
    return ToCBinary(buffer, buffer_length, length_result);
}

int ResultColumn::ConvertToNumber(NumericCType type, void* target, int32_t& length_result) {
    dbg_printf('A', 3, "%s::%s()", ClassName(), kNumberOps[static_cast<int>(type)]);
    // A class that does not override ToNumber answers kNotConverted and leaves length_result as it
    // was; the date, time and timestamp virtuals have the same default.
    return ToNumber(type, target, length_result);
}

int ResultColumn::ConvertToCDate(void* target, int32_t& length_result) {
    dbg_printf('A', 3, "%s::ConvertToCDate()", ClassName());
    return ToCDate(target, length_result);
}

int ResultColumn::ConvertToCTime(void* target, int32_t& length_result) {
    dbg_printf('A', 3, "%s::ConvertToCTime()", ClassName());
    return ToCTime(target, length_result);
}

int ResultColumn::ConvertToCTimestamp(void* target, int32_t& length_result) {
    dbg_printf('A', 3, "%s::ConvertToCTimestamp()", ClassName());
    return ToCTimestamp(target, length_result);
}

int ResultColumn::ConvertToCType(int32_t c_type, void* buffer, int32_t buffer_length,
                                 int32_t& length_result) {
    // Resolved before the switch, so a default request takes the same path as an explicit one: an
    // SQL_INTEGER column becomes SQL_C_LONG and then NumericCType::Long.
    if (c_type == SQL_C_DEFAULT)
        c_type = DefaultCType(SqlType());
    // Only the character and binary conversions receive buffer_length. For the other types the
    // caller must supply a buffer of the C type's full size.
    switch (c_type) {
    case SQL_C_CHAR:
        return ConvertToCChar(static_cast<char*>(buffer), buffer_length, length_result);
    case SQL_C_BINARY:
        return ConvertToCBinary(buffer, buffer_length, length_result);
    case SQL_C_BIT:
        return ConvertToNumber(NumericCType::Bit, buffer, length_result);
    case SQL_C_TINYINT:
    case SQL_C_STINYINT:
        return ConvertToNumber(NumericCType::Tinyint, buffer, length_result);
    case SQL_C_UTINYINT:
        return ConvertToNumber(NumericCType::UTinyint, buffer, length_result);
    case SQL_C_SHORT:
    case SQL_C_SSHORT:
        return ConvertToNumber(NumericCType::Short, buffer, length_result);
    case SQL_C_USHORT:
        return ConvertToNumber(NumericCType::UShort, buffer, length_result);
    case SQL_C_LONG:
    case SQL_C_SLONG:
        return ConvertToNumber(NumericCType::Long, buffer, length_result);
    case SQL_C_ULONG:
        return ConvertToNumber(NumericCType::ULong, buffer, length_result);
    case SQL_C_SBIGINT:
        return ConvertToNumber(NumericCType::SBigint, buffer, length_result);
    case SQL_C_UBIGINT:
        return ConvertToNumber(NumericCType::UBigint, buffer, length_result);
    case SQL_C_FLOAT:
        return ConvertToNumber(NumericCType::Float, buffer, length_result);
    case SQL_C_DOUBLE:
        return ConvertToNumber(NumericCType::Double, buffer, length_result);
    case SQL_C_DATE:
    case SQL_C_TYPE_DATE:
        return ConvertToCDate(buffer, length_result);
    case SQL_C_TIME:
    case SQL_C_TYPE_TIME:
        return ConvertToCTime(buffer, length_result);
    case SQL_C_TIMESTAMP:
    case SQL_C_TYPE_TIMESTAMP:
        return ConvertToCTimestamp(buffer, length_result);
    // Also reached when DefaultCType answered 0; length_result stays untouched.
    default:
        return kNotConverted;
    }
}

} // namespace vrexdrv
