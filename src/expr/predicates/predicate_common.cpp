// The shared parts of the predicates with a NOT flag.
#include "expr/predicates/predicate_common.h"

#include "engine/util/panic.h"
#include "expr/expr_status.h"
#include "expr/values/val_setup.h"
#include "expr/values/val_type_rules.h"

// The fold works only while the predicate sits on top of the stack, as popping takes nothing but
// the top. A node that is not a NOT, or a null one, leaves the stack and the flag untouched.
EXPR* negate_not_flag(ExprStack& stack, EXPR* self, EXPR* not_node, bool* not_flag) {
    if (not_node == nullptr || not_node->ExprType() != Expr_UNARY_NOT)
        return nullptr;
    if (stack.empty() || stack.back().get() != self)
        PANIC("new_expr");
    (void)stack.back().release();
    // The entry was emptied by release first, so popping it does not destroy self.
    stack.pop_back();
    *not_flag = !*not_flag;
    return self;
}

int compare_or_null(VAL_ENTRY* x, VAL_ENTRY* v, bool* null_out, int* k) {
    // Each value is asked about the other, since either side alone can make the pair NULL. In that
    // case *k stays unset, so the caller must look at *null_out before reading it.
    if (x->IsNullAgainst(v) || v->IsNullAgainst(x)) {
        *null_out = true;
        return 0;
    }
    if (int rc = x->Compare(v, k))
        return rc;
    *null_out = false;
    return 0;
}

int store_truth(ValPtr* result, int t, bool not_flag) {
    // NULL leaves before the flag is applied, so a negated unknown stays unknown.
    if (t < 0)
        return SetupINT_VAL(result);
    // The inequality flips the truth under NOT: t = 1 with not_flag set stores 0, and t = 0 with
    // not_flag set stores 1.
    return SetupINT_VAL(result, (t != 0) != not_flag ? 1 : 0);
}

namespace {

// One pass of the slot check; convert: the retry, which converts string literals first. A type
// clash sets *clash; a failure of an operand's own derivation or conversion is returned.
int check_slots(EXPR_UNARY_MULTPARAM& node, FieldInfo* subject, bool convert, bool* clash) {
    *clash = false;
    if (int rc = node.expr->Info(subject))
        return rc;
    if (convert) {
        // The subject is converted before it is classified below, so the slots are converted to
        // suit its new kind rather than the string it was.
        if (int rc = convert_literal_number(&node.expr, subject))
            return rc;
    }
    bool subject_date = false;
    bool subject_number = is_number_or_date(subject, &subject_date);
    for (int32_t i = 0; i < node.count; i++) {
        if (node.Param(i) == nullptr)
            PANIC("param[idx].expr");
        if (node.param[i].type != PARAM::Type_Any)
            PANIC("param[idx].type == PARAM::Type_Any");
        FieldInfo slot;
        if (int rc = node.param[i].expr->Info(&slot))
            return rc;
        if (convert) {
            int rc = subject_number && subject_date ? convert_literal_datetime(&node.param[i].expr, &slot)
                                                    : convert_literal_number(&node.param[i].expr, &slot);
            if (rc != 0)
                return rc;
        }
        // The rule may overwrite its left description; each slot meets the subject's own.
        FieldInfo left = *subject;
        // A clash is reported through *clash with status 0, which lets the caller tell it from a
        // real failure and try again. The first clashing slot ends the pass, so later slots are
        // neither checked nor converted.
        if (compare_type_info(&left, &slot) != 0) {
            *clash = true;
            return 0;
        }
    }
    return 0;
}

} // namespace

int derive_slot_compare(EXPR_UNARY_MULTPARAM& node, FieldInfo* info) {
    if (info == nullptr)
        PANIC("info");
    if (node.expr == nullptr)
        PANIC("Expr()");
    FieldInfo subject;
    bool clash = false;
    if (int rc = check_slots(node, &subject, false, &clash))
        return rc;
    // The first pass converts nothing, so operands that already compare keep their literals as
    // written.
    if (clash) {
        if (int rc = check_slots(node, &subject, true, &clash))
            return rc;
    }
    if (clash)
        return expr_fail(Q_INVEXPR, "rc", __FILE__, __LINE__, "argument type clash");
    set_int_info(info);
    return 0;
}
