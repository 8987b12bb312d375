// BETWEEN and IN: evaluation under three-valued logic, derivation, texts and copies.
#include "expr/predicates/between_in.h"

#include <new>

#include "engine/util/panic.h"
#include "expr/dump_text.h"
#include "expr/expr_status.h"
#include "expr/predicates/predicate_common.h"

namespace {

// The text of slot idx; an empty slot panics with name.
void dump_slot(EXPR_UNARY_MULTPARAM& node, int32_t idx, const char* name, char* buffer, int* length) {
    EXPR* e = node.Param(idx);
    if (e == nullptr)
        PANIC(name);
    e->Dump(buffer, length);
}

} // namespace

EXPR_REL_BETWEEN::EXPR_REL_BETWEEN(bool not_flag)
    : EXPR_UNARY_MULTPARAM(Expr_REL_BETWEEN, 2), not_flag(not_flag) {
    SetParamType(0, PARAM::Type_Any);
    SetParamType(1, PARAM::Type_Any);
}

// In the prepare mode no node is built and the slots are handled directly. Otherwise the new node
// must exist in *out before CopySlots can fill its slots, and the NOT flag travels through the
// constructor.
int EXPR_REL_BETWEEN::Copy(ExprPtr* out, uint32_t mode) {
    if (mode != COPY_PREPARE) {
        if (int rc = new_copy_node<EXPR_REL_BETWEEN>(out, not_flag))
            return rc;
    }
    return CopySlots(out, mode);
}

int EXPR_REL_BETWEEN::DeriveInfo(FieldInfo* info) {
    return derive_slot_compare(*this, info);
}

// Takes the bounds in order and stops at the first false side, so the upper bound is not compared
// when x lies below the lower one. Without NOT, 9 BETWEEN NULL AND 5 sets null_lo, then gets k > 0
// and answers 0; 3 BETWEEN NULL AND 5 finds no false side and answers -1, unknown.
int EXPR_REL_BETWEEN::Apply(VAL_ENTRY* x) {
    if (int rc = EvalParam())
        return rc;
    // x >= lo AND x <= hi: a false side decides, else a NULL side leaves it unknown.
    bool null_lo = false;
    int k = 0;
    if (int rc = compare_or_null(x, ParamValue(0), &null_lo, &k))
        return rc;
    if (!null_lo && k < 0)
        return store_truth(ResultAddr(), 0, not_flag);
    bool null_hi = false;
    if (int rc = compare_or_null(x, ParamValue(1), &null_hi, &k))
        return rc;
    // k is shared by both comparisons, so it counts only when null_hi is clear; otherwise it may
    // still hold the answer for the lower bound.
    if (!null_hi && k > 0)
        return store_truth(ResultAddr(), 0, not_flag);
    return store_truth(ResultAddr(), null_lo || null_hi ? -1 : 1, not_flag);
}

EXPR* EXPR_REL_BETWEEN::BuildExprItem(ExprStack& stack) {
    return BuildSlots(stack, "EXPR_REL_BETWEEN");
}

// The flag is passed by address so that a NOT can be absorbed in place; a comparison node is
// instead replaced by one of another class.
EXPR* EXPR_REL_BETWEEN::Negate(ExprStack& stack, EXPR* not_node) {
    return negate_not_flag(stack, this, not_node, &not_flag);
}

void EXPR_REL_BETWEEN::Dump(char* buffer, int* length) {
    DumpPrefix(buffer, length, "");
    dump_append(buffer, length, "%s", not_flag ? " NOT BETWEEN " : " BETWEEN ");
    dump_slot(*this, 0, "Param(0)", buffer, length);
    dump_append(buffer, length, " AND ");
    dump_slot(*this, 1, "Param(1)", buffer, length);
}

EXPR_REL_IN::EXPR_REL_IN(int32_t n, bool not_flag)
    : EXPR_UNARY_MULTPARAM(Expr_REL_IN, n), not_flag(not_flag) {
    for (int32_t i = 0; i < n; i++)
        SetParamType(i, PARAM::Type_Any);
}

// The new node is made with the current count, so it has a slot for each value, those from
// AddValue included, before CopySlots fills them.
int EXPR_REL_IN::Copy(ExprPtr* out, uint32_t mode) {
    if (mode != COPY_PREPARE) {
        if (int rc = new_copy_node<EXPR_REL_IN>(out, count, not_flag))
            return rc;
    }
    return CopySlots(out, mode);
}

int EXPR_REL_IN::DeriveInfo(FieldInfo* info) {
    return derive_slot_compare(*this, info);
}

int EXPR_REL_IN::Apply(VAL_ENTRY* x) {
    if (int rc = EvalParam())
        return rc;
    // With no values the loop would not notice a NULL subject, so it is tested here: NULL gives
    // -1, anything else 0, before not_flag is applied.
    if (count == 0)
        return store_truth(ResultAddr(), x->Null() ? -1 : 0, not_flag);
    bool null_seen = false;
    for (int32_t i = 0; i < count; i++) {
        bool null_pair = false;
        int k = 0;
        if (int rc = compare_or_null(x, ParamValue(i), &null_pair, &k))
            return rc;
        // A NULL pair is only remembered, since a later value may still match: 3 IN (1, NULL, 3)
        // answers 1, while 2 IN (1, NULL, 3) runs to the end and answers -1.
        if (null_pair)
            null_seen = true;
        else if (k == 0)
            return store_truth(ResultAddr(), 1, not_flag);
    }
    return store_truth(ResultAddr(), null_seen ? -1 : 0, not_flag);
}

EXPR* EXPR_REL_IN::BuildExprItem(ExprStack& stack) {
    return BuildSlots(stack, "EXPR_REL_IN");
}

EXPR* EXPR_REL_IN::Negate(ExprStack& stack, EXPR* not_node) {
    return negate_not_flag(stack, this, not_node, &not_flag);
}

void EXPR_REL_IN::Dump(char* buffer, int* length) {
    DumpPrefix(buffer, length, "");
    dump_append(buffer, length, "%s", not_flag ? " NOT IN (" : " IN (");
    for (int32_t i = 0; i < count; i++) {
        if (i > 0)
            dump_append(buffer, length, ", ");
        dump_slot(*this, i, "Param(idx)", buffer, length);
    }
    dump_append(buffer, length, ")");
}

// Each call allocates an array one slot larger and moves the old slots across, so pointers to
// earlier PARAM objects do not survive it. Going from 2 to 3 values moves slots 0 and 1 and fills
// slot 2.
void EXPR_REL_IN::AddValue(ExprPtr value) {
    if (value == nullptr)
        PANIC("nval");
    std::unique_ptr<PARAM[]> grown(new (std::nothrow) PARAM[static_cast<size_t>(count) + 1]);
    if (grown == nullptr)
        PANIC("new_param");
    for (int32_t i = 0; i < count; i++)
        grown[i] = std::move(param[i]);
    // The old array is freed here; count must rise before SetParam so that count - 1 names the new
    // slot.
    param = std::move(grown);
    count++;
    SetParam(count - 1, std::move(value));
    SetParamType(count - 1, PARAM::Type_Any);
}
