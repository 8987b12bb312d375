// IS NULL and IS NOT NULL.
#include "expr/predicates/isnull.h"

#include "engine/util/panic.h"
#include "expr/dump_text.h"
#include "expr/predicates/predicate_common.h"
#include "expr/values/val_entry.h"

int EXPR_UNARY_ISNULL::Copy(ExprPtr* out, uint32_t mode) {
    return CopyAs<EXPR_UNARY_ISNULL>(out, mode, not_flag);
}

// The base derivation describes the operand in info; that is then overwritten, since the test
// yields an Int whatever it examines.
int EXPR_UNARY_ISNULL::DeriveInfo(FieldInfo* info) {
    if (int rc = EXPR_UNARY::DeriveInfo(info))
        return rc;
    set_int_info(info);
    return 0;
}

int EXPR_UNARY_ISNULL::Apply(VAL_ENTRY* val) {
    if (!val->Null())
        return store_truth(ResultAddr(), 0, not_flag);
    // A NULL may only mean that the column has not been read yet, so 1 is stored only when the
    // operand needs no field data. A non-NULL value was already answered above without asking.
    if (expr->NeedsFieldData())
        return store_truth(ResultAddr(), -1, not_flag);
    return store_truth(ResultAddr(), 1, not_flag);
}

EXPR* EXPR_UNARY_ISNULL::BuildExprItem(ExprStack& stack) {
    return BuildOperand(stack, "EXPR_UNARY_ISNULL");
}

EXPR* EXPR_UNARY_ISNULL::Negate(ExprStack& stack, EXPR* not_node) {
    return negate_not_flag(stack, this, not_node, &not_flag);
}

void EXPR_UNARY_ISNULL::Dump(char* buffer, int* length) {
    DumpPrefix(buffer, length, "");
    dump_append(buffer, length, "%s", not_flag ? " IS NOT NULL" : " IS NULL");
}
