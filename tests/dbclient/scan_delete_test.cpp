// Deleting a scan context when the exchange fails (run under AddressSanitizer): a context the
// server refused to delete is kept (-1) and can be deleted again; one whose connection died is
// freed (0, the failure in the last status), so a caller neither retries on freed memory nor
// leaks it.
#include "scan_test_util.h"

namespace {

TEST_F(ScanTest, DeleteRefusedByTheServerKeepsTheContext) {
    ASSERT_TRUE(start({"--fault", "5/2=cond:18@1"}));
    const int db = open();
    ASSERT_GT(db, 0);
    idb_scan_ctx* s = context(db, kBooks, 0, 1, {0x01});
    ASSERT_NE(s, nullptr);
    forget(s);
    EXPECT_EQ(idb_scan_del_context(s), -1);
    EXPECT_EQ(idb__last_status, 18);
    // Kept: the second delete goes to the server, which lets it go this time.
    EXPECT_EQ(idb_scan_del_context(s), 0);
}

TEST_F(ScanTest, DeleteOnAConnectionThatDiesFreesTheContext) {
    ASSERT_TRUE(start({"--fault", "5/2=drop"}));
    const int db = open();
    ASSERT_GT(db, 0);
    idb_scan_ctx* s = context(db, kBooks, 0, 1, {0x01});
    ASSERT_NE(s, nullptr);
    forget(s);
    EXPECT_EQ(idb_scan_del_context(s), 0);
    EXPECT_EQ(idb__last_status, S_REMOTE);
}

} // namespace
