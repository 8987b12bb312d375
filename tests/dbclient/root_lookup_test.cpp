// Lookups by number and name: 16 blank-padded upper-cased characters, hyphens kept, numbers only
// within their kind's range, hash chains with collisions, full-text ambiguity rules, set access.
#include <gtest/gtest.h>

#include <cstring>

#include "dbclient/root_test_util.h"
#include "dbclient/schema/global_lookup.h"
#include "dbclient/schema/root_global.h"
#include "dbclient/schema/root_hash.h"
#include "dbclient/schema/root_unpack.h"

namespace {

// An argument as the intrinsics receive it: a name in a buffer, or a number in the first 4 bytes.
struct Arg {
    char bytes[32] = {};
    explicit Arg(const char* name) { std::strncpy(bytes, name, sizeof bytes - 1); }
    explicit Arg(int32_t n) { std::memcpy(bytes, &n, 4); }
};

class RootLookup : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::vector<uint8_t> b = root_test::order_root(false).bytes();
        ASSERT_EQ(idb__unpack_root_object(b.data(), static_cast<uint32_t>(b.size()), idb_root_format{},
                                          nullptr, &g),
                  0);
    }
    void TearDown() override { idb__release_root(&g); }
    idb_global* g = nullptr;
};

struct NameCase {
    const char* arg;
    int expected;
};

TEST_F(RootLookup, SetNamesIgnoreCaseAndEndAtBlankSemicolonOrNul) {
    const NameCase cases[] = {
        {"CUSTOMERS", 0}, {"customers", 0}, {"Orders;", 1}, {"orders x", 1}, {"ORDERS;junk", 1},
        {"", -1},         {" ORDERS", -1},  {"ORDER", -1},  {"ORDERSX", -1},
    };
    for (const NameCase& c : cases)
        EXPECT_EQ(idb__lookup_set(g, Arg(c.arg).bytes), c.expected) << c.arg;
}

struct NumberCase {
    int (*lookup)(const idb_global*, const void*);
    int32_t number;
    int expected;
};

TEST_F(RootLookup, NumbersCountOnlyWithinTheirKindsRange) {
    const NumberCase cases[] = {
        {idb__lookup_set, 1, 0},   {idb__lookup_set, 2, 1},    {idb__lookup_set, 0, -1},
        {idb__lookup_set, 3, -1},  {idb__lookup_item, 1, 0},   {idb__lookup_item, 4, 3},
        {idb__lookup_item, 5, -1}, {idb__lookup_item, -1, -1}, {idb__lookup_index, 4, -1},
        {idb__lookup_index, 5, 4}, {idb__lookup_index, 6, -1},
    };
    for (const NumberCase& c : cases)
        EXPECT_EQ(c.lookup(g, Arg(c.number).bytes), c.expected) << c.number;
}

TEST_F(RootLookup, HyphensAreKeptInItemAndIndexNames) {
    EXPECT_EQ(idb__lookup_item(g, Arg("cust-no").bytes), 0);
    EXPECT_EQ(idb__lookup_item(g, Arg("CUST_NO").bytes), -1);
    EXPECT_EQ(idb__find_item_name(g, Arg("Note").bytes), 3);
    EXPECT_EQ(idb__find_item_name(g, Arg(int32_t{1}).bytes), -1); // names only
    EXPECT_EQ(idb__lookup_index(g, Arg("name-ix").bytes), 4);
    EXPECT_EQ(idb__lookup_index(g, Arg("NAME").bytes), -1);
}

struct FtsCase {
    int set;
    const char* name;
    int expected; // combined number minus 1: fields start at 5
};

TEST_F(RootLookup, FullTextNamesFollowTheAmbiguityRules) {
    const FtsCase cases[] = {
        {-1, "WORDS", -1}, // own name in two sets: ambiguous across all sets
        {0, "words", 5},   {1, "WORDS", 6},
        {-1, "NOTE", 7}, // no field of that name: the unnamed field on item NOTE
        {1, "note", 7},    {0, "NOTE", -1},
        {0, "NAME", -1}, // NAME has only a named field
        {2, "WORDS", -1},  {-2, "WORDS", -1},
    };
    for (const FtsCase& c : cases)
        EXPECT_EQ(idb__lookup_fts_name(g, c.set, Arg(c.name).bytes), c.expected) << c.set << " " << c.name;
    EXPECT_EQ(idb__lookup_fts_field(g, -1, Arg(int32_t{8}).bytes), 7);
    EXPECT_EQ(idb__lookup_fts_field(g, 1, Arg(int32_t{8}).bytes), 7);
    EXPECT_EQ(idb__lookup_fts_field(g, 0, Arg(int32_t{8}).bytes), -1); // field of another set
    EXPECT_EQ(idb__lookup_fts_field(g, 0, Arg("WORDS").bytes), 5);
}

TEST_F(RootLookup, ItemReferencesTakeItemAndFieldNumbersElseANameShape) {
    char name[IDB_NAME_LEN];
    EXPECT_EQ(idb__parse_item_ref(g, Arg(int32_t{2}).bytes, name), 1);
    EXPECT_EQ(idb__parse_item_ref(g, Arg(int32_t{6}).bytes, name), 5); // first full-text field
    EXPECT_EQ(idb__parse_item_ref(g, Arg("qty;").bytes, name), -2);
    EXPECT_EQ(std::string(name, IDB_NAME_LEN), "QTY             ");
    EXPECT_EQ(idb__parse_item_ref(g, Arg(int32_t{5}).bytes, name), -2); // an index number is no item
    EXPECT_EQ(idb__parse_item_ref(g, Arg("").bytes, name), -1);
}

TEST_F(RootLookup, SetAccessReadsTheAccessWord) {
    const uint32_t words[] = {0, 1, 2, 3, 4};
    const int expected[] = {0, 1, -1, -1, 0};
    for (int i = 0; i < 5; ++i) {
        g->sets[0].access = words[i];
        EXPECT_EQ(idb__set_access(g, 0), expected[i]) << words[i];
    }
    EXPECT_EQ(idb__set_access(g, 1), 1);
    EXPECT_EQ(idb__set_access(g, 2), 0);
    EXPECT_EQ(idb__set_access(g, -1), 0);
}

TEST(RootNames, LongNamesAreCutAndCollidingNamesAreAllFound) {
    // AB and BA share home bucket 3 of 4, AC and D home bucket 0: the chains must reach them all.
    EXPECT_EQ(idb__name_hash("AB              ", 16, 4), 3);
    EXPECT_EQ(idb__name_hash("A B             ", 16, 4), 1); // stops at the first blank
    const char* names[] = {"AB", "BA", "AC", "D"};
    root_test::RootBytes w(false);
    w.u32(0x0C00).u32(4).u32(0).u32(1).u32(0).u32(0).u32(0).u32(0);
    for (const char* n : names)
        w.name(n).u32('X').u32(1).u32(2).u32(0);
    w.name("ABCDEFGHIJKLMNOP").u32('D').u32(4).u32(0).u32(0).u32(3).u32(0).u32(0);
    for (uint32_t i = 0; i < 4; ++i)
        w.u32(i).u32(0);
    idb_global* g = nullptr;
    const std::vector<uint8_t>& b = w.bytes();
    ASSERT_EQ(
        idb__unpack_root_object(b.data(), static_cast<uint32_t>(b.size()), idb_root_format{}, nullptr, &g),
        0);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(idb__lookup_item(g, Arg(names[i]).bytes), i) << names[i];
    EXPECT_EQ(idb__lookup_item(g, Arg("CA").bytes), -1);
    EXPECT_EQ(idb__lookup_set(g, Arg("abcdefghijklmnopQ").bytes), 0); // cut to 16 characters
    EXPECT_EQ(idb__lookup_set(g, Arg("abcdefghijklmno").bytes), -1);
    idb__release_root(&g);
}

} // namespace
