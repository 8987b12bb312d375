// item_field_info: column descriptions of items.
#include "engine/image/item_field_info.h"

#include "engine/image/item_dates.h"

namespace {

void set(FieldInfo* info, FieldType type, int width, int storage, int scale) {
    info->type = type;
    info->display_width = width;
    info->storage_length = storage;
    info->scale = scale;
}

} // namespace

// The type switch describes the item first; the flag bits then overwrite that description for date
// and scaled items. info->name points into item.name, so it holds only while the item lives and
// keeps its name.
void item_field_info(const ItemDesc& item, FieldInfo* info) {
    info->name = item.name.c_str();
    info->heading = nullptr;
    info->date_format = 0;
    info->date_base_year = 0;
    switch (item.type) {
    case ItemType_X:
    case ItemType_U:
    case ItemType_B:
        // Character items ignore the flags.
        set(info, FldType_String, item.size, item.size + 1, 0);
        return;
    case ItemType_I:
    case ItemType_K:
        // Width 6 fits "-32768" and 11 fits "-2147483648". Larger integers are described as
        // doubles, since a 4-byte int cannot hold them.
        if (item.size == 2)
            set(info, FldType_Int, 6, 4, 0);
        else if (item.size == 4)
            set(info, FldType_Int, 11, 4, 0);
        else
            set(info, FldType_Double, 16, 8, 0);
        break;
    case ItemType_E:
        set(info, FldType_Double, item.size == 4 ? 11 : 16, 8, 2);
        break;
    case ItemType_P:
        set(info, FldType_Double, 2 * item.size + 1, 8, 0);
        break;
    default: // Z
        set(info, FldType_Double, item.size + 1, 8, 0);
        break;
    }
    // A kind of 0 or 6 leaves the description by type. The scale bits hold the scale plus one,
    // with 0 meaning 2: flags 0x34 give bits 3 and scale 2.
    int kind = item.flags & ItemFlag_KindMask;
    if (kind == ItemFlag_Date) {
        set(info, FldType_Date, 10, 8, 0);
        // The same kind and base as cvdate2db uses without a definition, so both ways store the
        // same day number.
        info->date_format = DateKind_GREG;
        info->date_base_year = GREG_DEFAULT_BASE;
    } else if (kind == ItemFlag_Scaled) {
        // The value is read as stored; the scale only describes the column.
        int bits = (item.flags & ItemFlag_ScaleMask) >> 4;
        set(info, FldType_Double, 16, 8, bits != 0 ? bits - 1 : 2);
    }
}
