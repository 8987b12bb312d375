// Root references against a live zvdbsrv: opens of one base on one connection share one schema
// description, closing one keeps it, the last close frees it (the connection's table forgets it)
// and a later open receives a whole root again; roots below major 11 are never shared.
#include "dbclient/logon/logon.h"
#include "dbclient/schema/root_global.h"
#include "record_test_util.h"

namespace {

class RootRefLive : public RecordTest {
  protected:
    void SetUp() override {
        RecordTest::SetUp();
        // A second base keeps the connection alive while every open of SHOP is closed.
        std::filesystem::create_directory(root_.file("KEEP"));
        root_.write("KEEP/schema", "user * write\nitem K X4\nset S manual\n  items K\n  key K\n");
    }
    idb_global* global_of(int dbid) {
        idb_context* c = idb__find_context(static_cast<uint32_t>(dbid));
        return c == nullptr ? nullptr : c->global;
    }
    const std::vector<idb_global*>& table_of(int dbid) {
        return idb__find_context(static_cast<uint32_t>(dbid))->server->roots.roots;
    }
    bool close(int dbid) {
        forget(dbid);
        return idb_close(static_cast<uint32_t>(dbid), nullptr, 1, status_) == 0;
    }
};

TEST_F(RootRefLive, OpensShareOneDescriptionUntilTheLastCloses) {
    ASSERT_TRUE(start());
    const int keep = open(1, "KEEP");
    ASSERT_GT(keep, 0) << status_[0] << " " << status_[9];
    const int a = open(1), b = open(9);
    ASSERT_GT(a, 0) << status_[0] << " " << status_[9];
    ASSERT_GT(b, 0) << status_[0] << " " << status_[9];
    idb_global* shared = global_of(a);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(global_of(b), shared);
    EXPECT_EQ(shared->g_ref_cnt, 2);
    EXPECT_NE(shared->root_id, 0u);
    EXPECT_NE(shared->root_id, global_of(keep)->root_id);
    EXPECT_EQ(table_of(keep), (std::vector<idb_global*>{shared, global_of(keep)}));

    ASSERT_TRUE(close(a));
    EXPECT_EQ(global_of(b), shared);
    EXPECT_EQ(shared->g_ref_cnt, 1);
    // A third open while one is held is still a reference (the counts of both ends agree).
    const int c = open(1);
    ASSERT_GT(c, 0) << status_[0] << " " << status_[9];
    EXPECT_EQ(global_of(c), shared);
    EXPECT_EQ(shared->g_ref_cnt, 2);

    const uint32_t old_id = shared->root_id;
    ASSERT_TRUE(close(b));
    ASSERT_TRUE(close(c));
    EXPECT_EQ(table_of(keep), std::vector<idb_global*>{global_of(keep)});
    // The server forgot the root with its last close: a whole root again, a new description.
    const int d = open(1);
    ASSERT_GT(d, 0) << status_[0] << " " << status_[9];
    ASSERT_NE(global_of(d), nullptr);
    EXPECT_EQ(global_of(d)->g_ref_cnt, 1);
    EXPECT_NE(global_of(d)->root_id, old_id);
    EXPECT_EQ(table_of(keep).size(), 2u);
}

// A root carries the access words of the user who opened it: after a re-logon as another user on
// the same connection the next open must not share the first user's description.
TEST_F(RootRefLive, AnotherUserOnTheConnectionGetsARootOfItsOwn) {
    std::filesystem::create_directory(root_.file("PER"));
    root_.write("PER/schema", "user * read\nuser ALICE write\nitem K X4\nset S manual\n  items K\n  key K\n");
    const std::string users = std::string(VREX_SOURCE_DIR) + "/tests/fixtures/users/logon.users";
    ASSERT_TRUE(start({"--users", users, "--capabilities", "0x18"}));
    ASSERT_EQ(idb_logon("alice", "secret"), 0);
    const int a = open(1, "PER");
    ASSERT_EQ(idb_logon("dave", "any"), 0);
    const int b = open(1, "PER");
    idb_logon(nullptr, nullptr); // later tests log on with the default credentials again
    ASSERT_GT(a, 0) << status_[0] << " " << status_[9];
    ASSERT_GT(b, 0) << status_[0] << " " << status_[9];
    ASSERT_EQ(idb__find_context(static_cast<uint32_t>(a))->server,
              idb__find_context(static_cast<uint32_t>(b))->server);
    ASSERT_NE(global_of(a), global_of(b));
    EXPECT_EQ(global_of(a)->sets[0].access, 3u);
    EXPECT_EQ(global_of(b)->sets[0].access, 1u);
    EXPECT_EQ(global_of(b)->g_ref_cnt, 1);
}

TEST_F(RootRefLive, RootsBeforeMajor11AreNeverShared) {
    ASSERT_TRUE(start({"--root-major", "10"}));
    const int a = open(1), b = open(1);
    ASSERT_GT(a, 0) << status_[0] << " " << status_[9];
    ASSERT_GT(b, 0) << status_[0] << " " << status_[9];
    ASSERT_NE(global_of(a), nullptr);
    ASSERT_NE(global_of(b), nullptr);
    EXPECT_NE(global_of(a), global_of(b));
    EXPECT_EQ(global_of(a)->g_ref_cnt, 1);
    EXPECT_EQ(global_of(b)->g_ref_cnt, 1);
    EXPECT_EQ(global_of(a)->major(), 10);
    EXPECT_TRUE(table_of(a).empty());
    ASSERT_TRUE(close(a));
    EXPECT_EQ(global_of(b)->g_ref_cnt, 1);
}

} // namespace
