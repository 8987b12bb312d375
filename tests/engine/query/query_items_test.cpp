// The parts of a compiled query: default column titles, column insertion, FROM numbering,
// subquery registration, copies of columns and FROM entries.
#include <gtest/gtest.h>

#include "engine/query/query_builder.h"
#include "engine/query/query_spec.h"

namespace query_test {
namespace {

// Each column gets its own constant expression, so only the title tells two columns apart in the
// insertion test.
std::unique_ptr<QueryColumn> column(const char* title) {
    auto c = std::make_unique<QueryColumn>();
    c->title = title;
    c->expr = Int(1);
    return c;
}

// The argument is the column's 0-based position and the title counts from one: position 0 gives
// COL#1, position 11 gives COL#12.
TEST(QueryItems, DefaultTitleNumbersFromOne) {
    QueryColumn c;
    c.info.name = "X";
    c.SetDefaultTitle(0);
    EXPECT_EQ(c.title, "COL#1");
    ASSERT_NE(c.info.heading, nullptr);
    EXPECT_STREQ(c.info.heading, "COL#1");
    EXPECT_STREQ(c.info.name, "X");
    EXPECT_EQ(c.info.owns_texts, 1);

    // A title that is already set wins; position 4 would otherwise have given COL#5.
    QueryColumn titled;
    titled.title = "T";
    titled.SetDefaultTitle(4);
    EXPECT_EQ(titled.title, "T");

    // Title and heading are filled independently: the empty title is generated, while the heading
    // that is present stays as it was.
    QueryColumn headed;
    headed.info.heading = "H";
    headed.SetDefaultTitle(11);
    EXPECT_EQ(headed.title, "COL#12");
    EXPECT_STREQ(headed.info.heading, "H");
}

TEST(QueryItems, InsertColumnKeepsCount) {
    QuerySpec q;
    q.AddColumn(column("a"));
    q.AddColumn(column("c"));
    // The index is 0-based and later columns move up: a, c becomes a, b, c, and inserting at 0
    // then gives first, a, b, c.
    q.InsertColumn(1, column("b"));
    q.InsertColumn(0, column("first"));
    ASSERT_EQ(q.col_cnt, 4);
    EXPECT_EQ(q.columns[0]->title, "first");
    EXPECT_EQ(q.columns[2]->title, "b");
    EXPECT_EQ(q.columns[3]->title, "c");
}

TEST(QueryItems, TablesNumberedByFromPosition) {
    QuerySpec q;
    for (const char* name : {"A", "B", "C"}) {
        auto t = std::make_unique<TableRef>();
        t->table = name;
        q.AddTable(std::move(t));
    }
    ASSERT_EQ(q.table_cnt, 3);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(q.tables[static_cast<size_t>(i)]->from_idx, i);
}

// Registration goes one level up only: the inner subquery counts for sub, and top still has a
// single subquery.
TEST(QueryItems, SubqueriesRegisterWithTheQueryTheyStandIn) {
    QuerySpec top;
    QueryBuilder b{&top};
    std::unique_ptr<QueryBuilder> sb;
    QuerySpec* sub = b.Subquery(&sb);
    std::unique_ptr<QueryBuilder> ssb;
    QuerySpec* subsub = sb->Subquery(&ssb);
    EXPECT_EQ(top.subquery_cnt, 1);
    ASSERT_EQ(top.subqueries.size(), 1u);
    EXPECT_EQ(top.subqueries[0].get(), sub);
    EXPECT_EQ(sub->subquery_cnt, 1);
    ASSERT_EQ(sub->subqueries.size(), 1u);
    EXPECT_EQ(sub->subqueries[0].get(), subsub);
    EXPECT_EQ(subsub->subquery_cnt, 0);
}

// Reports its destruction through the caller's counter, which therefore has to outlive the path.
class CountedPath : public VAccess {
  public:
    explicit CountedPath(int* deleted) : deleted_(deleted) {}
    ~CountedPath() override { ++*deleted_; }
    int Start() override { return 0; }
    int Execute() override { return 1; }
    VAccessContext* Context() override { return &ctx_; }

  private:
    int* deleted_;
    VAccessContext ctx_;
};

TEST(QueryItems, CopiedTableSharesThePathWithoutOwningIt) {
    int deleted = 0;
    auto t = std::make_unique<TableRef>();
    t->alias = "X";
    t->oj_dep = 2;
    t->SetAccess(std::make_unique<CountedPath>(&deleted));
    {
        // The copy goes out of scope before the original. If it owned the shared path, the counter
        // would already be 1 after this block and t.reset() would delete the path a second time.
        TableRef copy(*t);
        EXPECT_EQ(copy.owns_access, 0);
        EXPECT_EQ(copy.access, t->access);
        EXPECT_EQ(copy.alias, "X");
        EXPECT_EQ(copy.oj_dep, 2);
    }
    EXPECT_EQ(deleted, 0);
    t.reset();
    EXPECT_EQ(deleted, 1);
}

TEST(QueryItems, ColumnCopyCopiesTheExpression) {
    QueryColumn c;
    c.title = "S";
    c.expr = Add(Int(2), Int(3));
    // The full copy is prepared on the source column before the copying constructor runs.
    c.PrepareFullExprCopy();
    QueryColumn copy(c, COPY_FULL);
    EXPECT_EQ(copy.title, "S");
    ASSERT_NE(copy.expr, nullptr);
    // A distinct node shows that the expression was duplicated, not shared; evaluating the copy
    // must still give 2 + 3 = 5.
    EXPECT_NE(copy.expr.get(), c.expr.get());
    ASSERT_EQ(copy.expr->Eval(), 0);
    int32_t v = 0;
    copy.expr->Result()->GetInt(&v);
    EXPECT_EQ(v, 5);
}

} // namespace
} // namespace query_test
