// The names of the expression type codes, and the panic beyond the last code.
#include <gtest/gtest.h>

#include "expr/harness/test_nodes.h"

namespace {

// The position in this table is the code: Expr_NONE is 0, Expr_BINARY_ADD is 1 and Expr_QUERY_SET
// is 104. A name added in the middle shifts every later one, so the order must follow the codes
// exactly.
const char* const kNames[] = {
    "Expr_NONE",
    "Expr_BINARY_ADD",
    "Expr_BINARY_SUB",
    "Expr_BINARY_MUL",
    "Expr_BINARY_DIV",
    "Expr_BINARY_CAT",
    "Expr_COND_AND",
    "Expr_COND_OR",
    "Expr_COND_XOR",
    "Expr_REL_EQ",
    "Expr_REL_NE",
    "Expr_REL_LT",
    "Expr_REL_LE",
    "Expr_REL_GT",
    "Expr_REL_GE",
    "Expr_UNARY_NEG",
    "Expr_UNARY_NOT",
    "Expr_UNARY_ISNULL",
    "Expr_SCALAR_ASCII",
    "Expr_SCALAR_CHAR",
    "Expr_SCALAR_INSERT",
    "Expr_SCALAR_LCASE",
    "Expr_SCALAR_LEFT",
    "Expr_SCALAR_LOCATE",
    "Expr_SCALAR_LTRIM",
    "Expr_SCALAR_REPEAT",
    "Expr_SCALAR_REPLACE",
    "Expr_SCALAR_RIGHT",
    "Expr_SCALAR_RTRIM",
    "Expr_SCALAR_SPACE",
    "Expr_SCALAR_SPRINTF",
    "Expr_SCALAR_STRLEN",
    "Expr_SCALAR_SUBSTR",
    "Expr_SCALAR_UCASE",
    "Expr_SCALAR_ABS",
    "Expr_SCALAR_ACOS",
    "Expr_SCALAR_ASIN",
    "Expr_SCALAR_ATAN",
    "Expr_SCALAR_ATAN2",
    "Expr_SCALAR_BAND",
    "Expr_SCALAR_BIT",
    "Expr_SCALAR_CEIL",
    "Expr_SCALAR_COS",
    "Expr_SCALAR_COT",
    "Expr_SCALAR_DEG",
    "Expr_SCALAR_DIV",
    "Expr_SCALAR_EXP",
    "Expr_SCALAR_FLOOR",
    "Expr_SCALAR_LOG",
    "Expr_SCALAR_LOG10",
    "Expr_SCALAR_MOD",
    "Expr_SCALAR_PI",
    "Expr_SCALAR_POW",
    "Expr_SCALAR_RAD",
    "Expr_SCALAR_RAND",
    "Expr_SCALAR_ROUND",
    "Expr_SCALAR_SIGN",
    "Expr_SCALAR_SIN",
    "Expr_SCALAR_SQRT",
    "Expr_SCALAR_TAN",
    "Expr_SCALAR_TRUNC",
    "Expr_SCALAR_CURDATE",
    "Expr_SCALAR_CURTIME",
    "Expr_SCALAR_DATE",
    "Expr_SCALAR_DAYNAME",
    "Expr_SCALAR_DAYOFMONTH",
    "Expr_SCALAR_DAYOFWEEK",
    "Expr_SCALAR_DAYOFYEAR",
    "Expr_SCALAR_HOUR",
    "Expr_SCALAR_MINUTE",
    "Expr_SCALAR_MONTH",
    "Expr_SCALAR_MONTHBEG",
    "Expr_SCALAR_MONTHNAME",
    "Expr_SCALAR_NOW",
    "Expr_SCALAR_QUARTER",
    "Expr_SCALAR_QUARTERBEG",
    "Expr_SCALAR_SECOND",
    "Expr_SCALAR_STRFTIME",
    "Expr_SCALAR_TIME",
    "Expr_SCALAR_TIMESTAMPADD",
    "Expr_SCALAR_TIMESTAMPDIFF",
    "Expr_SCALAR_WEEK",
    "Expr_SCALAR_WEEKBEG",
    "Expr_SCALAR_YEAR",
    "Expr_SCALAR_YEARBEG",
    "Expr_SCALAR_CONVERT",
    "Expr_SCALAR_IF",
    "Expr_SCALAR_IFNULL",
    "Expr_REL_LIKE",
    "Expr_REL_BETWEEN",
    "Expr_REL_IN",
    "Expr_CALC_AVG",
    "Expr_CALC_MIN",
    "Expr_CALC_MAX",
    "Expr_CALC_SUM",
    "Expr_CALC_COUNT",
    "Expr_FIELD",
    "Expr_REF",
    "Expr_FIELD_LINK",
    "Expr_REF_LINK",
    "Expr_VAL",
    "Expr_FTS",
    "Expr_QUERY",
    "Expr_QUERY_EXISTS",
    "Expr_QUERY_SET",
};

// A missing or extra name stops the build here. Without this check a short table would let the
// loop below, which runs to 105, read past its end.
static_assert(sizeof kNames / sizeof kNames[0] == 105, "codes 0..104");

TEST(ExprTypeVerbose, NamesEveryCode) {
    expr_test::TestColumn node;
    for (unsigned code = 0; code < 105; code++) {
        // Writing the code straight into meta lets one column node stand for every kind of
        // expression, so no real node of each kind has to be built.
        node.meta.expr_type = static_cast<uint16_t>(code);
        EXPECT_STREQ(EXPR::ExprTypeVerbose(&node), kNames[code]) << "code " << code;
        EXPECT_EQ(node.ExprType(), code);
    }
}

TEST(ExprTypeVerboseDeathTest, CodeBeyondTheTablePanics) {
    expr_test::TestColumn node;
    // 105 is the first code after the table and 0xFFFF the largest the 16-bit field can hold, so
    // both ends of the invalid range must panic instead of giving a name.
    for (uint16_t code : {uint16_t{105}, uint16_t{0xFFFF}}) {
        node.meta.expr_type = code;
        EXPECT_DEATH(EXPR::ExprTypeVerbose(&node), "panic: EXPR::ExprTypeVerbose invalid type") << code;
    }
}

TEST(ExprCodes, ConstructorsSetTheirCode) {
    expr_test::TestColumn column;
    EXPECT_EQ(column.ExprType(), Expr_FIELD);
    // Zero here means that no type is forced. A new node has to start this way, because SetInfo
    // panics if the field already holds a type.
    EXPECT_EQ(column.meta.info_type, 0);
    EXPECT_EQ(column.meta.info_size, 0);
    EXPECT_EQ(column.result, nullptr);
    // A value built without a type still has its code, but it counts as null and as neither
    // evaluated nor loaded until something sets it up.
    VAL_ENTRY value;
    EXPECT_EQ(value.ExprType(), Expr_VAL);
    EXPECT_FALSE(value.evaluated);
    EXPECT_FALSE(value.loaded);
    EXPECT_TRUE(value.Null());
}

} // namespace
