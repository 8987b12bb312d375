// Column, table and FROM-entry handles: new handles, equality and the column key order.
#include <gtest/gtest.h>

#include <map>

#include "engine/util/handles.h"

namespace {

// Pins down the handle structs as plain values: -1 in each part of a new one, since 0 is a valid
// index, equality over every part, and for FieldHdl an order that lets it serve as a std::map key.
TEST(Handles, NewHandlesNameNothing) {
    FieldHdl f;
    EXPECT_EQ(f.db_idx, -1);
    EXPECT_EQ(f.table_idx, -1);
    EXPECT_EQ(f.field_idx, -1);
    EXPECT_EQ(f.element_idx, -1);
    TableHdl t;
    EXPECT_EQ(t.db_idx, -1);
    EXPECT_EQ(t.table_idx, -1);
    EXPECT_EQ(IdxHdl{}.occ, -1);
}

TEST(Handles, FieldHdlEqualityNeedsAllFourParts) {
    const FieldHdl base{0, 1, 2, -1};
    // Each row differs from base in exactly one part, so an equality that skipped that part would
    // fail on its row.
    const FieldHdl others[] = {{1, 1, 2, -1}, {0, 0, 2, -1}, {0, 1, 3, -1}, {0, 1, 2, 0}};
    for (const FieldHdl& o : others) {
        EXPECT_NE(base, o);
        EXPECT_EQ(o, o);
    }
    EXPECT_EQ(base, (FieldHdl{0, 1, 2, -1}));
}

TEST(Handles, FieldHdlOrderIsLexicographic) {
    struct Case {
        FieldHdl less, more;
    };
    const Case cases[] = {
        {{0, 1, 2, -1}, {0, 1, 2, 0}}, // whole field before its first element
        {{0, 1, 2, 5}, {0, 1, 3, -1}}, // field before element
        {{0, 1, 9, 9}, {0, 2, 0, 0}},  // table before field
        {{0, 9, 9, 9}, {1, 0, 0, 0}},  // database first
        {{-1, -1, -1, -1}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(c.less < c.more);
        EXPECT_FALSE(c.more < c.less);
        // A strict order must not put a key before itself; std::map relies on this to recognise
        // equal keys.
        EXPECT_FALSE(c.less < c.less);
    }
}

TEST(Handles, FieldHdlKeysDifferingOnlyInElementStaySeparate) {
    std::map<FieldHdl, int> m;
    m[{0, 1, 2, -1}] = 1;
    m[{0, 1, 2, 0}] = 2;
    ASSERT_EQ(m.size(), 2u);
    // -1 sorts before 0, so the whole-field key comes first.
    EXPECT_EQ(m.begin()->second, 1);
}

TEST(Handles, TableAndIdxHdlEquality) {
    EXPECT_EQ((TableHdl{1, 2}), (TableHdl{1, 2}));
    EXPECT_NE((TableHdl{1, 2}), (TableHdl{1, 3}));
    EXPECT_NE((TableHdl{1, 2}), (TableHdl{0, 2}));
    IdxHdl a;
    IdxHdl b{3};
    EXPECT_NE(a, b);
    a = b;
    EXPECT_EQ(a, b);
    a.occ = 4;
    EXPECT_NE(a, b);
}

} // namespace
