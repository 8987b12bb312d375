/*
 * Builds a stored column with its type info, field handle and FROM entry; a String column starts
 * from the standard info of Int and then gets its own type, width and length.
 */
#include "expr/optim/occ_columns.h"

#include "expr/values/val_entry.h"

namespace expr_test {

FIELD_VALUE* occ_column(const char* name, FieldType type, int occ, int field) {
    auto* col = new FIELD_VALUE();
    FieldInfo info(1);
    if (type == FldType_String) {
        set_standard_info(&info, FldType_Int);
        info.type = FldType_String;
        info.display_width = 8;
        info.storage_length = 9;
    } else {
        set_standard_info(&info, type);
    }
    info.SetName(name);
    col->SetInfo(info);
    col->SetFieldId(FieldHdl{0, occ, field, -1});
    col->SetOccIdx(IdxHdl{occ});
    return col;
}

} // namespace expr_test
