// Operators of the case tables that build the string function nodes, one token per SQL name
// (LOCATE3 is LOCATE with a start, STRINGFMTn STRINGFMT of n arguments, STRINGFMT of two). Function tokens
// take their operand, then their slots.
#include "expr/functions/string_scalar.h"
#include "expr/functions/string_slots.h"
#include "expr/functions/string_sprintf.h"
#include "expr/harness/ops.h"

namespace expr_test {
namespace {

// Supplies the case tables with tokens that build string function nodes. Each row of the table
// ties a token and its operand count to a factory, and the registration object at the end hands
// the table over during static initialization. Functions with a variable number of arguments share
// one factory, which reads the count from the row it is called with, so LOCATE and LOCATE3 differ
// only in their arity column.
ExprPtr make_locate(const OpEntry& op, const std::string&) {
    return ExprPtr(new EXPR_SCALAR_LOCATE(op.arity));
}

// The node's argument count comes from the row's arity, not from the digit in the token: STRINGFMT
// passes 2 and STRINGFMT5 passes 5. A new STRINGFMTn row therefore needs the right number in its
// second column.
ExprPtr make_sprintf(const OpEntry& op, const std::string&) {
    return ExprPtr(new EXPR_SCALAR_SPRINTF(op.arity));
}

// Both function columns are null because these nodes compute their own values; only TestUnary and
// TestBinary call through them.
const OpEntry kStringOps[] = {
    {"ASCII", 1, make_node<EXPR_SCALAR_ASCII>, nullptr, nullptr, FldType_Invalid},
    {"CHAR", 1, make_node<EXPR_SCALAR_CHAR>, nullptr, nullptr, FldType_Invalid},
    {"INSERT", 4, make_node<EXPR_SCALAR_INSERT>, nullptr, nullptr, FldType_Invalid},
    {"LCASE", 1, make_node<EXPR_SCALAR_LCASE>, nullptr, nullptr, FldType_Invalid},
    {"LEFT", 2, make_node<EXPR_SCALAR_LEFT>, nullptr, nullptr, FldType_Invalid},
    {"LENGTH", 1, make_node<EXPR_SCALAR_STRLEN>, nullptr, nullptr, FldType_Invalid},
    {"LOCATE", 2, make_locate, nullptr, nullptr, FldType_Invalid},
    {"LOCATE3", 3, make_locate, nullptr, nullptr, FldType_Invalid},
    {"LTRIM", 1, make_node<EXPR_SCALAR_LTRIM>, nullptr, nullptr, FldType_Invalid},
    {"REPEAT", 2, make_node<EXPR_SCALAR_REPEAT>, nullptr, nullptr, FldType_Invalid},
    {"REPLACE", 3, make_node<EXPR_SCALAR_REPLACE>, nullptr, nullptr, FldType_Invalid},
    {"RIGHT", 2, make_node<EXPR_SCALAR_RIGHT>, nullptr, nullptr, FldType_Invalid},
    {"RTRIM", 1, make_node<EXPR_SCALAR_RTRIM>, nullptr, nullptr, FldType_Invalid},
    {"SPACE", 1, make_node<EXPR_SCALAR_SPACE>, nullptr, nullptr, FldType_Invalid},
    {"SUBSTRING", 3, make_node<EXPR_SCALAR_SUBSTR>, nullptr, nullptr, FldType_Invalid},
    {"STRINGFMT1", 1, make_sprintf, nullptr, nullptr, FldType_Invalid},
    {"STRINGFMT", 2, make_sprintf, nullptr, nullptr, FldType_Invalid},
    {"STRINGFMT3", 3, make_sprintf, nullptr, nullptr, FldType_Invalid},
    {"STRINGFMT4", 4, make_sprintf, nullptr, nullptr, FldType_Invalid},
    {"STRINGFMT5", 5, make_sprintf, nullptr, nullptr, FldType_Invalid},
    {"UCASE", 1, make_node<EXPR_SCALAR_UCASE>, nullptr, nullptr, FldType_Invalid},
};

// The row count is taken from the array itself, so an added row is registered without another
// edit.
const OpRegistration kStringRegistration(kStringOps, sizeof kStringOps / sizeof kStringOps[0]);

} // namespace
} // namespace expr_test
