// The index list of the schema load from DBINFO answers served by a replacement of the call: the
// 506 form, the process-wide fall-back to 502 after a refusal, the order of an item's indexes,
// and inconsistent answers.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "engine/image/db_call.h"
#include "engine/image/schema_indexes.h"
#include "engine/util/qstatus.h"

namespace {

// The fixture puts fake_dbinfo in place of the DBINFO call, so load_schema_indexes builds its
// result from g_indexes, which a test fills first. The load asks 503 for the index numbers, then
// 506 or 502 once per index, and the fake logs each mode in g_modes. The results are the
// descriptors in the output vector and the plain pointers to them in the items' index lists. The
// choice between 506 and 502 outlives a load, so the fixture sets it back to 1 before and after
// each test.
struct FakeIndex {
    int32_t no;
    const char* name;
    int32_t flags;
    std::vector<std::array<int32_t, 3>> segs; // item, offset, length
};

// SetUp does not clear this list, so each test assigns it before its load.
std::vector<FakeIndex> g_indexes;
int32_t g_506_condition = 0;  // non-zero: mode 506 fails with it
std::vector<int32_t> g_modes; // the modes asked, in order

int fake_dbinfo(uint32_t, const void* qualifier, int32_t mode, int32_t* status, void* buffer) {
    // The status words are zeroed first, so a failing path only has to set status[0].
    std::memset(status, 0, 10 * sizeof(int32_t));
    // Logged before the refusal below, so a refused 506 also shows up in g_modes.
    g_modes.push_back(mode);
    auto* out = static_cast<unsigned char*>(buffer);
    auto put = [&](int at, int32_t v) { std::memcpy(out + at, &v, 4); };
    if (mode == 503) {
        // The count comes first and the numbers follow from byte 4: two indexes fill bytes 4 and
        // 8.
        put(0, static_cast<int32_t>(g_indexes.size()));
        for (size_t i = 0; i < g_indexes.size(); ++i)
            put(4 + 4 * static_cast<int>(i), g_indexes[i].no);
        return 0;
    }
    if (mode == 506 && g_506_condition != 0) {
        status[0] = g_506_condition;
        return -1;
    }
    int32_t no;
    std::memcpy(&no, qualifier, 4);
    for (const FakeIndex& x : g_indexes) {
        if (x.no != no)
            continue;
        // Names are padded with blanks to 16 bytes and carry no NUL, so a test name may have at
        // most 16 characters.
        std::memset(out, ' ', 16);
        std::memcpy(out, x.name, std::strlen(x.name));
        int n = static_cast<int>(x.segs.size());
        // A 506 segment takes 16 bytes from byte 24 on, so the second has its item at 40, its
        // offset at 44 and its length at 48.
        if (mode == 506) {
            put(16, x.flags), put(20, n);
            for (int i = 0; i < n; ++i)
                put(24 + 16 * i, x.segs[i][0]), put(28 + 16 * i, x.segs[i][1]),
                    put(32 + 16 * i, x.segs[i][2]);
        } else {
            // A 502 answer has neither flags nor segment offsets. Its segments take 8 bytes from
            // byte 20 on, so the second has its item at 28 and its length at 32.
            put(16, n);
            for (int i = 0; i < n; ++i)
                put(20 + 8 * i, x.segs[i][0]), put(24 + 8 * i, x.segs[i][2]);
        }
        return 0;
    }
    status[0] = -21;
    return -1;
}

class SchemaIndexesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        previous_ = image_set_dbinfo_fn(fake_dbinfo);
        image_set_index_info_mode(1);
        g_506_condition = 0;
        g_modes.clear();
        // Items 1 (X20) and 2 (I4), and the pseudo item.
        for (int no : {1, 2}) {
            auto item = std::make_unique<ItemDesc>();
            item->itemno = no;
            item->name = no == 1 ? "NAME" : "QTY";
            item->type = no == 1 ? ItemType_X : ItemType_I;
            item->size = no == 1 ? 20 : 4;
            items_.items.push_back(std::move(item));
        }
        // The map is indexed by item number less one and has one slot more than this size; the
        // extra slot is null here.
        items_.item_map_sz = 2;
        items_.item_map = {items_.items[0].get(), items_.items[1].get(), nullptr};
    }
    void TearDown() override {
        image_set_dbinfo_fn(previous_);
        image_set_index_info_mode(1);
    }
    std::vector<std::string> names_of(const ItemDesc& item) {
        std::vector<std::string> v;
        for (const IndexDesc* x : item.indexes)
            v.push_back(x->name);
        return v;
    }
    DbInfoFn previous_ = nullptr;
    SchemaItems items_;
};

TEST_F(SchemaIndexesTest, ItemListsOrderLongerFirstSegmentsFewerSegmentsAndCaseLast) {
    // Indexes without the no-case flag come first whatever their length, so SHORT with 10 bytes
    // precedes NOCASE_LONG with 20. Within each group the longer first segment wins, and LONG_ONE
    // beats LONG_TWO at 20 bytes because it has one segment, not two.
    g_indexes = {
        {10, "SHORT", 0, {{1, 0, 10}}},
        {11, "NOCASE-LONG", IndexFlag_NoCase, {{1, 0, 20}}},
        {12, "LONG-TWO", 0, {{1, 0, 20}, {2, 0, 4}}},
        {13, "LONG-ONE", 0, {{1, 0, 20}}},
        {14, "INNER", 0, {{1, 5, 10}}}, // not from the first byte: in no list
        {15, "NOCASE-SHORT", IndexFlag_NoCase, {{1, 0, 10}}},
    };
    std::vector<std::unique_ptr<IndexDesc>> out;
    ASSERT_EQ(load_schema_indexes(1, "DB", items_, &out), 0) << q_info;
    ASSERT_EQ(out.size(), 6u);
    EXPECT_EQ(out[1]->name, "NOCASE_LONG"); // only the first naming step
    EXPECT_TRUE(out[1]->no_case());
    EXPECT_EQ(out[2]->seg_cnt, 2);
    EXPECT_EQ(out[2]->segments[1].item, items_.items[1].get());
    // INNER is still loaded as a descriptor; it is left out of the item's list only.
    EXPECT_EQ(out[4]->segments[0].offset, 5);
    EXPECT_EQ(names_of(*items_.items[0]),
              (std::vector<std::string>{"LONG_ONE", "LONG_TWO", "SHORT", "NOCASE_LONG", "NOCASE_SHORT"}));
    // QTY is only the second segment of LONG-TWO, and an index is listed under the item of its
    // first segment.
    EXPECT_TRUE(items_.items[1]->indexes.empty());
}

TEST_F(SchemaIndexesTest, A506RefusalSwitchesTheProcessTo502) {
    // The first index carries the no-case flag so that its loss under 502 can be seen.
    g_indexes = {{10, "A", IndexFlag_NoCase, {{1, 0, 20}}}, {11, "B", 0, {{2, 0, 4}}}};
    g_506_condition = -31;
    std::vector<std::unique_ptr<IndexDesc>> out;
    ASSERT_EQ(load_schema_indexes(1, "DB", items_, &out), 0) << q_info;
    // Index 10 is asked by 506, refused, and asked again by 502; index 11 goes straight to 502.
    EXPECT_EQ(g_modes, (std::vector<int32_t>{503, 506, 502, 502}));
    EXPECT_EQ(image_index_info_mode(), 0);
    EXPECT_EQ(out[0]->flags, 0); // 502 has no flags
    EXPECT_EQ(out[0]->segments[0].length, 20);
    // A later load of the process does not ask 506 again.
    g_modes.clear();
    // The lists hold plain pointers to descriptors owned by out, so they are emptied before out is
    // used for another load.
    for (auto& item : items_.items)
        item->indexes.clear();
    ASSERT_EQ(load_schema_indexes(1, "DB", items_, &out), 0);
    EXPECT_EQ(g_modes, (std::vector<int32_t>{503, 502, 502}));
}

TEST_F(SchemaIndexesTest, InconsistentAnswersAndFailures) {
    // The four cases are an index without segments, a segment on item 7 where the map ends at 2, a
    // segment ending at byte 2 + 4 = 6 of the 4-byte QTY, and a segment of length 0.
    struct Case {
        std::vector<FakeIndex> indexes;
        int status;
        const char* info;
    } cases[] = {
        {{{10, "A", 0, {}}}, Q_DBNOTOPEN, "DB: Inconsistent database schema (seg_cnt 1-8)"},
        {{{10, "A", 0, {{7, 0, 4}}}}, Q_DBNOTOPEN, "DB: Inconsistent database schema (index segment item)"},
        {{{10, "A", 0, {{2, 2, 4}}}},
         Q_DBNOTOPEN,
         "DB: Inconsistent database schema (index segment within its item)"},
        {{{10, "A", 0, {{2, 0, 0}}}},
         Q_DBNOTOPEN,
         "DB: Inconsistent database schema (index segment within its item)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.info);
        g_indexes = c.indexes;
        std::vector<std::unique_ptr<IndexDesc>> out;
        EXPECT_EQ(load_schema_indexes(1, "DB", items_, &out), c.status);
        EXPECT_STREQ(q_info, c.info);
        // A rejected index must leave no pointer behind in the list of QTY.
        EXPECT_TRUE(items_.items[1]->indexes.empty());
    }
    // A failure other than -31 is reported, and 506 stays in use.
    g_indexes = {{10, "A", 0, {{2, 0, 4}}}};
    g_506_condition = -21;
    std::vector<std::unique_ptr<IndexDesc>> out;
    // Cleared so that the value checked below can only come from this load.
    q_status = 0;
    EXPECT_EQ(load_schema_indexes(1, "DB", items_, &out), Q_FAILED);
    EXPECT_EQ(q_status, Q_FAILED);
    EXPECT_EQ(image_index_info_mode(), 1);
}

} // namespace
