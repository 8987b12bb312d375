// idb_open and idb_close against zvdbsrv: client-side refusals, the ring of contexts of one base,
// close modes, a close after the connection died, read-only and information-only opens, and the
// open redirect to a second server.
#include "record_test_util.h"

#include <cstdio>

#include "common/gdebug.h"

// Every refused open returns -1 and still fills the status array: the condition in element 0, 401
// in element 5 and the caller's mode in element 8.
TEST_F(RecordTest, OpenRefusalsKeepIntrinsicAndMode) {
    ASSERT_TRUE(start());
    struct Case {
        const char* base;
        int mode;
        int32_t cond;
    };
    const std::string addr = srv_.address();
    const Case cases[] = {
        {"SHOP", 2, -31}, // bad mode, nothing sent
        {"", 1, -11},
        {nullptr, 1, -11},
    };
    for (const Case& c : cases) {
        int32_t st[10] = {};
        // An empty name still gets the server address in front, so that case opens the address
        // followed by a bare slash. The null case skips this text and passes a null pointer.
        const std::string base = c.base == nullptr ? "" : addr + "/" + c.base;
        EXPECT_EQ(idb_open(c.base == nullptr ? nullptr : base.c_str(), "", c.mode, st), -1);
        EXPECT_EQ(st[0], c.cond);
        EXPECT_EQ(st[5], 401);
        EXPECT_EQ(st[8], c.mode);
    }
    int32_t st[10] = {};
    EXPECT_EQ(idb_open((addr + "/").c_str(), "", 1, st), -1);
    EXPECT_EQ(st[0], -11);
    EXPECT_EQ(idb_open((std::string(300, 'h') + "/SHOP").c_str(), "", 1, st), -1);
    EXPECT_EQ(st[0], -11);
    // Unknown database: the server's condition and sub-code come back; no context is left.
    EXPECT_EQ(idb_open((addr + "/NOPE").c_str(), "", 1, st), -1);
    EXPECT_EQ(st[0], -900);
    EXPECT_EQ(st[9], -12);
    // Either the context list is empty, or the context at its head belongs to another base.
    EXPECT_EQ(idb__get_client(false)->contexts == nullptr || idb__get_client(false)->contexts->base != "NOPE",
              true);
}

// Two opens of one base give two contexts that point at each other through ring, each with its own
// server_dbid.
TEST_F(RecordTest, SameBaseTwiceFormsARingAndCloseUnlinks) {
    ASSERT_TRUE(start());
    const int a = open();
    ASSERT_GT(a, 0) << status_[0];
    const int b = open(9, "shop"); // names match ignoring case
    ASSERT_GT(b, a);
    idb_context* ca = idb__find_context(static_cast<uint32_t>(a));
    idb_context* cb = idb__find_context(static_cast<uint32_t>(b));
    ASSERT_NE(ca, nullptr);
    ASSERT_NE(cb, nullptr);
    EXPECT_EQ(ca->ring, cb);
    EXPECT_EQ(cb->ring, ca);
    EXPECT_NE(ca->server_dbid, cb->server_dbid);
    int32_t st[10];
    EXPECT_EQ(idb_close(static_cast<uint32_t>(a), nullptr, 1, st), 0);
    forget(a);
    // A context left alone has a null ring, not one pointing at itself.
    EXPECT_EQ(cb->ring, nullptr);
    EXPECT_EQ(idb__find_context(static_cast<uint32_t>(a)), nullptr);
    // The first close removed the context, so the same id is now refused with -11 like an unknown
    // one.
    EXPECT_EQ(idb_close(static_cast<uint32_t>(a), nullptr, 1, st), -1);
    EXPECT_EQ(st[0], -11);
}

TEST_F(RecordTest, CloseModes) {
    ASSERT_TRUE(start());
    const int db = open();
    ASSERT_GT(db, 0);
    CustomerRec r;
    ASSERT_EQ(idb_get(db, "CUSTOMERS", 2, status_, "@", &r, nullptr), 0);
    ASSERT_EQ(idb_get(db, "CUSTOMERS", 2, status_, "@", &r, nullptr), 0);
    // Element 3 gives the entry number of the serial read: 2 after two reads, and 1 again once the
    // position has been reset.
    EXPECT_EQ(status_[3], 2);
    // Mode 3 sends the set's positions back to the start.
    ASSERT_EQ(idb_close(db, "CUSTOMERS", 3, status_), 0);
    ASSERT_EQ(idb_get(db, "CUSTOMERS", 2, status_, "@", &r, nullptr), 0);
    EXPECT_EQ(status_[3], 1);
    struct Case {
        const char* set;
        int mode;
        int32_t cond;
    };
    for (const Case& c : {Case{"NOSET", 3, -21}, Case{nullptr, 4, 0}, Case{nullptr, 2, -31}}) {
        EXPECT_EQ(idb_close(db, c.set, c.mode, status_), c.cond == 0 ? 0 : -1) << c.mode;
        EXPECT_EQ(status_[0], c.cond);
        // Elements 5 and 8 are filled on success as well as on refusal; the mode 4 case, with
        // condition 0, checks this.
        EXPECT_EQ(status_[5], 403);
        EXPECT_EQ(status_[8], c.mode);
    }
    // Mode 4 resets every set's position too.
    ASSERT_EQ(idb_get(db, "CUSTOMERS", 2, status_, "@", &r, nullptr), 0);
    // The read before the loop stopped at entry 1, so without the reset this one would report 2.
    EXPECT_EQ(status_[3], 1);
    const int info = open(13);
    ASSERT_GT(info, 0);
    // The mode 13 open itself succeeds, but rewinding a set and reading from it are both refused
    // with -31.
    EXPECT_EQ(idb_close(info, "CUSTOMERS", 3, status_), -1);
    EXPECT_EQ(status_[0], -31);
    EXPECT_EQ(idb_get(info, "CUSTOMERS", 2, status_, "@", &r, nullptr), -1);
    EXPECT_EQ(status_[0], -31);
}

// The order matters: the first read finds the connection dead, the second no longer finds the
// context, and the close still succeeds and frees it.
TEST_F(RecordTest, CloseOnDeadConnectionFreesTheContext) {
    ASSERT_TRUE(start());
    const int db = open(9);
    ASSERT_GT(db, 0);
    srv_.stop();
    CustomerRec r;
    EXPECT_EQ(idb_get(db, "CUSTOMERS", 2, status_, "@", &r, nullptr), -1); // the exchange fails
    EXPECT_EQ(status_[0], S_REMOTE);
    EXPECT_EQ(idb_get(db, "CUSTOMERS", 2, status_, "@", &r, nullptr), -1); // now invisible
    EXPECT_EQ(status_[0], -11);
    EXPECT_EQ(idb_close(db, nullptr, 1, status_), 0);
    forget(db);
    EXPECT_EQ(status_[0], 0);
    // The open mode sits above the low twelve bits: 403 + 9 * 4096 = 37267.
    EXPECT_EQ(status_[5], 403 + 9 * 4096);
    // Reads got -11 even before the close, so the ordinary lookup failing would not show that the
    // context is gone.
    EXPECT_EQ(idb__find_context_any(static_cast<uint32_t>(db)), nullptr);
}

TEST_F(RecordTest, RedirectOpensTheBaseOnTheSecondServer) {
    ASSERT_TRUE(start());
    vrex_test::ZvdbsrvProcess first;
    ASSERT_TRUE(first.start(ZVDBSRV_PATH, {"--root", root_.path(), "--capabilities", "0x90", "--redirect",
                                           srv_.address() + "/SHOP"}));
    const int db = idb_open((first.address() + "/ANY").c_str(), "", 1, status_);
    ASSERT_GT(db, 0) << status_[0] << " " << status_[9];
    opened_.push_back(db);
    idb_context* ctx = idb__find_context(static_cast<uint32_t>(db));
    ASSERT_NE(ctx, nullptr);
    // The context carries the base and service of the redirect target, not the ANY that was asked
    // for.
    EXPECT_EQ(ctx->base, "SHOP");
    EXPECT_EQ(ctx->server->service, srv_.port_text());
    CustomerRec r;
    EXPECT_EQ(idb_get(db, "CUSTOMERS", 2, status_, "@", &r, nullptr), 0);
}

TEST_F(RecordTest, BaseWithoutServerUsesTheDefaultServerFirstThenTheBuiltInDefault) {
    ASSERT_TRUE(start());
    auto& dbserver = idb__env_values().dbserver;
    const auto saved = dbserver;
    dbserver = srv_.address();
    const int db = idb_open("SHOP", "", 9, status_);
    // Restored before the first assertion, because a failing ASSERT leaves the test at once and
    // would leak the setting into later tests.
    dbserver = saved;
    ASSERT_GT(db, 0) << status_[0];
    opened_.push_back(db);
    EXPECT_EQ(idb__find_context(static_cast<uint32_t>(db))->server->service, srv_.port_text());

    // After a redirect to a bare name, the next attempt goes to localhost and the default service.
    vrex_test::ZvdbsrvProcess first;
    ASSERT_TRUE(
        first.start(ZVDBSRV_PATH, {"--root", root_.path(), "--capabilities", "0x90", "--redirect", "SHOP"}));
    vrex_test::TempDir dir("redirtrace");
    FILE* f = std::fopen(dir.file("log").c_str(), "w");
    ASSERT_NE(f, nullptr);
    gdebug_set_output_ex(f, 1);
    gdebug_set_flags_ex("P2", 0);
    const int rc = idb_open((first.address() + "/ANY").c_str(), "", 9, status_);
    // Tracing stops and the output is switched back before fclose, so nothing is written to a
    // closed file; the close also flushes the log before it is read.
    gdebug_set_flags_ex("", 0);
    gdebug_set_output_ex(nullptr, 1);
    std::fclose(f);
    // The result is not asserted, since it depends on whether something answers at the default
    // address of the machine; only the trace is judged.
    if (rc > 0)
        opened_.push_back(rc);
    const std::string log = vrex_test::read_file(dir.file("log"));
    const size_t redirected = log.find("idb_open() redirected to \"SHOP\"");
    ASSERT_NE(redirected, std::string::npos) << log;
    // The search starts at the redirect message, so text traced for the first server cannot
    // satisfy it.
    EXPECT_NE(log.find(" host = \"localhost\"", redirected), std::string::npos);
    EXPECT_NE(log.find(" service = \"zelvdb\"", redirected), std::string::npos);
}
