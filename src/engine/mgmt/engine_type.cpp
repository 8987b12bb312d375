// engine_value_type: FieldType to the engine value type code.
#include "engine/mgmt/engine_type.h"

#include "engine/util/value_codes.h"

// Decides by the field's type alone, except for strings, where the storage length picks between
// the two character codes.
int engine_value_type(const FieldInfo& info) {
    switch (info.type) {
    case FldType_String:
        // The comparison is strict, so a string exactly at the minimum storage is already
        // LONGVARCHAR.
        return info.storage_length < VREX_LONGVARCHAR_MIN_STORAGE ? VREX_VARCHAR : VREX_LONGVARCHAR;
    case FldType_Int:
        return VREX_INTEGER;
    case FldType_Double:
        return VREX_DOUBLE;
    case FldType_Date:
        return VREX_DATE;
    case FldType_Time:
        return VREX_TIME;
    case FldType_Timestamp:
        return VREX_TIMESTAMP;
    default:
        return -1;
    }
}
