// The order in which the grammar calls the parser actions: postfix expressions, embedded actions,
// argument counts, NOT flags, signs, UNION segments and clause contexts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/parser/parse_entry.h"
#include "engine/parser/recording_actions.h"
#include "engine/util/qstatus.h"

namespace {

using parser_test::ActionCall;
using parser_test::ScopedRecorder;
using Calls = std::vector<std::string>;

// Parses text once (the first run) and returns the calls; the status goes to *status.
Calls run(ScopedRecorder& r, const char* text, int* status = nullptr) {
    // qparse returns the status and also leaves the message in q_info, which is why a failure
    // report can show both the text and the parser's reason.
    int rc = qparse(text);
    // A test that expects a refusal must pass status. Without it a non-zero result counts as a
    // test failure, though only through EXPECT, so the calls are still returned and compared by
    // the caller.
    if (status != nullptr)
        *status = rc;
    else
        EXPECT_EQ(rc, 0) << text << ": " << q_info;
    // The calls come back after a failed parse too. The tests of failing actions rely on this when
    // they look at the last call made before the parser stopped.
    return r->texts();
}

// The calls of "SELECT a FROM t" followed by tail.
Calls after_select_a_from_t(Calls tail) {
    // These are exactly six calls, and NotFlagIsSetBeforeTheOperandsBehindIt skips the same prefix
    // with begin() + 6, so the two must change together. Names reach the Set calls in upper case,
    // while AddSelectColumn keeps the column's text as written.
    Calls calls{"Reset()",           "SetColumnName(A,,,)", "AddColumnValue()", "AddSelectColumn(a)",
                "SetTableName(T,,)", "AddTable()"};
    // The tail starts with the first call after the table, such as the first operand of a WHERE or
    // the SelectUnion of the next segment, and must run through to the closing Select().
    calls.insert(calls.end(), tail.begin(), tail.end());
    return calls;
}

// An operator's call comes after the calls of its operands. For the text below, a < b and c = 1
// are complete first, then d <> 2 followed by AddNot(), so NOT takes the whole comparison and not
// just d. The call with 274 then joins c = 1 with the negated comparison, and the call with 368
// joins a < b to that result last.
TEST(GrammarOrder, ConditionsArePostfixWithAndBindingTighter) {
    ScopedRecorder r;
    // Comparing the whole vectors checks order and length as well as content, so one extra,
    // missing or swapped call fails the test.
    EXPECT_EQ(run(r, "SELECT a FROM t WHERE a < b OR c = 1 AND NOT d <> 2"),
              after_select_a_from_t(
                  Calls{"SetColumnName(A,,,)", "AddColumnValue()", "SetColumnName(B,,,)", "AddColumnValue()",
                        "AddComparisonOperator(262)", "SetColumnName(C,,,)", "AddColumnValue()",
                        "AddInteger(1)", "AddComparisonOperator(266)", "SetColumnName(D,,,)",
                        "AddColumnValue()", "AddInteger(2)", "AddComparisonOperator(267)", "AddNot()",
                        "AddLogicalOperator(274)", "AddLogicalOperator(368)", "SetWhere()", "Select()"}));
}

// Both halves of one statement are checked here: the select list for arithmetic grouping and the
// WHERE clause for OR against XOR.
TEST(GrammarOrder, OrXorAndArithmeticGroup) {
    ScopedRecorder r;
    // a OR b XOR c is a OR (b XOR c); a - b - c is (a - b) - c; '&' binds like '+'.
    Calls calls = run(r, "SELECT a - b - c & d * e / f FROM t WHERE a = 1 OR b = 2 XOR c = 3");
    // Only column operands and the arithmetic and logical operators are kept. The integers and
    // comparison calls are dropped, so each of a = 1, b = 2 and c = 3 shows up below as a single
    // AddColumnValue().
    Calls ops;
    // rfind(prefix, 0) can match only at position 0, so it is a starts-with test.
    for (const std::string& c : calls)
        if (c.rfind("AddBinary", 0) == 0 || c.rfind("AddLogical", 0) == 0 ||
            c.rfind("AddColumnValue", 0) == 0)
            ops.push_back(c);
    // Read as a stack machine, the first part is a b - c - d e * f / &, which is ((a - b) - c) &
    // ((d * e) / f). The last three column values are the WHERE operands: 422 for XOR joins b and
    // c before 368 for OR adds a.
    EXPECT_EQ(ops, (Calls{"AddColumnValue()", "AddColumnValue()", "AddBinaryOperator(-)", "AddColumnValue()",
                          "AddBinaryOperator(-)", "AddColumnValue()", "AddColumnValue()",
                          "AddBinaryOperator(*)", "AddColumnValue()", "AddBinaryOperator(/)",
                          "AddBinaryOperator(&)", "AddColumnValue()", "AddColumnValue()", "AddColumnValue()",
                          "AddLogicalOperator(422)", "AddLogicalOperator(368)"}));
}

// A sign directly before a number becomes part of the literal, and no unary call is made for it.
// Before anything else a minus sets a flag ahead of the operand, and ApplyUnarySign() follows as
// soon as the operand is complete, so - x * 2 is (-x) * 2.
TEST(GrammarOrder, SignsBeforeNumbersAreLiterals) {
    ScopedRecorder r;
    // In - - 5 the inner minus goes into AddInteger(-5) and only the outer one uses the flag. A
    // plus leaves no trace in the value, yet the column text keeps it: +1.5 gives AddDouble(1.5)
    // and AddSelectColumn(+1.5). The column text is joined without the blanks between tokens,
    // while the value is already converted, as -2.5E1 becoming -25 shows.
    EXPECT_EQ(run(r, "SELECT -5 * 2, - x * 2, - - 5, +1.5, -2.5E1 FROM t"), (Calls{"Reset()",
                                                                                   "AddInteger(-5)",
                                                                                   "AddInteger(2)",
                                                                                   "AddBinaryOperator(*)",
                                                                                   "AddSelectColumn(-5*2)",
                                                                                   "SetUnaryMinusFlag(1)",
                                                                                   "SetColumnName(X,,,)",
                                                                                   "AddColumnValue()",
                                                                                   "ApplyUnarySign()",
                                                                                   "AddInteger(2)",
                                                                                   "AddBinaryOperator(*)",
                                                                                   "AddSelectColumn(-x*2)",
                                                                                   "SetUnaryMinusFlag(1)",
                                                                                   "AddInteger(-5)",
                                                                                   "ApplyUnarySign()",
                                                                                   "AddSelectColumn(--5)",
                                                                                   "AddDouble(1.5)",
                                                                                   "AddSelectColumn(+1.5)",
                                                                                   "AddDouble(-25)",
                                                                                   "AddSelectColumn(-2.5E1)",
                                                                                   "SetTableName(T,,)",
                                                                                   "AddTable()",
                                                                                   "Select()"}));
}

// An inner function must not disturb the count of the one around it. The text nests LEFT inside
// CONCAT and uses a call without arguments, an expression as an argument and an IN list, which is
// counted in the same way.
TEST(GrammarOrder, ArgumentCountsNestAndInListsCount) {
    ScopedRecorder r;
    // The returned texts are dropped because they lack the counts; those are read from r->calls.
    // Leaving out the status still makes run() check that the statement parses.
    run(r,
        "SELECT CONCAT(a, LEFT(b, 2)), PI(), LOCATE('x', b, 1 + 2) FROM t WHERE x NOT IN (1, ?, USER, -3)");
    std::vector<std::pair<std::string, int>> seen;
    // AddSelectColumn is kept along with the functions to show that the count is back to 0 between
    // one select item and the next.
    for (const ActionCall& c : r->calls)
        if (c.text.rfind("AddScalarFunction", 0) == 0 || c.text.rfind("AddSetComparison", 0) == 0 ||
            c.text.rfind("AddSelectColumn", 0) == 0)
            seen.emplace_back(c.text, c.arg_count);
    // LEFT finishes first with its own 2, and CONCAT still gets 2 because LEFT(b, 2) is one
    // argument. LOCATE has 3, since 1 + 2 is a single argument. The list (1, ?, USER, -3) has 4.
    // IN carries the same 266 that the tests here expect for =, with NOT passed on as a flag.
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, int>>{{"AddScalarFunction(343)", 2},
                                                              {"AddScalarFunction(294)", 2},
                                                              {"AddSelectColumn(CONCAT(a,LEFT(b,2)))", 0},
                                                              {"AddScalarFunction(371)", 0},
                                                              {"AddSelectColumn(PI())", 0},
                                                              {"AddScalarFunction(347)", 3},
                                                              {"AddSelectColumn(LOCATE('x',b,1+2))", 0},
                                                              {"AddSetComparison(266,275,not)", 4}}));
    // Each count put aside for an outer function has been taken back by the end of the statement,
    // and the current count is 0 again.
    EXPECT_TRUE(r->arg_count_stack.empty());
    EXPECT_EQ(r->arg_count, 0);
}

// IF and CAST have argument syntax of their own, so their counts are checked apart from the
// ordinary functions. This test keeps all calls, which also fixes where the cast's type and sizes
// arrive.
TEST(GrammarOrder, IfAndCastCountTheirOwnArguments) {
    ScopedRecorder r;
    run(r, "SELECT IF(a > 1, 'x', 'y'), CAST(b AS CHAR(5)), CAST(c AS DOUBLE(10, 2)) FROM t");
    std::vector<std::pair<std::string, int>> seen;
    for (const ActionCall& c : r->calls)
        seen.emplace_back(c.text, c.arg_count);
    // Reset() comes first in each parse and says nothing about arguments.
    seen.erase(seen.begin());     // Reset
    // The three calls cut off are SetTableName, AddTable and Select, so a longer FROM clause in
    // the text would need a larger number here.
    seen.resize(seen.size() - 3); // FROM t and Select
    // A CAST counts 2 although the text shows one value: the type follows as an integer argument.
    // CHAR gives SetCastType(1) and AddInteger(1), DOUBLE gives SetCastType(3) and AddInteger(3).
    // Length and precision go through calls of their own and are not counted. The count appears
    // only on AddScalarFunction; the calls for the arguments themselves record 0.
    EXPECT_EQ(seen,
              (std::vector<std::pair<std::string, int>>{{"SetColumnName(A,,,)", 0},
                                                        {"AddColumnValue()", 0},
                                                        {"AddInteger(1)", 0},
                                                        {"AddComparisonOperator(263)", 0},
                                                        {"AddString(x)", 0},
                                                        {"AddString(y)", 0},
                                                        {"AddScalarFunction(268)", 3},
                                                        {"AddSelectColumn(IF(a>1,'x','y'))", 0},
                                                        {"SetColumnName(B,,,)", 0},
                                                        {"AddColumnValue()", 0},
                                                        {"SetCastType(1)", 0},
                                                        {"SetCastLength(5)", 0},
                                                        {"AddInteger(1)", 0},
                                                        {"AddScalarFunction(289)", 2},
                                                        {"AddSelectColumn(CAST(bASCHAR(5)))", 0},
                                                        {"SetColumnName(C,,,)", 0},
                                                        {"AddColumnValue()", 0},
                                                        {"SetCastType(3)", 0},
                                                        {"SetCastPrecision(10,2)", 0},
                                                        {"AddInteger(3)", 0},
                                                        {"AddScalarFunction(289)", 2},
                                                        {"AddSelectColumn(CAST(cASDOUBLE(10,2)))", 0}}));
}

// A NOT inside a predicate sets a flag as soon as it is read, and the call that completes the
// predicate reports it. This differs from a NOT in front of a condition, which becomes AddNot()
// after that condition.
TEST(GrammarOrder, NotFlagIsSetBeforeTheOperandsBehindIt) {
    ScopedRecorder r;
    // Each form appears in one AND chain, with negated predicates ahead of plain ones, so a flag
    // left set by an earlier predicate would show up in a later one.
    Calls calls = run(r, "SELECT a FROM t WHERE a NOT BETWEEN 1 AND 2 AND b NOT LIKE 'x%' ESCAPE '!' AND "
                         "c IS NOT NULL AND d IS NULL AND e LIKE ?");
    // Skips the six calls of SELECT a FROM t, the same ones that after_select_a_from_t lists.
    Calls where(calls.begin() + 6, calls.end());
    // The calls for d IS NULL and e LIKE ? carry no "not", so the flag does not outlive the
    // predicate it was set for. The escape character arrives between the pattern and AddLike. All
    // four calls with 274 come after the last operand, which means the chain groups to the right:
    // a AND (b AND (c AND (d AND e))).
    EXPECT_EQ(where, (Calls{"SetColumnName(A,,,)",
                            "AddColumnValue()",
                            "SetNotFlag()",
                            "AddInteger(1)",
                            "AddInteger(2)",
                            "AddBetween(not)",
                            "SetColumnName(B,,,)",
                            "AddColumnValue()",
                            "SetNotFlag()",
                            "AddString(x%)",
                            "SetEscape(!)",
                            "AddLike(not)",
                            "SetColumnName(C,,,)",
                            "AddColumnValue()",
                            "SetNotFlag()",
                            "AddIsNull(not)",
                            "SetColumnName(D,,,)",
                            "AddColumnValue()",
                            "AddIsNull()",
                            "SetColumnName(E,,,)",
                            "AddColumnValue()",
                            "AddParam(1)",
                            "AddLike()",
                            "AddLogicalOperator(274)",
                            "AddLogicalOperator(274)",
                            "AddLogicalOperator(274)",
                            "AddLogicalOperator(274)",
                            "SetWhere()",
                            "Select()"}));
}

// SelectUnion closes the segment on its left before any call of the next one, with 1 for UNION ALL
// and 0 for both UNION and UNION DISTINCT. Four segments therefore give three SelectUnion calls
// and one final Select().
TEST(GrammarOrder, OneSelectUnionPerUnionAndOrderAfterTheChain) {
    ScopedRecorder r;
    // ORDER BY and LIMIT stand behind the last SELECT but are read once the whole chain is
    // complete. A number and a name go to different calls, and SetDescending() follows the item it
    // applies to, so DESC affects item 1 and not x.
    EXPECT_EQ(run(r,
                  "SELECT a FROM t UNION SELECT b FROM u UNION ALL SELECT c FROM w UNION DISTINCT SELECT d "
                  "ORDER BY 1 DESC, x LIMIT 5"),
              after_select_a_from_t(Calls{"SelectUnion(0)",      "SetColumnName(B,,,)",
                                          "AddColumnValue()",    "AddSelectColumn(b)",
                                          "SetTableName(U,,)",   "AddTable()",
                                          "SelectUnion(1)",      "SetColumnName(C,,,)",
                                          "AddColumnValue()",    "AddSelectColumn(c)",
                                          "SetTableName(W,,)",   "AddTable()",
                                          "SelectUnion(0)",      "SetColumnName(D,,,)",
                                          "AddColumnValue()",    "AddSelectColumn(d)",
                                          "AddOrderByNumber(1)", "SetDescending()",
                                          "SetColumnName(X,,,)", "AddOrderByColumn()",
                                          "SetLimit(5)",         "Select()"}));
}

// The calls of an inner query lie between StartSubquery() and EndSubquery(), and the call that
// says how the result is used comes only after the end.
TEST(GrammarOrder, SubqueriesOpenAndCloseAroundTheirQuery) {
    ScopedRecorder r;
    // Covers four uses of a subquery: as a table in FROM, under EXISTS, under a comparison with
    // ALL, and as a single value.
    run(r, "SELECT a FROM (SELECT b FROM u UNION SELECT c FROM w) AS d WHERE EXISTS (SELECT 1 FROM v) AND "
           "x >= ALL (SELECT y FROM z) AND x = (SELECT y FROM z)");
    Calls calls = r->texts();
    Calls shape;
    // find matches anywhere in the text, so "Subquery" picks up the start, the end and
    // AddSubqueryValue alike. Column, table and AND calls are left out to keep the expected list
    // to the nesting.
    for (const std::string& c : calls)
        if (c.find("Subquery") != std::string::npos || c.find("Union") != std::string::npos ||
            c.find("Derived") != std::string::npos || c.find("Correlation") != std::string::npos ||
            c.find("Exists") != std::string::npos || c.find("SetComparison") != std::string::npos ||
            c.find("SubqueryValue") != std::string::npos || c.find("Comparison") != std::string::npos)
            shape.push_back(c);
    // The UNION stays inside the first pair, and the name D is set only after AddDerivedTable().
    // With ALL, one AddSetComparison carries both the operator and the quantifier. For x = (...)
    // the result first becomes an operand through AddSubqueryValue(), and then the ordinary
    // comparison call follows.
    EXPECT_EQ(shape,
              (Calls{"StartSubquery()", "SelectUnion(0)", "EndSubquery()", "AddDerivedTable()",
                     "SetCorrelationName(D)", "StartSubquery()", "EndSubquery()", "AddExists()",
                     "StartSubquery()", "EndSubquery()", "AddSetComparison(265,272)", "StartSubquery()",
                     "EndSubquery()", "AddSubqueryValue()", "AddComparisonOperator(266)"}));
}

// Aggregates are placed in every clause, including some where a query could not use them, because
// this test looks only at the context each action sees and not at whether the aggregate is allowed
// there.
TEST(GrammarOrder, ClauseContextsSeenByTheActions) {
    ScopedRecorder r;
    run(r, "SELECT COUNT(*), (SELECT MAX(b) FROM u WHERE SUM(c) > 0) FROM t LEFT OUTER JOIN u ON AVG(k) = 1 "
           "WHERE MIN(a) > 1 GROUP BY a HAVING COUNT(DISTINCT a) > 1");
    std::vector<std::pair<std::string, uint32_t>> seen;
    // The filter keeps the aggregates and the calls that end a clause. Prefix matching matters
    // here: "Select" takes in the final Select() but not AddSelectColumn.
    for (const ActionCall& c : r->calls)
        if (c.text.rfind("AddCount", 0) == 0 || c.text.rfind("AddAggregate", 0) == 0 ||
            c.text.rfind("StartOuterJoin", 0) == 0 || c.text.rfind("EndOuterJoin", 0) == 0 ||
            c.text.rfind("Select", 0) == 0 || c.text.rfind("SetWhere", 0) == 0 ||
            c.text.rfind("SetHaving", 0) == 0)
            seen.emplace_back(c.text, c.context);
    // The subquery in the select list has its own contexts: MAX(b) sees the select list and SUM(c)
    // the WHERE of the inner query. The outer statement then goes on with its join, WHERE and
    // HAVING unaffected. By the final Select() the context is 0 again.
    EXPECT_EQ(seen,
              (std::vector<std::pair<std::string, uint32_t>>{{"AddCountStar()", PS_CTX_SELECT},
                                                             {"AddAggregateFunction(353,all)", PS_CTX_SELECT},
                                                             {"AddAggregateFunction(399,all)", PS_CTX_WHERE},
                                                             {"SetWhere()", PS_CTX_WHERE},
                                                             {"StartOuterJoin()", PS_CTX_JOIN},
                                                             {"AddAggregateFunction(282,all)", PS_CTX_JOIN},
                                                             {"EndOuterJoin()", PS_CTX_JOIN},
                                                             {"AddAggregateFunction(354,all)", PS_CTX_WHERE},
                                                             {"SetWhere()", PS_CTX_WHERE},
                                                             {"AddCount(distinct)", PS_CTX_HAVING},
                                                             {"SetHaving()", PS_CTX_HAVING},
                                                             {"Select()", 0}}));
    // The aggregate bit is set while an aggregate's argument is read.
    auto inside = r->named("SetColumnName(K");
    // The column k appears only as the argument of AVG, so exactly one call must match. ASSERT
    // stops the test here, since inside[0] is read next.
    ASSERT_EQ(inside.size(), 1u);
    EXPECT_TRUE(inside[0].flags & PS_AGGREGATE);
}

// One text for each kind of statement, with its complete list of calls. Clauses that reach no
// action, such as WITH CHECK OPTION, CASCADE and WORK, are in the texts to show that they parse
// without adding a call.
TEST(GrammarOrder, DataChangeStatementsAndTheirEmbeddedActions) {
    // The last entry of calls also decides which status is expected, so the list must not be
    // empty.
    struct Case {
        const char* text;
        Calls calls;
    };
    // INSERT with a query ends in Insert() alone, without a Select(). In an UPDATE, StartSetItem
    // names the target before its value is read and an AddSelectColumn() without text closes the
    // item. PendingStatus() comes after any WHERE and directly before Update() or Delete(). In a
    // FIELD statement the format, length or precision is set before SetFieldType.
    const Case cases[] = {
        {"INSERT INTO o.t (a, b) VALUES (1, ? + {fn LENGTH('x')})",
         {"Reset()", "SetTableName(T,O,)", "SetInsertTable()", "AddInsertColumn(A)", "AddInsertColumn(B)",
          "AddInteger(1)", "AddInsertValue()", "AddParam(1)", "AddString(x)", "AddScalarFunction(344)",
          "AddBinaryOperator(+)", "AddInsertValue()", "Insert()"}},
        {"INSERT INTO t SELECT * FROM u",
         {"Reset()", "SetTableName(T,,)", "SetInsertTable()", "AddStar(all)", "SetTableName(U,,)",
          "AddTable()", "Insert()"}},
        {"UPDATE t SET a = NULL, b = b + 1 WHERE c = 2",
         {"Reset()", "SetTableName(T,,)", "AddTable()", "StartSetItem(A)", "AddNull()", "AddSelectColumn()",
          "StartSetItem(B)", "SetColumnName(B,,,)", "AddColumnValue()", "AddInteger(1)",
          "AddBinaryOperator(+)", "AddSelectColumn()", "SetColumnName(C,,,)", "AddColumnValue()",
          "AddInteger(2)", "AddComparisonOperator(266)", "SetWhere()", "PendingStatus()", "Update()"}},
        {"DELETE FROM t", {"Reset()", "SetTableName(T,,)", "AddTable()", "PendingStatus()", "Delete()"}},
        {"CREATE VIEW v (x, y) AS SELECT t.*, b FROM t WITH CHECK OPTION",
         {"Reset()", "SetTableName(V,,)", "SetViewName()", "AddViewColumn(X)", "AddViewColumn(Y)",
          "SetTableName(T,,)", "AddStar(table)", "SetColumnName(B,,,)", "AddColumnValue()",
          "AddSelectColumn(b)", "SetTableName(T,,)", "AddTable()", "CreateView()"}},
        {"DROP VIEW o.v CASCADE", {"Reset()", "SetTableName(V,O,)", "DropView()"}},
        {"FIELD o.t.d AS dd CONVERT TO DATE ('YMD', 1950) DESCRIBE AS 'Day'",
         {"Reset()", "SetColumnName(D,T,O,)", "SetFieldColumn()", "SetFieldAlias(DD)",
          "SetDateFormat(YMD,1950)", "SetFieldType(304)", "SetFieldHeading(Day)", "Field()"}},
        {"FIELD d CONVERT TO DOUBLE (8, 2)",
         {"Reset()", "SetColumnName(D,,,)", "SetFieldColumn()", "SetFieldPrecision(8,2)", "SetFieldType(317)",
          "Field()"}},
        {"FIELD d CONVERT TO INT (4)",
         {"Reset()", "SetColumnName(D,,,)", "SetFieldColumn()", "SetFieldLength(4)", "SetFieldType(337)",
          "Field()"}},
        {"FIELD h CONVERT TO TIME ('HMS60')",
         {"Reset()", "SetColumnName(H,,,)", "SetFieldColumn()", "SetTimeFormat(HMS60)", "SetFieldType(402)",
          "Field()"}},
        {"BEGIN", {"Reset()", "BeginWork()"}},
        {"COMMIT WORK", {"Reset()", "CommitWork()"}},
        {"ROLLBACK;", {"Reset()", "RollbackWork()"}},
        {"DROP TABLE t RESTRICT", {"Reset()", "SetTableName(T,,)", "Sorry(Statement not supported)"}},
    };
    for (const Case& c : cases) {
        // A recorder for each case keeps the calls of one statement out of the comparison for the
        // next.
        ScopedRecorder r;
        // The status is taken here so that run() does not insist on 0, because the DROP TABLE case
        // is meant to be refused.
        int rc = 0;
        EXPECT_EQ(run(r, c.text, &rc), c.calls) << c.text;
        // The expected status follows from the last call: Q_SORRY if it is the Sorry action,
        // otherwise 0. A case that fails in another way would need its status in the struct.
        EXPECT_EQ(rc, c.calls.back().rfind("Sorry", 0) == 0 ? Q_SORRY : 0) << c.text;
    }
}

TEST(GrammarOrder, NamePartsOfTablesAndColumns) {
    struct Case {
        const char* text;
        const char* call;
    };
    // The last case shows that a keyword is taken as a column name after a dot, and between bars.
    // Only the first column is compared; for |select| it is enough that the statement parses.
    const Case cases[] = {
        {"SELECT * FROM t", "SetTableName(T,,)"},
        {"SELECT * FROM o.t", "SetTableName(T,O,)"},
        {"SELECT * FROM q.o.t", "SetTableName(T,O,Q)"},
        {"SELECT * FROM q..t", "SetTableName(T,,Q)"},
        {"SELECT * FROM c.q.o.t", "SetTableName(T,O,Q)"},
        {"SELECT * FROM c.q..t", "SetTableName(T,,Q)"},
        {"SELECT * FROM c..o.t", "SetTableName(T,O,)"},
        {"SELECT * FROM c...t", "SetTableName(T,,)"},
        {"SELECT c FROM x", "SetColumnName(C,,,)"},
        {"SELECT t.c FROM x", "SetColumnName(C,T,,)"},
        {"SELECT o.t.c FROM x", "SetColumnName(C,T,O,)"},
        {"SELECT q.o.t.c FROM x", "SetColumnName(C,T,O,Q)"},
        {"SELECT q..t.c FROM x", "SetColumnName(C,T,,Q)"},
        {"SELECT t.date, |select| FROM x", "SetColumnName(DATE,T,,)"},
    };
    for (const Case& c : cases) {
        ScopedRecorder r;
        Calls calls = run(r, c.text);
        // Thirteen characters suit both actions: they cut the expected call to "SetTableName(" or
        // to "SetColumnName". Another action in the table would need its own length.
        auto named = r->named(std::string(c.call).substr(0, 13));
        // front() on an empty vector is undefined, so the test must stop here when no call
        // matched.
        ASSERT_FALSE(named.empty()) << c.text;
        EXPECT_EQ(named.front().text, c.call) << c.text;
    }
}

// The status an action returns becomes the result of the parse, and no further action runs.
TEST(GrammarOrder, AFailingActionEndsTheParseWithItsStatus) {
    ScopedRecorder r;
    // Makes the recorder's AddTable fail with the status and message given next. The text names
    // two tables, so the failure at t leaves u, the WHERE clause and the final call still to come.
    r->fail_action = "AddTable";
    r->fail_status = Q_INVREL;
    r->fail_message = "no such table";
    int rc = 0;
    Calls calls = run(r, "SELECT a FROM t, u WHERE b = 1", &rc);
    EXPECT_EQ(rc, Q_INVREL);
    // The action's status must arrive both as the return value and in q_status, with its message
    // unchanged in q_info.
    EXPECT_EQ(q_status, Q_INVREL);
    EXPECT_STREQ(q_info, "no such table");
    // The select list comes before FROM, so its calls have already been made. The last call is the
    // AddTable() for t.
    EXPECT_EQ(calls.back(), "AddTable()");
    EXPECT_EQ(r->pending, "");
}

// PendingStatus() is the last check before the statement is built, and a non-zero result ends the
// parse in the same way as a failing action.
TEST(GrammarOrder, PendingStatusStopsSearchedDeleteAndUpdate) {
    // One text has a WHERE clause and the other has none, so the check is shown to run in both
    // forms.
    for (const char* text : {"DELETE FROM t WHERE a = 1", "UPDATE t SET a = 1"}) {
        ScopedRecorder r;
        r->pending_status = Q_INVREL;
        int rc = 0;
        Calls calls = run(r, text, &rc);
        EXPECT_EQ(rc, Q_INVREL) << text;
        // With PendingStatus() as the last call, neither Delete() nor Update() was reached.
        EXPECT_EQ(calls.back(), "PendingStatus()") << text;
    }
}

} // namespace

namespace {

// A state reduces without reading a token only when it can do nothing else: no action runs for a
// construct that the next token shows to be wrong.
TEST(GrammarOrder, NoActionBeforeASyntaxErrorShows) {
    // One recorder serves both parses below, which is why the second check asks for BeginWork by
    // name and not for the last call.
    ScopedRecorder r;
    // In FROM u v the v is read as a correlation name, so w is the first token that cannot follow.
    EXPECT_EQ(qparse("SELECT a FROM t WHERE x IN (SELECT b FROM u v w)"), Q_INVSTMT);
    EXPECT_STREQ(q_info, "syntax error near \"w\"");
    // The name V is complete before w is read, so its action has run. Ending the subquery needs
    // the closing parenthesis, and w arrives in its place.
    EXPECT_EQ(r->texts().back(), "SetCorrelationName(V)");
    EXPECT_TRUE(r->named("EndSubquery").empty());
    // WORK may follow BEGIN, so the next token has to be read before the statement counts as
    // complete. That token is COMMIT, and the error comes before BeginWork() could run.
    EXPECT_EQ(qparse("BEGIN COMMIT"), Q_INVSTMT);
    EXPECT_TRUE(r->named("BeginWork").empty());
}

} // namespace
