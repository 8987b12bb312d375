// The scalar function table: one row per function keyword with its argument counts and node, and
// the count checks of calls parsed from SQL.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include "engine/parser/building_parser.h"
#include "engine/parser/keywords.h"
#include "engine/parser/scalar_functions.h"
#include "engine/util/qstatus.h"
#include "expr/expr_codes.h"

namespace {

using parser_build_test::BuildingParser;
using parser_build_test::parse_with;

// What the table must hold for one function name: the range of argument counts and the type of
// node built. Two names may share a node, as CEILING and CEIL or BAND and BITAND do.
struct Row {
    const char* keyword;
    int least;
    int most;      // -1: no bound
    // A function with Expr_NONE is known to the table, and its counts are checked, but it has no
    // maker.
    uint16_t node; // Expr_NONE: refused
};

// clang-format off
const Row kRows[] = {
    {"CURDATE", 0, 0, Expr_SCALAR_CURDATE}, {"CURTIME", 0, 0, Expr_SCALAR_CURTIME},
    {"NOW", 0, 0, Expr_SCALAR_NOW}, {"PI", 0, 0, Expr_SCALAR_PI},
    {"DATABASE", 0, 0, Expr_NONE}, {"USER", 0, 0, Expr_NONE},
    {"ABS", 1, 1, Expr_SCALAR_ABS}, {"ACOS", 1, 1, Expr_SCALAR_ACOS}, {"ASCII", 1, 1, Expr_SCALAR_ASCII},
    {"ASIN", 1, 1, Expr_SCALAR_ASIN}, {"ATAN", 1, 1, Expr_SCALAR_ATAN}, {"CEILING", 1, 1, Expr_SCALAR_CEIL},
    {"CEIL", 1, 1, Expr_SCALAR_CEIL}, {"CHAR", 1, 1, Expr_SCALAR_CHAR}, {"COS", 1, 1, Expr_SCALAR_COS},
    {"COT", 1, 1, Expr_SCALAR_COT}, {"DAYNAME", 1, 1, Expr_SCALAR_DAYNAME},
    {"DAYOFMONTH", 1, 1, Expr_SCALAR_DAYOFMONTH}, {"DAYOFWEEK", 1, 1, Expr_SCALAR_DAYOFWEEK},
    {"DAYOFYEAR", 1, 1, Expr_SCALAR_DAYOFYEAR}, {"DEGREES", 1, 1, Expr_SCALAR_DEG}, {"EXP", 1, 1, Expr_SCALAR_EXP},
    {"FLOOR", 1, 1, Expr_SCALAR_FLOOR}, {"HOUR", 1, 1, Expr_SCALAR_HOUR}, {"LCASE", 1, 1, Expr_SCALAR_LCASE},
    {"LENGTH", 1, 1, Expr_SCALAR_STRLEN}, {"LOG", 1, 1, Expr_SCALAR_LOG}, {"LOG10", 1, 1, Expr_SCALAR_LOG10},
    {"LTRIM", 1, 1, Expr_SCALAR_LTRIM}, {"MINUTE", 1, 1, Expr_SCALAR_MINUTE}, {"MONTH", 1, 1, Expr_SCALAR_MONTH},
    {"MONTHBEG", 1, 1, Expr_SCALAR_MONTHBEG}, {"MONTHNAME", 1, 1, Expr_SCALAR_MONTHNAME},
    {"QUARTER", 1, 1, Expr_SCALAR_QUARTER}, {"QUARTERBEG", 1, 1, Expr_SCALAR_QUARTERBEG},
    {"RADIANS", 1, 1, Expr_SCALAR_RAD}, {"RTRIM", 1, 1, Expr_SCALAR_RTRIM}, {"SECOND", 1, 1, Expr_SCALAR_SECOND},
    {"SIGN", 1, 1, Expr_SCALAR_SIGN}, {"SIN", 1, 1, Expr_SCALAR_SIN}, {"SPACE", 1, 1, Expr_SCALAR_SPACE},
    {"SQRT", 1, 1, Expr_SCALAR_SQRT}, {"TAN", 1, 1, Expr_SCALAR_TAN}, {"UCASE", 1, 1, Expr_SCALAR_UCASE},
    {"WEEK", 1, 1, Expr_SCALAR_WEEK}, {"WEEKBEG", 1, 1, Expr_SCALAR_WEEKBEG}, {"YEAR", 1, 1, Expr_SCALAR_YEAR},
    {"YEARBEG", 1, 1, Expr_SCALAR_YEARBEG},
    {"ATAN2", 2, 2, Expr_SCALAR_ATAN2}, {"BAND", 2, 2, Expr_SCALAR_BAND}, {"BITAND", 2, 2, Expr_SCALAR_BAND},
    {"BIT", 2, 2, Expr_SCALAR_BIT}, {"CAST", 2, 2, Expr_SCALAR_CONVERT}, {"CONVERT", 2, 2, Expr_SCALAR_CONVERT},
    {"CONCAT", 2, 2, Expr_BINARY_CAT}, {"DATEFMT", 2, 2, Expr_SCALAR_STRFTIME}, {"DIV", 2, 2, Expr_SCALAR_DIV},
    {"IFNULL", 2, 2, Expr_SCALAR_IFNULL}, {"LEFT", 2, 2, Expr_SCALAR_LEFT}, {"MOD", 2, 2, Expr_SCALAR_MOD},
    {"POWER", 2, 2, Expr_SCALAR_POW}, {"REPEAT", 2, 2, Expr_SCALAR_REPEAT}, {"RIGHT", 2, 2, Expr_SCALAR_RIGHT},
    {"ROUND", 2, 2, Expr_SCALAR_ROUND}, {"TRUNCATE", 2, 2, Expr_SCALAR_TRUNC},
    {"IF", 3, 3, Expr_SCALAR_IF}, {"DATE", 3, 3, Expr_SCALAR_DATE}, {"REPLACE", 3, 3, Expr_SCALAR_REPLACE},
    {"SUBSTRING", 3, 3, Expr_SCALAR_SUBSTR}, {"TIME", 3, 3, Expr_SCALAR_TIME},
    {"TIMESTAMPADD", 3, 3, Expr_SCALAR_TIMESTAMPADD}, {"TIMESTAMPDIFF", 3, 3, Expr_SCALAR_TIMESTAMPDIFF},
    {"INSERT", 4, 4, Expr_SCALAR_INSERT},
    {"LOCATE", 2, 3, Expr_SCALAR_LOCATE}, {"RAND", 0, 1, Expr_SCALAR_RAND}, {"STRINGFMT", 1, -1, Expr_SCALAR_SPRINTF},
};
// clang-format on

TEST(ScalarFunctionTable, EveryFunctionKeywordHasItsCountsAndNode) {
    // Collects the code of each row, to be compared at the end with the codes the table really
    // holds.
    std::set<int> expected_codes;
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.keyword);
        int code = keyword_lookup(row.keyword);
        // keyword_lookup gives 257 for a word that is no keyword. Stopping here keeps that code
        // out of the set and out of the table lookup.
        ASSERT_NE(code, 257) << "not a keyword";
        expected_codes.insert(code);
        const ScalarFunctionDef* def = scalar_function_def(code);
        ASSERT_NE(def, nullptr);
        EXPECT_EQ(def->least, row.least);
        EXPECT_EQ(def->most, row.most);
        if (row.node == Expr_NONE) {
            EXPECT_EQ(def->make, nullptr);
            // Without a maker there is no node to build, so the counts below are skipped.
            continue;
        }
        ASSERT_NE(def->make, nullptr);
        // Every count the row accepts builds the row's node.
        int top = row.most < 0 ? row.least + 2 : row.most;
        // LOCATE is built with 2 and 3 arguments and RAND with 0 and 1. STRINGFMT has no upper
        // bound, so it is tried from its least count to two more: 1, 2 and 3.
        for (int count = row.least; count <= top; count++)
            EXPECT_EQ(def->make(count)->ExprType(), row.node) << "count " << count;
    }
    // No row beyond the functions above, and none twice.
    std::set<int> table_codes;
    // The loop above proves that each row is in the table; this one goes the other way and finds
    // entries that no row lists. insert reports false in second when a code is already present,
    // which exposes a duplicate.
    for (const ScalarFunctionDef& def : scalar_function_table()) {
        EXPECT_TRUE(expected_codes.count(def.keyword)) << def.name;
        EXPECT_TRUE(table_codes.insert(def.keyword).second) << def.name << " twice";
    }
    // Compares the two sets as a whole, so a code missing on either side fails here as well.
    EXPECT_EQ(table_codes, expected_codes);
}

// A statement with one or more calls and the result of its count check. The message follows the
// kind of range: "expected 1" for a fixed count, "expected 2..3" for a span and "expected at least
// 1" with no upper bound. The count is checked before the maker: USER(1) fails on its count, while
// USER() passes with 0 and is then refused as not implemented.
struct CallCase {
    const char* sql;
    int status;
    const char* info;
};

// clang-format off
const CallCase kCalls[] = {
    // Right and wrong calls of each count class.
    {"SELECT PI() FROM t", 0, ""},
    {"SELECT PI(1) FROM t", Q_INVEXPR, "Bad function argument count: 1, expected 0"},
    {"SELECT ABS(a) FROM t", 0, ""},
    {"SELECT ABS() FROM t", Q_INVEXPR, "Bad function argument count: 0, expected 1"},
    {"SELECT MOD(7) FROM t", Q_INVEXPR, "Bad function argument count: 1, expected 2"},
    {"SELECT CONCAT('a', 'b', 'c') FROM t", Q_INVEXPR, "Bad function argument count: 3, expected 2"},
    {"SELECT SUBSTRING('a', 1) FROM t", Q_INVEXPR, "Bad function argument count: 2, expected 3"},
    {"SELECT INSERT('a', 1, 1) FROM t", Q_INVEXPR, "Bad function argument count: 3, expected 4"},
    {"SELECT INSERT('a', 1, 1, 'b') FROM t", 0, ""},
    {"SELECT LOCATE('a') FROM t", Q_INVEXPR, "Bad function argument count: 1, expected 2..3"},
    {"SELECT LOCATE('a', b, 1, 2) FROM t", Q_INVEXPR, "Bad function argument count: 4, expected 2..3"},
    {"SELECT RAND(1, 2) FROM t", Q_INVEXPR, "Bad function argument count: 2, expected 0..1"},
    {"SELECT STRINGFMT() FROM t", Q_INVEXPR, "Bad function argument count: 0, expected at least 1"},
    {"SELECT STRINGFMT('%s %s %s', a, b, c) FROM t", 0, ""},
    // Refused after the count check, numbered by their token codes.
    {"SELECT USER() FROM t", Q_FAILED, "Scalar function #413 not implemented"},
    {"SELECT DATABASE() FROM t", Q_FAILED, "Scalar function #303 not implemented"},
    {"SELECT USER(1) FROM t", Q_INVEXPR, "Bad function argument count: 1, expected 0"},
    // A call inside another call counts its own arguments.
    {"SELECT MOD(ABS(a), LOCATE('x', b, 2)) FROM t", 0, ""},
    {"SELECT MOD(ABS(a, 1), 2) FROM t", Q_INVEXPR, "Bad function argument count: 2, expected 1"},
};
// clang-format on

TEST(ScalarFunctionTable, CallsAreCheckedByTheirCounts) {
    // Shared by all the calls, so an argument count left over from a refused statement would spoil
    // the next one. In MOD(ABS(a, 1), 2) the inner call closes first, so the error reports its 2
    // arguments against the expected 1, and MOD is never checked.
    BuildingParser p;
    for (const CallCase& c : kCalls) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(parse_with(p, c.sql), c.status);
        // Accepted calls are compared too: their info is empty, so a parse that succeeds must
        // leave q_info as parse_with emptied it.
        EXPECT_STREQ(q_info, c.info);
    }
}

} // namespace
