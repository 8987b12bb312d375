// Sequential scans and fetches by record number against zvdbsrv: batches that end exactly at the
// data size, a scan continued over many batches, field selections with array elements in both
// byte orders, missing records, and a connection that dies in the middle of a scan.
#include <cstdio>

#include "dbclient/scan_test_util.h"

namespace {

// BOOKS records as the data file holds them: CODE, TAGS (3 elements), TITLE and N.
struct Book {
    const char* code;
    const char* tags[3];
    const char* title;
    int32_t n;
};
const Book kBooksData[] = {
    {"B001", {"a", "b", "c"}, "Red planet rising", 30}, {"B002", {"d", "", ""}, "Kings of old", 10},
    {"A003", {"", "", ""}, "Planetary red dust", 20},   {"C004", {"x", "y", ""}, "Old red kings", 40},
    {"B005", {"", "", ""}, "The blue planet", 50},      {"A006", {"", "", ""}, "Ancient empires rise", 25},
};

TEST_F(ScanTest, SequentialBatchesEndExactlyAtTheDataSize) {
    ASSERT_TRUE(start());
    const int db = open();
    ASSERT_GT(db, 0);
    idb_scan_ctx* s = context(db, kBooks, 7, 1, {0x01}); // TITLE: entries of 34 bytes
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->rec_size, 30);
    const uint32_t size = 12 + 2 * 34;
    std::vector<uint32_t> seen, nexts;
    uint32_t start_at = 0;
    do {
        std::memcpy(area_.data(), &start_at, 4);
        ASSERT_EQ(idb_scan_seq(s, size, area_.data()), 0) << idb__last_status;
        ScanBlock b = block(s);
        EXPECT_EQ(b.size, b.count * 34u);
        EXPECT_LE(12 + b.size, size);
        for (const ScanEntry& e : b.entries) {
            seen.push_back(e.recno);
            EXPECT_EQ(e.data, padded(kBooksData[e.recno - 1].title, 30));
        }
        nexts.push_back(b.next);
        start_at = b.next;
        EXPECT_EQ(area_[12 + b.size], 0xEE) << "written past the entries";
    } while (start_at != 0 && nexts.size() < 10);
    EXPECT_EQ(seen, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(nexts, (std::vector<uint32_t>{3, 5, 0}));
}

TEST_F(ScanTest, SequentialScanContinuesOverManyBatches) {
    // 500 generated books; small batches force more than thirty round trips.
    std::string data;
    for (int i = 1; i <= 500; ++i) {
        char line[80];
        std::snprintf(line, sizeof line, "K%05d|N%d|%d|t%d|SF|title %d\n", i, i, i * 3, i % 7, i);
        data += line;
    }
    root_.write("LIB/BOOKS.data", data);
    ASSERT_TRUE(start());
    const int db = open();
    ASSERT_GT(db, 0);
    idb_scan_ctx* s = context(db, kBooks, 0, 4, {0x0d}); // CODE, N, TAGS[0]: 14 bytes
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->rec_size, 14);
    uint32_t start_at = 0, expected = 1;
    int calls = 0;
    do {
        std::memcpy(area_.data(), &start_at, 4);
        ASSERT_EQ(idb_scan_seq(s, 300, area_.data()), 0) << idb__last_status;
        ++calls;
        for (const ScanEntry& e : block(s).entries) {
            ASSERT_EQ(e.recno, expected);
            char code[8];
            std::snprintf(code, sizeof code, "K%05u", expected);
            int32_t n = 0;
            std::memcpy(&n, e.data.data() + 6, 4);
            EXPECT_EQ(e.data.substr(0, 6), code);
            EXPECT_EQ(n, static_cast<int32_t>(expected * 3));
            EXPECT_EQ(e.data.substr(10, 4), padded("t" + std::to_string(expected % 7), 4));
            ++expected;
        }
        start_at = block(s).next;
    } while (start_at != 0 && calls < 1000);
    EXPECT_EQ(expected, 501u);
    EXPECT_EQ(calls, 500 / ((300 - 12) / 18) + 1);
}

TEST_F(ScanTest, FieldSelectionsPickArrayElementsInBothByteOrders) {
    for (const char* order : {"1234", "4321"}) {
        SCOPED_TRACE(order);
        ASSERT_TRUE(start({"--byte-order", order}));
        const int db = open();
        ASSERT_GT(db, 0);
        // Window from element 2 (N) over 5 elements: N, TAGS[1] and CAT (bits 0, 2, 4).
        idb_scan_ctx* s = context(db, kBooks, 2, 5, {0x15});
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->rec_size, 12);
        std::memset(area_.data(), 0, 4);
        ASSERT_EQ(idb_scan_seq(s, kArea, area_.data()), 0) << idb__last_status;
        ScanBlock b = block(s);
        ASSERT_EQ(b.count, 6u);
        const char* cats[] = {"SF", "HIS", "SF", "HIS", "SF", "HIS"};
        for (const ScanEntry& e : b.entries) {
            const Book& book = kBooksData[e.recno - 1];
            int32_t n = 0;
            std::memcpy(&n, e.data.data(), 4);
            EXPECT_EQ(n, book.n);
            EXPECT_EQ(e.data.substr(4, 4), padded(book.tags[1], 4));
            EXPECT_EQ(e.data.substr(8, 4), padded(cats[e.recno - 1], 4));
        }
        TearDown();
        scans_.clear();
        opened_.clear();
        srv_.stop();
    }
}

TEST_F(ScanTest, FetchByRecordNumbersGivesZeroForMissingRecords) {
    ASSERT_TRUE(start());
    const int db = open();
    ASSERT_GT(db, 0);
    idb_scan_ctx* code = context(db, kBooks, 0, 1, {0x01});
    idb_scan_ctx* cat = context(db, kCats, 0, 2, {0x03});
    ASSERT_TRUE(code && cat);
    // Entry k goes through context k mod 2: BOOKS 4, CATS 99 (missing), BOOKS 0 (missing), CATS 2.
    const int32_t wanted[] = {4, 99, 0, 2};
    std::memcpy(area_.data(), wanted, sizeof wanted);
    idb_scan_ctx* both[] = {code, cat};
    ASSERT_EQ(idb_scan_rec(2, both, 4, kArea, area_.data()), 0) << idb__last_status;
    uint32_t count = 0, size = 0;
    std::memcpy(&count, area_.data() + 4, 4);
    std::memcpy(&size, area_.data() + 8, 4);
    ASSERT_EQ(count, 4u);
    EXPECT_EQ(size, 4 + 6 + 4 + 4 + 4 + 14u);
    const uint8_t* p = area_.data() + 12;
    uint32_t r = 0;
    std::memcpy(&r, p, 4);
    EXPECT_EQ(r, 4u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p + 4), 6), "C004  ");
    std::memcpy(&r, p + 10, 4);
    EXPECT_EQ(r, 0u);
    std::memcpy(&r, p + 14, 4);
    EXPECT_EQ(r, 0u);
    std::memcpy(&r, p + 18, 4);
    EXPECT_EQ(r, 2u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p + 22), 14), "HIS History   ");
}

TEST_F(ScanTest, ConnectionDyingMidScanFailsTheScan) {
    ASSERT_TRUE(start({"--fault", "5/3=drop@2"}));
    const int db = open();
    ASSERT_GT(db, 0);
    idb_scan_ctx* s = context(db, kBooks, 0, 1, {0x01});
    ASSERT_NE(s, nullptr);
    std::memset(area_.data(), 0, 4);
    ASSERT_EQ(idb_scan_seq(s, 12 + 3 * 10, area_.data()), 0);
    ASSERT_EQ(block(s).next, 4u);
    EXPECT_EQ(idb_scan_seq(s, 12 + 3 * 10, area_.data()), -1);
    EXPECT_EQ(idb__last_status, S_REMOTE);
    EXPECT_EQ(idb__last_subcode, IDB_SUB_RECV);
    // The connection stays dead: the database no longer finds it, so the scan's calls are refused,
    // and deleting the context frees what is left of it on this side (nothing is left to keep):
    // it says so by 0, the failure staying in the last status.
    EXPECT_EQ(idb_scan_seq(s, 12 + 3 * 10, area_.data()), -1);
    EXPECT_EQ(idb__last_status, S_BADID);
    forget(s);
    idb__last_status = 0;
    EXPECT_EQ(idb_scan_del_context(s), 0);
    EXPECT_EQ(idb__last_status, S_BADID);
}

} // namespace
