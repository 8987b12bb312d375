// value_for_store: the type an engine value is stored by in an item element, a text bound for a
// numeric item classified first; shared by the key conversion and the record writes.
#include "engine/image/image_conv.h"
#include "expr/val_entry.h"

StoreValue ImageConv::ValueForStore(const ItemDesc& item, VAL_ENTRY* val) {
    StoreValue out;
    out.type = val->ValType();
    if (out.type == FldType_String) {
        auto* s = static_cast<STRING_VAL_ENTRY*>(val);
        out.text = s->Text();
        out.length = static_cast<int>(s->length);
        if (item.is_char())
            return out;
        out.v = ClassifyText(s->Text());
        static const FieldType by_class[] = {FldType_Invalid, FldType_Invalid,  FldType_String,
                                             FldType_Int,     FldType_Double,   FldType_Date,
                                             FldType_Time,    FldType_Timestamp};
        out.type = by_class[out.v.cls];
        return out;
    }
    switch (out.type) {
    case FldType_Int:
        val->GetInt(&out.v.i);
        break;
    case FldType_Double:
        val->GetDouble(&out.v.d);
        break;
    case FldType_Date:
        val->GetDate(&out.v.t);
        break;
    case FldType_Time:
        val->GetTime(&out.v.t);
        break;
    case FldType_Timestamp:
        val->GetTimestamp(&out.v.t);
        break;
    default:
        break;
    }
    return out;
}
