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
    const char* name = field != nullptr ? field->FldInfo().name : nullptr;
    return name != nullptr ? name : "<unknown>";
}
