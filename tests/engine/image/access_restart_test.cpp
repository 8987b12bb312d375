// Access paths started again and failing: an inner FROM entry restarted with a new key, a LIKE
// path deciding afresh at every start, the NULL row of an outer-joined keyed or full-text path,
// failed scans of every kind (a broken chain alone is passed over, also within one chain), and
// sets that take many batches.
#include <string>

#include "dbclient/idb.h"
#include "engine/image/access_live.h"
#include "expr/expr_codes.h"
#include "expr/predicates/like.h"
#include "expr/values/val_setup.h"
#include "support/temp_dir.h"

namespace image_test {
namespace {

using Rows = std::vector<int>;

class AccessRestart : public AccessLive {};

TEST_F(AccessRestart, InnerEntryTakesTheKeyCurrentAtEachStart) {
    Open();
    FIELD_VALUE* rid = nullptr;
    VAccess* path = Keyed("ORDERS", "CUST", Expr_REL_EQ, {"i:1"}, &rid);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(ReadAll(path, rid), (Rows{1, 3, 5}));
    // The outer row moves on: the same path, a new key.
    auto* key = static_cast<INT_VAL_ENTRY*>(values_.back().get());
    key->value = 2;
    EXPECT_EQ(Pass(path, rid), (Rows{2, 4, 6}));
    key->value = 3;
    EXPECT_EQ(Pass(path, rid), Rows{});
}

TEST_F(AccessRestart, LikeDecidesAfreshAtEveryStart) {
    Open();
    FIELD_VALUE* rid = nullptr;
    VAccess* path = Keyed("ORDERS", "NOTE", Expr_REL_LIKE, {"%apples%"}, &rid);
    ASSERT_NE(path, nullptr);
    auto* like = static_cast<EXPR_REL_LIKE*>(values_.back().get());
    auto pattern = [&](const char* text) { SetupSTRING_VAL(&like->pattern, text); };
    EXPECT_EQ(ReadAll(path, rid), (Rows{1, 5}));
    // Started again while the full-text alternative holds the table context.
    EXPECT_EQ(Pass(path, rid), (Rows{1, 5}));
    pattern("red%");
    EXPECT_EQ(Pass(path, rid), (Rows{1, 5, 3, 6}));
    pattern("%a-b%");
    EXPECT_EQ(Pass(path, rid), (Rows{1, 2, 3, 4, 5, 6}));
    // Reset with the serial alternative in place, then initialised and read again.
    db_->ResetAccess(path);
    pattern("%a1%");
    EXPECT_EQ(ReadAll(path, rid), Rows{4});
    // A pattern that is not a string falls back to the serial scan.
    SetupINT_VAL(&like->pattern, 5);
    EXPECT_EQ(Pass(path, rid), (Rows{1, 2, 3, 4, 5, 6}));
}

TEST_F(AccessRestart, OuterJoinedKeyedPathGivesItsNullRow) {
    Open();
    FIELD_VALUE* rid = RowId("ORDERS");
    FIELD_VALUE* key = Column("ORDERS", "CUST");
    EXPR* three = Val("i:3");
    OptimCandidate c = Cand(key, three, Expr_REL_EQ);
    VAccess* path = Own(db_->AddRelAccess(Table("ORDERS"), IdxHdl{0}, 1, &c, 1));
    EXPECT_EQ(ReadAll(path, rid), Rows{0});
    // Rows that the executor accepted (GetAccess) end without the NULL row...
    static_cast<INT_VAL_ENTRY*>(three)->value = 2;
    ASSERT_EQ(db_->StartAccess(path), 0);
    ASSERT_EQ(db_->FetchAccess(path, &fields_), 0);
    db_->GetAccess(path);
    EXPECT_EQ(db_->FetchAccess(path, &fields_), 0);
    EXPECT_EQ(db_->FetchAccess(path, &fields_), 0);
    EXPECT_EQ(db_->FetchAccess(path, &fields_), 1);
    // ... rows it refused end with it.
    EXPECT_EQ(Pass(path, rid), (Rows{2, 4, 6, 0}));
    // A NULL key: no row but the NULL row.
    static_cast<INT_VAL_ENTRY*>(three)->SetNull();
    EXPECT_EQ(Pass(path, rid), Rows{0});
}

// A LIKE path of an outer-joined entry that reads through full text: its full-text alternative
// gives the NULL row like any outer-joined path.
TEST_F(AccessRestart, OuterJoinedFullTextPathGivesItsNullRow) {
    Open();
    FIELD_VALUE* rid = RowId("ORDERS");
    FIELD_VALUE* note = Column("ORDERS", "NOTE");
    auto node = std::make_unique<EXPR_REL_LIKE>();
    SetupSTRING_VAL(&node->pattern, "%apples%");
    auto* like = static_cast<EXPR_REL_LIKE*>(Keep(std::move(node)));
    OptimCandidate c = Cand(note, like, Expr_REL_LIKE);
    VAccess* path = Own(db_->AddLikeAccess(Table("ORDERS"), IdxHdl{0}, &c, 1));
    // Rows the executor refused end with the NULL row.
    EXPECT_EQ(ReadAll(path, rid), (Rows{1, 5, 0}));
    EXPECT_NE(dynamic_cast<ImageDb6::FtsAccess*>(static_cast<ImageDb6::Access*>(path)->Effective()), nullptr);
    // A row it accepted: no NULL row.
    ASSERT_EQ(db_->StartAccess(path), 0);
    ASSERT_EQ(db_->FetchAccess(path, &fields_), 0);
    db_->GetAccess(path);
    EXPECT_EQ(db_->FetchAccess(path, &fields_), 0);
    EXPECT_EQ(db_->FetchAccess(path, &fields_), 1);
    // No match: the NULL row alone, its columns NULL.
    SetupSTRING_VAL(&like->pattern, "%zebra%");
    EXPECT_EQ(Pass(path, rid), Rows{0});
    EXPECT_TRUE(note->result->Null());
    EXPECT_NE(dynamic_cast<ImageDb6::FtsAccess*>(static_cast<ImageDb6::Access*>(path)->Effective()), nullptr);
}

struct FaultCase {
    const char* fault;
    const char* table;
    const char* column;
    int op;
    std::vector<std::string> values;
    Rows rows;
};

class FailedScan : public AccessLive, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(FailedScan, EndsThePathButABrokenChainIsPassedOver) {
    const FaultCase& c = GetParam();
    Open({"--fault", c.fault});
    q_info[0] = '\0';
    FIELD_VALUE* rid = nullptr;
    VAccess* path = Keyed(c.table, c.column, c.op, c.values, &rid);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(ReadAll(path, rid), c.rows);
    if (c.op == Expr_REL_LIKE) {
        EXPECT_NE(q_info[0], '\0'); // the client library's status text
    }
}

INSTANTIATE_TEST_SUITE_P(
    Keyed, FailedScan,
    ::testing::Values(FaultCase{"5/6=cond:-8", "CUSTOMERS", "CUST", Expr_REL_EQ, {"i:1"}, {-1}},
                      FaultCase{"5/6=cond:-8@2", "ORDERS", "QTY", Expr_REL_IN, {"i:-2", "i:10"}, {2, 5, -1}},
                      FaultCase{"5/6=cond:-8", "ORDERS", "CUST", Expr_REL_LT, {"i:9"}, {-1}},
                      FaultCase{"5/7=cond:18@1", "ORDERS", "CUST", Expr_REL_LT, {"i:9"}, {2, 4, 6}},
                      FaultCase{"5/7=cond:-8@2", "ORDERS", "CUST", Expr_REL_LT, {"i:9"}, {1, 3, 5, -1}},
                      FaultCase{"5/4=cond:-8", "ORDERS", "ROWID", Expr_REL_EQ, {"i:2"}, {-1}},
                      FaultCase{"5/8=cond:-8", "ORDERS", "NOTE", Expr_REL_LIKE, {"%apples%"}, {-1}}));

// A copy of the ORDERS layout with n orders, all of customer 1 but every third of customer 2,
// quantities running 0 .. n-1.
std::string big_orders(int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += "B" + std::to_string(i) + "|" + (i % 3 == 2 ? "2" : "1") + "|N|" + std::to_string(i) +
               "|2024-01-01|note " + std::to_string(i) + "\n";
    return out;
}

// The keyed fixture's schema over generated customers and orders, served with these further
// options.
class BigAccess : public AccessLive {
  protected:
    void OpenBig(const std::string& customers, const std::string& orders,
                 std::vector<std::string> more = {}) {
        OpenGenerated(vrex_test::read_file(VREX_SOURCE_DIR "/tests/fixtures/keyed/schema"),
                      {{"CUSTOMERS.data", customers}, {"REGIONS.data", "N|North\n"}, {"ORDERS.data", orders}},
                      std::move(more));
    }
};

TEST_F(BigAccess, ManyBatches) {
    OpenBig("1|Ann\n2|Bob\n", big_orders(4000));
    Column("ORDERS", "NOTE"); // entries of 24 bytes and more
    FIELD_VALUE* rid = RowId("ORDERS");
    auto expect_range = [](const Rows& rows, int first, int count, int step) {
        ASSERT_EQ(rows.size(), static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(rows[static_cast<size_t>(i)], first + i * step) << i;
    };
    // 24-byte entries: more than 1300 to a batch.
    VAccess* seq = Own(db_->AddSeqAccess(Table("ORDERS"), IdxHdl{0}, 0));
    expect_range(ReadAll(seq, rid), 1, 4000, 1);
    EXPR* low = Val("i:100");
    OptimCandidate c = Cand(Column("ORDERS", "QTY"), low, Expr_REL_GE);
    VAccess* range = Own(db_->AddRelAccess(Table("ORDERS"), IdxHdl{0}, 8, &c, 0));
    expect_range(ReadAll(range, rid), 101, 3900, 1);
    // Customer 2's chain: records 3, 6, ... in batches of the chain scan.
    EXPR* cust = Val("i:2");
    OptimCandidate chain = Cand(Column("ORDERS", "CUST"), cust, Expr_REL_GE);
    VAccess* by_chain = Own(db_->AddRelAccess(Table("ORDERS"), IdxHdl{0}, 8, &chain, 0));
    expect_range(ReadAll(by_chain, rid), 3, 1333, 3);
}

// A chain found broken on its second batch (18 on the first next request): the records of the
// first batch count, the rest of that chain is passed over and the next master's chain is read.
TEST_F(BigAccess, ChainBrokenWithinOneChainIsPassedOver) {
    std::string orders;
    for (int i = 1; i <= 3002; ++i)
        orders += "B" + std::to_string(i) + "|" + (i <= 3000 ? "2" : "3") + "|N|1|2024-01-01|n\n";
    OpenBig("1|Ann\n2|Bob\n3|Cy\n", orders, {"--fault", "5/5=cond:18@1"});
    Column("ORDERS", "NOTE");
    FIELD_VALUE* rid = RowId("ORDERS");
    EXPR* cust = Val("i:2");
    OptimCandidate chain = Cand(Column("ORDERS", "CUST"), cust, Expr_REL_GE);
    VAccess* by_chain = Own(db_->AddRelAccess(Table("ORDERS"), IdxHdl{0}, 8, &chain, 0));
    ASSERT_EQ(db_->InitAccess(by_chain, &fields_), 0);
    const int per_batch =
        (kScanArea - IDB_SCAN_HEADER) / static_cast<ImageDb6::Access*>(by_chain)->ctx.scan_rec_sz;
    ASSERT_LT(per_batch, 3000);
    Rows want;
    for (int r = 1; r <= per_batch; ++r)
        want.push_back(r);
    want.push_back(3001);
    want.push_back(3002);
    EXPECT_EQ(Pass(by_chain, rid), want);
}

} // namespace
} // namespace image_test
