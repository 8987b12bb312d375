// The item list of the schema load, from DBINFO answers served by a replacement of the call:
// items in schema order with their map, the pseudo item, and inconsistent answers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/image/db_call.h"
#include "engine/image/schema_items.h"
#include "engine/util/qstatus.h"

namespace {

// Each test describes a table in g_items and runs load_schema_items, whose DBINFO calls the
// fixture routes to fake_dbinfo. Mode 103 returns the item numbers in list order, and any other
// mode is answered with the record of the item named by the qualifier. The result is checked in a
// SchemaItems, which owns the items and finds them by number, or, for failures, through the return
// value, q_status and q_info. The fixture resets the failing mode and the info text but not
// g_items.
struct FakeItem {
    int32_t no;
    const char* name;
    char letter;
    int32_t size, count, flags;
};

// What the fake DBINFO answers; a test fills it before the load.
std::vector<FakeItem> g_items;
// The mode the fake refuses with condition -21. Zero refuses nothing, as the load asks 103 and 102
// only.
int32_t g_fail_mode = 0;

int fake_dbinfo(uint32_t, const void* qualifier, int32_t mode, int32_t* status, void* buffer) {
    std::memset(status, 0, 10 * sizeof(int32_t));
    if (mode == g_fail_mode) {
        status[0] = -21;
        return -1;
    }
    auto* out = static_cast<unsigned char*>(buffer);
    if (mode == 103) {
        int32_t n = static_cast<int32_t>(g_items.size());
        std::memcpy(out, &n, 4);
        for (size_t i = 0; i < g_items.size(); ++i)
            std::memcpy(out + 4 + 4 * i, &g_items[i].no, 4);
        return 0;
    }
    int32_t no;
    std::memcpy(&no, qualifier, 4);
    // The first record with the number answers, so with duplicate numbers the second record is
    // never returned.
    for (const FakeItem& it : g_items) {
        if (it.no != no)
            continue;
        // The name takes bytes 0 to 15 padded with blanks, the type letter sits at 16, and bytes
        // 17 to 19 stay blank ahead of the three integers.
        std::memset(out, ' ', 20);
        std::memcpy(out, it.name, std::strlen(it.name));
        out[16] = static_cast<unsigned char>(it.letter);
        std::memcpy(out + 20, &it.size, 4);
        std::memcpy(out + 24, &it.count, 4);
        std::memcpy(out + 28, &it.flags, 4);
        return 0;
    }
    status[0] = -21;
    return -1;
}

class SchemaItemsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        previous_ = image_set_dbinfo_fn(fake_dbinfo);
        g_fail_mode = 0;
        // Text left by an earlier test would otherwise satisfy the check that a failed call fills
        // q_info.
        q_info[0] = '\0';
    }
    void TearDown() override { image_set_dbinfo_fn(previous_); }
    DbInfoFn previous_ = nullptr;
};

TEST_F(SchemaItemsTest, ItemsInSchemaOrderWithTheirMapAndThePseudoItem) {
    // The numbers are out of order and skip 2, so position in the list and item number cannot be
    // mistaken for each other.
    g_items = {{3, "CUST-NO", 'X', 8, 1, 0},
               {1, "MONTHLY-QTY", 'D', 4, 12, 0},
               {5, "PRICE$", 'P', 5, 1, 0x34},
               {4, "WEIGHT", 'S', 4, 1, 0}};
    SchemaItems s;
    ASSERT_EQ(load_schema_items(1, "ORDERS", "ROWID", &s), 0) << q_info;
    // Four items from the answers plus the pseudo item.
    ASSERT_EQ(s.items.size(), 5u);
    EXPECT_EQ(s.item_map_sz, 5);
    EXPECT_EQ(s.items[0]->name, "CUST_NO");
    EXPECT_EQ(s.items[0]->type, ItemType_X);
    EXPECT_EQ(s.items[1]->count, 12);
    // The letter D with 4 bytes is an integer type here, and S below becomes the floating type E.
    EXPECT_EQ(s.items[1]->type, ItemType_I);
    EXPECT_EQ(s.items[2]->name, "PRICE_");
    // The name before the dollar sign was replaced is kept, since PRICE_ alone no longer tells
    // what the database calls the item.
    EXPECT_EQ(s.items[2]->prior_name, "PRICE$");
    EXPECT_EQ(s.items[2]->flags, 0x34);
    EXPECT_EQ(s.items[3]->type, ItemType_E);
    EXPECT_EQ(s.Find(3), s.items[0].get());
    // Number 2 is a gap inside the map, while 0 and 6 lie just outside it on either side; all
    // three must give null and not a neighbour.
    EXPECT_EQ(s.Find(2), nullptr);
    EXPECT_EQ(s.Find(0), nullptr);
    EXPECT_EQ(s.Find(6), nullptr);
    ItemDesc* pseudo = s.Pseudo();
    ASSERT_NE(pseudo, nullptr);
    // The pseudo item comes last, and its number -1 cannot clash with a real item, whose number
    // must be above 0.
    EXPECT_EQ(pseudo, s.items.back().get());
    EXPECT_EQ(pseudo->itemno, -1);
    EXPECT_EQ(pseudo->name, "ROWID");
    EXPECT_EQ(pseudo->type, ItemType_I);
    EXPECT_EQ(pseudo->size, 4);
    EXPECT_EQ(pseudo->count, 1);
}

TEST_F(SchemaItemsTest, InconsistentAnswersFailTheOpenCleanly) {
    // Each case breaks one rule: no items, number 0, a negative number, an unknown letter, size 0,
    // and a number used twice.
    struct Case {
        std::vector<FakeItem> items;
        const char* info;
    } cases[] = {
        {{}, "ORDERS: Inconsistent database schema (info103.item_cnt != 0)"},
        {{{0, "A", 'X', 2, 1, 0}}, "ORDERS: Inconsistent database schema (itemno > 0)"},
        {{{-4, "A", 'X', 2, 1, 0}}, "ORDERS: Inconsistent database schema (itemno > 0)"},
        {{{1, "A", 'Q', 2, 1, 0}}, "ORDERS: Inconsistent database schema (Bad ItemType returned by info102)"},
        {{{1, "A", 'X', 0, 1, 0}}, "ORDERS: Inconsistent database schema (item size and count > 0)"},
        {{{1, "A", 'X', 2, 1, 0}, {1, "B", 'X', 2, 1, 0}},
         "ORDERS: Inconsistent database schema (itemno unique)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.info);
        g_items = c.items;
        SchemaItems s;
        EXPECT_EQ(load_schema_items(1, "ORDERS", "ROWID", &s), Q_DBNOTOPEN);
        EXPECT_STREQ(q_info, c.info);
        // Nothing half-built may remain, even in the duplicate case, where the first item is good
        // in itself.
        EXPECT_TRUE(s.items.empty());
    }
}

TEST_F(SchemaItemsTest, FailedCallsAreReported) {
    g_items = {{1, "A", 'X', 2, 1, 0}};
    // A refused 103 stops the load at the item list; a refused 102 stops it after the list was
    // read.
    for (int32_t mode : {103, 102}) {
        g_fail_mode = mode;
        // Reset on each pass, or the second mode would be checked against the status left by the
        // first.
        q_status = 0;
        SchemaItems s;
        EXPECT_EQ(load_schema_items(1, "ORDERS", "ROWID", &s), Q_FAILED) << mode;
        EXPECT_EQ(q_status, Q_FAILED);
        EXPECT_GT(std::strlen(q_info), 0u);
    }
}

TEST_F(SchemaItemsTest, LongPathsAreCutInTheInfoText) {
    g_items = {};
    // The path of 60 characters is cut to its first 40, while the message after it stays whole.
    std::string path(60, 'p');
    SchemaItems s;
    EXPECT_EQ(load_schema_items(1, path.c_str(), "ROWID", &s), Q_DBNOTOPEN);
    EXPECT_EQ(std::string(q_info),
              std::string(40, 'p') + ": Inconsistent database schema (info103.item_cnt != 0)");
}

} // namespace
