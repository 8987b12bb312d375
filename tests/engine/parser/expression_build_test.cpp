// Trees built from SQL text: literals, parameters, column references, operators, predicates,
// function calls, aggregates and subquery conditions, as their texts; and the failures of the
// expression actions with their statuses and texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/parser/building_parser.h"
#include "engine/trace_capture.h"
#include "engine/util/qstatus.h"
#include "expr/aggregates/expr_calc.h"

namespace {

using parser_build_test::BuildingParser;
using parser_build_test::parse_with;
using Trees = std::vector<std::string>;

// A statement and the texts of its trees in the order they are built. A subquery's clauses finish
// before the condition that holds it, so they come before the outer WHERE.
struct TreeCase {
    const char* sql;
    Trees trees;
};

// Names come out in upper case and parentheses show the grouping. AND binds tighter than OR, and a
// chain groups to the right: d = 4 AND e <= 5 AND f >= 6 becomes ((D = 4) AND ((E <= 5) AND (F >=
// 6))). Some spellings share a tree: COUNT(1) reads as COUNT(*), CONCAT(a, 'y') as (A & 'y'), and
// a unary plus disappears. A CAST shows its target type without the length.
const TreeCase kTrees[] = {
    {"SELECT a + b * -c, -(a), +a, 'x' & b, CONCAT(a, 'y') FROM t",
     {"select:(A + (B * -C))", "select:-A", "select:A", "select:('x' & B)", "select:(A & 'y')"}},
    {"SELECT a - 2 / b.c FROM t", {"select:(A - (2 / B.C))"}},
    {"SELECT a FROM t WHERE a < 1 AND b > 2 OR c <> 3 XOR d = 4 AND e <= 5 AND f >= 6",
     {"select:A", "where:(((A < 1) AND (B > 2)) OR ((C <> 3) XOR ((D = 4) AND ((E <= 5) AND (F >= 6)))))"}},
    {"SELECT a FROM t WHERE a NOT BETWEEN 1 AND 2 AND b IS NOT NULL AND c IS NULL AND d BETWEEN 3 AND 4",
     {"select:A", "where:(A NOT BETWEEN 1 AND 2 AND (B IS NOT NULL AND (C IS NULL AND D BETWEEN 3 AND 4)))"}},
    // The escape character is the statement's for its LIKE only; the backslash otherwise.
    {"SELECT a FROM t WHERE a LIKE 'x!%' ESCAPE '!' OR b NOT LIKE 'y%'",
     {"select:A", "where:(A LIKE 'x!%' ESCAPE '!' OR B NOT LIKE 'y%' ESCAPE '\\')"}},
    {"SELECT a FROM t WHERE a NOT IN (1, 2, 3) AND b IN ('x')",
     {"select:A", "where:(A NOT IN (1, 2, 3) AND B IN ('x'))"}},
    // A NOT before BETWEEN applies to that predicate only.
    {"SELECT a FROM t WHERE a NOT BETWEEN 1 AND 2 OR b LIKE 'z'",
     {"select:A", "where:(A NOT BETWEEN 1 AND 2 OR B LIKE 'z' ESCAPE '\\')"}},
    {"SELECT COUNT(*), COUNT(1), COUNT(DISTINCT a), AVG(c), MIN(d), MAX(e + 1) FROM t",
     {"select:COUNT(*)", "select:COUNT(*)", "select:COUNT(DISTINCT A)", "select:AVG(C)", "select:MIN(D)",
      "select:MAX((E + 1))"}},
    {"SELECT CAST(a AS CHAR(5)), CAST(a AS TIMESTAMP), CONVERT(a, SQL_INTEGER), IF(a > 1, 'x', 'y') FROM t",
     {"select:CONVERT(A, SQL_CHAR)", "select:CONVERT(A, SQL_TIMESTAMP)", "select:CONVERT(A, SQL_INTEGER)",
      "select:IF((A > 1), 'x', 'y')"}},
    {"SELECT LOCATE('a', b), LOCATE('a', b, 2), RAND(), RAND(3), STRINGFMT('%d'), STRINGFMT('%d %s', 1, 'x') "
     "FROM t",
     {"select:LOCATE('a', B)", "select:LOCATE('a', B, 2)", "select:RAND()", "select:RAND(3)",
      "select:STRINGFMT('%d')", "select:STRINGFMT('%d %s', 1, 'x')"}},
    {"SELECT {d '2001-02-03'}, {t '10:11:12'}, {ts '2001-02-03 10:11:12'}, USER, 1.5 FROM t",
     {"select:2001-02-03", "select:10:11:12", "select:2001-02-03 10:11:12", "select:'USER'", "select:1.5"}},
    {"SELECT a, COUNT(*) FROM t WHERE b IS NULL", {"select:A", "select:COUNT(*)", "where:B IS NULL"}},
    // Argument counters of calls nested in an IN subquery stay apart from the IN's own.
    {"SELECT a FROM t WHERE a IN (SELECT MOD(b, 2) FROM u WHERE c IN (1, 2, 3))",
     {"select:A", "select:MOD(B, 2)", "where:C IN (1, 2, 3)", "where:AIN (SELECT)"}},
    // A NOT before IN (SELECT ...) is the IN's, not the LIKE's inside the subquery.
    {"SELECT a FROM t WHERE a NOT IN (SELECT b FROM u WHERE c LIKE 'x') AND EXISTS (SELECT d FROM v)",
     {"select:A", "select:B", "where:C LIKE 'x' ESCAPE '\\'", "select:D",
      "where:(ANOT IN (SELECT) AND EXISTS (SELECT))"}},
    {"SELECT a FROM t WHERE a > ALL (SELECT e FROM w) OR a = (SELECT f FROM z)",
     {"select:A", "select:E", "select:F", "where:(A> ALL (SELECT) OR (A = (SELECT)))"}},
};

TEST(ExpressionBuild, TreesOfTheGrammar) {
    // One parser serves all the cases, so state left over from one statement would show up in the
    // next.
    BuildingParser p;
    for (const TreeCase& c : kTrees) {
        SCOPED_TRACE(c.sql);
        ASSERT_EQ(parse_with(p, c.sql), 0) << q_info;
        EXPECT_EQ(p.trees, c.trees);
        // A finished parse must have used up what it pushed: operands, pending signs and saved
        // argument counts are gone, and neither a waiting NOT nor the aggregate mark is still set.
        EXPECT_TRUE(p.expr_list.empty());
        EXPECT_TRUE(p.unaryOp_stack.empty());
        EXPECT_EQ(p.arg_count, 0);
        EXPECT_TRUE(p.arg_count_stack.empty());
        EXPECT_EQ(p.state_flags & (PS_NOT_PENDING | PS_AGGREGATE), 0u);
    }
}

// The four references are a, q.o.t.b, c and d, in reading order. Each index is the number of
// select items already finished at that point: 0 for a, 1 for both b and c inside the second item,
// and 2 for d in the WHERE. Name parts that were not written stay empty, as d's table does.
TEST(ExpressionBuild, ColumnReferencesAreRecordedWithTheirNamesAndColumnCount) {
    BuildingParser p;
    ASSERT_EQ(parse_with(p, "SELECT a, q.o.t.b + c FROM t WHERE d = 1"), 0) << q_info;
    ASSERT_EQ(p.col_ref_list.size(), 4u);
    const ColumnRef& b = p.col_ref_list[1];
    EXPECT_EQ(b.name.qualifier, "Q");
    EXPECT_EQ(b.name.owner, "O");
    EXPECT_EQ(b.name.table, "T");
    EXPECT_EQ(b.name.column, "B");
    EXPECT_EQ(b.kind, COLREF_EXPR);
    // Read while the query had one select-list column, as c; d after both.
    EXPECT_EQ(b.index, 1);
    EXPECT_EQ(p.col_ref_list[2].index, 1);
    EXPECT_EQ(p.col_ref_list[3].index, 2);
    EXPECT_EQ(p.col_ref_list[0].index, 0);
    EXPECT_EQ(p.col_ref_list[3].name.table, "");
    EXPECT_EQ(p.col_ref_list[3].name.column, "D");
}

TEST(ExpressionBuild, AggregatesMarkTheirQuery) {
    BuildingParser p;
    ASSERT_EQ(parse_with(p, "SELECT a FROM t"), 0) << q_info;
    // The query is still held by the parser after the parse, so its flags can be read here.
    EXPECT_EQ(p.cur_spec->flags & (QuerySpec::kAggFlag | QuerySpec::kCalcDist), 0u);
    ASSERT_EQ(parse_with(p, "SELECT MAX(a) FROM t"), 0) << q_info;
    EXPECT_EQ(p.cur_spec->flags & (QuerySpec::kAggFlag | QuerySpec::kCalcDist), QuerySpec::kAggFlag);
    ASSERT_EQ(parse_with(p, "SELECT SUM(DISTINCT a) FROM t"), 0) << q_info;
    // DISTINCT adds kCalcDist to the aggregate flag; MAX(a) above sets kAggFlag alone.
    EXPECT_EQ(p.cur_spec->flags & (QuerySpec::kAggFlag | QuerySpec::kCalcDist),
              QuerySpec::kAggFlag | QuerySpec::kCalcDist);
    // The aggregate is the whole select item, so it is the root of the column's tree. A root of
    // another type makes the cast null and stops the test before distinct is read.
    auto* sum = dynamic_cast<EXPR_UNARY_CALC*>(p.cur_spec->columns.at(0)->expr.get());
    ASSERT_NE(sum, nullptr);
    EXPECT_TRUE(sum->distinct);
    // An aggregate in a subquery marks the subquery, not the query around it.
    ASSERT_EQ(parse_with(p, "SELECT a FROM t WHERE a IN (SELECT MAX(b) FROM u)"), 0) << q_info;
    EXPECT_EQ(p.cur_spec->flags & QuerySpec::kAggFlag, 0u);
    ASSERT_EQ(p.cur_spec->subqueries.size(), 1u);
    // The flag has to land on the inner query while the outer one, checked above, stays clear.
    EXPECT_EQ(p.cur_spec->subqueries[0]->flags & QuerySpec::kAggFlag, QuerySpec::kAggFlag);
}

TEST(ExpressionBuild, ParametersAreCountedInEveryPlace) {
    BuildingParser p;
    ASSERT_EQ(parse_with(p, "SELECT a FROM t WHERE a = ? AND b IN (SELECT c FROM u WHERE d = ?) AND e = ?"),
              0)
        << q_info;
    // The numbering runs on through the subquery: 1 for a = ?, 2 for the d = ? inside it, 3 for e
    // = ?.
    EXPECT_EQ(p.max_param, 3);
    // The outer WHERE is the last tree built, after the subquery's own two.
    EXPECT_EQ(p.trees.back(), "where:((A = ?) AND (BIN (SELECT) AND (E = ?)))");
    // A parameter used as a MATCHES pattern counts like one in a comparison.
    ASSERT_EQ(parse_with(p, "SELECT a FROM t WHERE b MATCHES ? OR c MATCHES ?"), 0) << q_info;
    EXPECT_EQ(p.max_param, 2);
    // A text without parameters brings the count back to 0, so it does not carry over from the
    // previous parse.
    ASSERT_EQ(parse_with(p, "SELECT a FROM t"), 0) << q_info;
    EXPECT_EQ(p.max_param, 0);
}

// A refused statement with the status and q_info text it must give. Since parse_with empties
// q_info first, an empty info means that the failure wrote no text.
struct FailCase {
    const char* sql;
    int status;
    const char* info;
};

// clang-format off
const FailCase kFailures[] = {
    {"SELECT SUM(a) FROM t WHERE COUNT(*) > 1", Q_INVEXPR, "Bad context for Aggregate function"},
    {"SELECT MAX(MIN(a)) FROM t", Q_INVEXPR, "Nested Aggregate function"},
    {"SELECT COUNT(DISTINCT a) FROM t WHERE MAX(b) = 1", Q_INVEXPR, "Bad context for Aggregate function"},
    {"SELECT a FROM t WHERE a LIKE 'x' ESCAPE ''", Q_INVVAL, ""},
    {"SELECT a FROM t WHERE a LIKE 'x' ESCAPE 'ab'", Q_INVVAL, ""},
    {"SELECT {x '1'} FROM t", Q_INVVAL, ""},
    {"SELECT CAST(a AS CHAR(5, 6)) FROM t", Q_INVEXPR, ""},
    {"SELECT a FROM t WHERE a IN (SELECT a, b FROM u)", Q_INVSTMT, "Subquery must return single column"},
    {"SELECT a FROM t WHERE EXISTS (SELECT a, b FROM u)", Q_INVSTMT, "Subquery must return single column"},
    {"SELECT a FROM t WHERE a = (SELECT a, b FROM u)", Q_INVSTMT, "Subquery must return single column"},
    {"SELECT a FROM t WHERE a < ANY (SELECT a, b FROM u)", Q_INVSTMT, "Subquery must return single column"},
};
// clang-format on

TEST(ExpressionBuild, FailuresHaveTheirStatusAndText) {
    // The parser is shared on purpose of the loop: each refusal, even one in the middle of a
    // subquery or an aggregate, must leave it fit for the next statement.
    BuildingParser p;
    for (const FailCase& c : kFailures) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(parse_with(p, c.sql), c.status);
        // The status is both returned and left in q_status, and the two must agree.
        EXPECT_EQ(q_status, c.status);
        EXPECT_STREQ(q_info, c.info);
    }
}

TEST(ExpressionBuild, AggregateAllowedInHavingAndInASubquerySelectList) {
    BuildingParser p;
    // The same COUNT(*) > 1 that kFailures expects to be refused in a WHERE is accepted in a
    // HAVING.
    ASSERT_EQ(parse_with(p, "SELECT a, COUNT(*) FROM t GROUP BY a HAVING COUNT(*) > 1 AND MAX(b) < 3"), 0)
        << q_info;
    EXPECT_EQ(p.trees, (Trees{"select:A", "select:COUNT(*)", "having:((COUNT(*) > 1) AND (MAX(B) < 3))"}));
    // MAX(b) stands inside the outer WHERE but belongs to the select list of the subquery, so the
    // ban on aggregates in a WHERE does not reach it.
    ASSERT_EQ(parse_with(p, "SELECT a FROM t WHERE a > (SELECT MAX(b) FROM u)"), 0) << q_info;
    EXPECT_EQ(p.trees, (Trees{"select:A", "select:MAX(B)", "where:(A > (SELECT))"}));
}

TEST(ExpressionBuild, ActionsTraceWhatTheyBuild) {
    BuildingParser p;
    // Capture starts after the parser is made, so the text holds what the three parses below
    // write.
    engine_test::TraceCapture trace("Y3");
    ASSERT_EQ(parse_with(p, "SELECT -a, MAX(b) FROM t WHERE c MATCHES 'x' OR d MATCHES ?"), 0) << q_info;
    // This parse and the next fail on purpose: they produce the nested-aggregate line and the
    // single-column line.
    EXPECT_NE(parse_with(p, "SELECT MAX(MIN(a)) FROM t"), 0);
    EXPECT_NE(parse_with(p, "SELECT a FROM t WHERE EXISTS (SELECT a, b FROM u)"), 0);
    const std::string text = trace.text();
    // Each piece is searched for anywhere in the text, so the order of the lines is not checked.
    // Pieces ending in "[act:" stop before a value that the test leaves open.
    for (const char* line :
         {"Parser::SetUnaryMinusFlag: 1\n", "parser.PushExpr(Expr_UNARY_NEG)\n",
          "parser.PushExpr(Expr_FIELD)\n", "parser.BeginAggregateExpr()\n", "parser.EndAggregateExpr()\n",
          "parser.PushExpr(Expr_CALC_MAX)\n", "parser.AddFtsMatches(x)\n", "parser.AddFtsMatchesParam(1)\n",
          "parser.BeginAggregateExpr() nested\n", "Parser::StartSubquery [act:", "Parser::EndSubquery [act:",
          "Subquery must return single column (2) [act:"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

TEST(ExpressionBuild, BadDateTimeLiteralsKeepTheConversionStatus) {
    BuildingParser p;
    // The literals have a month 13, an hour 25 and a text that is no timestamp at all. The status
    // alone is compared, not q_info.
    for (const char* sql :
         {"SELECT {d '2001-13-03'} FROM t", "SELECT {t '25:00:00'} FROM t", "SELECT {ts 'x'} FROM t"}) {
        SCOPED_TRACE(sql);
        EXPECT_EQ(parse_with(p, sql), Q_INVVAL);
    }
}

} // namespace

namespace {

// Calls the grammar never makes out of order are refused with a status, never a crash.
TEST(ExpressionBuild, OutOfOrderCallsAreRefused) {
    // One call on a parser that has read nothing. run is a plain function pointer, so the lambdas
    // in the list can't capture anything.
    struct Call {
        const char* what;
        int (*run)(Parser&);
        int status;
    };
    // The first three calls need something on a stack that is still empty. The next three pass a
    // code that names no operator, aggregate or function. The last two pass a negative size, which
    // is refused with Q_INVEXPR instead of Q_FAILED.
    const Call calls[] = {
        {"sign never read", [](Parser& p) { return p.ApplyUnarySign(); }, Q_FAILED},
        {"no subquery open", [](Parser& p) { return p.EndSubquery(); }, Q_FAILED},
        {"no subquery closed", [](Parser& p) { return p.AddExists(); }, Q_FAILED},
        {"unknown operator", [](Parser& p) { return p.AddBinaryOperator('%'); }, Q_FAILED},
        {"unknown aggregate", [](Parser& p) { return p.AddAggregateFunction(257, false); }, Q_FAILED},
        {"unknown function", [](Parser& p) { return p.AddScalarFunction(257); }, Q_FAILED},
        {"negative length", [](Parser& p) { return p.SetCastLength(-1); }, Q_INVEXPR},
        {"negative scale", [](Parser& p) { return p.SetCastPrecision(5, -1); }, Q_INVEXPR},
    };
    for (const Call& c : calls) {
        SCOPED_TRACE(c.what);
        // A new base Parser for each call, so no earlier call can have left the operand or
        // subquery that this one lacks.
        Parser p;
        EXPECT_EQ(c.run(p), c.status);
        EXPECT_EQ(q_status, c.status);
        // A refused call must not leave a half-built operand behind.
        EXPECT_TRUE(p.expr_list.empty());
    }
    Parser p;
    // A scale equal to the length is allowed, while the CHAR(5, 6) of kFailures, with a scale
    // above its length, is refused.
    EXPECT_EQ(p.SetCastPrecision(6, 6), 0);
    EXPECT_EQ(p.cast_length, 6);
    EXPECT_EQ(p.cast_scale, 6);
    // Setting a type clears length and scale, so the type has to be set before them; the other
    // order would lose the 6 and 6 stored above.
    EXPECT_EQ(p.SetCastType(3), 0);
    EXPECT_EQ(p.cast_length, 0);
    EXPECT_EQ(p.cast_scale, 0);
}

} // namespace
