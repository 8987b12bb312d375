// Key scans against zvdbsrv: every relational operator on a character item and on a number, a
// master's key item, a prefix key, a case-insensitive index, a two-segment index cut after its character
// segment, the whole index with relop 0, and the key cut rules as the request bytes show them.
#include "dbclient/scan_test_util.h"

namespace {

struct KeyCase {
    int itemno;
    int relop;
    std::string key;
    std::vector<uint32_t> expect;
};

std::string int_key(int32_t v) {
    return std::string(reinterpret_cast<const char*>(&v), 4);
}

TEST_F(ScanTest, KeyScansSelectAndOrderByEveryOperator) {
    ASSERT_TRUE(start());
    const int db = open();
    ASSERT_GT(db, 0) << status_[0];
    idb_scan_ctx* s = context(db, kBooks, 0, 1, {0x01}); // CODE only
    ASSERT_NE(s, nullptr) << idb__last_status << "," << idb__last_subcode;
    // CODEs by record: 1 B001, 2 B002, 3 A003, 4 C004, 5 B005, 6 A006; N: 30 10 20 40 50 25.
    const KeyCase cases[] = {
        {kCode, IDB_RELOP_FIRST, "", {3, 6, 1, 2, 5, 4}},
        {kCode, IDB_RELOP_EQ, "B002  ", {2}},
        {kCode, IDB_RELOP_EQ, "B00", {1, 2, 5}},
        {kCode, IDB_RELOP_LIKE, "A0", {3, 6}},
        {kCode, IDB_RELOP_LT, "B002", {3, 6, 1}},
        {kCode, IDB_RELOP_LE, "B002", {3, 6, 1, 2}},
        {kCode, IDB_RELOP_GE, "B002", {2, 5, 4}},
        {kCode, IDB_RELOP_GT, "B002", {5, 4}},
        {kCode, IDB_RELOP_EQ, "Z", {}},
        {kN, IDB_RELOP_GE, int_key(25), {6, 1, 4, 5}},
        {kN, IDB_RELOP_GT, int_key(30), {4, 5}},
        {kN, IDB_RELOP_EQ, int_key(10), {2}},
        {kN, IDB_RELOP_LT, int_key(-1), {}},
        {kByName, IDB_RELOP_EQ, "smith", {1, 2}},
        {kByName, IDB_RELOP_EQ, "SM", {1, 2, 4}},
        {kByName, IDB_RELOP_GT, "SMITH     ", {4}},
        {kByCodeN, IDB_RELOP_EQ, "B001", {1}},
        {kByCodeN, IDB_RELOP_EQ, "B002  " + int_key(10), {2}},
        {kByCodeN, IDB_RELOP_EQ, "B002  " + int_key(11), {}},
        {kByCodeN, IDB_RELOP_GE, "B002  " + int_key(11), {5, 4}},
        {kByCodeN, IDB_RELOP_FIRST, "", {3, 6, 1, 2, 5, 4}},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE("item " + std::to_string(c.itemno) + " relop " + std::to_string(c.relop) + " key '" +
                     c.key + "'");
        ASSERT_EQ(idb_scan_key(s, 0, c.relop, c.itemno, static_cast<uint32_t>(c.key.size()), c.key.data(),
                               kArea, area_.data()),
                  0)
            << idb__last_status;
        EXPECT_EQ(drain(s), c.expect);
    }
    // A master's key item, in key order: CATS holds SF, HIS, ART as records 1 to 3.
    idb_scan_ctx* cats = context(db, kCats, 0, 1, {0x01});
    ASSERT_NE(cats, nullptr);
    ASSERT_EQ(idb_scan_key(cats, 0, IDB_RELOP_FIRST, kCat, 0, nullptr, kArea, area_.data()), 0);
    EXPECT_EQ(drain(cats), (std::vector<uint32_t>{3, 2, 1}));
    ASSERT_EQ(idb_scan_key(cats, 0, IDB_RELOP_GE, kCat, 1, "H", kArea, area_.data()), 0);
    EXPECT_EQ(drain(cats), (std::vector<uint32_t>{2, 1}));
    // = with a whole key finds the one entry through the master's hash; a shorter key is a prefix.
    const KeyCase master_cases[] = {
        {kCat, IDB_RELOP_EQ, "HIS ", {2}}, {kCat, IDB_RELOP_EQ, "SF  ", {1}},
        {kCat, IDB_RELOP_EQ, "his ", {}},  {kCat, IDB_RELOP_EQ, "ZZZ ", {}},
        {kCat, IDB_RELOP_EQ, "HI", {2}},
    };
    for (const KeyCase& c : master_cases) {
        ASSERT_EQ(idb_scan_key(cats, 0, c.relop, c.itemno, static_cast<uint32_t>(c.key.size()), c.key.data(),
                               kArea, area_.data()),
                  0)
            << c.key;
        EXPECT_EQ(drain(cats), c.expect) << c.key;
    }
    // The entries carry the selected CODE of each record.
    ASSERT_EQ(idb_scan_key(s, 0, IDB_RELOP_EQ, kCode, 4, "A003", kArea, area_.data()), 0);
    ASSERT_EQ(block(s).count, 1u);
    EXPECT_EQ(block(s).entries[0].data, "A003  ");
}

TEST_F(ScanTest, KeysAreCutByTheItemAndIndexRules) {
    ASSERT_TRUE(start());
    const int db = open();
    ASSERT_GT(db, 0);
    idb_scan_ctx* s = context(db, kBooks, 0, 0, {});
    ASSERT_NE(s, nullptr);
    const size_t before = srv_.captured().size();
    // A longer key on CODE X6 goes out cut to 6 bytes; a short key on the number N is dropped; an
    // index key that ends inside N (not a character item) keeps only the CODE segment.
    ASSERT_EQ(idb_scan_key(s, 0, IDB_RELOP_EQ, kCode, 9, "B002  xyz", kArea, area_.data()), 0);
    EXPECT_EQ(recnos(block(s)), std::vector<uint32_t>{2});
    ASSERT_EQ(idb_scan_key(s, 0, IDB_RELOP_GE, kN, 2, "\x01\x02", kArea, area_.data()), 0);
    EXPECT_EQ(block(s).count, 6u);
    ASSERT_EQ(idb_scan_key(s, 0, IDB_RELOP_EQ, kByCodeN, 8, "B002  \x0a\x00", kArea, area_.data()), 0);
    EXPECT_EQ(recnos(block(s)), std::vector<uint32_t>{2});
    const auto lines = srv_.captured();
    ASSERT_EQ(lines.size(), before + 3);
    // Body from the request id: id, class 5, code 6, handle, mode, relop, data size 32744 (0x7fe8),
    // item, index, pad to 24, L, n, key.
    const std::string h = vrex_test::hex_bytes({static_cast<unsigned char>(s->handle & 0xff),
                                                static_cast<unsigned char>(s->handle >> 8 & 0xff), 0, 0});
    const std::string tail1 =
        "05 00 06 00 " + h +
        " 00 03 e8 7f 00 00 01 00 00 00 00 00 00 00 0a 00 00 00 06 00 00 00 42 30 30 32 20 20";
    const std::string tail2 = "05 00 06 00 " + h + " 00 04 e8 7f 00 00 03 00 00 00 00 00 00 00 00 00 00 00";
    const std::string tail3 =
        "05 00 06 00 " + h +
        " 00 03 e8 7f 00 00 00 00 02 00 00 00 00 00 0a 00 00 00 06 00 00 00 42 30 30 32 20 20";
    for (auto [line, tail] :
         {std::pair{lines[before], tail1}, {lines[before + 1], tail2}, {lines[before + 2], tail3}}) {
        ASSERT_GE(line.size(), tail.size());
        EXPECT_EQ(line.substr(line.size() - tail.size()), tail);
    }
}

} // namespace
