// SQL statements through the report parser: every form of the SQL grammar is accepted and passed
// on as its text without the ';', and the malformed ones are refused before anything runs.

#include <gtest/gtest.h>
#include <string>

#include "report/mgmt/engine_state.h"
#include "report/parse_fixture.h"

namespace {

// Second argument of parse in both tests; with it the accepted statements are expected to come
// through character for character.
constexpr int kNoRewrite = 0x00;

struct SqlCase {
    // Has to end in exactly one ';' with nothing behind it, since the test drops the last
    // character to get the expected text. A trailing blank would leave the ';' in the expectation.
    const char* text; // passed on as written, without its ';'
    // Expected rpt::stmt_kind after the parse: STMT_REPORT for texts that begin with SELECT,
    // STMT_NONE for the rest, even where a SELECT is nested, as in CREATE VIEW or INSERT.
    int kind;
};

// One text often packs many alternatives of a rule, such as the CREATE TABLE with its column and
// table constraints, so a refusal there has to be narrowed down by the parser's message. Adjacent
// string literals join into one statement, and the blanks at their seams are part of the text
// expected back.
const SqlCase kAccepted[] = {
    {"ALTER TABLE t ADD c INTEGER;", rpt::STMT_NONE},
    {"ALTER TABLE q.t ADD (c CHAR(10), d DATE, e TIME, f DOUBLE);", rpt::STMT_NONE},
    {"CREATE UNIQUE INDEX ix ON t (a ASC, b DESC, c);", rpt::STMT_NONE},
    {"CREATE INDEX s.ix ON a.b.c (a);", rpt::STMT_NONE},
    {"CREATE TABLE t (a INTEGER NOT NULL PRIMARY KEY, b CHAR(5) DEFAULT 'x' UNIQUE, c FLOAT DEFAULT USER, "
     "d TIMESTAMP REFERENCES u (x, y), e SMALLINT DEFAULT NULL CHECK (e > 0) INDEX, FOREIGN KEY (a, b) "
     "REFERENCES u (x, y), UNIQUE (b), PRIMARY KEY (a, c), INDEX (c), CHECK (a <> b));",
     rpt::STMT_NONE},
    {"CREATE VIEW v (a, b) AS SELECT x, y FROM t WHERE x > 0 WITH CHECK OPTION;", rpt::STMT_NONE},
    {"CREATE VIEW v AS SELECT * FROM t;", rpt::STMT_NONE},
    {"DELETE FROM t WHERE CURRENT OF c;", rpt::STMT_NONE},
    {"DELETE FROM a..t WHERE a = 1 OR b IS NOT NULL;", rpt::STMT_NONE},
    {"DROP INDEX s.ix;", rpt::STMT_NONE},
    {"DROP TABLE t;", rpt::STMT_NONE},
    {"DROP TABLE a.b.c.t CASCADE;", rpt::STMT_NONE},
    {"DROP VIEW v RESTRICT;", rpt::STMT_NONE},
    {"FIELD t.c AS X CONVERT TO DATE('%d', 8) DESCRIBE AS 'd';", rpt::STMT_NONE},
    {"FIELD c CONVERT TO DOUBLE(10,2);", rpt::STMT_NONE},
    {"FIELD c CONVERT TO CHAR(3);", rpt::STMT_NONE},
    {"FIELD c CONVERT TO TIME('%H');", rpt::STMT_NONE},
    {"FIELD c CONVERT TO TIMESTAMP;", rpt::STMT_NONE},
    {"GRANT SELECT, UPDATE (a, b), REFERENCES ON t TO u1, u2;", rpt::STMT_NONE},
    {"GRANT ALL ON t TO PUBLIC;", rpt::STMT_NONE},
    {"REVOKE ALL ON t FROM PUBLIC CASCADE;", rpt::STMT_NONE},
    {"REVOKE DELETE, INSERT ON q.t FROM u;", rpt::STMT_NONE},
    {"INSERT INTO t VALUES (1, 'x', NULL);", rpt::STMT_NONE},
    {"INSERT INTO t (a, b) SELECT a, b FROM u WHERE a > 0;", rpt::STMT_NONE},
    {"INSERT INTO t VALUES (-1, +2.5, ?, USER, CONCAT('a', 'b') & 'c', 3 * (4 - 1) / 2, SQL_INTEGER);",
     rpt::STMT_NONE},
    {"UPDATE t SET a = NULL WHERE CURRENT OF c;", rpt::STMT_NONE},
    {"UPDATE t SET a = a + 1, b = 'x' WHERE c < 3 AND d >= 4;", rpt::STMT_NONE},
    {"BEGIN WORK;", rpt::STMT_NONE},
    {"COMMIT;", rpt::STMT_NONE},
    {"ROLLBACK WORK;", rpt::STMT_NONE},
    {"SELECT 1;", rpt::STMT_REPORT},
    {"SELECT a, COUNT(*) FROM t GROUP BY 1 ORDER BY 2 DESC LIMIT 10;", rpt::STMT_REPORT},
    {"SELECT * FROM {oj a LEFT OUTER JOIN b ON a.k = b.k} WHERE a.x MATCHES 'foo*';", rpt::STMT_REPORT},
    {"SELECT * FROM a x LEFT OUTER JOIN b AS y ON x.k = y.k LEFT OUTER JOIN c WHERE x.t MATCHES ?;",
     rpt::STMT_REPORT},
    {"SELECT {fn UCASE(name)} FROM t;", rpt::STMT_REPORT},
    {"SELECT DISTINCT t.*, a AS A1, b bee, (SELECT MAX(x) FROM u) AS m FROM s.t t1, u AS u1;",
     rpt::STMT_REPORT},
    {"SELECT a FROM t WHERE a BETWEEN 1 AND 2 AND b NOT IN (1, 'x', ?, -3, USER) XOR NOT c LIKE 'a%' "
     "ESCAPE '!' OR EXISTS (SELECT * FROM u) OR a = ANY (SELECT x FROM u) OR (a < 1 AND b NOT BETWEEN 0 AND "
     "9);",
     rpt::STMT_REPORT},
    {"SELECT a FROM t GROUP BY a, t.b HAVING SUM(DISTINCT a) > AVG(b) UNION ALL SELECT MIN(c) FROM u ORDER "
     "BY 1 "
     "ASC, a;",
     rpt::STMT_REPORT},
    {"SELECT * FROM (SELECT a FROM t) x WHERE a IN (SELECT b FROM u UNION SELECT c FROM v) AND b NOT LIKE ?;",
     rpt::STMT_REPORT},
    {"SELECT IF(a > 1, 'y', 'n'), CAST(a AS CHAR(10)), CAST(b AS DATETIME) FROM t;", rpt::STMT_REPORT},
    {"SELECT CAST(a AS VARCHAR(10,2)), TIMESTAMPADD(SQL_TSI_DAY, 1, d), CONVERT(a, SQL_VARCHAR), {d "
     "'2020-01-01'}, "
     "COUNT(DISTINCT a), COUNT(1), SUM(a), AVG(DISTINCT b), NOW(), PI() FROM t;",
     rpt::STMT_REPORT},
    {"SELECT a FROM t WHERE a.b.c.d = 1 AND a..b.c = 2 AND x IS NULL AND -a > +b - 3.5E2;", rpt::STMT_REPORT},
};

// Most entries sit one step away from an accepted form, which pins down where the grammar stops.
// For example "a..b.c" is accepted as a column above, while "a.b..c" is refused here, and CAST
// takes CHAR, VARCHAR and DATETIME above but not DECIMAL.
const char* const kRefused[] = {
    "INSERT INTO t VALUES (a);",      // a column in a constant expression
    "INSERT INTO t VALUES (SUM(1));", // no aggregates there either
    "SELECT FROM t;",                 // no select list
    "SELECT a FROM t WHERE;",         // no condition
    "SELECT a FROM t WHERE a;",       // an expression is no condition
    "DROP TABLE t garbage;",          // nothing may follow the statement
    "GRANT SELECT ON t TO PUBLIC x;", // the same for a statement ending in a name
    "UPDATE t SET a = 1 WHERE CURRENT OF;",
    "GRANT SELECT ON t TO;",
    "SELECT a FROM t ORDER BY a LIMIT;",
    "CREATE TABLE t (a INTEGER,);",
    "ALTER TABLE t ADD c;",
    "SELECT a FROM t WHERE a.b..c = 1;",
    "DELETE t;",
    "SELECT CAST(b AS DECIMAL) FROM t;",
};

// Adds nothing of its own; it gives these tests their suite name, while parse, messages and calls
// come from the fixture.
class RptSqlForms : public rpt_test::ParseFixture {};

TEST_F(RptSqlForms, AcceptedFormsArePassedOnAsText) {
    for (const SqlCase& c : kAccepted) {
        SCOPED_TRACE(c.text);
        // An assertion rather than an expectation: the first refused form ends the whole test, so
        // later entries stay unchecked until it parses. The parser's messages are added to the
        // failure.
        ASSERT_EQ(parse(c.text, kNoRewrite), 0) << messages();
        std::string text = c.text;
        text.pop_back();
        // The full call record is compared, so exactly one sql_exec may have been made for this
        // entry and nothing may remain from the entries before it. "COMMIT;" has to give
        // sql_exec("COMMIT").
        EXPECT_EQ(calls(), "sql_exec(\"" + text + "\")");
        EXPECT_EQ(rpt::stmt_kind, c.kind);
    }
}

TEST_F(RptSqlForms, MalformedFormsAreRefused) {
    for (const char* text : kRefused) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parse(text, kNoRewrite), 1);
        // rfind with start position 0 can match only at the beginning, so this is a prefix test;
        // any other message yields npos and fails. What follows "near" is left open.
        EXPECT_EQ(messages().rfind("syntax error near ", 0), 0u) << messages();
        // Matters most for texts whose beginning is already a complete statement: "DROP TABLE t
        // garbage;" must not run DROP TABLE t before the extra word is noticed.
        EXPECT_EQ(calls(), "");
        // Holds for the refused SELECT texts too, so a failed parse must not leave the kind at
        // STMT_REPORT.
        EXPECT_EQ(rpt::stmt_kind, rpt::STMT_NONE);
    }
}

} // namespace
