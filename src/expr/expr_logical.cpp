// The logical nodes: truth tables, derivation, NOT folding, optimiser answers and texts.
#include "expr/expr_logical.h"

#include "common/gdebug.h"
#include "engine/util/panic.h"
#include "expr/values/val_entry.h"
#include "expr/values/val_setup.h"
#include "expr/values/val_type_rules.h"

namespace {

// Indexed by (l + 1) * 3 + (r + 1) over the truth values -1 (NULL), 0, 1; -1 means NULL.
const int32_t kAndTable[9] = {-1, 0, -1, 0, 0, 0, -1, 0, 1};
// A true side settles OR even against NULL: NULL OR true is l = -1, r = 1, index 2, which holds 1,
// while NULL OR false at index 1 stays -1.
const int32_t kOrTable[9] = {-1, -1, 1, -1, 0, 1, 1, 1, 1};
// XOR has no deciding side, so each index with a NULL on either side (0, 1, 2, 3 and 6) holds -1;
// true XOR true is index 8 and gives 0.
const int32_t kXorTable[9] = {-1, -1, -1, -1, 0, 1, -1, 1, 0};

const char* cond_name(uint16_t code) {
    switch (code) {
    case Expr_COND_AND:
        return "AND";
    case Expr_COND_OR:
        return "OR";
    case Expr_COND_XOR:
        return "XOR";
    default:
        PANIC("invalid conditional operator");
    }
}

const int32_t* cond_table(uint16_t code) {
    switch (code) {
    case Expr_COND_AND:
        return kAndTable;
    case Expr_COND_OR:
        return kOrTable;
    case Expr_COND_XOR:
        return kXorTable;
    default:
        PANIC("invalid conditional operator");
    }
}

// The cast is unchecked: callers must have made sure that v is an Int, as EvalOperands does. NULL
// is tested first, so the stored number counts only when there is one.
int truth(VAL_ENTRY* v) {
    if (v->Null())
        return -1;
    return static_cast<INT_VAL_ENTRY*>(v)->value != 0 ? 1 : 0;
}

} // namespace

// Both types are checked before either truth value is taken, because truth() casts without
// looking. On failure *l and *r are left as the caller set them.
int EXPR_BINARY_COND::EvalOperands(VAL_ENTRY* lval, VAL_ENTRY* rval, int* l, int* r) {
    if (lval->ValType() != FldType_Int || rval->ValType() != FldType_Int)
        return EXPR_FAIL(Q_INVEXPR, "conditional expression requires integer arguments");
    *l = truth(lval);
    *r = truth(rval);
    return 0;
}

int EXPR_BINARY_COND::Apply(VAL_ENTRY* lval, VAL_ENTRY* rval) {
    int l = 0;
    int r = 0;
    if (int rc = EvalOperands(lval, rval, &l, &r))
        return rc;
    // For 5 AND NULL the truth values are 1 and -1, so the index is 2 * 3 + 0 = 6 and kAndTable[6]
    // is -1: the result is NULL. Adding 1 shifts -1..1 to 0..2, which keeps the index within 0..8.
    int32_t v = cond_table(ExprType())[(l + 1) * 3 + (r + 1)];
    if (v < 0)
        return SetupINT_VAL(ResultAddr());
    return SetupINT_VAL(ResultAddr(), v);
}

int EXPR_BINARY_COND::DeriveInfo(FieldInfo* info) {
    if (info == nullptr)
        PANIC("info");
    if (left == nullptr)
        PANIC("Left()");
    if (right == nullptr)
        PANIC("Right()");
    FieldInfo linfo;
    FieldInfo rinfo;
    if (int rc = DeriveOperands(&linfo, &rinfo))
        return rc;
    // logical_type_info gets linfo by pointer, so the second attempt starts from this copy of the
    // left operand's own type.
    FieldInfo lsaved = linfo;
    int rc = logical_type_info(&linfo, &rinfo);
    // Literals are converted only after the operands' own types were refused. The conversion takes
    // the address of the operand pointer, so do not hold on to left or right across it. There is
    // one retry; a second refusal is reported below.
    if (rc == Q_INVEXPR) {
        linfo = lsaved;
        if (int conv = convert_literal_number(&left, &linfo))
            return conv;
        if (int conv = convert_literal_number(&right, &rinfo))
            return conv;
        rc = logical_type_info(&linfo, &rinfo);
    }
    if (rc == 0) {
        set_int_info(info);
        return 0;
    }
    // Only a type refusal gets the text naming the operator; other codes are passed on without a
    // message.
    if (rc == Q_INVEXPR)
        return expr_fail(rc, "rc", __FILE__, __LINE__, "'%s' operator requires integer arguments",
                         cond_name(ExprType()));
    return expr_fail(rc, "rc", __FILE__, __LINE__, nullptr);
}

EXPR* EXPR_BINARY_COND::BuildExprItem(ExprStack& stack) {
    switch (ExprType()) {
    case Expr_COND_AND:
        return BuildOperands(stack, "EXPR_COND_AND");
    case Expr_COND_OR:
        return BuildOperands(stack, "EXPR_COND_OR");
    // Each code other than AND and OR lands here. The name serves the trace line alone, as the
    // operands are popped the same way for all three, right before left.
    default:
        return BuildOperands(stack, "EXPR_COND_XOR");
    }
}

void EXPR_BINARY_COND::Dump(char* buffer, int* length) {
    DumpInfix(buffer, length, cond_name(ExprType()));
}

bool EXPR_COND_OR::Optimize(QueryHooks*, IdxHdl occ) {
    gdebug_printf('O', 3, "EXPR_COND_OR::Optimize(occ_idx=%d) --> cannot optimize", occ.occ);
    return false;
}

bool EXPR_COND_XOR::Optimize(QueryHooks*, IdxHdl occ) {
    gdebug_printf('O', 3, "EXPR_COND_XOR::Optimize(occ_idx=%d) --> cannot optimize", occ.occ);
    return false;
}

int EXPR_UNARY_NOT::DeriveInfo(FieldInfo* info) {
    if (info == nullptr)
        PANIC("info");
    if (expr == nullptr)
        PANIC("expr");
    if (int rc = expr->Info(info))
        return rc;
    if (info->type == FldType_Int)
        return 0;
    // A placeholder with no type yet is let through, and Apply checks the type of its value later.
    // Like the other numeric types it is reported as Int, since Apply stores only Ints.
    if (info->type == FldType_Param || is_numeric_type(info->type)) {
        set_int_info(info);
        return 0;
    }
    return EXPR_FAIL(Q_INVEXPR, "NOT operator requires numeric argument");
}

int EXPR_UNARY_NOT::Apply(VAL_ENTRY* val) {
    // The type is checked before NULL, so a NULL of a non-numeric type is an error and not an
    // unknown result.
    if (!is_numeric_type(val->ValType()))
        return EXPR_FAIL(Q_INVEXPR, "NOT operator requires numeric argument");
    // Three-valued: NOT of an unknown value (a no-date value included) stays unknown.
    if (val->Null())
        return SetupINT_VAL(ResultAddr());
    // NOT 0 gives 1 and NOT 5 gives 0: the result is always 0 or 1, not the operand's number.
    return SetupINT_VAL(ResultAddr(), val->IsFalse() ? 1 : 0);
}

bool EXPR_UNARY_NOT::Optimize(QueryHooks*, IdxHdl occ) {
    gdebug_printf('O', 3, "EXPR_UNARY_NOT::Optimize(occ_idx=%d) --> cannot optimize", occ.occ);
    return false;
}

EXPR* EXPR_UNARY_NOT::BuildExprItem(ExprStack& stack) {
    return BuildOperand(stack, "EXPR_UNARY_NOT");
}

// Only looks at the top of the stack. If that node answers null it must still be there, because
// BuildExprItem then pops it as the operand of this NOT.
EXPR* EXPR_UNARY_NOT::FoldNot(ExprStack& stack) {
    if (stack.empty() || stack.back() == nullptr)
        PANIC("next_expr");
    return stack.back()->Negate(stack, this);
}

EXPR* EXPR_UNARY_NOT::Negate(ExprStack& stack, EXPR* not_node) {
    if (not_node == nullptr || not_node->ExprType() != Expr_UNARY_NOT)
        return nullptr;
    if (stack.empty() || stack.back().get() != this)
        PANIC("stack.pop()");
    // This inner NOT cancels the outer one; it is deleted when the function returns, and no
    // member is used after it left the stack.
    ExprPtr inner = std::move(stack.back());
    stack.pop_back();
    if (stack.empty() || stack.back() == nullptr)
        PANIC("next_expr");
    // For NOT NOT NOT a, the outermost NOT is already popped and the second one runs here, so next
    // is the third. It gets its own chance to fold into a; if a declines, the third NOT is
    // returned and later pops a as its operand.
    ExprPtr next = std::move(stack.back());
    stack.pop_back();
    if (EXPR* folded = next->FoldNot(stack))
        return folded;
    // The caller receives ownership through the raw pointer. PopExprItem puts it in its node,
    // which frees the outer NOT at the same moment.
    return next.release();
}

// No brackets are added for the operand; an AND, OR or XOR beneath writes its own, as in NOT (a
// AND b).
void EXPR_UNARY_NOT::Dump(char* buffer, int* length) {
    DumpPrefix(buffer, length, "NOT ");
}
