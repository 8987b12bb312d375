// SELECT statements built by the parser and run over rows in memory: names resolved against
// tables, '*' expansion, correlated and FROM subqueries, LIMIT, the result description, and the
// refusals of resolution with their exact texts.
#include <gtest/gtest.h>

#include "engine/stmt/select_stmt.h"
#include "engine/stmt/sql_rows_db.h"
#include "engine/util/qstatus.h"
#include "engine/util/value_codes.h"
#include "engine/vrex.h"

namespace stmt_test {
namespace {

using RowList = std::vector<std::string>;

// Each text goes through Prepare and then Rows, and the row texts are compared in fetch order. SUM
// skips the NULL v of cy, so the aggregates give 3|30. In the two-level case w = t.v * 10 asks for
// 100 with ann, which u holds, for 200 with bob, which it does not, and for NULL with cy; ann's k
// of 1 is then found in u.
TEST_F(SqlTest, QueriesGiveTheirRows) {
    struct Case {
        const char* sql;
        // Expected rows in the form Rows builds, values joined by '|' and NULL as '-'. Their order
        // counts, since whole vectors are compared.
        RowList rows;
    } cases[] = {
        {"SELECT * FROM t", {"1|ann|10|101", "2|bob|20|102", "3|cy|-|103"}},
        // The record number is left out of a '*' that other items follow.
        {"SELECT t.*, k FROM t WHERE k = 3", {"3|cy|-|3"}},
        {"SELECT name, k + 1 FROM t WHERE v > 10", {"bob|3"}},
        {"SELECT x.name FROM t x WHERE x.k = 2", {"bob"}},
        {"SELECT COUNT(*), SUM(v) FROM t", {"3|30"}},
        // Correlated: k of the outer t, one level and two levels out.
        {"SELECT name FROM t WHERE EXISTS (SELECT w FROM u WHERE u.k = t.k AND w > 100)", {"ann", "cy"}},
        {"SELECT name FROM t WHERE k IN (SELECT k FROM u WHERE EXISTS (SELECT k FROM u WHERE w = t.v * 10))",
         {"ann"}},
        {"SELECT n FROM (SELECT name AS n, v FROM t)", {"ann", "bob", "cy"}},
        {"SELECT * FROM (SELECT k, w FROM u WHERE w = 300) s", {"3|300"}},
        {"SELECT s.w + 1 FROM (SELECT k, w FROM u WHERE k = 3) s", {"301"}},
        // An outer WHERE over the derived table's columns, named or not in the select list.
        {"SELECT n FROM (SELECT name AS n, v FROM t) WHERE v = 20", {"bob"}},
        {"SELECT n FROM (SELECT name AS n, v FROM t) WHERE v IS NULL", {"cy"}},
        {"SELECT n FROM (SELECT name AS n, v FROM t) WHERE n <> 'bob' AND v IS NOT NULL", {"ann"}},
        {"SELECT s.k FROM (SELECT k, w FROM u WHERE w > 100) s WHERE s.w < 300", {"1"}},
        {"SELECT 1 + 2, 'x'", {"3|x"}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<SQLStmt> s = Prepare(c.sql);
        // ASSERT leaves the test at the first text that does not prepare, because s is used next;
        // wrong rows are only recorded and the loop goes on.
        ASSERT_NE(s, nullptr) << c.sql << ": " << q_status << " " << q_info;
        int status = 0;
        EXPECT_EQ(Rows(s.get(), &status), c.rows) << c.sql;
        // Rows alone would not tell a complete result from one that an error ended after the last
        // expected row, so the ending status is checked too.
        EXPECT_EQ(status, Q_NOTFOUND) << c.sql << ": " << q_info;
    }
}

// Names are resolved while the statement is prepared, so a refusal shows as a null statement with
// nothing executed. Messages give names in upper case whatever the text used: z is reported as Z.
// Column references in ORDER BY and GROUP BY count from 1, so 3 is out of range for two items and
// 0 for one.
TEST_F(SqlTest, ResolutionRefusalsHaveTheirTexts) {
    struct Case {
        const char* sql;
        int status;
        // Compared as a whole, so a reworded engine message has to be changed here as well.
        const char* info;
    } cases[] = {
        {"SELECT k FROM t UNION SELECT w FROM u ORDER BY w", Q_INVFLD, "Unable to resolve W"},
        {"SELECT a FROM nosuch", Q_INVREL, "NOSUCH: Unable to resolve table"},
        {"SELECT *", Q_NOFIELD, "Improper use of * when no tables used"},
        {"SELECT x.* FROM t", Q_INVREL, "Unable to resolve X.*"},
        {"SELECT z FROM t", Q_INVFLD, "Unable to resolve Z"},
        {"SELECT t.w FROM t, u", Q_INVFLD, "Unable to resolve T.W"},
        {"SELECT k FROM u WHERE k IN (SELECT k FROM t WHERE q.k = 1)", Q_INVFLD, "Unable to resolve Q.K"},
        {"SELECT k, v FROM t ORDER BY 3", Q_COLREF, "Bad column reference 3 in order by clause"},
        {"SELECT k FROM t GROUP BY 0", Q_COLREF, "Bad column reference 0 in group by clause"},
        {"SELECT COUNT(DISTINCT k), SUM(DISTINCT v) FROM t", Q_DISTINCT,
         "Conflicting use of DISTINCT aggregate function in column 2"},
        // A subquery's GROUP BY that names only an outer column has no node to bind outward.
        {"SELECT k FROM t WHERE k IN (SELECT COUNT(*) FROM u GROUP BY name)", Q_INVFLD,
         "Unable to resolve NAME"},
        {"SELECT k, v FROM t UNION SELECT k FROM u", Q_UNION,
         "select statements have a different number of columns"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<SQLStmt> s = Prepare(c.sql);
        EXPECT_EQ(s, nullptr) << c.sql;
        // The status and text of the failure have to be read before the next Prepare, which
        // empties q_info.
        EXPECT_EQ(q_status, c.status) << c.sql << ": " << q_info;
        EXPECT_STREQ(q_info, c.info) << c.sql;
    }
}

// The first statement lacks an ON condition; the second has two join elements in one FROM list.
// Both have to fail in Prepare.
TEST_F(SqlTest, OuterJoinRefusalsStopTheParseWithTheirMessage) {
    EXPECT_EQ(Prepare("SELECT t.k FROM t LEFT OUTER JOIN u"), nullptr);
    EXPECT_EQ(q_status, Q_INVREL);
    // With start position 0, rfind can match only at the front, so this tests a prefix and leaves
    // the rest of the message open.
    EXPECT_EQ(std::string(q_info).rfind("Missing JOIN condition", 0), 0u) << q_info;
    EXPECT_EQ(
        Prepare("SELECT t.k FROM t LEFT OUTER JOIN u ON t.k = u.k, t x LEFT OUTER JOIN u y ON x.k = y.k"),
        nullptr);
    EXPECT_EQ(q_status, Q_INVREL);
    EXPECT_EQ(std::string(q_info).rfind("Only single JOIN element is allowed", 0), 0u) << q_info;
}

// The count of rows given out has to start again with each execute. With LIMIT 2, a count carried
// over from the first run would leave the second run empty.
TEST_F(SqlTest, LimitCountsFromEachExecution) {
    std::unique_ptr<SQLStmt> s = Prepare("SELECT k FROM t LIMIT 2");
    ASSERT_NE(s, nullptr) << q_info;
    int status = 0;
    EXPECT_EQ(Rows(s.get(), &status), (RowList{"1", "2"}));
    EXPECT_EQ(status, Q_NOTFOUND);
    // Executed again without a close: LIMIT rows again.
    EXPECT_EQ(Rows(s.get(), &status), (RowList{"1", "2"}));
    s->close();
    EXPECT_EQ(Rows(s.get(), &status), (RowList{"1", "2"}));
    // LIMIT 0 means no limit: the three rows of t come back, not none.
    std::unique_ptr<SQLStmt> all = Prepare("SELECT k FROM t LIMIT 0");
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(Rows(all.get(), &status).size(), 3u);
}

// Outside the span from execute to close, fetch answers -1 with Q_FAILED and not Q_NOTFOUND, so a
// caller can tell misuse from the end of the rows.
TEST_F(SqlTest, FetchingBeforeExecutionOrAfterCloseIsRefused) {
    std::unique_ptr<SQLStmt> s = Prepare("SELECT k FROM t");
    ASSERT_NE(s, nullptr) << q_info;
    ResultValue v{};
    EXPECT_EQ(s->fetch(), -1);
    EXPECT_EQ(q_status, Q_FAILED);
    EXPECT_EQ(s->get_result(0, &v), -1);
    int status = 0;
    // Rows executes but does not close, so the close below is what takes the statement back to
    // refusing.
    EXPECT_EQ(Rows(s.get(), &status), (RowList{"1", "2", "3"}));
    s->close();
    EXPECT_EQ(s->fetch(), -1);
    EXPECT_EQ(q_status, Q_FAILED);
}

// A title is the AS name if there is one, in upper case unless quoted, else the item's own text.
// That is why the second title is "name" although the database calls the field NAME.
TEST_F(SqlTest, ResultColumnsDescribeTitlesTypesAndUpdatability) {
    std::unique_ptr<SQLStmt> s = Prepare("SELECT k AS knum, name, v + 1, 'Sum' AS 'Mixed' FROM t");
    ASSERT_NE(s, nullptr) << q_info;
    EXPECT_EQ(s->kind(), 0);
    ASSERT_EQ(s->num_result_columns(), 4);
    ResultColumnDesc d;
    ASSERT_EQ(s->result_column(0, &d), 0);
    EXPECT_STREQ(d.name, "KNUM");
    EXPECT_STREQ(d.owner, "ROWS");
    EXPECT_STREQ(d.table, "T");
    EXPECT_EQ(d.type, VREX_INTEGER);
    EXPECT_EQ(d.updatable, 1);
    ASSERT_EQ(s->result_column(1, &d), 0);
    EXPECT_STREQ(d.name, "name");
    EXPECT_EQ(d.type, VREX_VARCHAR);
    // NAME has no ':width' in the fixture's table, so its length is the RowsDb width.
    EXPECT_EQ(d.length, 10);
    ASSERT_EQ(s->result_column(2, &d), 0);
    EXPECT_STREQ(d.name, "v+1"); // the scanner keeps the item's tokens, not its blanks
    ASSERT_EQ(s->result_column(3, &d), 0);
    EXPECT_STREQ(d.name, "Mixed");
    // Four columns have the indexes 0 to 3, so 4 is the first one refused.
    EXPECT_EQ(s->result_column(4, &d), -1);
    EXPECT_EQ(q_status, Q_FAILED);

    std::unique_ptr<SQLStmt> agg = Prepare("SELECT MAX(k) FROM t");
    ASSERT_NE(agg, nullptr);
    ASSERT_EQ(agg->result_column(0, &d), 0);
    EXPECT_EQ(d.updatable, 0);
    EXPECT_STREQ(d.name, "MAX(k)");
}

TEST_F(SqlTest, AColumnWithoutATypeIsRefusedWhenDescribed) {
    // No statement text leaves a column untyped; should one, describing it answers the client
    // with a status instead of stopping the process that serves it.
    std::unique_ptr<SQLStmt> s = Prepare("SELECT k, name FROM t");
    ASSERT_NE(s, nullptr) << q_info;
    // The cast holds because the text is a SELECT. The type is spoiled after resolution, in the
    // second select item alone, so column 0 can still be described.
    static_cast<SelectStmt*>(s.get())->select->columns[1]->info.type = FldType_Invalid;
    ResultColumnDesc d;
    ASSERT_EQ(s->result_column(0, &d), 0);
    EXPECT_EQ(s->result_column(1, &d), -1);
    EXPECT_EQ(q_status, Q_INVEXPR);
    // The message counts columns from 1, while result_column counts from 0.
    EXPECT_STREQ(q_info, "Result column 2 is of unknown type");
}

// An integer column united with a string column becomes a string. The lengths compared are 10 for
// name and 11 for k, the size of "-2147483648" without a terminator.
TEST_F(SqlTest, UnionColumnsTakeOneTypeAndTheLongerString) {
    std::unique_ptr<SQLStmt> s = Prepare("SELECT k FROM t UNION SELECT name FROM t");
    ASSERT_NE(s, nullptr) << q_info;
    ResultColumnDesc d;
    ASSERT_EQ(s->result_column(0, &d), 0);
    EXPECT_EQ(d.type, VREX_VARCHAR);
    EXPECT_EQ(d.owner, nullptr); // a UNION has no single table
    EXPECT_EQ(d.length, 11);     // the integer's text length is the longer one
}

TEST_F(SqlTest, ParametersAreCountedAndReadAtExecution) {
    std::unique_ptr<SQLStmt> s = Prepare("SELECT name FROM t WHERE k = ? OR v = ?");
    ASSERT_NE(s, nullptr) << q_info;
    EXPECT_EQ(s->num_params(), 2);
    std::unique_ptr<VAL_ENTRY> v;
    EXPECT_NE(s->GetParamValue(1, &v), 0); // outside an execution
    EXPECT_EQ(q_status, Q_FAILED);
    int32_t two = 2, twenty = 10;
    // Marker 2 comes first in the list, so values have to be matched by number, not by position: k
    // = 2 finds bob and v = 10 finds ann. Matched by position, k = 10 OR v = 2 would find no row.
    ParamDesc p[2] = {{2, 0, VREX_INTEGER, &twenty, 4}, {1, 0, VREX_INTEGER, &two, 4}};
    ParamList list{2, p};
    ASSERT_EQ(s->execute(&list), 0) << q_info;
    std::vector<std::string> names;
    ResultValue r;
    while (s->fetch() == 0) {
        ASSERT_EQ(s->get_result(0, &r), 0);
        names.emplace_back(static_cast<const char*>(r.data));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"ann", "bob"}));
}

// Until a value is bound nothing gives the marker a type, so describing it is refused, while the
// statement still prepares and its other column is described. Once an integer is bound and the
// statement executed, the column has that value's type.
TEST_F(SqlTest, ABareParameterColumnIsRefusedByDescriptionAndReadAfterBinding) {
    std::unique_ptr<SQLStmt> s = Prepare("SELECT ?, k FROM t WHERE k = 1");
    ASSERT_NE(s, nullptr) << q_info;
    ResultColumnDesc d;
    EXPECT_EQ(s->result_column(0, &d), -1);
    EXPECT_EQ(q_status, Q_INVEXPR);
    EXPECT_STREQ(q_info, "Result column 1 is a parameter of unknown type");
    ASSERT_EQ(s->result_column(1, &d), 0);
    EXPECT_EQ(d.type, VREX_INTEGER);
    int32_t seven = 7;
    ParamDesc p{1, 0, VREX_INTEGER, &seven, 4};
    ParamList list{1, &p};
    ASSERT_EQ(s->execute(&list), 0) << q_info;
    ASSERT_EQ(s->fetch(), 0);
    ResultValue r;
    ASSERT_EQ(s->get_result(0, &r), 0);
    EXPECT_EQ(r.type, VREX_INTEGER);
    EXPECT_EQ(*static_cast<const int32_t*>(r.data), 7);
}

} // namespace
} // namespace stmt_test
