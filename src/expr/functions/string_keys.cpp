// The index keys the string functions offer: UCASE and LCASE of a key column are its
// case-folded key; LEFT(column, n) and SUBSTRING(column, 1, n) with a constant n above 0 are a
// prefix of n characters. Wrappers nest; the shortest prefix wins.
#include "engine/util/panic.h"
#include "expr/functions/string_scalar.h"
#include "expr/functions/string_slots.h"
#include "expr/optim_key.h"
#include "expr/values/val_entry.h"

namespace {

// Slot idx's constant Int, false when the slot is not constant or cannot be read as an Int. Only
// a number is read: this is a probe, and reading anything else (a placeholder not bound yet, as at
// prepare, or a text) would record a failure that refuses a sound statement.
bool const_slot_int(EXPR_UNARY_MULTPARAM& node, int32_t idx, int32_t* out) {
    EXPR* slot = node.Param(idx);
    if (slot == nullptr)
        PANIC(idx == 0 ? "Param(0)" : "Param(1)");
    if (!slot->IsConstExpr() || !slot->IsResultConst())
        return false;
    VAL_ENTRY* v = node.ParamValue(idx);
    if (v->ValType() != FldType_Int && v->ValType() != FldType_Double)
        return false;
    return v->GetInt(out) == 0;
}

} // namespace

bool EXPR_SCALAR_CASE_FOLD::GetKeyInfo(OptimKeyInfo* key, IdxHdl occ) {
    if (expr == nullptr)
        PANIC("Expr()");
    if (!expr->GetKeyInfo(key, occ))
        return false;
    key->AddCaseFold();
    return true;
}

bool EXPR_SCALAR_LEFT::GetKeyInfo(OptimKeyInfo* key, IdxHdl occ) {
    if (expr == nullptr)
        PANIC("Expr()");
    int32_t n = 0;
    if (!const_slot_int(*this, 0, &n) || !expr->GetKeyInfo(key, occ) || n <= 0)
        return false;
    key->AddPrefix(n);
    return true;
}

bool EXPR_SCALAR_SUBSTR::GetKeyInfo(OptimKeyInfo* key, IdxHdl occ) {
    if (expr == nullptr)
        PANIC("Expr()");
    int32_t start = 0, n = 0;
    if (!const_slot_int(*this, 0, &start) || !const_slot_int(*this, 1, &n) || !expr->GetKeyInfo(key, occ))
        return false;
    if (start != 1 || n <= 0)
        return false;
    key->AddPrefix(n);
    return true;
}
