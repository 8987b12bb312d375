// The arithmetic and concatenation nodes.
#include "expr/expr_arith.h"

#include "engine/util/panic.h"
#include "expr/values/val_entry.h"
#include "expr/values/val_type_rules.h"

namespace {

// Derives the result types of arithmetic and concatenation nodes and computes their values,
// negation included. DeriveInfo applies a type rule to both operand descriptions during
// preparation; at evaluation Apply hands the operand values to the value's own operation, together
// with the place for the result. The four arithmetic classes share derivation, building and
// dumping, and the type code selects their texts.
const char* arith_operator(uint16_t code) {
    switch (code) {
    case Expr_BINARY_ADD:
        return "+";
    case Expr_BINARY_SUB:
        return "-";
    case Expr_BINARY_MUL:
        return "*";
    case Expr_BINARY_DIV:
        return "/";
    default:
        PANIC("invalid binary operator");
    }
}

const char* arith_class(uint16_t code) {
    switch (code) {
    case Expr_BINARY_ADD:
        return "EXPR_BINARY_ADD";
    case Expr_BINARY_SUB:
        return "EXPR_BINARY_SUB";
    case Expr_BINARY_MUL:
        return "EXPR_BINARY_MUL";
    case Expr_BINARY_DIV:
        return "EXPR_BINARY_DIV";
    default:
        PANIC("invalid binary operator");
    }
}

// Gives FldType_Invalid, the default of info_type, when no type is forced on the node.
FieldType forced(const EXPR& node) {
    return static_cast<FieldType>(node.meta.info_type);
}

} // namespace

int EXPR_BINARY_ARITH::DeriveInfo(FieldInfo* info) {
    if (info == nullptr)
        PANIC("info");
    if (left == nullptr)
        PANIC("left");
    if (right == nullptr)
        PANIC("right");
    FieldInfo rinfo;
    if (int rc = DeriveOperands(info, &rinfo))
        return rc;
    // The rule may overwrite the left description on a clash; the retry starts from the operands'.
    FieldInfo linfo = *info;
    int rc = arith_type_info(info, &rinfo);
    if (rc == 0)
        return 0;
    // Only a type clash, Q_INVEXPR, earns a retry; other statuses go straight to the plain failure
    // at the end.
    if (rc == Q_INVEXPR) {
        *info = linfo;
        // Passes the slot rather than the node, so the conversion can replace the literal held
        // there; its own failure status is returned as it is.
        if (int conv = convert_literal_number(&left, info))
            return conv;
        if (int conv = convert_literal_number(&right, &rinfo))
            return conv;
        rc = arith_type_info(info, &rinfo);
        if (rc == 0)
            return 0;
        // A second clash is final, and the message names the operator, such as '+' for an
        // addition.
        if (rc == Q_INVEXPR)
            return expr_fail(rc, "rc", __FILE__, __LINE__, "'%s' operator requires numeric arguments",
                             arith_operator(ExprType()));
    }
    return expr_fail(rc, "rc", __FILE__, __LINE__, nullptr);
}

EXPR* EXPR_BINARY_ARITH::BuildExprItem(ExprStack& stack) {
    // Operands come off the stack right first, because the nodes lie in postfix order.
    return BuildOperands(stack, arith_class(ExprType()));
}

void EXPR_BINARY_ARITH::Dump(char* buffer, int* length) {
    DumpInfix(buffer, length, arith_operator(ExprType()));
}

int EXPR_BINARY_ADD::Apply(VAL_ENTRY* lval, VAL_ENTRY* rval) {
    return lval->Add(rval, &result, forced(*this));
}

int EXPR_BINARY_SUB::Apply(VAL_ENTRY* lval, VAL_ENTRY* rval) {
    return lval->Sub(rval, &result, forced(*this));
}

int EXPR_BINARY_MUL::Apply(VAL_ENTRY* lval, VAL_ENTRY* rval) {
    return lval->Mul(rval, &result, forced(*this));
}

int EXPR_BINARY_DIV::Apply(VAL_ENTRY* lval, VAL_ENTRY* rval) {
    return lval->Div(rval, &result, forced(*this));
}

int EXPR_BINARY_CAT::DeriveInfo(FieldInfo* info) {
    if (info == nullptr)
        PANIC("info");
    if (left == nullptr)
        PANIC("Left()");
    if (right == nullptr)
        PANIC("Right()");
    FieldInfo rinfo;
    if (int rc = DeriveOperands(info, &rinfo))
        return rc;
    FieldInfo linfo = *info;
    int rc = cat_type_info(info, &rinfo);
    // With two unbound parameters a refusal by the rule is dropped and the left description
    // restored, so the node stays FldType_Param instead of failing.
    bool both_unbound = linfo.type == FldType_Param && rinfo.type == FldType_Param;
    if (rc != 0 && both_unbound) {
        *info = linfo;
        rc = 0;
    }
    if (rc == 0) {
        // The result holds both texts and one terminator.
        info->display_width += rinfo.display_width;
        // Adds the right display width, not its storage length, which would count a second
        // terminator: 3 wide in 4 bytes and 5 wide in 6 give 8 wide in 9.
        info->storage_length += rinfo.display_width;
        return 0;
    }
    if (rc == Q_INVEXPR)
        return expr_fail(rc, "rc", __FILE__, __LINE__, "'&' operator requires string arguments");
    return expr_fail(rc, "rc", __FILE__, __LINE__, nullptr);
}

int EXPR_BINARY_CAT::Apply(VAL_ENTRY* lval, VAL_ENTRY* rval) {
    // Unlike the arithmetic nodes, passes no forced type, since the value is always a string.
    return lval->Cat(rval, ResultAddr(), FldType_Invalid);
}

EXPR* EXPR_BINARY_CAT::BuildExprItem(ExprStack& stack) {
    return BuildOperands(stack, "EXPR_BINARY_CAT");
}

void EXPR_BINARY_CAT::Dump(char* buffer, int* length) {
    DumpInfix(buffer, length, "&");
}

int EXPR_UNARY_NEG::Apply(VAL_ENTRY* val) {
    return val->Neg(ResultAddr(), forced(*this));
}

EXPR* EXPR_UNARY_NEG::BuildExprItem(ExprStack& stack) {
    return BuildOperand(stack, "EXPR_UNARY_NEG");
}

void EXPR_UNARY_NEG::Dump(char* buffer, int* length) {
    DumpPrefix(buffer, length, "-");
}
