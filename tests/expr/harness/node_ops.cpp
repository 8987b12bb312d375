// Operators of the case tables that build the real operator nodes: + - * / & (two operands),
// u- (unary minus), AND OR XOR and NOT.
#include "expr/expr_arith.h"
#include "expr/expr_logical.h"
#include "expr/harness/ops.h"

namespace expr_test {
namespace {

const OpEntry kNodeOps[] = {
    {"+", 2, make_node<EXPR_BINARY_ADD>, nullptr, nullptr, FldType_Invalid},
    {"-", 2, make_node<EXPR_BINARY_SUB>, nullptr, nullptr, FldType_Invalid},
    {"*", 2, make_node<EXPR_BINARY_MUL>, nullptr, nullptr, FldType_Invalid},
    {"/", 2, make_node<EXPR_BINARY_DIV>, nullptr, nullptr, FldType_Invalid},
    {"&", 2, make_node<EXPR_BINARY_CAT>, nullptr, nullptr, FldType_Invalid},
    {"u-", 1, make_node<EXPR_UNARY_NEG>, nullptr, nullptr, FldType_Invalid},
    {"AND", 2, make_node<EXPR_COND_AND>, nullptr, nullptr, FldType_Invalid},
    {"OR", 2, make_node<EXPR_COND_OR>, nullptr, nullptr, FldType_Invalid},
    {"XOR", 2, make_node<EXPR_COND_XOR>, nullptr, nullptr, FldType_Invalid},
    {"NOT", 1, make_node<EXPR_UNARY_NOT>, nullptr, nullptr, FldType_Invalid},
};

const OpRegistration kNodeRegistration(kNodeOps, sizeof kNodeOps / sizeof kNodeOps[0]);

} // namespace
} // namespace expr_test
