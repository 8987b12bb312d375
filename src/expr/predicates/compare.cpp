// The comparison nodes: evaluation, derivation with the one literal conversion, NOT folding and
// texts.
#include "expr/predicates/compare.h"

#include <new>

#include "engine/util/panic.h"
#include "expr/values/val_setup.h"
#include "expr/values/val_type_rules.h"

namespace {

const RelOpInfo kRelOps[] = {
    {Expr_REL_EQ, "EXPR_REL_EQ", "=", Expr_REL_NE, Expr_REL_EQ},
    {Expr_REL_NE, "EXPR_REL_NE", "<>", Expr_REL_EQ, Expr_REL_NE},
    {Expr_REL_LT, "EXPR_REL_LT", "<", Expr_REL_GE, Expr_REL_GT},
    {Expr_REL_LE, "EXPR_REL_LE", "<=", Expr_REL_GT, Expr_REL_GE},
    {Expr_REL_GT, "EXPR_REL_GT", ">", Expr_REL_LE, Expr_REL_LT},
    {Expr_REL_GE, "EXPR_REL_GE", ">=", Expr_REL_LT, Expr_REL_LE},
};

// The stored truth value of a three-way answer k (-1, 0, 1) under the operator code.
int32_t rel_truth(uint16_t code, int k) {
    switch (code) {
    case Expr_REL_EQ:
        return k == 0;
    case Expr_REL_NE:
        return k;
    case Expr_REL_LT:
        return k < 0;
    case Expr_REL_LE:
        return k <= 0;
    case Expr_REL_GT:
        return k > 0;
    case Expr_REL_GE:
        return k >= 0;
    default:
        PANIC("invalid op-code");
    }
}

// Converts the operand in *slot when it is a string literal and the other side is a number or a
// date kind: as a date or time when other_is_date, else as a number.
int convert_against(ExprPtr* slot, FieldInfo* info, bool other_is_date) {
    return other_is_date ? convert_literal_datetime(slot, info) : convert_literal_number(slot, info);
}

} // namespace

const RelOpInfo& rel_op_info(uint16_t code) {
    if (code < Expr_REL_EQ || code > Expr_REL_GE)
        PANIC("invalid op-code");
    return kRelOps[code - Expr_REL_EQ];
}

ExprPtr new_rel_node(uint16_t code) {
    switch (rel_op_info(code).code) {
    case Expr_REL_EQ:
        return ExprPtr(new (std::nothrow) EXPR_REL_EQ());
    case Expr_REL_NE:
        return ExprPtr(new (std::nothrow) EXPR_REL_NE());
    case Expr_REL_LT:
        return ExprPtr(new (std::nothrow) EXPR_REL_LT());
    case Expr_REL_LE:
        return ExprPtr(new (std::nothrow) EXPR_REL_LE());
    case Expr_REL_GT:
        return ExprPtr(new (std::nothrow) EXPR_REL_GT());
    default:
        return ExprPtr(new (std::nothrow) EXPR_REL_GE());
    }
}

int EXPR_BINARY_REL::Apply(VAL_ENTRY* lval, VAL_ENTRY* rval) {
    if (lval->IsNullAgainst(rval) || rval->IsNullAgainst(lval))
        return SetupINT_VAL(ResultAddr());
    int k = 0;
    if (int rc = lval->Compare(rval, &k))
        return rc;
    return SetupINT_VAL(ResultAddr(), rel_truth(ExprType(), k));
}

int EXPR_BINARY_REL::DeriveInfo(FieldInfo* info) {
    if (info == nullptr)
        PANIC("info");
    FieldInfo linfo;
    FieldInfo rinfo;
    if (int rc = DeriveOperands(&linfo, &rinfo))
        return rc;
    // The rule may overwrite the left description on a clash; the conversion starts from the
    // operands' own.
    FieldInfo lsaved = linfo;
    int rc = compare_type_info(&linfo, &rinfo);
    if (rc != 0) {
        linfo = lsaved;
        bool ldate = false;
        bool rdate = false;
        bool lnum = is_number_or_date(&linfo, &ldate);
        bool rnum = is_number_or_date(&rinfo, &rdate);
        if (rnum) {
            if (int conv = convert_against(&left, &linfo, rdate))
                return conv;
        }
        if (lnum) {
            if (int conv = convert_against(&right, &rinfo, ldate))
                return conv;
        }
        if (lnum || rnum)
            rc = compare_type_info(&linfo, &rinfo);
    }
    if (rc != 0)
        return expr_fail(Q_INVEXPR, "rc", __FILE__, __LINE__, "argument type clash in '%s' expression",
                         rel_op_info(ExprType()).text);
    set_int_info(info);
    return 0;
}

EXPR* EXPR_BINARY_REL::BuildExprItem(ExprStack& stack) {
    return BuildOperands(stack, rel_op_info(ExprType()).class_name);
}

EXPR* EXPR_BINARY_REL::Negate(ExprStack& stack, EXPR* not_node) {
    if (not_node == nullptr || not_node->ExprType() != Expr_UNARY_NOT)
        return nullptr;
    if (stack.empty() || stack.back().get() != this)
        PANIC("stack.pop()");
    ExprPtr replacement = new_rel_node(rel_op_info(ExprType()).complement);
    if (replacement == nullptr)
        PANIC("new_expr");
    // This node leaves the stack and is deleted here; nothing of it is used afterwards.
    ExprPtr self = std::move(stack.back());
    stack.pop_back();
    self.reset();
    return replacement.release();
}

void EXPR_BINARY_REL::Dump(char* buffer, int* length) {
    DumpInfix(buffer, length, rel_op_info(ExprType()).text);
}
