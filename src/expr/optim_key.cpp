// OptimKeyInfo: the prefix rule of nested key wrappers and the key column's name.
#include "expr/optim_key.h"

#include "expr/field_value.h"

void OptimKeyInfo::AddPrefix(int32_t n) {
    flags |= Key_Function;
    if ((flags & Key_PrefixLen) == 0) {
        prefix_len = n;
        flags |= Key_PrefixLen;
    } else if (n < prefix_len) {
        prefix_len = n;
    }
}

const char* OptimKeyInfo::KeyName() const {
    const char* name = nullptr;
    // A stored column (through its alias chain) has its name; a computed one may have none.
    if (field != nullptr)
        name = field->ExprType() == Expr_FIELD ? field->FldInfo().name : field->fld_info.name;
    return name != nullptr ? name : "<unknown>";
}
