// zvdbsrv block reads over a record store: how many records a block takes (wanted, the block
// area), where it ends (end of set 11, end of chain 15), the chain links of detail entries, and
// reads that find nothing at once.
#include <gtest/gtest.h>

#include <cstring>

#include "zvdbsrv/block.h"
#include "zvdbsrv/schema.h"
#include "zvdbsrv/store.h"

namespace {

// An M record holds the 4 bytes of K, and a D record 6 bytes, K and then the 2-byte N. The entry
// sizes expected below follow from these lengths.
const char* kSchema = R"(item K X4
item N I1
set M manual
  items K
  key K
set D detail
  items K N
  path K to M
)";

class BlockCollect : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string err;
        ASSERT_TRUE(zvdb_parse_schema(kSchema, "schema", schema_, err)) << err;
        store_ = std::make_unique<ZvStore>(schema_);
        cur_ = store_->new_cursor();
        uint32_t recno = 0;
        // The puts must run in this order: the tests expect K1 to K5 to be records 1 to 5. Keys
        // are padded with blanks to the full 4 bytes of K.
        for (const char* k : {"K1  ", "K2  ", "K3  ", "K4  ", "K5  "})
            ASSERT_EQ(store_->put(cur_, 0, reinterpret_cast<const uint8_t*>(k), 0, recno), 0);
        for (int16_t n = 1; n <= 3; ++n) { // three details under K2, one under K4
            uint8_t rec[6];
            std::memcpy(rec, "K2  ", 4);
            std::memcpy(rec + 4, &n, 2);
            ASSERT_EQ(store_->put(cur_, 1, rec, 0, recno), 0);
        }
        // This fourth detail lies outside the K2 chain, so a chained read that ran on through the
        // set would show up as an extra record 4.
        uint8_t rec[6] = {'K', '4', ' ', ' ', 9, 0};
        ASSERT_EQ(store_->put(cur_, 1, rec, 0, recno), 0);
        // A fresh cursor drops whatever position the puts left, so a test starts with no current
        // record and no chain.
        cur_ = store_->new_cursor();
    }
    std::vector<uint32_t> recnos(const ZvBlock& b) {
        std::vector<uint32_t> out;
        for (const ZvBlockEntry& e : b.entries)
            out.push_back(e.recno);
        return out;
    }
    ZvSchema schema_;
    std::unique_ptr<ZvStore> store_;
    ZvCursor cur_;
};

TEST_F(BlockCollect, SerialBlocksStopAtWantedAreaOrEndOfSet) {
    struct Case {
        uint32_t start, wanted, area;
        std::vector<uint32_t> want;
        int32_t end;
    };
    // An end of 0 means the block filled up before the end was met. From record 3, two wanted
    // records give 4 and 5 with end 0, although 5 is the last; from record 4, the second read runs
    // into the end and gives 11.
    const Case cases[] = {
        {0, 3, 32000, {1, 2, 3}, 0},
        {0, 10, 32000, {1, 2, 3, 4, 5}, 11},
        {0, 10, 17, {1, 2}, 0}, // entries of 8 bytes: two fit 17 bytes
        {0, 10, 900000, {1, 2, 3, 4, 5}, 11},
        {3, 2, 32000, {4, 5}, 0},
        {4, 2, 32000, {5}, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("start " + std::to_string(c.start) + " wanted " + std::to_string(c.wanted));
        cur_ = store_->new_cursor();
        // A start of 0 keeps the new cursor, so reading begins at record 1; otherwise the read
        // goes on with the record after start.
        if (c.start)
            store_->resync(cur_, 0, c.start);
        ZvBlock b;
        ASSERT_EQ(zv_block_collect(*store_, cur_, 0, ZV_GET_SERIAL_FWD, c.wanted, c.area, b), 0);
        EXPECT_EQ(b.entry_size, 8);
        EXPECT_EQ(recnos(b), c.want);
        EXPECT_EQ(b.end, c.end);
        // The cursor must rest on the last record delivered, not on one that did not fit: with
        // area 17 it stays at 2, so a following block would begin with 3.
        EXPECT_EQ(cur_.sets[0].current, c.want.back());
    }
}

TEST_F(BlockCollect, ChainedBlocksCarryLinksAndEndWithTheChain) {
    ZvRead r;
    // The key read on the master picks the K2 chain that the chained read of set 1 then follows,
    // so it must come first on the same cursor.
    ASSERT_EQ(store_->get(cur_, 0, ZV_GET_KEY, 0, reinterpret_cast<const uint8_t*>("K2  "), 4, r), 0);
    ZvBlock b;
    ASSERT_EQ(zv_block_collect(*store_, cur_, 1, ZV_GET_CHAIN_FWD, 10, 32000, b), 0);
    // Three 4-byte numbers (record, previous, next) and 6 bytes of data make 18.
    EXPECT_EQ(b.entry_size, 18);
    ASSERT_EQ(recnos(b), (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(b.end, IDB_END_OF_CHAIN);
    for (size_t i = 0; i < b.entries.size(); ++i) {
        // Links hold record numbers, with 0 at both ends of the chain: record 2 carries 1 and 3.
        EXPECT_EQ(b.entries[i].prev, i == 0 ? 0u : b.entries[i - 1].recno);
        EXPECT_EQ(b.entries[i].next, i + 1 == b.entries.size() ? 0u : b.entries[i + 1].recno);
        int16_t n = 0;
        std::memcpy(&n, b.entries[i].data + 4, 2);
        EXPECT_EQ(n, static_cast<int16_t>(i + 1));
    }
}

TEST_F(BlockCollect, NothingToReadGivesTheConditionAlone) {
    struct Case {
        int set, mode;
        uint32_t start, area;
        int32_t cond;
    };
    // Record 5 is the last master, so a serial read from there ends at once. An area of 7 is one
    // byte short of the 8-byte master entry.
    const Case cases[] = {
        {0, ZV_GET_SERIAL_FWD, 5, 32000, IDB_END_OF_FILE},
        {1, ZV_GET_CHAIN_FWD, 0, 32000, IDB_END_OF_CHAIN}, // no chain chosen yet
        {0, ZV_GET_CHAIN_FWD, 0, 32000, IDB_BAD_MODE},     // masters have no chain
        {0, ZV_GET_SERIAL_FWD, 0, 7, IDB_BAD_MODE},        // not even one entry fits
    };
    for (const Case& c : cases) {
        cur_ = store_->new_cursor();
        if (c.start)
            store_->resync(cur_, c.set, c.start);
        ZvBlock b;
        // With no entry to deliver, the condition is the return value itself; when records were
        // read first, the call returns 0 and the condition goes to b.end.
        EXPECT_EQ(zv_block_collect(*store_, cur_, c.set, c.mode, 4, c.area, b), c.cond)
            << c.set << "/" << c.mode;
        EXPECT_TRUE(b.entries.empty());
    }
}

} // namespace
