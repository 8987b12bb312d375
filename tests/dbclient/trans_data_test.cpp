// Transactions across three zvdbsrv processes, seen through the data: a commit keeps the writes
// on every server; a server killed in the middle of a transaction loses its connection while the
// rollback takes the writes back on the others, and later transactions go on with those.
#include <memory>

#include "dbclient/trans/trans.h"
#include "record_test_util.h"

namespace {

class TxData : public RecordTest {
  protected:
    void SetUp() override {
        RecordTest::SetUp();
        ASSERT_TRUE(start({"--capabilities", "0x12"}));
        for (int i = 0; i < 2; ++i) {
            more_.push_back(std::make_unique<vrex_test::ZvdbsrvProcess>());
            ASSERT_TRUE(
                more_.back()->start(ZVDBSRV_PATH, {"--root", root_.path(), "--capabilities", "0x12"}));
        }
        dbs_.push_back(open());
        for (auto& s : more_) {
            const int db = idb_open((s->address() + "/SHOP").c_str(), "", 1, status_);
            if (db > 0)
                opened_.push_back(db);
            dbs_.push_back(db);
        }
        for (int db : dbs_)
            ASSERT_GT(db, 0);
    }
    void TearDown() override {
        idb_client* c = idb__get_client(false);
        int32_t st[10] = {};
        if (c && c->tx_level > 0 && idb_rollback(0, 3, st) != 0)
            c->tx_level = 0;
        RecordTest::TearDown();
    }
    // Condition of a key read of customer `cust` in database i.
    int find(size_t i, const char* cust) {
        CustomerRec key = customer(cust, ""), got;
        return idb_get(static_cast<uint32_t>(dbs_[i]), "CUSTOMERS", 7, status_, "@", &got, key.cust);
    }
    int put(size_t i, const char* cust) {
        CustomerRec r = customer(cust, "new");
        return idb_put(static_cast<uint32_t>(dbs_[i]), "CUSTOMERS", 1, status_, "@", &r);
    }

    std::vector<std::unique_ptr<vrex_test::ZvdbsrvProcess>> more_; // servers 1 and 2
    std::vector<int> dbs_;
};

TEST_F(TxData, CommitKeepsAndLostServerRollsBackTheOthers) {
    ASSERT_EQ(idb_begin("keep", 1, status_), 0);
    for (size_t i = 0; i < 3; ++i)
        ASSERT_EQ(put(i, "KEPT"), 0) << i;
    ASSERT_EQ(idb_commit(1, status_), 0) << status_[0];
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(find(i, "KEPT"), 0) << i;

    ASSERT_EQ(idb_begin("lost", 1, status_), 0);
    for (size_t i = 0; i < 3; ++i)
        ASSERT_EQ(put(i, "GONE"), 0) << i;
    more_[0]->stop();
    EXPECT_EQ(idb_rollback(0, 1, status_), -1); // the lost server's failure is reported
    for (size_t i : {0u, 2u}) {
        EXPECT_EQ(find(i, "GONE"), 17) << i;
        EXPECT_EQ(find(i, "KEPT"), 0) << i;
    }
    ASSERT_EQ(idb_begin("after", 1, status_), 0) << status_[0];
    for (size_t i : {0u, 2u})
        ASSERT_EQ(put(i, "LATE"), 0) << i;
    ASSERT_EQ(idb_commit(1, status_), 0) << status_[0];
    for (size_t i : {0u, 2u})
        EXPECT_EQ(find(i, "LATE"), 0) << i;
}

} // namespace
