// Titles of select items: the source text of an item without alias (tokens joined without blanks,
// DISTINCT left out), the alias otherwise; marks kept across subqueries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/parser/parse_entry.h"
#include "engine/parser/recording_actions.h"
#include "engine/util/qstatus.h"

namespace {

using parser_test::ScopedRecorder;
using Titles = std::vector<std::string>;

struct TitleCase {
    const char* text;
    Titles titles;
};

TEST(SelectTitles, TableOfSelectLists) {
    const TitleCase cases[] = {
        {"SELECT a FROM t", {"a"}},
        {"SELECT ALL a FROM t", {"a"}},
        {"SELECT DISTINCT a + b, c FROM t", {"a+b", "c"}},
        {"SELECT   a  +  b  ,  c   FROM t", {"a+b", "c"}},
        {"SELECT a,b,c", {"a", "b", "c"}},
        {"SELECT a + b AS s, a + b AS 'Sum', a b, a 'x y' FROM t", {"S", "Sum", "B", "x y"}},
        {"SELECT |Order Lines|, t.|x| FROM t", {"Order Lines", "t.x"}},
        {"SELECT COUNT(DISTINCT a), SUM( DISTINCT b ) FROM t", {"COUNT(a)", "SUM(b)"}},
        {"SELECT 'x', 1.50, ? FROM t", {"'x'", "1.50", "?"}},
        {"SELECT {fn UCASE(a)}, {d '2001-02-03'} FROM t", {"{fnUCASE(a)}", "{d'2001-02-03'}"}},
        {"SELECT t.*, a FROM t", {"a"}},
        {"SELECT *, a FROM t", {"a"}},
        // Subqueries keep the outer mark: their own items are titled first.
        {"SELECT (SELECT b FROM u), c FROM t", {"b", "", "c"}},
        {"SELECT a, (SELECT b + 1 FROM u WHERE x IN (SELECT y FROM v)) q, c * 2 FROM t",
         {"a", "b+1", "y", "Q", "c*2"}},
        {"SELECT a FROM t WHERE EXISTS (SELECT b, c FROM u)", {"a", "b", "c"}},
        // Every segment of a UNION and the query of INSERT and CREATE VIEW.
        {"SELECT a FROM t UNION SELECT b + 1 FROM u", {"a", "b+1"}},
        {"INSERT INTO t SELECT a || b FROM u", {}},
        {"INSERT INTO t SELECT a & b FROM u", {"a&b"}},
        {"CREATE VIEW v AS SELECT DISTINCT x, y FROM t", {"x", "y"}},
        // SET values are untitled.
        {"UPDATE t SET a = b + 1", {""}},
    };
    for (const TitleCase& c : cases) {
        ScopedRecorder r;
        int rc = qparse(c.text);
        if (c.titles.empty()) {
            EXPECT_NE(rc, 0) << c.text;
            continue;
        }
        EXPECT_EQ(rc, 0) << c.text << ": " << q_info;
        EXPECT_EQ(r->titles, c.titles) << c.text;
    }
}

} // namespace
