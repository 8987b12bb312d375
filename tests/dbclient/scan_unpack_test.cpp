// Unpacking of scan result blocks: bytes written out in the test, a data size or an area too
// small for the records, truncated replies, and a bounded fuzz loop over damaged blocks and area
// sizes (the area is allocated to its exact size, so any write past it is caught).
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "dbclient/conn/itemcodec.h"
#include "dbclient/conn/remote_status.h"
#include "dbclient/open/context.h"
#include "dbclient/scan/scan.h"
#include "dbclient/schema/root_global.h"

namespace {

using Bytes = std::vector<uint8_t>;

class ScanUnpack : public ::testing::Test {
  protected:
    void SetUp() override {
        // Items: CODE X6, N I4, TAGS 3X4; one set holding all three.
        const struct {
            char type;
            int count, size;
        } items[] = {{'X', 1, 6}, {'I', 1, 4}, {'X', 3, 4}};
        for (const auto& it : items) {
            idb_item item;
            std::memset(item.name, ' ', sizeof item.name);
            item.type = it.type;
            item.count = it.count;
            item.size = it.size;
            g_.items.push_back(item);
        }
        g_.item_cnt = 3;
        g_.set_cnt = 1;
        idb_set set;
        set.items = {0, 1, 2};
        set.item_cnt = 3;
        g_.sets.push_back(set);
        db_.global = &g_;
        idb__set_item_codec(&db_);
        scan_.db = &db_;
        scan_.setno = 1;
        scan_.fld_offs = 0;
        scan_.fld_cnt = 5;
        scan_.bitmap = {0x1b}; // CODE, N, TAGS[1], TAGS[2]: 18 bytes
        scan_.rec_size = 18;
        b_.reset(Buffer_New());
        Buffer_SetRemoteByteOrder(b_.get(), BUFFER_ORDER_BIG);
    }
    void TearDown() override { db_.global = nullptr; }

    int unpack(const Bytes& body, std::vector<uint8_t>& area) {
        uint8_t* p = Buffer_AllocRecv(b_.get(), static_cast<uint32_t>(body.size()));
        if (!body.empty())
            std::memcpy(p, body.data(), body.size());
        idb_scan_ctx* scans[] = {&scan_};
        return idb__scan_unpack(b_.get(), area.data(), static_cast<uint32_t>(area.size()), 1, scans);
    }

    // A block of two entries: record 7 and a missing record (number 0). Big-endian words.
    static Bytes block(uint32_t data_size) {
        Bytes b = {0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 2};
        for (int i = 3; i >= 0; --i)
            b.push_back(static_cast<uint8_t>(data_size >> (8 * i)));
        const Bytes entries = {0,    0,   0,   7,   'C', 'O', 'D', 'E', '0', '1', 0xff, 0xff, 0xff,
                               0xfe, 't', '2', ' ', ' ', 't', '3', ' ', ' ', 0,   0,    0,    0};
        b.insert(b.end(), entries.begin(), entries.end());
        return b;
    }

    idb_global g_;
    idb_context db_;
    idb_scan_ctx scan_;
    BufferPtr b_;
};

TEST_F(ScanUnpack, FillsTheAreaInHostOrder) {
    std::vector<uint8_t> area(64, 0xEE);
    ASSERT_EQ(unpack(block(26), area), 0);
    uint32_t w[3];
    std::memcpy(w, area.data(), 12);
    EXPECT_EQ(w[0], 9u);
    EXPECT_EQ(w[1], 2u);
    EXPECT_EQ(w[2], 26u);
    uint32_t r = 0;
    int32_t n = 0;
    std::memcpy(&r, area.data() + 12, 4);
    std::memcpy(&n, area.data() + 22, 4);
    EXPECT_EQ(r, 7u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(area.data() + 16), 6), "CODE01");
    EXPECT_EQ(n, -2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(area.data() + 26), 8), "t2  t3  ");
    std::memcpy(&r, area.data() + 34, 4);
    EXPECT_EQ(r, 0u);
    EXPECT_EQ(area[38], 0xEE);
}

TEST_F(ScanUnpack, ShortDataSizeAreaOrReplyFail) {
    const Bytes whole = block(26);
    struct Case {
        Bytes body;
        size_t area;
        int32_t subcode;
    } cases[] = {
        {block(20), 64, IDB_SUB_NO_ROOM},                            // the record passes the data size
        {block(24), 64, IDB_SUB_NO_ROOM},                            // room for the record, not for entry 2
        {block(26), 12 + 20, IDB_SUB_NO_ROOM},                       // the area ends inside the record
        {block(26), 11, IDB_SUB_DECODE},                             // no room for the header
        {Bytes(whole.begin(), whole.end() - 6), 64, IDB_SUB_DECODE}, // reply cut short
        {Bytes(whole.begin(), whole.begin() + 10), 64, IDB_SUB_DECODE},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> area(c.area, 0xEE);
        idb__last_subcode = 0;
        EXPECT_EQ(unpack(c.body, area), -1);
        EXPECT_EQ(idb__last_status, S_REMOTE);
        EXPECT_EQ(idb__last_subcode, c.subcode) << c.body.size() << " " << c.area;
    }
}

TEST_F(ScanUnpack, FuzzedBlocksStayInsideTheArea) {
    std::mt19937 rng(99);
    const Bytes good = block(26);
    for (int i = 0; i < 4000; ++i) {
        Bytes body = good;
        const int flips = 1 + static_cast<int>(rng() % 4);
        for (int f = 0; f < flips; ++f)
            body[rng() % body.size()] = static_cast<uint8_t>(rng());
        if (rng() % 4 == 0)
            body.resize(rng() % body.size());
        if (rng() % 4 == 0)
            body.insert(body.end(), rng() % 40, static_cast<uint8_t>(rng()));
        std::vector<uint8_t> area(12 + rng() % 60);
        const int rc = unpack(body, area);
        ASSERT_TRUE(rc == 0 || rc == -1) << i;
    }
}

} // namespace
