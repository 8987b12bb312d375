// Operators of the case tables that build the numeric function nodes, named by their SQL
// keywords (both spellings where there are two). RAND is RAND() and RAND1 is RAND(seed).
#include "expr/functions/num_funcs.h"
#include "expr/harness/ops.h"

namespace expr_test {
namespace {

// Puts the numeric functions within reach of the case tables: a static table maps each token to a
// maker and an operand count, and a registration object adds that table to the shared registry
// during static initialisation. find_op then finds the entry by name, make_op calls its maker, and
// build_op attaches the operands. RAND1 has its own maker because its node is constructed with the
// argument 1, while make_node can only default-construct.
ExprPtr make_rand1(const OpEntry&, const std::string&) {
    return ExprPtr(new EXPR_SCALAR_RAND(1));
}

// The arity must match what the built node accepts, or build_op reports that the operator cannot
// take its operands. Two names may share a node class, as BAND and BITAND do. The apply functions
// and result type serve the generic test nodes only, so they stay null and FldType_Invalid here.
const OpEntry kNumericOps[] = {
    {"ABS", 1, make_node<EXPR_SCALAR_ABS>, nullptr, nullptr, FldType_Invalid},
    {"ACOS", 1, make_node<EXPR_SCALAR_ACOS>, nullptr, nullptr, FldType_Invalid},
    {"ASIN", 1, make_node<EXPR_SCALAR_ASIN>, nullptr, nullptr, FldType_Invalid},
    {"ATAN", 1, make_node<EXPR_SCALAR_ATAN>, nullptr, nullptr, FldType_Invalid},
    {"ATAN2", 2, make_node<EXPR_SCALAR_ATAN2>, nullptr, nullptr, FldType_Invalid},
    {"BAND", 2, make_node<EXPR_SCALAR_BAND>, nullptr, nullptr, FldType_Invalid},
    {"BITAND", 2, make_node<EXPR_SCALAR_BAND>, nullptr, nullptr, FldType_Invalid},
    {"BIT", 2, make_node<EXPR_SCALAR_BIT>, nullptr, nullptr, FldType_Invalid},
    {"CEILING", 1, make_node<EXPR_SCALAR_CEIL>, nullptr, nullptr, FldType_Invalid},
    {"CEIL", 1, make_node<EXPR_SCALAR_CEIL>, nullptr, nullptr, FldType_Invalid},
    {"COS", 1, make_node<EXPR_SCALAR_COS>, nullptr, nullptr, FldType_Invalid},
    {"COT", 1, make_node<EXPR_SCALAR_COT>, nullptr, nullptr, FldType_Invalid},
    {"DEGREES", 1, make_node<EXPR_SCALAR_DEG>, nullptr, nullptr, FldType_Invalid},
    {"DIV", 2, make_node<EXPR_SCALAR_DIV>, nullptr, nullptr, FldType_Invalid},
    {"EXP", 1, make_node<EXPR_SCALAR_EXP>, nullptr, nullptr, FldType_Invalid},
    {"FLOOR", 1, make_node<EXPR_SCALAR_FLOOR>, nullptr, nullptr, FldType_Invalid},
    {"LOG", 1, make_node<EXPR_SCALAR_LOG>, nullptr, nullptr, FldType_Invalid},
    {"LOG10", 1, make_node<EXPR_SCALAR_LOG10>, nullptr, nullptr, FldType_Invalid},
    {"MOD", 2, make_node<EXPR_SCALAR_MOD>, nullptr, nullptr, FldType_Invalid},
    {"PI", 0, make_node<EXPR_SCALAR_PI>, nullptr, nullptr, FldType_Invalid},
    {"POWER", 2, make_node<EXPR_SCALAR_POW>, nullptr, nullptr, FldType_Invalid},
    {"RADIANS", 1, make_node<EXPR_SCALAR_RAD>, nullptr, nullptr, FldType_Invalid},
    {"RAND", 0, make_node<EXPR_SCALAR_RAND>, nullptr, nullptr, FldType_Invalid},
    {"RAND1", 1, make_rand1, nullptr, nullptr, FldType_Invalid},
    {"ROUND", 2, make_node<EXPR_SCALAR_ROUND>, nullptr, nullptr, FldType_Invalid},
    {"SIGN", 1, make_node<EXPR_SCALAR_SIGN>, nullptr, nullptr, FldType_Invalid},
    {"SIN", 1, make_node<EXPR_SCALAR_SIN>, nullptr, nullptr, FldType_Invalid},
    {"SQRT", 1, make_node<EXPR_SCALAR_SQRT>, nullptr, nullptr, FldType_Invalid},
    {"TAN", 1, make_node<EXPR_SCALAR_TAN>, nullptr, nullptr, FldType_Invalid},
    {"TRUNCATE", 2, make_node<EXPR_SCALAR_TRUNC>, nullptr, nullptr, FldType_Invalid},
};

// The registry keeps a pointer to the table, not a copy, so the table needs static storage.
const OpRegistration kNumericRegistration(kNumericOps, sizeof kNumericOps / sizeof kNumericOps[0]);

} // namespace
} // namespace expr_test
