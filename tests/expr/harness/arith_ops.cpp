// Operators of the case tables for the value arithmetic: add, sub, mul, div, cat (two operands)
// and neg (one), each calling the left value's operation with the requested type of the token's
// argument ("add:string"; none: the natural type).
#include <string>

#include "expr/expr.h"
#include "expr/harness/literal.h"
#include "expr/harness/ops.h"
#include "expr/values/val_entry.h"

namespace expr_test {
namespace {

int op_add(EXPR& node, VAL_ENTRY* l, VAL_ENTRY* r, const std::string& arg) {
    return l->Add(r, node.ResultAddr(), type_word(arg));
}

int op_sub(EXPR& node, VAL_ENTRY* l, VAL_ENTRY* r, const std::string& arg) {
    return l->Sub(r, node.ResultAddr(), type_word(arg));
}

int op_mul(EXPR& node, VAL_ENTRY* l, VAL_ENTRY* r, const std::string& arg) {
    return l->Mul(r, node.ResultAddr(), type_word(arg));
}

int op_div(EXPR& node, VAL_ENTRY* l, VAL_ENTRY* r, const std::string& arg) {
    return l->Div(r, node.ResultAddr(), type_word(arg));
}

int op_cat(EXPR& node, VAL_ENTRY* l, VAL_ENTRY* r, const std::string& arg) {
    return l->Cat(r, node.ResultAddr(), type_word(arg));
}

int op_neg(EXPR& node, VAL_ENTRY* v, const std::string& arg) {
    return v->Neg(node.ResultAddr(), type_word(arg));
}

const OpEntry kArithOps[] = {
    {"add", 2, nullptr, nullptr, op_add, FldType_Invalid},
    {"sub", 2, nullptr, nullptr, op_sub, FldType_Invalid},
    {"mul", 2, nullptr, nullptr, op_mul, FldType_Invalid},
    {"div", 2, nullptr, nullptr, op_div, FldType_Invalid},
    {"cat", 2, nullptr, nullptr, op_cat, FldType_String},
    {"neg", 1, nullptr, op_neg, nullptr, FldType_Invalid},
};

const OpRegistration kArithRegistration(kArithOps, sizeof kArithOps / sizeof kArithOps[0]);

} // namespace
} // namespace expr_test
