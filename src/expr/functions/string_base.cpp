// The argument checks of the string function bases.
#include "expr/functions/string_base.h"

#include "expr/expr_status.h"
#include "expr/val_entry.h"

namespace {

int refuse_non_string() {
    return EXPR_FAIL(Q_INVEXPR, "string argument required");
}

} // namespace

int EXPR_UNARY_STRING::CheckArg(VAL_ENTRY* val) {
    if (val->Null())
        return SetValue(NullVal{FldType_String});
    if (val->ValType() != FldType_String)
        return refuse_non_string();
    return 0;
}

bool EXPR_UNARY_STRING_MULTPARAM::AnyArgNull(VAL_ENTRY* val) {
    return val->Null() || AnyParamNull();
}

int EXPR_UNARY_STRING_MULTPARAM::CheckArgs(VAL_ENTRY* val) {
    if (int rc = EvalParam())
        return rc;
    if (AnyArgNull(val))
        return SetValue(NullVal{FldType_String});
    if (val->ValType() != FldType_String)
        return refuse_non_string();
    return 0;
}

int string_operand_info(FieldInfo* info) {
    if (info->type == FldType_Param) {
        set_string_info(info, nullptr);
        return 0;
    }
    if (info->type != FldType_String)
        return refuse_non_string();
    return 0;
}
