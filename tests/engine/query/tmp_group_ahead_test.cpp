// Rows taken ahead by a grouping table: rows that wait behind later rows for their groups leave
// the same key and data records, counts and collisions as one row at a time, with records in
// memory or spilled, NULL keys and values, and values of another type among them; the failure of
// a waiting row comes before a later row's own failure.
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/query/tmp_support.h"
#include "engine/util/qstatus.h"
#include "expr/aggregates/expr_calc.h"
#include "expr/values/val_setup.h"

namespace {

using tmp_test::Column;
using tmp_test::TmpDirTest;

// An operand column whose evaluation fails while fail is set.
class FailingColumn : public Column {
  public:
    FailingColumn() : Column(FldType_Double) {}
    int Eval() override {
        if (!fail)
            return 0;
        std::strcpy(q_info, "operand failed");
        q_status = Q_INVVAL;
        return Q_INVVAL;
    }
    bool fail = false;
};

struct Row {
    int key;      // negative: NULL
    double value; // NaN: NULL
    bool as_int;  // the value comes as an Int (another type than the column's)
};

// The whole table after its rows: counts and every key and data record's bytes.
struct Snapshot {
    uint64_t count = 0;
    uint32_t groups = 0;
    uint32_t collisions = 0;
    std::vector<std::string> keys;
    std::vector<std::string> records;
};

// GROUP BY k with COUNT(*), SUM(v) and MAX(v) over a Double column v.
class GroupAheadTest : public TmpDirTest {
  protected:
    void SetUp() override {
        TmpDirTest::SetUp();
        // Rows wait from the first group on, so small tables show the waiting.
        tmp_limits().ahead_min_groups = 0;
        auto* star = new EXPR_CALC_COUNT();
        ValPtr zero;
        SetupINT_VAL(&zero, 0);
        star->expr = std::move(zero);
        auto* sum = new EXPR_CALC_SUM();
        v = new FailingColumn();
        sum->expr.reset(v);
        auto* max = new EXPR_CALC_MAX();
        max_operand = new Column(FldType_Double);
        max->expr.reset(max_operand);
        for (EXPR_UNARY_CALC* a : {static_cast<EXPR_UNARY_CALC*>(star), static_cast<EXPR_UNARY_CALC*>(sum),
                                   static_cast<EXPR_UNARY_CALC*>(max)}) {
            owners.emplace_back(a);
            aggs.push_back(a);
            a->Reset(nullptr);
            FieldInfo info;
            ASSERT_EQ(a->Info(&info), 0);
        }
    }

    void Init(TmpTable& t) {
        // The key column as a data field too (GROUP BY k with k selected), and a column whose
        // value changes on every row: its group's record holds the value of the group's last row.
        ASSERT_EQ(t.AddDataField(&k), 0);
        ASSERT_EQ(t.AddDataField(&row_no), 0);
        t.SetupExprList(&aggs);
        ASSERT_EQ(t.AddKeyPart(&k, 0), 0);
        ASSERT_EQ(t.GroupInit(0), 0);
        ASSERT_TRUE(t.FoldsRows());
    }

    void Set(const Row& r) {
        r.key < 0 ? k.SetNull() : k.SetInt(r.key);
        row_no.SetInt(++rows_set);
        for (Column* c : {static_cast<Column*>(v), max_operand}) {
            if (r.as_int)
                SetupINT_VAL(c->ResultAddr(), static_cast<int32_t>(r.value));
            else
                VAL_ENTRY::SetupVAL(c->ResultAddr(), &c->info);
            if (r.value != r.value)
                c->SetNull();
            else if (!r.as_int)
                c->SetDouble(r.value);
        }
    }

    Snapshot Run(const std::vector<Row>& rows, bool ahead) {
        rows_set = 0;
        TmpTable t;
        Init(t);
        for (const Row& r : rows) {
            Set(r);
            EXPECT_EQ(t.GroupRecord(ahead), 0);
        }
        EXPECT_EQ(t.GroupFlush(), 0);
        Snapshot s{t.count, t.g_ctx->groups, t.g_ctx->collisions, {}, {}};
        for (uint64_t i = 1; i <= t.count; i++) {
            const uint8_t* key = bf_peek(t.key_file.get(), i, __LINE__);
            EXPECT_NE(key, nullptr);
            if (key != nullptr)
                s.keys.emplace_back(reinterpret_cast<const char*>(key), static_cast<size_t>(t.idxlen) + 8);
        }
        while (t.NextRecord() == 0)
            s.records.emplace_back(reinterpret_cast<const char*>(t.recbuf.data()),
                                   static_cast<size_t>(t.reclen));
        return s;
    }

    Column k{FldType_Int};
    Column row_no{FldType_Int}; // the row's number from 1 in its run
    int32_t rows_set = 0;
    FailingColumn* v = nullptr;    // owned by the SUM
    Column* max_operand = nullptr; // owned by the MAX
    std::vector<ExprPtr> owners;
    std::vector<EXPR_UNARY_CALC*> aggs;
};

// n rows over `keys` keys (every null_key-th key NULL, every null_value-th value NULL, every
// int_value-th value the Int -1000 once each key has a value, so it never is the MAX; 0: never).
std::vector<Row> rows_of(int n, int keys, int null_key, int null_value, int int_value) {
    std::vector<Row> rows;
    for (int i = 1; i <= n; i++) {
        bool nk = null_key != 0 && i % null_key == 0;
        bool nv = null_value != 0 && i % null_value == 0;
        bool iv = int_value != 0 && i > keys && i % int_value == 0;
        rows.push_back({nk ? -1 : (i * 7919) % keys,
                        nv   ? __builtin_nan("")
                        : iv ? -1000
                             : (i % 201) * 0.1 - 10.05,
                        iv});
    }
    return rows;
}

TEST_F(GroupAheadTest, RowsTakenAheadLeaveTheTableOneRowAtATimeLeaves) {
    struct Case {
        const char* name;
        bool spill;
        std::vector<Row> rows;
    };
    const Case cases[] = {
        {"in memory, NULL keys and values", false, rows_of(5000, 700, 17, 13, 0)},
        {"every row a new group, spilled", true, rows_of(20000, 20000, 0, 0, 0)},
        {"spilled, with collisions", true, rows_of(30000, 3001, 0, 7, 0)},
        {"values of another type among them", false, rows_of(6000, 7, 0, 0, 50)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.spill)
            tmp_test::lower_limits(4096, 4096, 8192);
        tmp_limits().ahead_min_groups = 0;
        std::set<int> keys;
        for (const Row& r : c.rows)
            keys.insert(r.key);
        Snapshot one = Run(c.rows, false);
        Snapshot ahead = Run(c.rows, true);
        EXPECT_EQ(one.count, keys.size());
        EXPECT_EQ(ahead.count, one.count);
        EXPECT_EQ(ahead.groups, one.groups);
        EXPECT_EQ(ahead.collisions, one.collisions);
        EXPECT_TRUE(ahead.keys == one.keys);
        EXPECT_TRUE(ahead.records == one.records);
        // Each record: the key's field, then the number of the group's last row.
        std::map<int, int32_t> last_row;
        for (size_t i = 0; i < c.rows.size(); i++)
            last_row[c.rows[i].key] = static_cast<int32_t>(i + 1);
        ASSERT_EQ(ahead.records.size(), last_row.size());
        for (const std::string& rec : ahead.records) {
            int32_t key = -1;
            int32_t row = 0;
            if (rec[0] != static_cast<char>(Expr_NULL_FLAG))
                std::memcpy(&key, rec.data() + 1, 4);
            std::memcpy(&row, rec.data() + 6, 4);
            EXPECT_EQ(row, last_row[key]) << "key " << key;
        }
        tmp_limits_restore();
    }
}

TEST_F(GroupAheadTest, WaitingRowsAreTakenByTheFlush) {
    TmpTable t;
    Init(t);
    for (int i = 0; i < 3; i++) {
        Set({i, 1.0, false});
        ASSERT_EQ(t.GroupRecord(true), 0);
    }
    EXPECT_EQ(t.count, 0u);
    ASSERT_EQ(t.GroupFlush(), 0);
    EXPECT_EQ(t.count, 3u);
}

TEST_F(GroupAheadTest, RowsWaitOnlyOnceTheTableHoldsEnoughGroups) {
    tmp_limits().ahead_min_groups = 2;
    TmpTable t;
    Init(t);
    for (int i = 0; i < 2; i++) {
        Set({i, 1.0, false});
        ASSERT_EQ(t.GroupRecord(true), 0);
        EXPECT_EQ(t.count, static_cast<uint64_t>(i + 1));
    }
    Set({2, 1.0, false});
    ASSERT_EQ(t.GroupRecord(true), 0);
    EXPECT_EQ(t.count, 2u);
    ASSERT_EQ(t.GroupFlush(), 0);
    EXPECT_EQ(t.count, 3u);
}

TEST_F(GroupAheadTest, AWaitingRowsFailureComesBeforeALaterRowsFailure) {
    struct Case {
        const char* name;
        std::vector<int> keys; // taken ahead; the table holds two records at most
        bool operand_fails;    // the next row's operand fails inside GroupRecord, else outside
        int want_status;
        const char* want_info;
        uint64_t want_count;
    };
    const Case cases[] = {
        {"later failure outside, waiting rows fit", {1, 2, 1}, false, Q_INVVAL, "later failure", 2},
        {"later failure outside, a waiting row too big",
         {1, 2, 3},
         false,
         Q_TOOBIG,
         "Temporary table of more than 2 rows",
         2},
        {"operand failure, waiting rows fit", {1, 2, 2}, true, Q_INVVAL, "operand failed", 2},
        {"operand failure, a waiting row too big",
         {1, 3, 2, 4},
         true,
         Q_TOOBIG,
         "Temporary table of more than 2 rows",
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tmp_limits().max_records = 2;
        tmp_limits().ahead_min_groups = 0;
        TmpTable t;
        Init(t);
        for (int key : c.keys) {
            Set({key, 2.0, false});
            ASSERT_EQ(t.GroupRecord(true), 0);
        }
        q_status = 0;
        q_info[0] = '\0';
        int rc = 0;
        if (c.operand_fails) {
            Set({1, 2.0, false});
            v->fail = true;
            rc = t.GroupRecord(true);
            v->fail = false;
        } else {
            std::strcpy(q_info, "later failure");
            q_status = Q_INVVAL;
            rc = t.GroupFlushBefore(Q_INVVAL);
        }
        EXPECT_EQ(rc, c.want_status);
        EXPECT_EQ(q_status, c.want_status);
        EXPECT_STREQ(q_info, c.want_info);
        EXPECT_EQ(t.count, c.want_count);
        tmp_limits_restore();
    }
}

} // namespace
