// Rollbacks through the client intrinsics against zvdbsrv: write sequences on a detail set with
// a sorted chain and an automatic master, taken back by idb_rollback, leave every record, chain
// order, chain link and automatic master entry as the reads of each mode showed them before;
// nested levels take back only their own writes; a commit keeps them.
#include <functional>
#include <sstream>

#include "dbclient/trans/trans.h"
#include "record_test_util.h"

namespace {

class TxRollback : public RecordTest {
  protected:
    void SetUp() override {
        RecordTest::SetUp();
        ASSERT_TRUE(start({"--capabilities", "0x12"}));
        db_ = open();
        ASSERT_GT(db_, 0);
    }

    // What the reads show: each record number of each set (mode 4, with [5] or [7]/[9]), each
    // master entry's chain both ways (mode 7, then modes 5 and 6), and a serial pass (mode 2).
    std::string snapshot() {
        std::ostringstream o;
        const uint32_t db = static_cast<uint32_t>(db_);
        for (const char* set : {"CUSTOMERS", "ORDNOS", "ORDERS"}) {
            const bool orders = std::string(set) == "ORDERS";
            for (uint32_t n = 1; n <= 8; ++n) {
                unsigned char rec[64] = {};
                const int cond = idb_get(db, set, 4, status_, "@", rec, &n);
                o << set << " " << n << ": " << cond;
                if (cond == 0) {
                    if (orders)
                        o << " links " << status_[7] << " " << status_[9] << " ";
                    else
                        o << " chain " << status_[5] << " ";
                    for (int i = 0; i < status_[1]; ++i)
                        o << static_cast<int>(rec[i]) << ",";
                    if (!orders) {
                        unsigned char key[4];
                        std::memcpy(key, rec, 4); // both masters' keys lead their records
                        o << " key read " << idb_get(db, set, 7, status_, "@", rec, key);
                        for (int mode : {5, 6}) {
                            OrderRec d;
                            o << " |";
                            while (idb_get(db, "ORDERS", mode, status_, "@", &d, nullptr) == 0)
                                o << " " << status_[3];
                        }
                    }
                }
                o << "\n";
            }
            o << "serial:";
            unsigned char rec[64];
            idb_get(db, set, 11, status_, "@", rec, nullptr);
            while (idb_get(db, set, 2, status_, "@", rec, nullptr) == 0)
                o << " " << status_[3];
            o << "\n";
        }
        return o.str();
    }

    int put_order(int32_t ord, const char* cust, int32_t day, const char* note) {
        OrderRec r = order(ord, cust, day, 1, note);
        return idb_put(static_cast<uint32_t>(db_), "ORDERS", 1, status_, "@", &r);
    }
    // Makes record n of a set current, then deletes it or replaces it with rec.
    int rewrite(const char* set, uint32_t n, const void* rec) {
        unsigned char got[64];
        if (int c = idb_get(static_cast<uint32_t>(db_), set, 4, status_, "@", got, &n))
            return c;
        return rec ? idb_update(static_cast<uint32_t>(db_), set, 1, status_, "@", rec)
                   : idb_delete(static_cast<uint32_t>(db_), set, 1, status_);
    }

    int db_ = -1;
};

TEST_F(TxRollback, RollbackRestoresRecordsChainsAndAutomaticMasters) {
    const OrderRec moved = order(1, "BOB", 25, 1, "moved");
    const OrderRec renamed = order(2, "ANN", 10, 1, "renamed");
    const CustomerRec dee = customer("DEE", "Dee");
    const struct {
        const char* what;
        std::function<void()> writes;
    } cases[] = {
        {"put tying on the sorted chain with a new automatic master",
         [&] { ASSERT_EQ(put_order(3, "ANN", 30, "tie"), 0); }},
        {"delete from the middle of the insertion-order chain",
         [&] { ASSERT_EQ(rewrite("ORDERS", 2, nullptr), 0); }},
        {"delete of an automatic master's last detail", [&] { ASSERT_EQ(rewrite("ORDERS", 1, nullptr), 0); }},
        {"update moving a record between chains", [&] { ASSERT_EQ(rewrite("ORDERS", 1, &moved), 0); }},
        {"delete, put reusing the slot, update, master put",
         [&] {
             ASSERT_EQ(rewrite("ORDERS", 3, nullptr), 0);
             ASSERT_EQ(put_order(2, "BOB", 20, "again"), 0);
             ASSERT_EQ(rewrite("ORDERS", 2, &renamed), 0);
             ASSERT_EQ(idb_put(static_cast<uint32_t>(db_), "CUSTOMERS", 1, status_, "@", &dee), 0);
             ASSERT_EQ(put_order(7, "DEE", 1, "dee's"), 0);
         }},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        const std::string before = snapshot();
        ASSERT_EQ(idb_begin(k.what, 1, status_), 0) << status_[0];
        k.writes();
        EXPECT_NE(snapshot(), before);
        ASSERT_EQ(idb_rollback(0, 1, status_), 0) << status_[0];
        EXPECT_EQ(snapshot(), before);
    }
}

TEST_F(TxRollback, NestedLevelsTakeBackTheirOwnWrites) {
    const std::string base = snapshot();
    ASSERT_EQ(idb_begin("outer", 1, status_), 0);
    ASSERT_EQ(put_order(1, "ANN", 30, "outer"), 0);
    const std::string outer = snapshot();
    ASSERT_EQ(idb_begin("middle", 1, status_), 0);
    const uint32_t middle_id = static_cast<uint32_t>(status_[1]);
    ASSERT_EQ(rewrite("ORDERS", 2, nullptr), 0);
    ASSERT_EQ(idb_begin("inner", 1, status_), 0);
    ASSERT_EQ(put_order(5, "BOB", 1, "inner"), 0);
    const std::string inner = snapshot();
    ASSERT_EQ(idb_begin("innermost", 1, status_), 0);
    ASSERT_EQ(rewrite("ORDERS", 1, nullptr), 0);
    ASSERT_EQ(idb_rollback(0, 1, status_), 0);
    EXPECT_EQ(snapshot(), inner);
    ASSERT_EQ(idb_rollback(middle_id, 2, status_), 0) << status_[0]; // middle and inner
    EXPECT_EQ(snapshot(), outer);
    ASSERT_EQ(idb_rollback(0, 1, status_), 0);
    EXPECT_EQ(snapshot(), base);
    // A committed inner level belongs to the outer one: the outer rollback takes it back too.
    ASSERT_EQ(idb_begin("outer", 1, status_), 0);
    ASSERT_EQ(idb_begin("inner", 1, status_), 0);
    ASSERT_EQ(put_order(6, "CY", 3, "kept"), 0);
    ASSERT_EQ(idb_commit(1, status_), 0);
    EXPECT_NE(snapshot(), base);
    ASSERT_EQ(idb_rollback(0, 1, status_), 0);
    EXPECT_EQ(snapshot(), base);
    // A commit of the outermost level keeps the writes.
    ASSERT_EQ(idb_begin("keep", 1, status_), 0);
    ASSERT_EQ(put_order(6, "CY", 3, "kept"), 0);
    const std::string kept = snapshot();
    ASSERT_EQ(idb_commit(1, status_), 0);
    EXPECT_EQ(snapshot(), kept);
    EXPECT_NE(kept, base);
}

} // namespace
