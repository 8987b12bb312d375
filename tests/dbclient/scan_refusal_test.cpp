// Scan calls the client library refuses before anything is sent (S_BAD -21, S_BADID -11), scans
// without the server's scan capability, contexts of two connections in one fetch, a query text
// that does not fit its 16-bit wire field, and the trace lines of a refusal and a server failure.
#include <cstdio>

#include "common/gdebug.h"
#include "dbclient/scan_test_util.h"

namespace {

// Shared pattern for the file's tests: the fixture starts a server on a private LIB copy, opens
// it, and then provokes failures. This one runs two tables of bad arguments, one for creating a
// context and one for the scan calls made through a good context. The captured request count is
// compared at the end, so a refusal that came back from the server instead of the library would
// fail the test.
TEST_F(ScanTest, BadArgumentsAreRefusedBeforeSending) {
    ASSERT_TRUE(start());
    const int db = open();
    ASSERT_GT(db, 0);
    // Two full bytes cover any window tried below, so a refusal comes from the other arguments and
    // not from a short bitmap.
    const uint8_t bits[2] = {0xff, 0xff};
    struct NewCase {
        uint32_t dbid;
        int set, offs, cnt;
        const void* bitmap;
        int32_t status;
    } new_cases[] = {
        {static_cast<uint32_t>(db), kBooks, 0, 1, nullptr, S_BAD},
        {9999, kBooks, 0, 1, bits, S_BADID},
        {static_cast<uint32_t>(db), 0, 0, 1, bits, S_BAD},
        {static_cast<uint32_t>(db), 3, 0, 1, bits, S_BAD},
        {static_cast<uint32_t>(db), kBooks, 7, 2, bits, S_BAD}, // 8 elements: 7 + 2 passes them
        {static_cast<uint32_t>(db), kBooks, -1, 1, bits, S_BAD},
        {static_cast<uint32_t>(db), kBooks, 5, -2, bits, S_BAD},
        {static_cast<uint32_t>(db), kCats, 0, 3, bits, S_BAD},
    };
    // Taken after the open, so its requests are not counted.
    const size_t frames = srv_.captured().size();
    for (const NewCase& c : new_cases) {
        // Cleared for each case; otherwise the S_BAD of an earlier case could satisfy the check of
        // a later one.
        idb__last_status = 0;
        EXPECT_EQ(idb_scan_new_context(c.dbid, 0, c.set, c.offs, c.cnt, c.bitmap), nullptr);
        EXPECT_EQ(idb__last_status, c.status) << c.set << " " << c.offs << " " << c.cnt;
    }
    idb_scan_ctx* s = context(db, kBooks, 0, 8, {0xff});
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->rec_size, 6 + 10 + 4 + 12 + 4 + 30);
    // A query is two 32-bit words, item number and text length, followed by the text: 8 + 4 bytes
    // here.
    const std::vector<uint8_t> q_item = [] {
        std::vector<uint8_t> q(12);
        const int32_t head[2] = {kName, 4};
        std::memcpy(q.data(), head, 8);
        std::memcpy(q.data() + 8, "word", 4);
        return q;
    }();
    // 70000 passes 65535, the largest 16-bit length. The buffer really holds that many bytes, so
    // the stated length is true and only the wire field is too small.
    std::vector<uint8_t> q_long(8 + 70000, 'a');
    const int32_t long_head[2] = {kTitleWords, 70000};
    std::memcpy(q_long.data(), long_head, 8);
    std::vector<uint8_t> q_empty(8);
    const int32_t empty_head[2] = {kTitleWords, 0};
    std::memcpy(q_empty.data(), empty_head, 8);
    const void* item_q[] = {q_item.data()};
    const void* long_q[] = {q_long.data()};
    const void* empty_q[] = {q_empty.data()};
    const void* null_q[] = {nullptr};
    uint8_t* a = area_.data();
    idb_scan_ctx* one[] = {s};
    // The calls run in order while the array is being filled; the loop below only compares their
    // results. In the last row five record numbers need 20 bytes and the area is given as 16. The
    // row with 65 contexts passes an array of one pointer, so the count has to be refused before
    // the array is walked.
    const std::pair<const char*, int> calls[] = {
        {"seq size 15", idb_scan_seq(s, 15, a)},
        {"next size 0", idb_scan_next(s, 0, a)},
        {"key item 0", idb_scan_key(s, 0, 3, 0, 0, nullptr, kArea, a)},
        {"key past the indexes", idb_scan_key(s, 0, 3, kByCodeN + 1, 0, nullptr, kArea, a)},
        {"key size without key", idb_scan_key(s, 0, 3, kCode, 4, nullptr, kArea, a)},
        {"chain key without item", idb_scan_chain(s, 0, 1, 0, 2, "SF", kArea, a)},
        {"chain item past the items", idb_scan_chain(s, 0, 1, kByName, 0, nullptr, kArea, a)},
        {"fts no queries", idb_scan_fts(s, 0, 0, nullptr, kArea, a)},
        {"fts continue with queries", idb_scan_fts(s, 1, 1, item_q, kArea, a)},
        {"fts on an item", idb_scan_fts(s, 0, 1, item_q, kArea, a)},
        {"fts text beyond 16 bits", idb_scan_fts(s, 0, 1, long_q, kArea, a)},
        {"fts empty text", idb_scan_fts(s, 0, 1, empty_q, kArea, a)},
        {"fts missing query", idb_scan_fts(s, 0, 1, null_q, kArea, a)},
        {"rec no contexts", idb_scan_rec(0, one, 1, kArea, a)},
        {"rec 65 contexts", idb_scan_rec(65, one, 1, kArea, a)},
        {"rec negative count", idb_scan_rec(1, one, -1, kArea, a)},
        {"rec area too small for the numbers", idb_scan_rec(1, one, 5, 16, a)},
    };
    for (const auto& [what, rc] : calls)
        EXPECT_EQ(rc, -1) << what;
    // Holds the status of the last call in the table only; the earlier ones are checked by their
    // return value alone.
    EXPECT_EQ(idb__last_status, S_BAD);
    // Only the one good context went out.
    EXPECT_EQ(srv_.captured().size(), frames + 1);
}

// The open still succeeds with the reduced capabilities; creating the context is the step that
// fails.
TEST_F(ScanTest, ScansNeedTheServersScanCapability) {
    ASSERT_TRUE(start({"--capabilities", "0x4000"}));
    const int db = open();
    ASSERT_GT(db, 0);
    EXPECT_EQ(context(db, kBooks, 0, 1, {0x01}), nullptr);
    EXPECT_EQ(idb__last_status, S_REMOTE);
    EXPECT_EQ(idb__last_subcode, IDB_SUB_NO_CAPABILITY);
}

TEST_F(ScanTest, FetchThroughContextsOfTwoConnectionsIsRefused) {
    ASSERT_TRUE(start());
    vrex_test::ZvdbsrvProcess other;
    ASSERT_TRUE(other.start(ZVDBSRV_PATH, {"--root", root_.path()}));
    const int db1 = open();
    // Opened without the fixture's helper, which knows only its own server, so the id is added to
    // opened_ by hand for closing.
    const int db2 = idb_open((other.address() + "/LIB").c_str(), "", 1, status_);
    ASSERT_GT(db1, 0);
    ASSERT_GT(db2, 0);
    opened_.push_back(db2);
    idb_scan_ctx* pair[] = {context(db1, kBooks, 0, 1, {0x01}), context(db2, kBooks, 0, 1, {0x01})};
    ASSERT_TRUE(pair[0] && pair[1]);
    const int32_t wanted[] = {1, 2};
    std::memcpy(area_.data(), wanted, sizeof wanted);
    EXPECT_EQ(idb_scan_rec(2, pair, 2, kArea, area_.data()), -1);
    EXPECT_EQ(idb__last_status, S_BAD);
    // The same context twice is accepted, which shows that the mix of connections was refused
    // above and not the count of two. The area is not refilled, so the record numbers 1 and 2 must
    // have survived the refused call.
    idb_scan_ctx* same[] = {pair[0], pair[0]};
    EXPECT_EQ(idb_scan_rec(2, same, 2, kArea, area_.data()), 0) << idb__last_status;
    // Delete them while the second server still runs.
    TearDown();
    // The framework calls TearDown again after the test body, and TearDown does not empty these
    // lists; left filled, they would have the contexts deleted twice.
    scans_.clear();
    opened_.clear();
}

TEST_F(ScanTest, RefusalsAndServerFailuresAreTraced) {
    ASSERT_TRUE(start());
    const int db = open();
    ASSERT_GT(db, 0);
    idb_scan_ctx* s = context(db, kBooks, 0, 1, {0x01});
    ASSERT_NE(s, nullptr);
    const std::string path = root_.file("client.log");
    FILE* log = std::fopen(path.c_str(), "w");
    ASSERT_NE(log, nullptr);
    gdebug_set_output_ex(log, 1);
    gdebug_set_flags_ex("P2I2", 0);
    EXPECT_EQ(idb_scan_seq(s, 8, area_.data()), -1);
    // CATS holds records 1 to 3, so 42 passes the argument checks and fails on the server, giving
    // the second kind of trace.
    EXPECT_EQ(idb_scan_chain(s, 0, 42, kCat, 0, nullptr, kArea, area_.data()), -1);
    // Tracing is switched off and detached before the file is closed, so the library keeps no
    // pointer to a closed stream. The checks since the redirection are EXPECTs, so a failure there
    // cannot skip this.
    gdebug_set_flags_ex("", 0);
    gdebug_set_output_ex(nullptr, 1);
    std::fclose(log);
    const std::string text = vrex_test::read_file(path);
    for (const char* line :
         {"idb_scan_seq()", " data_sz = 8", "S_BAD (-21,0), file scan_read.cpp:", "idb_scan_chain()",
          " mrecno = 42", "SCAN failure: no such master record", "status1 (17,0), file scan_call.cpp:"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

} // namespace
