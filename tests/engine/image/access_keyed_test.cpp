// Keyed access paths over a live database: each condition's path and the records it delivers in
// the order the server sends them (a range may deliver more than matches: the WHERE filters), keys
// that no record can match, keys that cannot be stored, case-insensitive and prefix keys, chains,
// record numbers, IN lists with duplicates and NULLs, and the three ways a LIKE is served.
#include "engine/image/access_live.h"
#include "expr/expr_codes.h"
#include "expr/optim_key.h"

namespace image_test {
namespace {

using Rows = std::vector<int>;

// ORDERS (record: ORDNO CUST REGION QTY NOTE): 1 O1 1 N 5 "red apples", 2 O2 2 S -2 "Green pears",
// 3 O3 1 S -3 "RED plums", 4 O4 2 N 10 "blue a1 berries", 5 O5 1 N -2 "Red apples",
// 6 O6 2 S -4 "rednose". CUSTOMERS: 1 Bob (CUST 2), 2 Ann (1), 3 Cy (3, no orders). REGIONS: N, S, E
// (no orders). BY-QTY order: 6 3 2 5 1 4; BY-NOTE (ignoring case): 4 2 1 5 3 6.
struct KeyCase {
    const char* what;
    const char* table;
    const char* column;
    int op;
    std::vector<std::string> values;
    Rows rows;
    int flags = 0;
};

constexpr int kFold = OptimKeyInfo::Key_Function | OptimKeyInfo::Key_CaseFold;

class KeyedAccess : public AccessLive {
  protected:
    void RunCases(const std::vector<KeyCase>& cases) {
        for (const KeyCase& c : cases) {
            FIELD_VALUE* rid = nullptr;
            VAccess* path = Keyed(c.table, c.column, c.op, c.values, &rid, c.flags);
            ASSERT_NE(path, nullptr) << c.what;
            EXPECT_EQ(ReadAll(path, rid), c.rows) << c.what;
        }
    }
};

TEST_F(KeyedAccess, MasterKeyItem) {
    Open();
    RunCases({
        {"= Int", "CUSTOMERS", "CUST", Expr_REL_EQ, {"i:1"}, {2}},
        {"= text that is a number", "CUSTOMERS", "CUST", Expr_REL_EQ, {"s:1"}, {2}},
        {"= NULL", "CUSTOMERS", "CUST", Expr_REL_EQ, {"null"}, {}},
        {"= out of range", "CUSTOMERS", "CUST", Expr_REL_EQ, {"i:40000"}, {}},
        {"= text that is no number: every key", "CUSTOMERS", "CUST", Expr_REL_EQ, {"s:x1"}, {2, 1, 3}},
        {"> Int", "CUSTOMERS", "CUST", Expr_REL_GT, {"i:1"}, {1, 3}},
        {"> 1.5 floored to >= 1", "CUSTOMERS", "CUST", Expr_REL_GT, {"d:1.5"}, {2, 1, 3}},
        {">= out of range: every key", "CUSTOMERS", "CUST", Expr_REL_GE, {"i:40000"}, {2, 1, 3}},
        {"< from the start", "CUSTOMERS", "CUST", Expr_REL_LT, {"i:2"}, {2, 1, 3}},
        {"<= NULL", "CUSTOMERS", "CUST", Expr_REL_LE, {"null"}, {}},
        {"IN with duplicates and NULL",
         "CUSTOMERS",
         "CUST",
         Expr_REL_IN,
         {"i:2", "null", "i:2", "i:1"},
         {1, 2}},
    });
}

TEST_F(KeyedAccess, IndexRangesAndLists) {
    Open();
    RunCases({
        {"= -2", "ORDERS", "QTY", Expr_REL_EQ, {"i:-2"}, {2, 5}},
        {"> -2.5 floored to >= -3", "ORDERS", "QTY", Expr_REL_GT, {"d:-2.5"}, {3, 2, 5, 1, 4}},
        {">= -2.5", "ORDERS", "QTY", Expr_REL_GE, {"d:-2.5"}, {3, 2, 5, 1, 4}},
        {"= out of range", "ORDERS", "QTY", Expr_REL_EQ, {"i:40000"}, {}},
        {"> out of range: the whole index", "ORDERS", "QTY", Expr_REL_GT, {"i:40000"}, {6, 3, 2, 5, 1, 4}},
        {"< 0 from the start", "ORDERS", "QTY", Expr_REL_LT, {"i:0"}, {6, 3, 2, 5, 1, 4}},
        {"BETWEEN from the lower bound", "ORDERS", "QTY", Expr_REL_BETWEEN, {"i:-3", "i:5"}, {3, 2, 5, 1, 4}},
        {"BETWEEN -2.5 floored", "ORDERS", "QTY", Expr_REL_BETWEEN, {"d:-2.5", "i:5"}, {3, 2, 5, 1, 4}},
        {"BETWEEN NULL", "ORDERS", "QTY", Expr_REL_BETWEEN, {"null", "i:5"}, {}},
        {"BETWEEN .. NULL", "ORDERS", "QTY", Expr_REL_BETWEEN, {"i:-3", "null"}, {}},
        {"IN", "ORDERS", "QTY", Expr_REL_IN, {"i:-2", "null", "i:-2", "i:10"}, {2, 5, 4}},
        {"IN out of range", "ORDERS", "QTY", Expr_REL_IN, {"i:40000", "i:5"}, {1}},
    });
}

TEST_F(KeyedAccess, RecordNumbers) {
    Open();
    RunCases({
        {"= 3", "ORDERS", "ROWID", Expr_REL_EQ, {"i:3"}, {3}},
        {"= '4'", "ORDERS", "ROWID", Expr_REL_EQ, {"s:4"}, {4}},
        {"= beyond the set", "ORDERS", "ROWID", Expr_REL_EQ, {"i:99"}, {}},
        {"= 0", "ORDERS", "ROWID", Expr_REL_EQ, {"i:0"}, {}},
        {"= -1", "ORDERS", "ROWID", Expr_REL_EQ, {"i:-1"}, {}},
        {"= text that is no number", "ORDERS", "ROWID", Expr_REL_EQ, {"s:abc"}, {}},
        {"= NULL", "ORDERS", "ROWID", Expr_REL_EQ, {"null"}, {}},
        {"IN", "ORDERS", "ROWID", Expr_REL_IN, {"i:4", "i:4", "null", "i:99", "i:2"}, {4, 2}},
    });
}

TEST_F(KeyedAccess, ChainsFromTheMastersKey) {
    Open();
    RunCases({
        {"=", "ORDERS", "CUST", Expr_REL_EQ, {"i:1"}, {1, 3, 5}},
        {">= passes the empty chain of CUST 3", "ORDERS", "CUST", Expr_REL_GE, {"i:2"}, {2, 4, 6}},
        {"< every master in key order", "ORDERS", "CUST", Expr_REL_LT, {"i:2"}, {1, 3, 5, 2, 4, 6}},
        {"IN with a duplicate", "ORDERS", "CUST", Expr_REL_IN, {"i:1", "i:1"}, {1, 3, 5}},
        {"= master without details", "ORDERS", "REGION", Expr_REL_EQ, {"s:E"}, {}},
        {"= no such master", "ORDERS", "REGION", Expr_REL_EQ, {"s:W"}, {}},
        {"> 'M'", "ORDERS", "REGION", Expr_REL_GT, {"s:M"}, {1, 4, 5, 2, 3, 6}},
    });
}

TEST_F(KeyedAccess, CaseInsensitiveIndex) {
    Open();
    RunCases({
        {"= case-sensitive, all cases delivered", "ORDERS", "NOTE", Expr_REL_EQ, {"s:red apples"}, {1, 5}},
        {"IN", "ORDERS", "NOTE", Expr_REL_IN, {"s:RED PLUMS", "s:rednose"}, {3, 6}},
        {"UCASE =", "ORDERS", "NOTE", Expr_REL_EQ, {"s:RED APPLES"}, {1, 5}, kFold},
        {"UCASE > reads the whole index", "ORDERS", "NOTE", Expr_REL_GT, {"s:R"}, {4, 2, 1, 5, 3, 6}, kFold},
    });
}

TEST_F(KeyedAccess, LikeByPrefixFullTextOrSerialScan) {
    Open();
    RunCases({
        {"prefix", "ORDERS", "NOTE", Expr_REL_LIKE, {"red%"}, {1, 5, 3, 6}},
        {"prefix up to _", "ORDERS", "NOTE", Expr_REL_LIKE, {"re_n%"}, {1, 5, 3, 6}},
        {"escaped blank in the prefix", "ORDERS", "NOTE", Expr_REL_LIKE, {"red\\ %"}, {1, 5, 3}},
        {"escaped % in the prefix", "ORDERS", "NOTE", Expr_REL_LIKE, {"r\\%d%"}, {}},
        {"full-text word", "ORDERS", "NOTE", Expr_REL_LIKE, {"%apples%"}, {1, 5}},
        {"full-text word with a digit", "ORDERS", "NOTE", Expr_REL_LIKE, {"%a1%"}, {4}},
        {"word below the shortest", "ORDERS", "NOTE", Expr_REL_LIKE, {"%a%"}, {1, 2, 3, 4, 5, 6}},
        {"no word", "ORDERS", "NOTE", Expr_REL_LIKE, {"%a-b%"}, {1, 2, 3, 4, 5, 6}},
    });
}

TEST_F(KeyedAccess, RequestsNoIndexServes) {
    Open();
    struct Case {
        const char* table;
        const char* column;
        int op;
        int flags;
        int aux;
        int len;
    } cases[] = {
        {"ORDERS", "QTY", Expr_REL_LIKE, 0, 0, -1},                            // numeric LIKE
        {"CUSTOMERS", "CUST", Expr_REL_EQ, OptimKeyInfo::Key_PrefixLen, 0, 1}, // numeric prefix
        {"ORDERS", "NOTE", Expr_REL_GT, 0, 0, -1},    // case-sensitive range, index ignores case
        {"ORDERS", "ROWID", Expr_REL_GT, 0, 0, -1},   // record numbers serve = and IN only
        {"CUSTOMERS", "NAME", Expr_REL_EQ, 0, 0, -1}, // no key, index or path
        {"ORDERS", "QTY", Expr_REL_EQ, kFold, 0, -1}, // folded, no index ignores case
        {"ORDERS", "NOTE", Expr_REL_EQ, 4, 2, -1},    // an offset into the column
        {"ORDERS", "NOTE", Expr_REL_EQ, OptimKeyInfo::Key_PrefixLen, 0, 0},
    };
    for (const Case& c : cases) {
        OptimKeyInfo req;
        req.field = Column(c.table, c.column);
        req.op = c.op;
        req.flags = c.flags;
        req.aux = c.aux;
        req.prefix_len = c.len;
        IndexRef ref;
        EXPECT_EQ(db_->GetIndexRef(req, &ref), 0) << c.column << " op " << c.op << " flags " << c.flags;
    }
    // What the served ones announce.
    OptimKeyInfo req;
    req.op = Expr_REL_EQ;
    IndexRef ref;
    req.field = Column("ORDERS", "NOTE");
    ASSERT_NE(db_->GetIndexRef(req, &ref), 0);
    EXPECT_EQ(ref.index_item, 1);
    EXPECT_EQ(ref.key_len, 20);
    req.field = Column("ORDERS", "CUST");
    ASSERT_NE(db_->GetIndexRef(req, &ref), 0);
    EXPECT_EQ(ref.chain_item, 1);
    EXPECT_EQ(ref.key_item, 0);
    req.field = Column("ORDERS", "ROWID");
    ASSERT_NE(db_->GetIndexRef(req, &ref), 0);
    EXPECT_EQ(ref.key_item, 1);
    EXPECT_EQ(ref.key_len, 4);
    EXPECT_EQ(ref.set_info, db_->table(TableIdx(*db_, "ORDERS")).cardinality);
}

} // namespace
} // namespace image_test
