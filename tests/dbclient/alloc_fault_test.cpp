// Out of memory in the creation paths: the allocation seam fails the n-th checked allocation, n
// raised until the operation succeeds. Every earlier n must fail cleanly with the library's memory
// status and leave nothing behind (the leak checker of the test build sees any owner a failure
// path forgot), and the operation must then work as if nothing had happened.
#include <gtest/gtest.h>

#include "common/alloc_seam.h"
#include "dbclient/conn/remote_status.h"
#include "dbclient/control/client.h"
#include "dbclient/control/control.h"
#include "scan_test_util.h"

namespace {

// Disarms the seam when a test ends, also when an assertion stops it early.
struct SeamGuard {
    ~SeamGuard() { alloc_seam_fail_nth(0); }
};

// Runs op with the n-th allocation failing, n = 1, 2, ... until op succeeds; check(n) tests each
// failure. The number of failures seen.
template <class Op, class Check> int fail_each_allocation(Op op, Check check) {
    SeamGuard guard;
    for (uint32_t n = 1; n < 50; ++n) {
        alloc_seam_fail_nth(n);
        if (op()) {
            alloc_seam_fail_nth(0);
            return static_cast<int>(n - 1);
        }
        check(n);
    }
    ADD_FAILURE() << "never succeeded";
    return -1;
}

// The client state: the state itself, its shared area, its message buffer.
TEST(AllocFault, ClientStateCreation) {
    if (idb__get_client(false) != nullptr)
        GTEST_SKIP() << "the client state of this process exists already (run the test on its own)";
    const int failures = fail_each_allocation([] { return idb__init() == 0; },
                                              [](uint32_t n) {
                                                  EXPECT_EQ(idb__get_client(false), nullptr) << n;
                                                  EXPECT_EQ(idb__last_status, S_REMOTE) << n;
                                                  EXPECT_EQ(idb__last_subcode, IDB_SUB_MEMORY) << n;
                                              });
    EXPECT_EQ(failures, 3);
    ASSERT_NE(idb__get_client(false), nullptr);
    EXPECT_NE(idb__get_client(false)->buffer, nullptr);
}

class AllocFaultScan : public ScanTest {};

// Opening a database: its context and name, then a new connection and its host and service texts.
TEST_F(AllocFaultScan, OpenCreation) {
    ASSERT_TRUE(start()) << srv_.log();
    const int failures = fail_each_allocation([&] { return open() > 0; },
                                              [&](uint32_t n) {
                                                  EXPECT_EQ(status_[0], S_REMOTE) << n;
                                                  EXPECT_EQ(status_[9], IDB_SUB_MEMORY) << n;
                                                  EXPECT_EQ(idb__get_client(false)->contexts, nullptr) << n;
                                                  EXPECT_EQ(idb__get_client(false)->servers, nullptr) << n;
                                              });
    EXPECT_EQ(failures, 4);
    // The database works: a sequential scan reads records.
    idb_scan_ctx* s = context(opened_.back(), kCats, 0, 1, {0x01});
    ASSERT_NE(s, nullptr);
}

// A scan context: the context, then its bitmap. A failure sends nothing, so the connection stays
// in step with the server and the next attempt works.
TEST_F(AllocFaultScan, ScanContextCreation) {
    ASSERT_TRUE(start()) << srv_.log();
    const int dbid = open();
    ASSERT_GT(dbid, 0) << status_[0];
    const int failures = fail_each_allocation([&] { return context(dbid, kBooks, 0, 8, {0xFF}) != nullptr; },
                                              [](uint32_t n) {
                                                  EXPECT_EQ(idb__last_status, S_SYSTEM) << n;
                                                  EXPECT_EQ(idb__last_subcode, 12) << n;
                                              });
    EXPECT_EQ(failures, 2);
    *reinterpret_cast<uint32_t*>(area_.data()) = 1;
    EXPECT_EQ(idb_scan_seq(scans_.back(), kArea, area_.data()), 0) << idb__last_status;
    EXPECT_GT(block(scans_.back()).count, 0u);
}

} // namespace
