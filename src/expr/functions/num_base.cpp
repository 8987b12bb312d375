// The argument checks and result derivations of the numeric and date function bases.
#include "expr/functions/num_base.h"

#include "engine/util/panic.h"
#include "expr/expr_status.h"
#include "expr/values/val_entry.h"
#include "expr/values/val_type_rules.h"

namespace {

int numeric_required() {
    return EXPR_FAIL(Q_INVEXPR, "numeric argument required");
}

// The end of both derivations: the operand's derived type decides.
int finish_derivation(FieldInfo* info, FieldType result_type) {
    // An unbound placeholder has no type to test yet, so it is let through here; its value meets
    // the type test in CheckArg or CheckArgs.
    if (info->type != FldType_Param && !is_numeric_type(info->type))
        return numeric_required();
    set_num_result_info(info, result_type);
    return 0;
}

} // namespace

void set_num_result_info(FieldInfo* info, FieldType result_type) {
    if (result_type == FldType_String) {
        set_string_info(info, nullptr);
        info->display_width = 255;
        info->storage_length = 256;
        return;
    }
    if (!set_standard_info(info, result_type))
        PANIC("invalid result type");
}

// Answers 0 both for a NULL and for a usable number, so the caller must tell them apart before
// computing.
int EXPR_UNARY_NUM::CheckArg(VAL_ENTRY* val, FieldType result_type) {
    // Tested before the type, so a NULL of a non-numeric type gives NULL and not an error.
    if (val->Null())
        return SetValue(NullVal{result_type});
    if (!is_numeric_type(val->ValType()))
        return numeric_required();
    return 0;
}

int EXPR_UNARY_NUM::DeriveNumInfo(FieldInfo* info, FieldType result_type) {
    if (int rc = EXPR_UNARY::DeriveInfo(info))
        return rc;
    return finish_derivation(info, result_type);
}

EXPR_UNARY_NUM_MULTPARAM::EXPR_UNARY_NUM_MULTPARAM(uint16_t code, int32_t n) : EXPR_UNARY_MULTPARAM(code, n) {
    for (int32_t i = 0; i < n; i++)
        SetParamType(i, PARAM::Type_Numeric);
}

// The slots are evaluated before any NULL test, so a failing slot is reported even when the
// operand is NULL.
int EXPR_UNARY_NUM_MULTPARAM::CheckArgs(VAL_ENTRY* val, FieldType result_type) {
    if (int rc = EvalParam())
        return rc;
    // One NULL among the arguments is enough, and it also hides a non-numeric operand, whose type
    // is tested only afterwards.
    if (val->Null() || AnyParamNull())
        return SetValue(NullVal{result_type});
    if (!is_numeric_type(val->ValType()))
        return numeric_required();
    return 0;
}

int EXPR_UNARY_NUM_MULTPARAM::DeriveNumInfo(FieldInfo* info, FieldType result_type) {
    if (info == nullptr)
        PANIC("info");
    if (int rc = EXPR_UNARY_MULTPARAM::DeriveInfo(info))
        return rc;
    // Only the operand's type is tested here; the slots were handled by the base call above.
    return finish_derivation(info, result_type);
}
