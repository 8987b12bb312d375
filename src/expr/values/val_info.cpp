// The standard type descriptions that values and forced types write into a FieldInfo.
#include "engine/util/panic.h"
#include "expr/values/val_entry.h"

namespace {

struct Standard {
    FieldType type;
    int display_width;
    int scale;
    int storage_length;
};

// String has no row because its sizes depend on the text. The storage lengths agree with the
// record encoding of PutValue and GetValue: 4 bytes for an Int, 8 for the others.
constexpr Standard kStandard[] = {
    {FldType_Int, 11, 0, 4}, {FldType_Double, 16, 2, 8},    {FldType_Date, 10, 0, 8},
    {FldType_Time, 8, 0, 8}, {FldType_Timestamp, 19, 0, 8},
};

// The answer of set_standard_info can be ignored because the callers below pass only types that
// have a row.
void write(FieldInfo* info, FieldType type) {
    if (info == nullptr)
        PANIC("info");
    set_standard_info(info, type);
}

} // namespace

// A type without a row leaves info untouched, so a caller must test the answer before reading the
// description.
bool set_standard_info(FieldInfo* info, FieldType type) {
    for (const Standard& s : kStandard) {
        if (s.type == type) {
            info->type = s.type;
            info->display_width = s.display_width;
            info->scale = s.scale;
            info->storage_length = s.storage_length;
            return true;
        }
    }
    return false;
}

void set_int_info(FieldInfo* info) {
    write(info, FldType_Int);
}

void set_double_info(FieldInfo* info) {
    write(info, FldType_Double);
}

void set_date_info(FieldInfo* info) {
    write(info, FldType_Date);
}

void set_time_info(FieldInfo* info) {
    write(info, FldType_Time);
}

void set_timestamp_info(FieldInfo* info) {
    write(info, FldType_Timestamp);
}

void set_string_info(FieldInfo* info, const STRING_VAL_ENTRY* value) {
    if (info == nullptr)
        PANIC("info");
    // A FieldInfo counts in ints; a longer text is described as the longest it can describe.
    uint64_t length = value ? value->length : 0;
    if (length > INT32_MAX - 1)
        length = INT32_MAX - 1;
    info->type = FldType_String;
    info->display_width = static_cast<int>(length);
    // One byte more than the text, for the terminator: 5 bytes of text give width 5 and storage 6.
    // The cap above keeps this sum within INT32_MAX.
    info->storage_length = static_cast<int>(length + 1);
    info->scale = 0;
}
