// Grouped, sorted, DISTINCT and UNION results through SQL: the rows, their order, LIMIT over them,
// the row count the statement reports, repeated executions, and the same rows when the
// temporary tables spill to files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "engine/query/tmp_file.h"
#include "engine/query/tmp_mem.h"
#include "engine/stmt/sql_rows_db.h"
#include "engine/trace_capture.h"
#include "engine/util/qstatus.h"
#include "engine/vrex.h"

namespace stmt_test {
namespace {

using query_test::I;
using query_test::N;
using query_test::S;
using RowList = std::vector<std::string>;

// G: keys with NULLs and repeats; E: empty; H: rows partly equal to G's, one with a longer name.
class PassesTest : public SqlTest {
  protected:
    // The expected rows of the tests below are worked out from this data, so a changed value
    // changes many of them. G has eight rows in four key groups: NULL twice, 1 three times, 2
    // twice, 3 once. Its V# holds six values that add up to 53, and two NULLs.
    std::vector<query_test::RowsTable> Tables() override {
        return {
            {"G",
             {"K#", "NAME", "V#"},
             {{I(2), S("b"), I(5)},
              {I(1), S("a"), I(10)},
              {I(2), S("b"), N()},
              {N(), S("n"), I(7)},
              {I(1), S("a"), I(10)},
              {I(3), S("c"), I(1)},
              {N(), S("n"), N()},
              {I(1), S("a"), I(20)}}},
            {"E", {"K#", "V#"}, {}},
            {"H", {"K#", "NAME:30"}, {{I(1), S("a")}, {I(4), S("a much longer name")}, {I(2), S("b")}}},
        };
    }
};

// One statement with its full expected outcome. Columns of a row are joined by '|' and a NULL
// reads "-", so "-|2|7" is a NULL key, a count of 2 and a sum of 7.
struct Case {
    const char* sql;
    RowList rows;
    // -1 stands for a count that the statement does not know, as with HAVING over unsorted groups.
    int num_rows;           // what vrex_num_rows reports after the execution
    // Set it where the SQL has no ORDER BY and the order is not part of what is tested; otherwise
    // the order is compared as well.
    bool any_order = false; // the rows come in no defined order
};

class PassCases : public PassesTest {
  protected:
    // Runs each case twice on one prepared statement and compares rows, end status and reported
    // count. A statement that does not prepare ends the whole list, because the ASSERT returns
    // from Check.
    void Check(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            std::unique_ptr<SQLStmt> s = Prepare(c.sql);
            ASSERT_NE(s, nullptr) << c.sql << ": " << q_status << " " << q_info;
            // The second execution must give the same rows: nothing of the first one may show.
            for (int round = 0; round < 2; round++) {
                int status = 0;
                RowList rows = Rows(s.get(), &status);
                // A copy, since the case is const and its rows are needed unsorted for the second
                // round.
                RowList want = c.rows;
                // Sorting both sides drops the order but keeps duplicates, so a row that comes
                // once too often still fails the comparison.
                if (c.any_order) {
                    std::sort(rows.begin(), rows.end());
                    std::sort(want.begin(), want.end());
                }
                EXPECT_EQ(rows, want) << c.sql << " (execution " << round + 1 << ")";
                // Q_NOTFOUND is the normal end of the rows; another status means that the fetch
                // stopped on an error, even if the rows so far match.
                EXPECT_EQ(status, Q_NOTFOUND) << c.sql << ": " << q_info;
                EXPECT_EQ(vrex_num_rows(s->handle), c.num_rows) << c.sql;
            }
        }
    }
};

// COUNT(*) counts rows while COUNT(v) and SUM(v) pass over NULLs: the NULL key has the values 7
// and NULL, hence "-|2|7" in the first case and "-|n|1" in the second. The sums per key are 7, 40,
// 5 and 1, so HAVING SUM(v) > 6 leaves the NULL key and key 1. WHERE k > 1 drops the NULL key, as
// a comparison with NULL is not true.
TEST_F(PassCases, GroupBy) {
    Check({
        // Key order, NULL first.
        {"SELECT k, COUNT(*), SUM(v) FROM g GROUP BY k", {"-|2|7", "1|3|40", "2|2|5", "3|1|1"}, 4},
        {"SELECT k, name, COUNT(v) FROM g GROUP BY k, name", {"-|n|1", "1|a|3", "2|b|1", "3|c|1"}, 4},
        {"SELECT name, MAX(v) FROM g GROUP BY name, k", {"a|20", "b|5", "c|1", "n|7"}, 4},
        // Without aggregates.
        {"SELECT k FROM g GROUP BY k", {"-", "1", "2", "3"}, 4},
        {"SELECT k + 1 FROM g WHERE k > 1 GROUP BY k", {"3", "4"}, 2},
        // ORDER BY over the groups: by number, by title, by an aggregate, both directions.
        {"SELECT k, COUNT(*) FROM g GROUP BY k ORDER BY 2 DESC, k", {"1|3", "-|2", "2|2", "3|1"}, 4},
        {"SELECT k AS kk, SUM(v) AS total FROM g GROUP BY k ORDER BY kk DESC",
         {"3|1", "2|5", "1|40", "-|7"},
         4},
        {"SELECT k, SUM(v) AS total FROM g GROUP BY k ORDER BY total", {"3|1", "2|5", "-|7", "1|40"}, 4},
        // HAVING: some groups; none, unsorted (count unknown) and sorted (none put in).
        {"SELECT k, SUM(v) FROM g GROUP BY k HAVING SUM(v) > 6", {"-|7", "1|40"}, -1},
        {"SELECT k FROM g GROUP BY k HAVING COUNT(*) > 5", {}, -1},
        {"SELECT k FROM g GROUP BY k HAVING COUNT(*) > 5 ORDER BY k", {}, 0},
        {"SELECT k FROM g GROUP BY k HAVING COUNT(*) = 2 ORDER BY k DESC", {"2", "-"}, 2},
        // No rows: no group.
        {"SELECT k, COUNT(*) FROM e GROUP BY k", {}, 0},
        {"SELECT k, COUNT(*) FROM g WHERE 1 = 0 GROUP BY k", {}, 0},
        {"SELECT COUNT(*) FROM e", {"0"}, 1},
    });
}

// NULL counts as one value here, so the two NULL keys of G give one row. In the cases through both
// passes the groups have 2, 3, 2 and 1 rows; the repeated 2 falls away and leaves 1, 2 and 3.
TEST_F(PassCases, Distinct) {
    Check({
        {"SELECT DISTINCT k FROM g", {"-", "1", "2", "3"}, -1, true},
        {"SELECT DISTINCT name, k FROM g", {"n|-", "a|1", "b|2", "c|3"}, -1, true},
        {"SELECT DISTINCT k, name FROM g ORDER BY k DESC", {"3|c", "2|b", "1|a", "-|n"}, -1},
        // Rows that differ only in a column outside the result are one row.
        {"SELECT DISTINCT k FROM g WHERE k = 1", {"1"}, -1},
        // Through both passes.
        {"SELECT DISTINCT COUNT(*) FROM g GROUP BY k", {"1", "2", "3"}, -1, true},
        {"SELECT DISTINCT COUNT(*) FROM g GROUP BY k ORDER BY 1 DESC", {"3", "2", "1"}, -1},
        {"SELECT DISTINCT k FROM e", {}, 0},
    });
}

// G's V# has five different values, 1, 5, 7, 10 and 20, which add up to 43; the repeated 10 makes
// the plain sum 53. AVG(DISTINCT v) is 43 / 5, shown as the whole number 8. Within key 1 the
// values 10, 10 and 20 give a distinct count of 2 beside a sum of 40.
TEST_F(PassCases, DistinctAggregates) {
    Check({
        // NULLs are not counted; the plain aggregates beside take in every row.
        {"SELECT COUNT(DISTINCT v), COUNT(v), SUM(v), COUNT(*) FROM g", {"5|6|53|8"}, 1},
        {"SELECT SUM(DISTINCT v), AVG(DISTINCT v), MIN(v) FROM g", {"43|8|1"}, 1},
        {"SELECT COUNT(DISTINCT v) FROM g WHERE v IS NULL", {"0"}, 1},
        {"SELECT COUNT(DISTINCT name) FROM g", {"4"}, 1},
        {"SELECT COUNT(DISTINCT v), SUM(v) FROM g ORDER BY 1", {"5|53"}, 1},
        // Over no rows: one row, also under a constant-false WHERE; grouped: none.
        {"SELECT COUNT(DISTINCT v), COUNT(*), SUM(v) FROM e", {"0|0|0"}, 1},
        {"SELECT COUNT(DISTINCT v) FROM g WHERE 1 = 0", {"0"}, 1},
        {"SELECT COUNT(DISTINCT v) FROM e ORDER BY 1", {"0"}, 1},
        {"SELECT k, COUNT(DISTINCT v) FROM e GROUP BY k", {}, 0},
        // Grouped: one row per key, unsorted (count unknown) and sorted.
        {"SELECT k, COUNT(DISTINCT v), SUM(v), COUNT(*) FROM g GROUP BY k",
         {"-|1|7|2", "1|2|40|3", "2|1|5|2", "3|1|1|1"},
         -1},
        {"SELECT k, COUNT(DISTINCT v), SUM(v) FROM g GROUP BY k ORDER BY 2 DESC, k",
         {"1|2|40", "-|1|7", "2|1|5", "3|1|1"},
         4},
        {"SELECT k, COUNT(DISTINCT v) FROM g GROUP BY k HAVING COUNT(DISTINCT v) > 1", {"1|2"}, -1},
        {"SELECT k FROM g GROUP BY k HAVING COUNT(DISTINCT v) > 5", {}, -1},
    });
}

// A sort key need not be in the result: for k > 1 the values of v are 5, NULL and 1, so ORDER BY v
// gives the names b, c, b. WHERE v < 8 also removes the NULL values, which leaves three rows of
// eight.
TEST_F(PassCases, OrderBy) {
    Check({
        // Descending puts NULL last, ascending first.
        {"SELECT name, v FROM g ORDER BY v DESC, name",
         {"a|20", "a|10", "a|10", "n|7", "b|5", "c|1", "b|-", "n|-"},
         8},
        {"SELECT name AS nm, v FROM g WHERE v < 8 ORDER BY nm DESC", {"n|7", "c|1", "b|5"}, 3},
        {"SELECT v, k FROM g WHERE k = 1 ORDER BY 1", {"10|1", "10|1", "20|1"}, 3},
        {"SELECT name FROM g WHERE k > 1 ORDER BY v", {"b", "c", "b"}, 3},
        {"SELECT k FROM e ORDER BY k", {}, 0},
        // One aggregate row over every joined row.
        {"SELECT COUNT(*), MAX(v) FROM g ORDER BY 1", {"8|20"}, 1},
        {"SELECT COUNT(*) FROM e ORDER BY 1", {"0"}, 1},
    });
}

// The place of the last plain UNION decides what is merged. With k = 1 from G (1, 1, 1) and H (1,
// 4, 2), the UNION gives 1, 2, 4; a UNION ALL after it adds three more 1s, six rows in total. With
// the UNION last, the duplicates of the earlier UNION ALL are merged as well and 1, 2, 4 remain.
TEST_F(PassCases, Union) {
    Check({
        // Distinct across segments; the later segment's longer string is not cut.
        {"SELECT k, name FROM g UNION SELECT k, name FROM h ORDER BY 1",
         {"-|n", "1|a", "2|b", "3|c", "4|a much longer name"},
         -1},
        {"SELECT k FROM g UNION SELECT k FROM h", {"-", "1", "2", "3", "4"}, -1, true},
        {"SELECT name FROM h UNION SELECT name FROM g ORDER BY 1 DESC",
         {"n", "c", "b", "a much longer name", "a"},
         -1},
        // UNION ALL streams the segments in order.
        {"SELECT name FROM g WHERE k = 1 UNION ALL SELECT name FROM h",
         {"a", "a", "a", "a", "a much longer name", "b"},
         -1},
        {"SELECT k FROM e UNION ALL SELECT k FROM h UNION ALL SELECT k FROM e", {"1", "4", "2"}, -1},
        // UNION ALL sorted keeps duplicates and counts.
        {"SELECT k FROM g WHERE k > 1 UNION ALL SELECT k FROM h ORDER BY 1 DESC",
         {"4", "3", "2", "2", "2", "1"},
         6},
        // Mixed: rows after the last UNION without ALL are never merged.
        {"SELECT k FROM g WHERE k = 1 UNION SELECT k FROM h UNION ALL SELECT k FROM g WHERE k = 1 ORDER BY 1",
         {"1", "1", "1", "1", "2", "4"},
         -1},
        {"SELECT k FROM g WHERE k = 1 UNION SELECT k FROM h UNION ALL SELECT k FROM g WHERE k = 1",
         {"1", "1", "1", "1", "2", "4"},
         -1,
         true},
        {"SELECT k FROM g WHERE k = 1 UNION ALL SELECT k FROM h UNION SELECT k FROM g WHERE k = 2 ORDER BY 1",
         {"1", "2", "4"},
         -1},
        // A later segment's own DISTINCT applies to it.
        {"SELECT k FROM h UNION SELECT k FROM h UNION ALL SELECT DISTINCT k FROM g ORDER BY 1",
         {"-", "1", "1", "2", "2", "3", "4"},
         -1},
        // Types unified: the Int column of the first segment holds the second's text.
        {"SELECT k FROM h WHERE k = 4 UNION SELECT name FROM h WHERE k = 4 ORDER BY 1",
         {"4", "a much longer name"},
         -1},
        // A first segment without rows, its expression's value never computed.
        {"SELECT k + 1 FROM e UNION SELECT k FROM h ORDER BY 1", {"1", "2", "4"}, -1},
        {"SELECT 'x' FROM h WHERE k = 1 UNION SELECT name FROM h ORDER BY 1",
         {"a", "a much longer name", "b", "x"},
         -1},
        {"SELECT k, COUNT(*) FROM g GROUP BY k UNION SELECT k, 1 FROM h ORDER BY 2 DESC, 1",
         {"1|3", "-|2", "2|2", "1|1", "2|1", "3|1", "4|1"},
         -1},
    });
}

// The limit applies to the finished result, not to the input rows: the grouping makes four groups,
// two are delivered and the count says 2. In the UNION ALL the limit runs across segments, taking
// 3 from G and then 1 from H.
TEST_F(PassCases, LimitOverPasses) {
    Check({
        {"SELECT k FROM g GROUP BY k LIMIT 2", {"-", "1"}, 2},
        {"SELECT v FROM g ORDER BY v DESC LIMIT 3", {"20", "10", "10"}, 3},
        {"SELECT k FROM g UNION SELECT k FROM h ORDER BY 1 DESC LIMIT 2", {"4", "3"}, -1},
        {"SELECT k FROM g WHERE k = 3 UNION ALL SELECT k FROM h LIMIT 2", {"3", "1"}, -1},
    });
}

// Grouping, DISTINCT and UNION must also work when an outer statement drives them. The scalar
// subquery yields 3, the largest key of G, since H has no key 0; no row of H has key 3, so the
// result is empty. The EXISTS case depends on the outer row's h.k, which finds a match in G for 1
// and 2 but not for 4.
TEST_F(PassCases, PassesInsideSubqueries) {
    Check({
        {"SELECT n, k FROM (SELECT k, COUNT(*) AS n FROM g GROUP BY k) WHERE n > 1",
         {"2|-", "3|1", "2|2"},
         -1},
        {"SELECT name FROM h WHERE k IN (SELECT k FROM g GROUP BY k HAVING COUNT(*) > 1)", {"a", "b"}, -1},
        {"SELECT name FROM h WHERE k = (SELECT MAX(k) FROM g UNION SELECT k FROM h WHERE k = 0)", {}, -1},
        {"SELECT name FROM h WHERE EXISTS (SELECT k FROM g WHERE g.k = h.k UNION SELECT k FROM e)",
         {"a", "b"},
         -1},
        {"SELECT k FROM (SELECT DISTINCT k FROM g) WHERE k > 1", {"2", "3"}, -1, true},
    });
}

// The refusal comes when the statement runs, not when it is prepared: Prepare must succeed, and
// Q_SORRY with its message arrives through Rows. UNION ALL is refused just like UNION.
TEST_F(PassesTest, UnionInAFromSubqueryIsRefused) {
    for (const char* sql : {"SELECT k FROM (SELECT k FROM g UNION SELECT k FROM h)",
                            "SELECT k FROM (SELECT k FROM g UNION ALL SELECT k FROM h)"}) {
        std::unique_ptr<SQLStmt> s = Prepare(sql);
        ASSERT_NE(s, nullptr) << sql << ": " << q_info;
        int status = 0;
        EXPECT_EQ(Rows(s.get(), &status), RowList{}) << sql;
        EXPECT_EQ(status, Q_SORRY) << sql;
        EXPECT_STREQ(q_info, "UNION in a FROM subquery is not supported");
    }
}

// Closes after one fetched row, while the sorted result is still partly unread. The next run must
// begin again at the NULL row and must not repeat or lose rows.
TEST_F(PassesTest, ClosedAndRunAgainMidResult) {
    std::unique_ptr<SQLStmt> s = Prepare("SELECT k FROM g UNION SELECT k FROM h ORDER BY 1");
    ASSERT_NE(s, nullptr) << q_info;
    ParamList none;
    ASSERT_EQ(s->execute(&none), 0);
    ASSERT_EQ(s->fetch(), 0);
    s->close();
    int status = 0;
    EXPECT_EQ(Rows(s.get(), &status), (RowList{"-", "1", "2", "3", "4"}));
}

// Checks which passes a statement goes through, which the rows alone cannot show. Each expected
// text is looked up on its own, so the order of the trace lines is not checked.
TEST_F(PassesTest, PassesTraceTheirSteps) {
    // Hides the outer Case within this test; here a case carries trace texts in place of rows.
    struct Case {
        const char* sql;
        std::vector<const char*> lines;
    } cases[] = {
        {"SELECT k, COUNT(*) FROM g GROUP BY k",
         {"Perform group pass (D0/C0/G1) ...", " rows = 8, groups = 4",
          "fetch group result ...[qrspec:", "QuerySpec::SetupGrouping() [qrspec:"}},
        {"SELECT DISTINCT k FROM g GROUP BY k",
         {"Perform group pass (D1/C0/G1) ...", "Sort grouped results ...",
          "QuerySpec::SetupOrderBy() [qrspec:", "fetch order result ... [qrspec:"}},
        {"SELECT COUNT(DISTINCT v) FROM g",
         {"Perform group pass (D0/C1/G0) ...", "fetch aggregate result from group ... [qrspec:"}},
        {"SELECT v FROM g ORDER BY v", {"Sort db results (D0/O1) ...", " rows = 8"}},
        {"SELECT k FROM g UNION SELECT k FROM h",
         {"QuerySpec::Execute: union select order by ...", "QuerySpec::Execute: UNION SELECT seg# 2/2",
          "QuerySpec::Execute: union execute cc=0", "number_result_rows=-1",
          "QuerySpec::Execute: union select order by ... done"}},
        {"SELECT k FROM g UNION ALL SELECT k FROM h",
         {"fetch: UNION SELECT seg# 1/2, eof=0 [qrspec:", "fetch: UNION SELECT seg# 2/2 [qrspec:",
          "fetch: Execute: cc=0 [qrspec:"}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<SQLStmt> s = Prepare(c.sql);
        ASSERT_NE(s, nullptr) << c.sql << ": " << q_info;
        // Created after Prepare, so the texts have to come from executing and fetching. A new
        // capture per case keeps one statement's lines from satisfying the next.
        engine_test::TraceCapture trace("K3");
        int status = 0;
        Rows(s.get(), &status);
        for (const char* line : c.lines)
            EXPECT_TRUE(trace.contains(line)) << c.sql << ": " << line;
    }
}

// Many rows, so that lowered thresholds make every table spill.
class SpillTest : public PassCases {
  protected:
    // The largest result here is the UNION ALL over both tables, 3000 + 500 = 3500 rows, which
    // stays below this bound.
    void SetUp() override {
        PassCases::SetUp();
        max_rows_ = 5000;
    }
    // The limits are reached through tmp_limits() and are not part of the fixture, so lowered
    // values would carry over into later tests.
    void TearDown() override {
        tmp_limits_restore();
        PassCases::TearDown();
    }
    // Spreads the values so that groups and duplicates lie far apart in the input. K# of G takes
    // the 211 values 0 to 210, with NULL in each 13th row, so grouping by it gives 212 groups. H
    // has the keys 0 to 499 once each, and those from 211 up are in H alone.
    std::vector<query_test::RowsTable> Tables() override {
        query_test::RowsTable g{"G", {"K#", "NAME", "V#"}, {}};
        for (int i = 0; i < 3000; i++) {
            char name[32];
            // 7919 and 1500 have no common factor, so the first 1500 rows get 1500 different names
            // in mixed order and the next 1500 repeat them: each name occurs twice.
            std::snprintf(name, sizeof name, "name-%04d", (i * 7919) % 1500);
            g.rows.push_back({i % 13 == 0 ? N() : I((i * 31) % 211), S(name), i % 17 == 0 ? N() : I(i % 50)});
        }
        query_test::RowsTable h{"H", {"K#", "NAME:30"}, {}};
        for (int i = 0; i < 500; i++)
            h.rows.push_back({I(i), S("h")});
        return {g, h};
    }
};

// Runs each statement first at the default limits and then at lowered ones, and takes the first
// result as the expected one. The counter of temporary files shows that the two runs really took
// different paths.
TEST_F(SpillTest, SpilledResultsEqualTheInMemoryOnes) {
    // The results are compared in order, so a query added here needs a definite one. In these,
    // rows that tie on the sort columns are equal in full, and the grouped ones come in key order
    // or are sorted down to the unique key.
    const char* queries[] = {
        "SELECT k, COUNT(*), SUM(v), MAX(name) FROM g GROUP BY k",
        "SELECT k, COUNT(DISTINCT v), SUM(v) FROM g GROUP BY k",
        "SELECT COUNT(DISTINCT name), COUNT(v), COUNT(*) FROM g",
        "SELECT k, COUNT(*) FROM g GROUP BY k ORDER BY 2 DESC, 1",
        "SELECT name, v, k FROM g ORDER BY v DESC, name, k",
        "SELECT DISTINCT v, k FROM g ORDER BY k, v",
        "SELECT k FROM g UNION SELECT k FROM h ORDER BY 1",
        "SELECT v FROM g UNION ALL SELECT k FROM h ORDER BY 1 DESC",
    };
    for (const char* sql : queries) {
        std::unique_ptr<SQLStmt> s = Prepare(sql);
        ASSERT_NE(s, nullptr) << sql << ": " << q_info;
        int status = 0;
        // The previous query left the limits lowered; without this its successor's first run would
        // spill too.
        tmp_limits_restore();
        // Taken before both runs: the count must stand still over the first and rise over the
        // second.
        uint32_t files = tmpfile_counter();
        RowList memory = Rows(s.get(), &status);
        EXPECT_EQ(status, Q_NOTFOUND) << sql;
        EXPECT_EQ(tmpfile_counter(), files) << sql << ": no file at the default thresholds";
        // Read before the close, to compare with the count after the spilled run.
        int count = vrex_num_rows(s->handle);
        s->close();
        // A few dozen keys per chunk and records per record file.
        tmp_limits().chunk_bytes = 512;
        // The statement is already prepared at this point, so the lowered limits have to take
        // effect at its next execution.
        tmp_limits().record_file_bytes = 1024;
        tmp_limits().group_key_bytes = 1024;
        RowList spilled = Rows(s.get(), &status);
        EXPECT_EQ(status, Q_NOTFOUND) << sql << ": " << q_info;
        EXPECT_GT(tmpfile_counter(), files) << sql << ": spilled";
        EXPECT_EQ(spilled, memory) << sql;
        EXPECT_EQ(vrex_num_rows(s->handle), count) << sql;
        s->close();
    }
}

// The first file that a statement tries to create fails. The run must end with Q_FAILED and
// deliver no rows, and the same prepared statement must work once creation succeeds again.
TEST_F(SpillTest, FileFailureEndsThePassAndTheNextStatementWorks) {
    const char* queries[] = {
        "SELECT k, COUNT(*) FROM g GROUP BY k",
        "SELECT name FROM g ORDER BY name",
        "SELECT v FROM g UNION SELECT k FROM h",
    };
    // Low enough that each query below needs a temporary file; without one the injected failure
    // would not be met.
    tmp_limits().chunk_bytes = 512;
    tmp_limits().record_file_bytes = 1024;
    tmp_limits().group_key_bytes = 1024;
    for (const char* sql : queries) {
        std::unique_ptr<SQLStmt> s = Prepare(sql);
        ASSERT_NE(s, nullptr) << sql << ": " << q_info;
        // Set again for each query, since the end of the loop body switches the failure off.
        tmpfile_fail_nth(TmpOp::Create, 1);
        int status = 0;
        EXPECT_EQ(Rows(s.get(), &status), RowList{}) << sql;
        EXPECT_EQ(status, Q_FAILED) << sql;
        // The message has to carry the system error, not just the status.
        EXPECT_NE(std::string(q_info).find("errno="), std::string::npos) << sql << ": " << q_info;
        s->close();
        tmpfile_fail_nth(TmpOp::Create, 0);
        // The results have 212, 3000 and 501 rows, so more than 100 tells a full result from a
        // remnant of the failed run. The 501 are the keys 0 to 499 of H and the NULL of G; the
        // values of v, 0 to 49, are already among them.
        EXPECT_GT(Rows(s.get(), &status).size(), 100u) << sql;
        EXPECT_EQ(status, Q_NOTFOUND) << sql << ": " << q_info;
        s->close();
    }
}

// Twelve groups, the last row dividing by zero: the group table's own failure on an earlier row
// (more groups than it may hold) is the one reported, even when rows wait for their groups.
class GroupFailureOrderTest : public PassesTest {
  protected:
    void TearDown() override {
        tmp_limits_restore();
        PassesTest::TearDown();
    }
    // Each row has its own key, so the number of groups equals the number of rows read so far. D#
    // is 0 in row 12 alone, which puts the division error at the very end.
    std::vector<query_test::RowsTable> Tables() override {
        query_test::RowsTable p{"P", {"K#", "V#", "D#"}, {}};
        for (int i = 1; i <= 12; i++)
            p.rows.push_back({I(i), I(1), I(i == 12 ? 0 : 1)});
        return {p};
    }
};

// With room for 8 groups, the ninth key is one too many, and that happens three rows before the
// division by zero in row 12. The division is tried both inside the aggregate and in the WHERE
// clause, where rows 1 to 11 pass because 1 / 1 > 0.
TEST_F(GroupFailureOrderTest, AnEarlierRowsFailureIsReported) {
    struct Case {
        const char* sql;
        // 0 leaves the default limit in place, which twelve groups do not reach, so the division
        // error is the one left to report.
        uint64_t max_records;
        int want;
    };
    const Case cases[] = {
        {"SELECT k, COUNT(*), SUM(v / d) FROM p GROUP BY k", 0, Q_DIVBYZERO},
        {"SELECT k, COUNT(*), SUM(v / d) FROM p GROUP BY k", 8, Q_TOOBIG},
        {"SELECT k, COUNT(*) FROM p WHERE v / d > 0 GROUP BY k", 0, Q_DIVBYZERO},
        {"SELECT k, COUNT(*) FROM p WHERE v / d > 0 GROUP BY k", 8, Q_TOOBIG},
    };
    for (const Case& c : cases) {
        // The same SQL appears with two limits, so the text alone would not tell which case
        // failed.
        SCOPED_TRACE(std::string(c.sql) + " max " + std::to_string(c.max_records));
        // Removes the limit of 8 set by the case before; otherwise the third case would report
        // Q_TOOBIG.
        tmp_limits_restore();
        if (c.max_records != 0)
            tmp_limits().max_records = c.max_records;
        std::unique_ptr<SQLStmt> s = Prepare(c.sql);
        ASSERT_NE(s, nullptr) << q_info;
        int status = 0;
        // The failure arises while the groups are still being built, so not even the groups of the
        // good rows may come out.
        EXPECT_EQ(Rows(s.get(), &status), RowList{});
        EXPECT_EQ(status, c.want) << q_info;
        s->close();
    }
}

} // namespace
} // namespace stmt_test
