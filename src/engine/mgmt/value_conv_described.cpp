// conv_column_described: a result value held to the type its column was described with.
#include <cmath>
#include <cstdio>

#include "engine/mgmt/value_conv.h"
#include "engine/util/qfail.h"

namespace {

// Called only with types that passed in_range, so the default case is Timestamp.
const char* type_name(FieldType t) {
    switch (t) {
    case FldType_String:
        return "VARCHAR";
    case FldType_Int:
        return "INTEGER";
    case FldType_Double:
        return "DOUBLE";
    case FldType_Date:
        return "DATE";
    case FldType_Time:
        return "TIME";
    default:
        return "TIMESTAMP";
    }
}

// False for FldType_Param, the mark of a column prepared without a type.
bool in_range(FieldType t) {
    return t >= FldType_String && t <= FldType_Timestamp;
}

// Whether a non-NULL value of type own becomes one of type described without losing anything.
bool converts_whole(VAL_ENTRY* value, FieldType own, FieldType described) {
    switch (described) {
    case FldType_String:
        return true;
    case FldType_Double:
        return own == FldType_Int;
    case FldType_Timestamp:
        return own == FldType_Date;
    case FldType_Int: {
        if (own != FldType_Double)
            return false;
        double x = static_cast<DOUBLE_VAL_ENTRY*>(value)->value;
        // 3.0 passes and 3.5 does not; 2147483648.0 is integral but too large. NaN fails because
        // it never equals itself, and infinity fails the range.
        return std::trunc(x) == x && x >= -2147483648.0 && x <= 2147483647.0;
    }
    // Date and Time take no other type: a Timestamp would lose its other half.
    default:
        return false;
    }
}

} // namespace

int conv_column_described(VAL_ENTRY* value, FieldType described, int column, ResultValue* out,
                          std::unique_ptr<char[]>* buffer, int* buffer_size) {
    FieldType own = value->ValType();
    // With no usable description, or one that already matches, the value goes out in its own type.
    // An own type out of range comes here too and panics in conv_column.
    if (!in_range(described) || !in_range(own) || described == own) {
        conv_column(value, out, FldType_Invalid, buffer, buffer_size);
        return 0;
    }
    // A NULL fits every type and goes out with the described type's code. It is tested first, as
    // converts_whole expects a non-NULL value.
    if (value->Null() || converts_whole(value, own, described)) {
        conv_column(value, out, described, buffer, buffer_size);
        return 0;
    }
    // Covers a Double with a fraction as well as one out of range, so 3.5 also ends in Q_OVERFLOW.
    // On both refusals out and the buffer stay untouched.
    if (own == FldType_Double && described == FldType_Int) {
        std::snprintf(q_info, Q_INFO_SIZE,
                      "Result column %d: %.15g does not fit the INTEGER it was prepared as", column,
                      static_cast<DOUBLE_VAL_ENTRY*>(value)->value);
        return QFAIL(Q_OVERFLOW, "conv");
    }
    std::snprintf(q_info, Q_INFO_SIZE,
                  "Result column %d: a value of type %s does not fit the %s it was prepared as", column,
                  type_name(own), type_name(described));
    return QFAIL(Q_INVEXPR, "conv");
}
