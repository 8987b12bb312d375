// Read-ahead cache against a live zvdbsrv: block sizes that follow the run of serial reads, the
// exact block request, the cap, the end of the set, re-reads from the block, expiry by the clock,
// and chained blocks with their links and end of chain.
#include <gtest/gtest.h>

#include "cache_test_util.h"

namespace {

std::string name(int i) {
    char n[8];
    std::snprintf(n, sizeof n, "N%02d", i);
    return n;
}

TEST_F(CacheTest, SerialReadsGrowBlocksAndEndWithoutARequest) {
    ASSERT_TRUE(start_cached());
    const int db = open();
    ASSERT_GT(db, 0);
    const size_t mark = requests().size();
    for (int i = 1; i <= 20; ++i) {
        ASSERT_EQ(next_customer(db), name(i)) << "read " << i;
        EXPECT_EQ(status_[3], i);
        if (i >= 3) {
            EXPECT_EQ(status_[5], 1); // a master entry served from a block
        }
    }
    EXPECT_EQ(requests_since(mark), (std::vector<std::string>{"3/8", "3/8", "3/21", "3/21", "3/21", "3/21"}));
    // dbid 1, set 1, mode 2, list "@", 2 records wanted, server position 2, block of 32000 bytes.
    auto f = frames();
    EXPECT_EQ(f[mark + 2], "03 00 15 00 01 00 01 00 02 02 00 40 00 02 00 00 00 02 00 00 00 00 7d 00 00");
    EXPECT_EQ(f[mark + 5].substr(39, 11), "10 00 00 00"); // the fourth block asks for 16
    // The last block ended with the set: reading past it answers 11 without a request.
    const size_t before = requests().size();
    CustomerRec r;
    EXPECT_EQ(idb_get(db, "CUSTOMERS", 2, status_, "@", &r, nullptr), 11);
    EXPECT_EQ(status_[0], 11);
    EXPECT_EQ(status_[3], 20);
    EXPECT_EQ(status_[5], 405);
    EXPECT_EQ(status_[8], 2);
    EXPECT_EQ(requests().size(), before);
}

TEST_F(CacheTest, CapLimitsTheRecordsPerBlock) {
    set_dbcache("3");
    ASSERT_TRUE(start_cached());
    const int db = open();
    ASSERT_GT(db, 0);
    for (int i = 1; i <= 20; ++i)
        ASSERT_EQ(next_customer(db), name(i)) << "read " << i;
    int blocks = 0;
    for (const std::string& f : frames()) {
        if (f.compare(0, 11, "03 00 15 00") != 0)
            continue;
        ++blocks;
        unsigned wanted = 0;
        ASSERT_EQ(std::sscanf(f.c_str() + 39, "%x", &wanted), 1);
        EXPECT_LE(wanted, 3u);
        EXPECT_GE(wanted, 2u);
    }
    EXPECT_GE(blocks, 6); // 18 records in blocks of at most 3
}

TEST_F(CacheTest, CachingOffByTheSettingOrWithoutTheCapability) {
    ASSERT_TRUE(start_cached());
    for (const char* setting : {"0", "-5"}) {
        set_dbcache(setting);
        const int db = open();
        ASSERT_GT(db, 0);
        EXPECT_EQ(idb__find_context(static_cast<uint32_t>(db))->cache, nullptr) << setting;
        const size_t mark = requests().size();
        for (int i = 1; i <= 6; ++i)
            ASSERT_EQ(next_customer(db), name(i));
        EXPECT_EQ(requests_since(mark), std::vector<std::string>(6, "3/8")) << setting;
        ASSERT_EQ(idb_close(db, nullptr, 1, status_), 0);
        forget(db);
    }
}

TEST_F(CacheTest, NoCacheWithoutTheCapability) {
    ASSERT_TRUE(start({"--capabilities", "0x10"}));
    const int db = open();
    ASSERT_GT(db, 0);
    EXPECT_EQ(idb__find_context(static_cast<uint32_t>(db))->cache, nullptr);
}

TEST_F(CacheTest, ReReadAfterABlockComesFromTheBlock) {
    ASSERT_TRUE(start_cached());
    const int db = open();
    for (int i = 1; i <= 3; ++i)
        ASSERT_EQ(next_customer(db), name(i));
    const size_t mark = requests().size();
    EXPECT_EQ(next_customer(db, 1), name(3));
    EXPECT_EQ(status_[3], 3);
    uint32_t recno = 4;
    CustomerRec r;
    EXPECT_EQ(idb_get(db, "CUSTOMERS", 4, status_, "@", &r, &recno), 0);
    EXPECT_EQ(std::string(r.name, 3), name(4));
    EXPECT_TRUE(requests_since(mark).empty());
}

TEST_F(CacheTest, BlockOlderThanASecondIsReadAgainFromTheServer) {
    ASSERT_TRUE(start_cached());
    const int db = open();
    for (int i = 1; i <= 3; ++i)
        ASSERT_EQ(next_customer(db), name(i)); // block {3, 4}
    cache_test::g_now += 999999;
    const size_t mark = requests().size();
    ASSERT_EQ(next_customer(db), name(4));
    EXPECT_TRUE(requests_since(mark).empty()) << "a block younger than a second serves";
    for (int i = 5; i <= 6; ++i)
        ASSERT_EQ(next_customer(db), name(i)); // block {5 .. 8}
    cache_test::g_now += 1000000;
    const size_t mark2 = requests().size();
    ASSERT_EQ(next_customer(db), name(7));
    EXPECT_EQ(requests_since(mark2), std::vector<std::string>{"3/22"});
    // The server is told the client's record (6) before it reads on.
    EXPECT_EQ(frames().back().substr(0, 50), "03 00 16 00 01 00 01 00 02 02 00 40 00 06 00 00 00");
}

TEST_F(CacheTest, ChainedBlocksCarryTheLinksAndEndWithTheChain) {
    ASSERT_TRUE(start_cached());
    const int db = open();
    CustomerRec c;
    ASSERT_EQ(idb_get(db, "CUSTOMERS", 7, status_, "@", &c, "C01 "), 0);
    std::vector<uint32_t> seen;
    OrderRec o;
    for (int i = 1; i <= 6; ++i) {
        ASSERT_EQ(idb_get(db, "ORDERS", 5, status_, "@", &o, nullptr), 0) << "read " << i;
        EXPECT_EQ(o.day, 10 * i);
        EXPECT_EQ(status_[7], i == 1 ? 0 : static_cast<int32_t>(seen.back()));
        seen.push_back(static_cast<uint32_t>(status_[3]));
        if (i > 1) {
            EXPECT_EQ(status_[9] == 0, i == 6);
        }
    }
    auto reqs = requests();
    EXPECT_EQ(std::count(reqs.begin(), reqs.end(), "3/21"), 2); // {3, 4}, then {5, 6} to the end
    const size_t mark = requests().size();
    EXPECT_EQ(idb_get(db, "ORDERS", 5, status_, "@", &o, nullptr), 15);
    EXPECT_EQ(status_[3], static_cast<int32_t>(seen.back()));
    EXPECT_TRUE(requests_since(mark).empty());
}

} // namespace
