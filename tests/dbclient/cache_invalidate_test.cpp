// When a read-ahead block stops being trusted: a write through another context of the ring, a
// lock, a rollback; the resync requests that follow cache hits (3/22, 3/23, 3/24 with the
// client's record number); and a second connection writing between blocks.
#include <gtest/gtest.h>

#include <functional>

#include "cache_test_util.h"
#include "dbclient/lock/lock.h"
#include "dbclient/trans/trans.h"

namespace {

class CacheInvalidateTest : public CacheTest {
  protected:
    std::string read(int db) { return next_customer(db); }
    // Opens SHOP and reads CUSTOMERS 1 to 3 serially: the third read fetches the block {3, 4}, so
    // the client is at record 3 while the server is at 4.
    void fill() {
        db_ = open();
        ASSERT_GT(db_, 0);
        for (int i = 1; i <= 3; ++i)
            ASSERT_EQ(read(db_), "N0" + std::to_string(i));
    }
    // Renames the customer at record recno through database db (positioned by a directed read).
    void rename(int db, uint32_t recno, const char* name) {
        CustomerRec r;
        ASSERT_EQ(idb_get(db, "CUSTOMERS", 4, status_, "@", &r, &recno), 0);
        std::memcpy(r.name, name, 3);
        ASSERT_EQ(idb_update(db, "CUSTOMERS", 1, status_, "@", &r), 0);
    }
    int db_ = -1;
};

TEST_F(CacheInvalidateTest, WriteThroughAnotherContextOfTheRingDropsTheBlock) {
    ASSERT_TRUE(start_cached());
    fill();
    const int other = open();
    ASSERT_GT(other, 0);
    ASSERT_EQ(idb__find_context(db_)->server, idb__find_context(other)->server);
    rename(other, 4, "ZZZ");
    const size_t mark = requests().size();
    EXPECT_EQ(read(db_), "ZZZ");
    EXPECT_EQ(requests_since(mark), std::vector<std::string>{"3/22"});
}

TEST_F(CacheInvalidateTest, KeyReadThroughAnotherContextOfTheRingDropsTheChainedBlock) {
    ASSERT_TRUE(start_cached());
    db_ = open();
    const int other = open();
    ASSERT_GT(other, 0);
    CustomerRec c;
    OrderRec o;
    ASSERT_EQ(idb_get(db_, "CUSTOMERS", 7, status_, "@", &c, "C01 "), 0);
    for (int i = 1; i <= 3; ++i) // the third read fetches the chained block {3, 4}
        ASSERT_EQ(idb_get(db_, "ORDERS", 5, status_, "@", &o, nullptr), 0);
    ASSERT_EQ(idb_get(other, "CUSTOMERS", 7, status_, "@", &c, "C01 "), 0);
    const size_t mark = requests().size();
    ASSERT_EQ(idb_get(db_, "ORDERS", 5, status_, "@", &o, nullptr), 0);
    EXPECT_EQ(o.day, 40);
    // The block is gone: the server is told the client's record (3) and reads on from there.
    EXPECT_EQ(requests_since(mark), std::vector<std::string>{"3/22"});
}

TEST_F(CacheInvalidateTest, LockAndRollbackDropEveryBlock) {
    struct Action {
        const char* name;
        std::function<int(int db, int32_t* st)> run;
    };
    const Action actions[] = {
        {"lock", [](int db, int32_t* st) { return idb_lock(db, nullptr, 1, st); }},
        {"rollback",
         [](int, int32_t* st) {
             int rc = idb_begin("t", 1, st);
             return rc != 0 ? rc : idb_rollback(0, 1, st);
         }},
    };
    for (const Action& a : actions) {
        SCOPED_TRACE(a.name);
        ASSERT_TRUE(start_cached({"--fault", "3/4=cond:0"}));
        fill();
        ASSERT_EQ(a.run(db_, status_), 0) << status_[0];
        const size_t mark = requests().size();
        EXPECT_EQ(read(db_), "N04");
        auto after = requests_since(mark);
        EXPECT_EQ(std::count(after.begin(), after.end(), "3/22"), 1);
        ASSERT_EQ(idb_close(db_, nullptr, 1, status_), 0);
        forget(db_);
        srv_.stop();
    }
}

TEST_F(CacheInvalidateTest, UpdateAfterCacheHitsSendsTheClientPosition) {
    ASSERT_TRUE(start_cached());
    fill();
    CustomerRec r = customer("C03", "UPD");
    ASSERT_EQ(idb_update(db_, "CUSTOMERS", 1, status_, "@", &r), 0);
    // dbid 1, set 1, mode 1, list "@", client record 3, align, record length 12, the record.
    EXPECT_EQ(frames().back(), "03 00 17 00 01 00 01 00 01 02 00 40 00 03 00 00 00 00 0c 00 00 00 "
                               "43 30 33 20 55 50 44 20 20 20 20 20");
    uint32_t recno = 3;
    ASSERT_EQ(idb_get(db_, "CUSTOMERS", 4, status_, "@", &r, &recno), 0);
    EXPECT_EQ(std::string(r.name, 3), "UPD");
}

TEST_F(CacheInvalidateTest, DeleteAfterCacheHitsSendsTheClientPosition) {
    ASSERT_TRUE(start_cached());
    fill();
    ASSERT_EQ(idb_delete(db_, "CUSTOMERS", 1, status_), 0);
    EXPECT_EQ(frames().back(), "03 00 18 00 01 00 01 00 01 03 00 00 00");
    uint32_t recno = 3;
    CustomerRec r;
    EXPECT_EQ(idb_get(db_, "CUSTOMERS", 4, status_, "@", &r, &recno), 17);
    recno = 4;
    EXPECT_EQ(idb_get(db_, "CUSTOMERS", 4, status_, "@", &r, &recno), 0);
    EXPECT_EQ(std::string(r.name, 3), "N04");
}

TEST_F(CacheInvalidateTest, SecondConnectionWritingBetweenBlocksIsSeen) {
    ASSERT_TRUE(start_cached({"--listen", "127.0.0.1", "--listen", "127.0.0.2"}));
    fill();
    ASSERT_EQ(read(db_), "N04"); // from the block {3, 4}
    const int other = idb_open(("127.0.0.2:" + srv_.port_text() + "/SHOP").c_str(), "", 1, status_);
    ASSERT_GT(other, 0);
    opened_.push_back(other);
    ASSERT_NE(idb__find_context(db_)->server, idb__find_context(other)->server);
    rename(other, 5, "NEW");
    EXPECT_EQ(read(db_), "NEW"); // the next block {5 .. 8} is read after the write
    rename(other, 6, "OLD");
    EXPECT_EQ(read(db_), "N06"); // a block is trusted for up to a second
    rename(other, 7, "SEV");
    cache_test::g_now += IDB_CACHE_MAX_AGE_US;
    EXPECT_EQ(read(db_), "SEV");
    EXPECT_EQ(status_[3], 7);
}

} // namespace
