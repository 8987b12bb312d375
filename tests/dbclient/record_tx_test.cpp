// Record writes inside transactions against zvdbsrv: a rollback takes back puts, updates and
// deletes in the store; a commit keeps them.
#include "dbclient/trans/trans.h"
#include "record_test_util.h"

TEST_F(RecordTest, RollbackTakesBackRecordWritesCommitKeepsThem) {
    ASSERT_TRUE(start({"--capabilities", "0x12"}));
    const int db = open();
    ASSERT_GT(db, 0);
    CustomerRec c;
    ASSERT_EQ(idb_begin("undo", 1, status_), 0) << status_[0];
    CustomerRec dee = customer("DEE", "Dee");
    ASSERT_EQ(idb_put(db, "CUSTOMERS", 1, status_, "@", &dee), 0);
    const uint32_t dee_at = static_cast<uint32_t>(status_[3]);
    const CustomerRec bob = customer("BOB", "");
    ASSERT_EQ(idb_get(db, "CUSTOMERS", 7, status_, "@", &c, bob.cust), 0);
    CustomerRec bobby = customer("BOB", "Bobby");
    ASSERT_EQ(idb_update(db, "CUSTOMERS", 1, status_, "@", &bobby), 0);
    const CustomerRec cy = customer("CY", "");
    ASSERT_EQ(idb_get(db, "CUSTOMERS", 7, status_, "@", &c, cy.cust), 0);
    const uint32_t cy_at = static_cast<uint32_t>(status_[3]);
    ASSERT_EQ(idb_delete(db, "CUSTOMERS", 1, status_), 0);
    ASSERT_EQ(idb_rollback(0, 1, status_), 0) << status_[0];

    EXPECT_EQ(idb_get(db, "CUSTOMERS", 4, status_, "@", &c, &dee_at), 17); // the put is gone
    ASSERT_EQ(idb_get(db, "CUSTOMERS", 7, status_, "@", &c, bob.cust), 0);
    EXPECT_EQ(std::string(c.name, 8), "Bob     ");                       // the update is undone
    ASSERT_EQ(idb_get(db, "CUSTOMERS", 4, status_, "@", &c, &cy_at), 0); // the delete is undone
    EXPECT_EQ(std::string(c.cust, 4), "CY  ");

    ASSERT_EQ(idb_begin("keep", 1, status_), 0);
    ASSERT_EQ(idb_put(db, "CUSTOMERS", 1, status_, "@", &dee), 0);
    ASSERT_EQ(idb_commit(1, status_), 0) << status_[0];
    EXPECT_EQ(idb_get(db, "CUSTOMERS", 7, status_, "@", &c, dee.cust), 0);
}
