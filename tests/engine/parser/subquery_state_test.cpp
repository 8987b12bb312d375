// Subqueries: the parser's state around a subquery comes back whole when it closes, subqueries
// are registered with their queries, and a parse that fails anywhere leaves nothing behind once
// the parser is reset (the sanitizer build checks for leaks at exit).
#include <gtest/gtest.h>

#include <string>

#include "engine/parser/building_parser.h"
#include "engine/parser/parse_entry.h"
#include "engine/util/qstatus.h"

namespace {

using parser_build_test::BuildingParser;
using parser_build_test::parse_with;

TEST(SubqueryState, NestedSubqueriesRestoreTheStateAroundThem) {
    BuildingParser p;
    // Each subquery opens with operands, a pending NOT or an open IN list around it.
    const char* sql = "SELECT a FROM t WHERE b = 1 AND c NOT IN (SELECT d FROM u WHERE e > ALL "
                      "(SELECT MOD(f, 2) FROM v WHERE g IN (1, 2) AND h = (SELECT i FROM w)))";
    ASSERT_EQ(parse_with(p, sql), 0) << q_info;
    ASSERT_EQ(p.starts.size(), 3u);
    ASSERT_EQ(p.ends.size(), 3u);
    // Subqueries close innermost first: end k restores what start (2 - k) saw.
    for (size_t k = 0; k < 3; k++) {
        SCOPED_TRACE(k);
        EXPECT_EQ(p.ends[k], p.starts[2 - k]);
    }
    // What the subqueries opened around: the outermost after "b = 1" and "c" with NOT pending.
    EXPECT_EQ(p.starts[0].exprs, 4u);
    EXPECT_EQ(p.starts[0].flags & PS_NOT_PENDING, PS_NOT_PENDING);
    EXPECT_EQ(p.starts[0].flags & PS_CTX_MASK, PS_CTX_WHERE);
    EXPECT_EQ(p.starts[0].arg_stack, 1u);
    EXPECT_EQ(p.starts[1].flags & PS_NOT_PENDING, 0u);
    EXPECT_EQ(p.starts[1].exprs, 1u);
    // g, 1, 2, the IN node and h.
    EXPECT_EQ(p.starts[2].exprs, 5u);
    EXPECT_EQ(p.resolved_depths, (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(p.trees.back(), "where:((B = 1) AND CNOT IN (SELECT))");
    EXPECT_TRUE(p.save_state.empty());
    EXPECT_EQ(p.last_subquery, nullptr);
}

// The statement "SELECT a FROM t WHERE a IN (SELECT a FROM t WHERE a IN (...))" with depth
// subqueries.
std::string nested(int depth) {
    std::string sql = "SELECT a FROM t";
    for (int i = 0; i < depth; i++)
        sql += " WHERE a IN (SELECT a FROM t";
    return sql + std::string(static_cast<size_t>(depth), ')');
}

TEST(SubqueryState, TenSubqueriesNestAndAnEleventhIsRefusedBeforeItOpens) {
    BuildingParser p;
    ASSERT_EQ(parse_with(p, nested(10).c_str()), 0) << q_info;
    EXPECT_EQ(p.max_open, 10u);
    EXPECT_TRUE(p.save_state.empty());
    EXPECT_EQ(parse_with(p, nested(11).c_str()), Q_INVSTMT);
    EXPECT_STREQ(q_info, "Subqueries nested more than 10 deep");
    EXPECT_EQ(p.max_open, 10u);
}

TEST(SubqueryState, SubqueriesAreRegisteredWithTheQueryTheyStandIn) {
    BuildingParser p;
    ASSERT_EQ(parse_with(p, "SELECT a FROM t WHERE a IN (SELECT b FROM u WHERE EXISTS (SELECT c FROM v)) "
                            "AND a = (SELECT d FROM w)"),
              0)
        << q_info;
    QuerySpec* top = p.cur_spec.get();
    // The IN subquery and the scalar one stand in the top query; the EXISTS subquery in the IN
    // subquery, which holds it, so the queries form a tree as deep as they nest.
    ASSERT_EQ(top->subquery_cnt, 2);
    ASSERT_EQ(top->subqueries.size(), 2u);
    QuerySpec* in = top->subqueries[0].get();
    EXPECT_EQ(in->query_up, top);
    EXPECT_EQ(top->subqueries[1]->query_up, top);
    EXPECT_EQ(top->subqueries[1]->subquery_cnt, 0);
    ASSERT_EQ(in->subquery_cnt, 1);
    ASSERT_EQ(in->subqueries.size(), 1u);
    EXPECT_EQ(in->subqueries[0]->query_up, in);
    EXPECT_EQ(in->subqueries[0]->subquery_cnt, 0);
    EXPECT_EQ(top->query_up, nullptr);
}

TEST(SubqueryState, TheRealParserResolvesTheSubqueryWhenItCloses) {
    // Without databases the subquery's own table is the first name that fails.
    Parser real;
    ParseActions* previous = parser_set_actions(&real);
    q_info[0] = '\0';
    EXPECT_EQ(qparse("SELECT a FROM t WHERE a IN (SELECT b FROM u)"), Q_INVREL);
    EXPECT_STREQ(q_info, "U: Unable to resolve table");
    parser_set_actions(previous);
}

TEST(SubqueryState, FailedParsesAreFreedByTheNextReset) {
    BuildingParser p;
    const char* failing[] = {
        // Failures with open subqueries, pending operands, names, signs and counters.
        "SELECT a FROM t WHERE a IN (SELECT b FROM u WHERE c = (SELECT MAX(MIN(d)) FROM v))",
        "SELECT a FROM t WHERE a + -b IN (SELECT b, c FROM u)",
        "SELECT MOD(a, LOCATE('x')) FROM t",
        "SELECT a FROM t WHERE b LIKE 'x' ESCAPE 'xy'",
        "SELECT a FROM t WHERE x.y MATCHES ? AND EXISTS (SELECT {d 'bad'} FROM u)",
        "SELECT a, b + FROM t",
        "SELECT COUNT(*) FROM t WHERE (SELECT a FROM u WHERE b = COUNT(*)) = 1",
    };
    for (const char* sql : failing) {
        SCOPED_TRACE(sql);
        EXPECT_NE(parse_with(p, sql), 0);
        EXPECT_NE(q_status, 0);
    }
    // The last failure left its state; the next statement's reset empties it.
    ASSERT_EQ(parse_with(p, "SELECT a FROM t"), 0) << q_info;
    EXPECT_TRUE(p.save_state.empty());
    EXPECT_EQ(p.cur_spec->subquery_cnt, 0);
    EXPECT_EQ(p.col_ref_list.size(), 1u);
    EXPECT_EQ(p.max_param, 0);
}

} // namespace
