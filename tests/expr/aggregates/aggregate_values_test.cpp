// Aggregates over the rows of one group in plain aggregation: every function over Int, Double,
// the date types and (MIN, MAX) strings, with NULLs first, between and last, no rows, only NULLs
// and forced result types; the refusal of non-numeric AVG and SUM; one row evaluated twice.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/util/qstatus.h"
#include "expr/aggregates/calc_executor.h"
#include "expr/harness/literal.h"

namespace {

using expr_test::CalcExecutor;
using expr_test::info_of;
using expr_test::TypedColumn;
using expr_test::want_text;

struct PlainCase {
    uint16_t code;
    FieldType type; // the column's type; FldType_Invalid: COUNT(*)
    // FldType_Invalid means nothing is forced and the node keeps the type it derives from its
    // operand.
    FieldType forced;
    // One literal token per row. For COUNT(*) there is no column to load, so the entries are mere
    // placeholders and just their number matters.
    std::vector<std::string> values;
    const char* want; // a literal token
};

// SUM tells no rows from only NULLs: the first gives 0, the second NULL. A forced type is applied
// after the arithmetic: AVG of the Ints 1 and 2 forced to Double is 1.0, since 3 / 2 is already
// truncated to 1, and the Doubles 1, 2, 2 forced to Int give 5 / 3, cut to 1. Date and time means
// drop the fraction too, so the mean of two neighbouring days is the earlier one.
const PlainCase kPlainCases[] = {
    // Over 1, 2 and 1.0, 2.0: the Int quotient is truncated.
    {Expr_CALC_AVG, FldType_Int, FldType_Invalid, {"1", "2"}, "1"},
    {Expr_CALC_SUM, FldType_Int, FldType_Invalid, {"1", "2"}, "3"},
    {Expr_CALC_MIN, FldType_Int, FldType_Invalid, {"1", "2"}, "1"},
    {Expr_CALC_MAX, FldType_Int, FldType_Invalid, {"1", "2"}, "2"},
    {Expr_CALC_COUNT, FldType_Int, FldType_Invalid, {"1", "2"}, "2"},
    {Expr_CALC_AVG, FldType_Double, FldType_Invalid, {"1.0", "2.0"}, "1.5"},
    {Expr_CALC_SUM, FldType_Double, FldType_Invalid, {"1.5", "null:double", "2.25"}, "3.75"},
    {Expr_CALC_MIN, FldType_Double, FldType_Invalid, {"-0.5", "2.0", "-7.25"}, "-7.25"},
    // No rows: COUNT and SUM 0, the others NULL.
    {Expr_CALC_COUNT, FldType_Int, FldType_Invalid, {}, "0"},
    {Expr_CALC_COUNT, FldType_Invalid, FldType_Invalid, {}, "0"},
    {Expr_CALC_SUM, FldType_Int, FldType_Invalid, {}, "0"},
    {Expr_CALC_SUM, FldType_Double, FldType_Invalid, {}, "0.0"},
    {Expr_CALC_SUM, FldType_Date, FldType_Invalid, {}, "nodate:date"},
    {Expr_CALC_AVG, FldType_Int, FldType_Invalid, {}, "null:int"},
    {Expr_CALC_MIN, FldType_Date, FldType_Invalid, {}, "nodate:date"},
    {Expr_CALC_MAX, FldType_String, FldType_Invalid, {}, "null:string/12"},
    // Only NULLs: COUNT 0, the others NULL.
    {Expr_CALC_COUNT, FldType_Int, FldType_Invalid, {"null:int"}, "0"},
    {Expr_CALC_SUM, FldType_Int, FldType_Invalid, {"null:int"}, "null:int"},
    {Expr_CALC_AVG, FldType_Double, FldType_Invalid, {"null:double", "null:double"}, "null:double"},
    {Expr_CALC_MIN, FldType_Int, FldType_Invalid, {"null:int"}, "null:int"},
    {Expr_CALC_MAX, FldType_Int, FldType_Invalid, {"null:int"}, "null:int"},
    // NULL first, between and last.
    {Expr_CALC_SUM, FldType_Int, FldType_Invalid, {"null:int", "5"}, "5"},
    {Expr_CALC_COUNT, FldType_Int, FldType_Invalid, {"null:int", "5"}, "1"},
    {Expr_CALC_SUM, FldType_Int, FldType_Invalid, {"5", "null:int"}, "5"},
    {Expr_CALC_COUNT, FldType_Int, FldType_Invalid, {"5", "null:int"}, "1"},
    {Expr_CALC_AVG, FldType_Int, FldType_Invalid, {"3", "null:int", "1"}, "2"},
    {Expr_CALC_MIN, FldType_Int, FldType_Invalid, {"null:int", "3", "null:int", "1", "null:int"}, "1"},
    {Expr_CALC_MAX, FldType_Int, FldType_Invalid, {"null:int", "3", "null:int", "1", "null:int"}, "3"},
    // COUNT(*) counts every row; there is no column.
    {Expr_CALC_COUNT, FldType_Invalid, FldType_Invalid, {"-", "-", "-"}, "3"},
    // Ties keep the earlier value; strings follow the collating comparison.
    {Expr_CALC_MIN,
     FldType_String,
     FldType_Invalid,
     {"'pear'", "'apple'", "null:string", "'fig'"},
     "'apple'"},
    {Expr_CALC_MAX, FldType_String, FldType_Invalid, {"'pear'", "'apple'", "null:string", "'fig'"}, "'pear'"},
    {Expr_CALC_MAX, FldType_String, FldType_Invalid, {"null:string", "'b'", "'ab'"}, "'b'"},
    // Dates in chronological order; the mean of dates, times and timestamps keeps their type.
    {Expr_CALC_MIN,
     FldType_Date,
     FldType_Invalid,
     {"d:2001-03-04", "null:date", "d:1999-12-31"},
     "d:1999-12-31"},
    {Expr_CALC_MAX,
     FldType_Date,
     FldType_Invalid,
     {"d:2001-03-04", "null:date", "d:1999-12-31"},
     "d:2001-03-04"},
    {Expr_CALC_MAX, FldType_Time, FldType_Invalid, {"t:09:00:00", "t:23:59:59", "t:12:00:00"}, "t:23:59:59"},
    {Expr_CALC_AVG, FldType_Date, FldType_Invalid, {"d:2000-01-01", "d:2000-01-03"}, "d:2000-01-02"},
    {Expr_CALC_AVG, FldType_Date, FldType_Invalid, {"d:2000-01-01", "d:2000-01-02"}, "d:2000-01-01"},
    {Expr_CALC_AVG, FldType_Time, FldType_Invalid, {"t:10:00:00", "null:time", "t:12:00:01"}, "t:11:00:00"},
    {Expr_CALC_AVG,
     FldType_Timestamp,
     FldType_Invalid,
     {"ts:2000-01-01T00:00:00", "ts:2000-01-02T12:00:00"},
     "ts:2000-01-01T18:00:00"},
    {Expr_CALC_SUM, FldType_Time, FldType_Invalid, {"t#5", "null:time", "t#7"}, "t#12"},
    {Expr_CALC_COUNT, FldType_Date, FldType_Invalid, {"d:2000-01-01", "null:date"}, "1"},
    // Forced result types.
    {Expr_CALC_SUM, FldType_Int, FldType_Double, {"1", "2"}, "3.0"},
    {Expr_CALC_SUM, FldType_Int, FldType_Double, {}, "0.0"},
    {Expr_CALC_AVG, FldType_Int, FldType_Double, {"1", "2"}, "1.0"},
    {Expr_CALC_AVG, FldType_Double, FldType_Int, {"1.0", "2.0", "2.0"}, "1"},
    {Expr_CALC_AVG, FldType_Int, FldType_Double, {}, "null:double"},
    {Expr_CALC_AVG, FldType_Int, FldType_Double, {"null:int"}, "null:double"},
    {Expr_CALC_COUNT, FldType_Int, FldType_Double, {"1", "2"}, "2.0"},
    {Expr_CALC_COUNT, FldType_Invalid, FldType_Double, {}, "0.0"},
    {Expr_CALC_MIN, FldType_Int, FldType_Double, {"7", "3"}, "3.0"},
    {Expr_CALC_MAX, FldType_Int, FldType_Double, {"null:int"}, "null:double"},
};

TEST(AggregateValues, PlainAggregation) {
    for (const PlainCase& c : kPlainCases) {
        // The label names function, row count, first value and expected result, as the table has
        // no case names. The first value is read only when there is one.
        std::string label = std::string(expr_code_name(c.code)) + " " + std::to_string(c.values.size()) +
                            " rows, first " + (c.values.empty() ? "-" : c.values[0]) + ", want " + c.want;
        SCOPED_TRACE(label);
        // The length 12 matters for strings: it is the 12 in the null:string/12 expected from MAX
        // over no rows.
        FieldInfo info = info_of(c.type, 12);
        TypedColumn* column = nullptr;
        ExprPtr node =
            expr_test::make_aggregate(c.code, c.type == FldType_Invalid ? nullptr : &info, false, &column);
        auto* calc = static_cast<EXPR_UNARY_CALC*>(node.get());
        if (c.forced != FldType_Invalid) {
            // The type is forced before Prepare and before the first row. A refusal ends the test
            // here, because the expected value would make no sense in another type.
            ASSERT_TRUE(calc->SetInfo(c.forced, 0, nullptr));
        }
        CalcExecutor run(calc, column);
        ASSERT_EQ(run.Prepare(), 0);
        ASSERT_EQ(run.RunPlain(c.values), 0);
        EXPECT_EQ(run.ResultText(), want_text(c.want));
    }
}

TEST(AggregateValues, DerivedTypes) {
    struct Case {
        uint16_t code;
        FieldType operand;
        FieldType forced;
        FieldType want;
    };
    // AVG, SUM, MIN and MAX take over the type of their operand. COUNT gives Int whatever it
    // counts, even strings, unless another type is forced on it.
    const Case cases[] = {
        {Expr_CALC_AVG, FldType_Date, FldType_Invalid, FldType_Date},
        {Expr_CALC_SUM, FldType_Double, FldType_Invalid, FldType_Double},
        {Expr_CALC_MIN, FldType_String, FldType_Invalid, FldType_String},
        {Expr_CALC_COUNT, FldType_String, FldType_Invalid, FldType_Int},
        {Expr_CALC_COUNT, FldType_Int, FldType_Double, FldType_Double},
        {Expr_CALC_MAX, FldType_Timestamp, FldType_Invalid, FldType_Timestamp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(expr_code_name(c.code));
        FieldInfo operand = info_of(c.operand, 9);
        TypedColumn* column = nullptr;
        ExprPtr node = expr_test::make_aggregate(c.code, &operand, false, &column);
        if (c.forced != FldType_Invalid) {
            ASSERT_TRUE(node->SetInfo(c.forced, 0, nullptr));
        }
        FieldInfo info;
        ASSERT_EQ(node->Info(&info), 0);
        EXPECT_EQ(info.type, c.want);
        if (c.want == FldType_Int) {
            // Eleven characters hold the longest 32-bit value, -2147483648 with its sign.
            EXPECT_EQ(info.display_width, 11);
        }
        if (c.want == FldType_String) {
            // The operand was declared with length 9; the stored field takes one byte more, for
            // the terminator.
            EXPECT_EQ(info.storage_length, 10);
        }
    }
}

TEST(AggregateValues, NumericArgumentRequired) {
    for (uint16_t code : {Expr_CALC_AVG, Expr_CALC_SUM}) {
        SCOPED_TRACE(expr_code_name(code));
        FieldInfo operand = info_of(FldType_String, 5);
        TypedColumn* column = nullptr;
        ExprPtr node = expr_test::make_aggregate(code, &operand, false, &column);
        // The message buffer is shared and outlives a loop pass. Clearing it keeps the text left
        // by AVG from satisfying the check for SUM.
        std::memset(q_info, 0, sizeof q_info);
        FieldInfo info;
        // Making the node over a string succeeds; the refusal comes from Info, where the type is
        // derived. The status code and the message are both part of what callers see.
        EXPECT_EQ(node->Info(&info), Q_INVEXPR);
        EXPECT_STREQ(q_info, "numeric argument required");
    }
    // MIN, MAX and COUNT take strings.
    for (uint16_t code : {Expr_CALC_MIN, Expr_CALC_MAX, Expr_CALC_COUNT}) {
        FieldInfo operand = info_of(FldType_String, 5);
        TypedColumn* column = nullptr;
        ExprPtr node = expr_test::make_aggregate(code, &operand, false, &column);
        FieldInfo info;
        EXPECT_EQ(node->Info(&info), 0) << expr_code_name(code);
    }
}

// A node in the result columns and in HAVING is evaluated twice for one row; it takes the row once.
TEST(AggregateValues, TwoEvaluationsOfOneRowAccumulateOnce) {
    for (uint16_t code : {Expr_CALC_SUM, Expr_CALC_COUNT, Expr_CALC_AVG}) {
        SCOPED_TRACE(expr_code_name(code));
        FieldInfo operand = info_of(FldType_Int);
        TypedColumn* column = nullptr;
        ExprPtr node = expr_test::make_aggregate(code, &operand, false, &column);
        CalcExecutor run(static_cast<EXPR_UNARY_CALC*>(node.get()), column);
        ASSERT_EQ(run.Prepare(), 0);
        // The order for each row is load, clear the done mark, evaluate. The first Eval takes the
        // row and marks it done, so the second leaves the totals alone. Without the clearing, the
        // row with 6 would be skipped as already taken.
        for (const char* v : {"4", "6"}) {
            ValPtr value = expr_test::literal_value(v);
            column->Load(value.get());
            node->ClearCalcDone();
            ASSERT_EQ(node->Eval(), 0);
            ASSERT_EQ(node->Eval(), 0);
        }
        // This count is what catches double accumulation in AVG: taking both rows twice gives 20 /
        // 4 = 5, the same mean as the correct 10 / 2. SUM and COUNT would show it in their
        // results, as 20 and 4.
        EXPECT_EQ(static_cast<EXPR_UNARY_CALC*>(node.get())->calc_count, 2);
        const char* want = code == Expr_CALC_SUM ? "10" : code == Expr_CALC_COUNT ? "2" : "5";
        EXPECT_EQ(run.ResultText(), want_text(want));
    }
}

} // namespace
