// Grouping temporary tables: aggregates folded per key, groups in first-row or key order,
// colliding buckets kept apart and counted, groups without aggregates, the new-group mark of a
// key that ends with a DISTINCT argument, and a group table spilled to its files.
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/query/tmp_file.h"
#include "engine/query/tmp_support.h"
#include "engine/util/qstatus.h"
#include "expr/aggregates/expr_calc.h"
#include "expr/values/val_setup.h"

namespace {

using tmp_test::Column;
using tmp_test::TmpDirTest;

// GROUP BY k with COUNT(*) and SUM(v): the key column k and the SUM's operand v.
class GroupTableTest : public TmpDirTest {
  protected:
    // Builds both aggregates by hand. The SUM node takes ownership of v through its expr, while
    // the COUNT gets a constant that is not null, so it counts every row of a group, also those
    // with a null key.
    void SetUp() override {
        TmpDirTest::SetUp();
        k.SetInt(0);
        auto* sum_node = new EXPR_CALC_SUM();
        v = new Column(FldType_Int);
        v->SetInt(0);
        sum_node->expr.reset(v);
        sum.reset(sum_node);
        auto* count_node = new EXPR_CALC_COUNT();
        ValPtr zero;
        SetupINT_VAL(&zero, 0);
        count_node->expr = std::move(zero);
        count.reset(count_node);
        // Borrowed pointers: sum and count own the nodes. Each node is reset and described here,
        // before Init hands the list to a table.
        aggs = {count_node, sum_node};
        for (EXPR_UNARY_CALC* a : aggs) {
            a->Reset(nullptr);
            FieldInfo info;
            ASSERT_EQ(a->Info(&info), 0);
        }
    }

    // k is both data field and key part: the key part finds and orders the group, the data field
    // lets LoadRecord bring the key back into k. GroupInit comes last, once fields, aggregates and
    // key are known.
    void Init(TmpTable& t, int sort) {
        ASSERT_EQ(t.AddDataField(&k), 0);
        t.SetupExprList(&aggs);
        ASSERT_EQ(t.AddKeyPart(&k, 0), 0);
        ASSERT_EQ(t.GroupInit(sort), 0);
    }

    // Rows of (key or null, value).
    void Add(TmpTable& t, const std::vector<std::pair<std::string, int>>& rows) {
        for (const auto& [key, value] : rows) {
            // The text "null" stands for a null key; other texts must parse as an int.
            key == "null" ? k.SetNull() : k.SetInt(std::stoi(key));
            v->SetInt(value);
            ASSERT_EQ(t.GroupRecord(), 0);
        }
    }

    // Every group as "key:count:sum".
    std::vector<std::string> ReadAll(TmpTable& t) {
        std::vector<std::string> out;
        int rc;
        // LoadRecord overwrites k and the aggregates' results, so a group is turned into text
        // before the next one is fetched.
        while ((rc = t.NextRecord()) == 0) {
            EXPECT_EQ(t.LoadRecord(0), 0);
            out.push_back(k.Text() + ":" + tmp_test::value_text(count->Result()) + ":" +
                          tmp_test::value_text(sum->Result()));
        }
        // The loop ends on any nonzero code, so a failed read is told apart from the normal end
        // here.
        EXPECT_EQ(rc, Q_NOTFOUND);
        return out;
    }

    // Serves as input for GroupRecord and as output of LoadRecord, so reading a table replaces the
    // value set last.
    Column k{FldType_Int};
    Column* v = nullptr; // owned by the SUM
    ExprPtr sum;
    ExprPtr count;
    std::vector<EXPR_UNARY_CALC*> aggs;
};

TEST_F(GroupTableTest, GroupsInFirstRowOrderOrInKeyOrder) {
    // The values are distinct powers of two, so a sum shows which rows were folded: key 5 gets 1 +
    // 8 = 9, null gets 2 + 32 = 34.
    const std::vector<std::pair<std::string, int>> rows = {{"5", 1}, {"null", 2}, {"3", 4},
                                                           {"5", 8}, {"1", 16},   {"null", 32}};
    struct Case {
        int sort;
        std::vector<std::string> want;
    };
    // Sort 0 keeps the order in which the keys first came; sort 1 orders by key with null before
    // the numbers.
    const Case cases[] = {
        {0, {"5:2:9", "NULL:2:34", "3:1:4", "1:1:16"}},
        {1, {"NULL:2:34", "1:1:16", "3:1:4", "5:2:9"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sort);
        TmpTable t;
        Init(t, c.sort);
        Add(t, rows);
        // Six rows leave four records: the table counts groups, not input rows.
        EXPECT_EQ(t.count, 4u);
        EXPECT_EQ(t.g_ctx->groups, 4u);
        EXPECT_EQ(ReadAll(t), c.want);
        EXPECT_EQ(t.NextRecord(), Q_NOTFOUND);
    }
}

TEST_F(GroupTableTest, CollidingBucketsStayApartAndAreCounted) {
    // Two keys in one bucket.
    std::map<uint32_t, int32_t> buckets;
    int32_t a = 0, b = 0;
    for (int32_t i = 0;; i++) {
        // The key as the table stores it: the flag byte, then the four bytes of the int.
        uint8_t key[5] = {Expr_NOT_NULL};
        std::memcpy(key + 1, &i, 4);
        uint32_t h = tmp_fnv1a(key, 5);
        // Folds the 32-bit hash to 18 bits. There are 262144 buckets, so the search ends at i =
        // 262144 at the latest. The fold has to agree with the table's own, or the collision count
        // below no longer holds.
        auto [it, fresh] = buckets.emplace((h >> 18) ^ (h & 0x3FFFF), i);
        if (!fresh) {
            a = it->second;
            b = i;
            break;
        }
    }
    TmpTable t;
    Init(t, 0);
    std::string ka = std::to_string(a), kb = std::to_string(b);
    Add(t, {{ka, 1}, {kb, 2}, {ka, 3}, {kb, 4}, {ka, 5}});
    // b's first row meets a (1); b's second row passes a before finding itself (1).
    EXPECT_EQ(t.g_ctx->collisions, 2u);
    EXPECT_EQ(t.g_ctx->groups, 2u);
    // a collects 1 + 3 + 5 = 9 over three rows, b 2 + 4 = 6 over two; sharing a bucket must not
    // mix them.
    std::vector<std::string> want = {ka + ":3:9", kb + ":2:6"};
    EXPECT_EQ(ReadAll(t), want);
    // The capture has to exist before Close, which is the call that writes the line.
    engine_test::TraceCapture trace("V2");
    t.Close();
    EXPECT_TRUE(trace.contains("group_ctx: 2 collisions (2 groups) [tmptbl:"));
}

TEST_F(GroupTableTest, GroupByWithoutAggregates) {
    std::vector<EXPR_UNARY_CALC*> none;
    TmpTable t;
    ASSERT_EQ(t.AddDataField(&k), 0);
    t.SetupExprList(&none);
    ASSERT_EQ(t.AddKeyPart(&k, 0), 0);
    ASSERT_EQ(t.GroupInit(1), 0);
    // One flag byte and four bytes of int; an empty aggregate list adds nothing to the record.
    EXPECT_EQ(t.reclen, 5);
    for (int key : {4, 2, 4, 4, 9, 2}) {
        k.SetInt(key);
        ASSERT_EQ(t.GroupRecord(), 0);
    }
    std::vector<std::string> got;
    while (t.NextRecord() == 0) {
        ASSERT_EQ(t.LoadRecord(0), 0);
        got.push_back(k.Text());
    }
    EXPECT_EQ(got, (std::vector<std::string>{"2", "4", "9"}));
}

TEST_F(GroupTableTest, NewGroupMarkIgnoresTheTrailingDistinctArgument) {
    // Key (g, x) with x the DISTINCT argument: one record per distinct x within g.
    Column x(FldType_Int);
    x.SetInt(0);
    std::vector<EXPR_UNARY_CALC*> none;
    TmpTable t;
    ASSERT_EQ(t.AddDataField(&k), 0);
    ASSERT_EQ(t.AddDataField(&x), 0);
    t.SetupExprList(&none);
    ASSERT_EQ(t.AddKeyPart(&k, 0), 0);
    ASSERT_EQ(t.AddKeyPart(&x, 0), 0);
    // Set before GroupInit, which takes it into account for the order of the groups.
    t.calcdist_sz = 5; // the Int part and its flag byte
    ASSERT_EQ(t.GroupInit(0), 0);
    // Sort 0 was asked for, yet key order is used: records with the same g must be neighbours for
    // the mark to tell where a new g starts.
    EXPECT_EQ(t.g_ctx->sort_f, 1);
    for (auto [g, val] : {std::pair{2, 7}, {1, 5}, {2, 3}, {1, 5}, {2, 7}, {1, 6}}) {
        k.SetInt(g);
        x.SetInt(val);
        ASSERT_EQ(t.GroupRecord(), 0);
    }
    std::vector<std::string> got;
    // Starts at a value that is neither mark, so a mark left unset would show in the text.
    int changed = -1;
    while (t.NextRecord(&changed) == 0) {
        ASSERT_EQ(t.LoadRecord(0), 0);
        got.push_back(std::to_string(changed) + ":" + k.Text() + "/" + x.Text());
    }
    // (2,7) and (1,5) came twice, so six rows give four records. 1/5 opens g = 1 and 1/6 stays in
    // it (0); 2/3 opens g = 2 and 2/7 stays in it.
    EXPECT_EQ(got, (std::vector<std::string>{"1:1/5", "0:1/6", "1:2/3", "0:2/7"}));
}

TEST_F(GroupTableTest, SpilledGroupTableMatchesAMap) {
    tmp_test::lower_limits(4096, 4096, 8192);
    TmpTable t;
    Init(t, 1);
    std::map<int, std::pair<int, int>> want;
    for (int i = 0; i < 30000; i++) {
        // 7919 and 3001 share no factor, so each run of 3001 rows visits every key from -1500 to
        // 1500 once, and later rows fold into groups made long before.
        int key = (i * 7919) % 3001 - 1500;
        k.SetInt(key);
        v->SetInt(i % 100);
        ASSERT_EQ(t.GroupRecord(), 0);
        want[key].first += 1;
        want[key].second += i % 100;
    }
    // Without these two checks the test could pass entirely in memory. 3001 keys of five bytes are
    // 15005 bytes, past both lowered limits.
    ASSERT_NE(t.key_file->file, nullptr);
    ASSERT_NE(t.data_file->file, nullptr);
    std::vector<std::string> expected;
    for (const auto& [key, cs] : want)
        expected.push_back(std::to_string(key) + ":" + std::to_string(cs.first) + ":" +
                           std::to_string(cs.second));
    EXPECT_EQ(ReadAll(t), expected);
    t.Close();
    EXPECT_TRUE(Listing().empty());
}

TEST_F(GroupTableTest, TooManyGroupsIsTooBigAndFailuresAreFailed) {
    tmp_limits().max_records = 2;
    TmpTable t;
    Init(t, 0);
    // The third row fits although two groups are the limit, because key 1 exists already.
    Add(t, {{"1", 1}, {"2", 2}, {"1", 3}});
    k.SetInt(3);
    EXPECT_EQ(t.GroupRecord(), Q_TOOBIG);
    k.SetInt(2);
    EXPECT_EQ(t.GroupRecord(), 0); // an existing group still folds

    // With max_records still at 2 the second table would stop with Q_TOOBIG before it needed a
    // file.
    tmp_limits_restore();
    tmp_test::lower_limits(4096, 4096, 4096);
    TmpTable u;
    Init(u, 0);
    tmpfile_fail_nth(TmpOp::Create, 1);
    int rc = 0;
    // Every key is new, so the table grows until it has to create its first file; the loop stops
    // at the first error.
    for (int i = 0; i < 2000 && rc == 0; i++) {
        k.SetInt(i);
        rc = u.GroupRecord();
    }
    EXPECT_EQ(rc, Q_FAILED);
    EXPECT_EQ(q_status, Q_FAILED);
    // rfind from position 0 is a prefix test; the system's error text after the bracket is left
    // open.
    EXPECT_EQ(std::string(q_info).rfind("open_tmpfile: errno=5 (", 0), 0u) << q_info;
}

} // namespace
