// value_conv_types: the common type of two operands and the text length of a type.
#include "engine/mgmt/value_conv.h"
#include "engine/util/panic.h"

namespace {

bool is_dated(int t) {
    return t == FldType_Date || t == FldType_Time || t == FldType_Timestamp;
}

} // namespace

// The range test comes first, so two equal codes outside String..Timestamp give Invalid instead of
// passing the equality test. After that String wins over everything, and a dated type wins over a
// number: Int with Date gives Date. Two different dated types, such as Date and Time, meet in
// Timestamp.
FieldType common_field_type(int a, int b) {
    if (a < FldType_String || a > FldType_Timestamp || b < FldType_String || b > FldType_Timestamp)
        return FldType_Invalid;
    if (a == b)
        return static_cast<FieldType>(a);
    if (a == FldType_String || b == FldType_String)
        return FldType_String;
    if (!is_dated(a) && !is_dated(b))
        return FldType_Double; // Int with Double
    if (!is_dated(a))
        return static_cast<FieldType>(b);
    if (!is_dated(b))
        return static_cast<FieldType>(a);
    return FldType_Timestamp;
}

// String and Invalid have no length here and end in the panic, so a caller must handle them before
// asking.
int conv_string_len(FieldType type) {
    switch (type) {
    case FldType_Int:
        return 12;
    case FldType_Double:
        return 22;
    case FldType_Date:
        return 11;
    case FldType_Time:
        return 9;
    case FldType_Timestamp:
        return 20;
    default:
        PANIC("conv_string_len, unexpected type");
    }
}
