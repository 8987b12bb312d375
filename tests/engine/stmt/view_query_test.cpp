// Views named in queries, with the real parser over rows in memory: the view's columns under its
// own titles or its column-name list, its WHERE joined to the query's by AND, one view named
// twice, views in subqueries, DELETE and UPDATE through a one-table view, the refusals, and the
// statement's hold on a view that DROP VIEW removes.
#include <gtest/gtest.h>

#include "engine/mgmt/mgmt.h"
#include "engine/stmt/data_stmts.h"
#include "engine/stmt/select_stmt.h"
#include "engine/stmt/sql_rows_db.h"
#include "engine/trace_capture.h"
#include "engine/util/qstatus.h"
#include "engine/vrex.h"

namespace stmt_test {
namespace {

using RowList = std::vector<std::string>;

class ViewQueryTest : public SqlTest {
  protected:
    // Parses and runs a definition (CREATE VIEW, DROP VIEW); false with q_info on failure.
    bool Run(const char* sql) {
        std::unique_ptr<SQLStmt> s = Prepare(sql);
        return s != nullptr && s->execute(nullptr) == 0;
    }
    // The rows of a query, checked to end normally.
    RowList Query(const char* sql) {
        std::unique_ptr<SQLStmt> s = Prepare(sql);
        EXPECT_NE(s, nullptr) << sql << ": " << q_status << " " << q_info;
        if (s == nullptr)
            return {"<no statement>"};
        int status = 0;
        RowList rows = Rows(s.get(), &status);
        EXPECT_EQ(status, Q_NOTFOUND) << sql << ": " << q_info;
        return rows;
    }
};

TEST_F(ViewQueryTest, ViewsGiveTheirRowsInQueries) {
    ASSERT_TRUE(Run("CREATE VIEW big AS SELECT k, name, v * 2 AS dbl FROM t WHERE v >= 10")) << q_info;
    ASSERT_TRUE(Run("CREATE VIEW named (num, who) AS SELECT k, name FROM t")) << q_info;
    ASSERT_TRUE(Run("CREATE VIEW ws AS SELECT k, w FROM u WHERE w > 100")) << q_info;
    ASSERT_TRUE(Run("CREATE VIEW onbig AS SELECT num FROM named WHERE num > 1")) << q_info;
    ASSERT_TRUE(Run("CREATE VIEW subq AS SELECT name FROM t WHERE k IN (SELECT k FROM u WHERE w > 100)"))
        << q_info;
    struct Case {
        const char* sql;
        RowList rows;
    } cases[] = {
        {"SELECT * FROM big", {"1|ann|20", "2|bob|40"}},
        {"SELECT name, dbl + 1 FROM big", {"ann|21", "bob|41"}},
        // The query's WHERE and the view's hold together.
        {"SELECT name FROM big WHERE k > 1", {"bob"}},
        {"SELECT name FROM big WHERE dbl < 30", {"ann"}},
        // Qualified by the view's name, by an alias, by the view's own table.
        {"SELECT big.name, x.k FROM big x WHERE x.dbl = 40", {"bob|2"}},
        {"SELECT t.name FROM big", {"ann", "bob"}},
        {"SELECT big.* FROM big WHERE k = 1", {"1|ann|20"}},
        // The column-name list renames the view's columns.
        {"SELECT * FROM named WHERE num = 3", {"3|cy"}},
        {"SELECT who FROM named WHERE num < 3", {"ann", "bob"}},
        // A view over a view, a view with a subquery, a view inside a subquery.
        {"SELECT * FROM onbig", {"2", "3"}},
        {"SELECT * FROM subq", {"ann", "cy"}},
        {"SELECT name FROM t WHERE k IN (SELECT k FROM ws)", {"ann", "cy"}},
        {"SELECT name FROM t WHERE EXISTS (SELECT w FROM ws WHERE ws.k = t.k AND w > 200)", {"cy"}},
        // Correlated to the view: by its table's name, by the view's name, by a listed column name.
        {"SELECT name FROM big WHERE EXISTS (SELECT w FROM u WHERE u.k = t.k AND w > 100)", {"ann"}},
        {"SELECT name FROM big WHERE EXISTS (SELECT w FROM u WHERE u.k = big.k)", {"ann"}},
        {"SELECT num FROM named x WHERE EXISTS (SELECT w FROM u WHERE u.k = x.num AND w >= 300)", {"3"}},
        {"SELECT num FROM named WHERE num IN (SELECT k FROM u WHERE w = 100 AND u.k = num)", {"1"}},
        {"SELECT COUNT(*), MAX(dbl) FROM big", {"2|40"}},
        // Grouped and sorted by view columns, computed ones too.
        {"SELECT k, COUNT(*) FROM ws GROUP BY k", {"1|1", "3|1"}},
        {"SELECT name FROM big ORDER BY dbl DESC", {"bob", "ann"}},
        {"SELECT DISTINCT k FROM ws ORDER BY k DESC", {"3", "1"}},
        // A view inside a FROM subquery.
        {"SELECT n FROM (SELECT name AS n, dbl FROM big) WHERE dbl > 30", {"bob"}},
        // The record number of the view's table, though no view column shows it.
        {"SELECT ROWID FROM named WHERE num = 2", {"102"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Query(c.sql), c.rows) << c.sql;
}

TEST_F(ViewQueryTest, GroupAndOrderItemsNameViewColumns) {
    ASSERT_TRUE(Run("CREATE VIEW big AS SELECT k, name, v * 2 AS dbl FROM t WHERE v >= 10")) << q_info;
    // By the select column that shows the same field, by title, or with an expression of its own.
    std::unique_ptr<SQLStmt> s = Prepare("SELECT name, k AS num FROM big GROUP BY name, k ORDER BY num, dbl");
    ASSERT_NE(s, nullptr) << q_info;
    const QuerySpec& q = *static_cast<SelectStmt*>(s.get())->select;
    ASSERT_EQ(q.group_cnt, 2);
    EXPECT_EQ(q.groups[0]->col_idx, 1);
    EXPECT_EQ(q.groups[1]->col_idx, 2);
    ASSERT_EQ(q.order_cnt, 2);
    EXPECT_EQ(q.orders[0]->col_idx, 2);
    ASSERT_NE(q.orders[1]->expr, nullptr);
    EXPECT_EQ(q.orders[1]->expr->ExprType(), Expr_REF_LINK);
    EXPECT_EQ(q.orders[1]->info.type, FldType_Int);
}

TEST_F(ViewQueryTest, RefusalsHaveTheirTexts) {
    ASSERT_TRUE(Run("CREATE VIEW big AS SELECT k, name FROM t WHERE v >= 10")) << q_info;
    ASSERT_TRUE(Run("CREATE VIEW named (num, who) AS SELECT k, name FROM t")) << q_info;
    struct Case {
        const char* sql;
        int status;
        const char* info;
    } cases[] = {
        {"SELECT v FROM big", Q_INVFLD, "Unable to resolve V"},
        // The column-name list hides the view's own titles.
        {"SELECT k FROM named", Q_INVFLD, "Unable to resolve K"},
        {"SELECT u.k FROM big", Q_INVFLD, "Unable to resolve U.K"},
        {"SELECT x.* FROM big", Q_INVREL, "Unable to resolve X.*"},
        // A subquery reaches the view's columns that show a field, not its computed ones.
        {"SELECT name FROM big WHERE EXISTS (SELECT w FROM u WHERE w > big.dbl)", Q_INVFLD,
         "Unable to resolve BIG.DBL"},
        {"SELECT k FROM nosuch", Q_INVREL, "NOSUCH: Unable to resolve table"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Prepare(c.sql), nullptr) << c.sql;
        EXPECT_EQ(q_status, c.status) << c.sql << ": " << q_info;
        EXPECT_STREQ(q_info, c.info) << c.sql;
    }
}

TEST_F(ViewQueryTest, ResolutionTracesTheView) {
    ASSERT_TRUE(Run("CREATE VIEW big AS SELECT k, name FROM t WHERE v >= 10")) << q_info;
    engine_test::TraceCapture capture("Y2");
    EXPECT_NE(Prepare("SELECT name FROM big"), nullptr) << q_info;
    EXPECT_TRUE(capture.has_line("Y2: Parser::ResolveTableList: view = BIG (1 tables)")) << capture.text();
}

TEST_F(ViewQueryTest, DeleteAndUpdateReachTheViewsTable) {
    ASSERT_TRUE(Run("CREATE VIEW big AS SELECT k, name, v * 2 AS dbl FROM t WHERE v >= 10")) << q_info;
    std::unique_ptr<SQLStmt> d = Prepare("DELETE FROM big WHERE dbl > 30");
    ASSERT_NE(d, nullptr) << q_info;
    auto* del = dynamic_cast<DeleteStmt*>(d.get());
    ASSERT_NE(del, nullptr);
    ASSERT_EQ(del->select->table_cnt, 1);
    EXPECT_EQ(del->select->tables[0]->table, "T");
    // The rows the statement would delete: the view's WHERE and its own.
    ASSERT_EQ(del->select->Run(nullptr), 0) << q_info;
    std::vector<int32_t> rowids;
    while (del->select->Fetch() == 0) {
        int32_t id = 0;
        ASSERT_EQ(del->select->columns[0]->expr->Result()->GetInt(&id), 0);
        rowids.push_back(id);
    }
    EXPECT_EQ(rowids, (std::vector<int32_t>{102}));
    del->select->Close();

    std::unique_ptr<SQLStmt> u = Prepare("UPDATE big SET v = dbl WHERE k = 1");
    ASSERT_NE(u, nullptr) << q_info;
    auto* upd = dynamic_cast<UpdateStmt*>(u.get());
    ASSERT_NE(upd, nullptr);
    EXPECT_EQ(upd->set_columns, (std::vector<std::string>{"V"}));
    ASSERT_EQ(upd->select->col_cnt, 2);
    EXPECT_EQ(upd->select->tables[0]->table, "T");

    // INSERT ... SELECT over the view holds it as well.
    std::unique_ptr<SQLStmt> ins = Prepare("INSERT INTO u SELECT k, dbl FROM big");
    ASSERT_NE(ins, nullptr) << q_info;
    EXPECT_EQ(dynamic_cast<InsertStmt*>(ins.get())->select->col_cnt, 2);
    EXPECT_EQ(ins->held_views.size(), 1u);
}

TEST_F(ViewQueryTest, DroppedViewLivesWhileAStatementHoldsIt) {
    ASSERT_TRUE(Run("CREATE VIEW subq AS SELECT name FROM t WHERE k IN (SELECT k FROM u WHERE w > 100)"))
        << q_info;
    std::unique_ptr<SQLStmt> s = Prepare("SELECT name FROM subq");
    ASSERT_NE(s, nullptr) << q_info;
    std::weak_ptr<View> def = s->held_views.at(0);
    ASSERT_TRUE(Run("DROP VIEW subq")) << q_info;
    EXPECT_EQ(mgmt().FindView("", "", "SUBQ"), nullptr);
    EXPECT_FALSE(def.expired());
    int status = 0;
    EXPECT_EQ(Rows(s.get(), &status), (RowList{"ann", "cy"}));
    EXPECT_EQ(status, Q_NOTFOUND);
    // A new statement no longer finds it; the last holder frees it.
    EXPECT_EQ(Prepare("SELECT name FROM subq"), nullptr);
    EXPECT_STREQ(q_info, "SUBQ: Unable to resolve table");
    s.reset();
    EXPECT_TRUE(def.expired());
}

TEST_F(ViewQueryTest, ViewOverADroppedViewKeepsItsSubquery) {
    // The outer view's condition shares the subquery of the inner one.
    ASSERT_TRUE(Run("CREATE VIEW subq AS SELECT k, name FROM t WHERE k IN (SELECT k FROM u WHERE w > 100)"))
        << q_info;
    ASSERT_TRUE(Run("CREATE VIEW late AS SELECT name FROM subq WHERE k > 1")) << q_info;
    ASSERT_TRUE(Run("DROP VIEW subq")) << q_info;
    EXPECT_EQ(Query("SELECT * FROM late"), (RowList{"cy"}));
}

} // namespace
} // namespace stmt_test
