// Client transactions against live zvdbsrv processes: request bytes of begin, pre-commit, final
// commit and rollback, nesting and id checks, the combined commit of one server, two-phase commit
// across three servers, refusals undone on the servers already reached, a server lost in the
// middle, and open levels replayed to a server that joins.
#include <gtest/gtest.h>

#include "dbclient/trans_test_util.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Integers travel low byte first: 0x01020304 becomes 04 03 02 01.
Bytes le32(uint32_t v) {
    return {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
            static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
}

// The level here counts from 0, so the outermost begin carries 0 and the one nested in it carries
// 1. Commit and rollback frames count from 1 instead.
Bytes begin_fields(uint8_t level, uint32_t id) {
    Bytes f = {1, level};
    Bytes i = le32(id);
    f.insert(f.end(), i.begin(), i.end());
    f.insert(f.end(), {1, 0, 0}); // empty comment
    return f;
}

// `levels` is the number of levels open before the rollback, not how many it closes. The id is
// that of the outermost level being undone, even when the caller passed 0.
Bytes rollback_fields(uint8_t mode, uint8_t levels, uint32_t id) {
    Bytes f = {mode, levels};
    Bytes i = le32(id);
    f.insert(f.end(), i.begin(), i.end());
    return f;
}

TEST_F(TxClientTest, NestingLimitAndIds) {
    start();
    idb_server* s = open(0);
    ASSERT_NE(s, nullptr);
    int32_t st[10] = {};
    // Each begin takes the next id after last_tx_id, so the expected id has to be worked out
    // before the call.
    const uint32_t first = client()->last_tx_id + 1;
    ASSERT_EQ(idb_begin(nullptr, 1, st), 0);
    EXPECT_EQ(st[5], IDB_BEGIN_INTRINSIC);
    EXPECT_EQ(st[2], 1);
    // request_id holds the id of the latest request on the connection, so it matches the last
    // frame; the frame before that has request_id - 1.
    EXPECT_EQ(frames(0).back(), frame(s->request_id, 15, begin_fields(0, first)));
    for (int i = 1; i < IDB_MAX_TX_LEVELS; ++i)
        ASSERT_EQ(idb_begin("x", 1, st), 0) << i;
    EXPECT_EQ(client()->tx_level, IDB_MAX_TX_LEVELS);
    // Ids rise by one per level, so index 19, the twentieth level, holds first + 19.
    EXPECT_EQ(client()->tx_ids[19], first + 19);
    // The frame count must not move: a begin beyond the limit is refused in the client before
    // anything is sent.
    const size_t sent = frames(0).size();
    EXPECT_EQ(idb_begin(nullptr, 1, st), -1);
    EXPECT_EQ(st[0], IDB_TX_NESTING);
    EXPECT_EQ(frames(0).size(), sent);
    EXPECT_EQ(client()->tx_level, IDB_MAX_TX_LEVELS);
}

TEST_F(TxClientTest, ClientSideChecks) {
    start();
    ASSERT_NE(open(0), nullptr);
    int32_t st[10] = {};
    struct {
        int which; // 0 begin, 1 commit, 2 rollback
        uint32_t id;
        int mode;
        int32_t cond;
    } cases[] = {
        {1, 0, 1, IDB_TX_NONE}, {2, 0, 1, IDB_TX_NONE}, {0, 0, 2, -31},
        {1, 0, 3, -31},         {2, 0, 4, -31},         {2, 0, 0, -31},
    };
    // No level is open during these calls. A commit with mode 3 still gives -31 rather than
    // IDB_TX_NONE, so the mode is checked before the nesting.
    for (const auto& c : cases) {
        int rc = c.which == 0   ? idb_begin(nullptr, c.mode, st)
                 : c.which == 1 ? idb_commit(c.mode, st)
                                : idb_rollback(c.id, c.mode, st);
        EXPECT_EQ(rc, -1);
        EXPECT_EQ(st[0], c.cond);
        EXPECT_EQ(st[8], c.mode);
    }
    ASSERT_EQ(idb_begin(nullptr, 1, st), 0);
    // With one level open, -21 answers a nonzero id in modes 1 and 3, and in mode 2 an id of 0 or
    // one that matches no open level. None of these refusals may close the level.
    EXPECT_EQ(idb_rollback(5, 1, st), -1);
    EXPECT_EQ(st[0], -21);
    EXPECT_EQ(idb_rollback(client()->tx_ids[0] + 100, 2, st), -1);
    EXPECT_EQ(st[0], -21);
    EXPECT_EQ(idb_rollback(0, 2, st), -1);
    EXPECT_EQ(st[0], -21);
    EXPECT_EQ(idb_rollback(7, 3, st), -1);
    EXPECT_EQ(st[0], -21);
    EXPECT_EQ(client()->tx_level, 1);
}

TEST_F(TxClientTest, CombinedCommitOnOneServer) {
    start();
    idb_server* s = open(0);
    ASSERT_NE(s, nullptr);
    int32_t st[10] = {};
    ASSERT_EQ(idb_begin("one", 1, st), 0);
    ASSERT_EQ(idb_commit(1, st), 0);
    // With a single server, the outermost commit is one code 17 request with 12 in the place of
    // the mode, and no code 18 follows.
    EXPECT_EQ(frames(0).back(), frame(s->request_id, 17, {12, 1}));
    EXPECT_TRUE(requests(0, 18).empty());
    EXPECT_EQ(client()->tx_level, 0);
}

TEST_F(TxClientTest, InnerCommitAndRollbackLevels) {
    start();
    idb_server* s = open(0);
    ASSERT_NE(s, nullptr);
    int32_t st[10] = {};
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(idb_begin(nullptr, 1, st), 0);
    ASSERT_EQ(idb_commit(1, st), 0); // level 4 of 4: not the outermost, so not combined
    EXPECT_EQ(frames(0).back(), frame(s->request_id, 17, {1, 4}));
    EXPECT_EQ(client()->tx_level, 3);
    ASSERT_EQ(idb_begin(nullptr, 1, st), 0);
    // The commit left three levels and the begin made it four again. Rolling back to the second id
    // closes levels 2 to 4, so the frame says 4 and one level remains.
    const uint32_t second = client()->tx_ids[1];
    ASSERT_EQ(idb_rollback(second, 2, st), 0);
    EXPECT_EQ(frames(0).back(), frame(s->request_id, 16, rollback_fields(2, 4, second)));
    EXPECT_EQ(client()->tx_level, 1);
    ASSERT_EQ(idb_rollback(0, 1, st), 0);
    EXPECT_EQ(frames(0).back(), frame(s->request_id, 16, rollback_fields(1, 1, client()->tx_ids[0])));
    EXPECT_EQ(client()->tx_level, 0);
    EXPECT_TRUE(requests(0, 18).empty());
}

TEST_F(TxClientTest, TwoPhaseCommitAcrossThreeServers) {
    const std::vector<idb_server*> conns = start_and_open(3);
    ASSERT_EQ(conns.size(), 3u);
    int32_t st[10] = {};
    ASSERT_EQ(idb_begin(nullptr, 1, st), 0);
    ASSERT_EQ(idb_begin(nullptr, 1, st), 0);
    ASSERT_EQ(idb_commit(1, st), 0);
    // An inner commit stops after code 17 on every server; code 18 is sent only when the outermost
    // level commits.
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(requests(i, 17).back(), frame(conns[i]->request_id, 17, {1, 2})) << i;
        EXPECT_TRUE(requests(i, 18).empty()) << i;
    }
    ASSERT_EQ(idb_commit(1, st), 0);
    EXPECT_EQ(client()->tx_level, 0);
    for (size_t i = 0; i < 3; ++i) {
        ASSERT_EQ(requests(i, 17).size(), 2u);
        // Code 18 took the newest request id, so the code 17 before it has one less. The cast
        // brings the int result of the subtraction back to the 16-bit id.
        EXPECT_EQ(requests(i, 17).back(), frame(static_cast<uint16_t>(conns[i]->request_id - 1), 17, {1, 1}))
            << i;
        EXPECT_EQ(frames(i).back(), frame(conns[i]->request_id, 18, {})) << i;
    }
}

TEST_F(TxClientTest, RefusedBeginIsRolledBackOnServersReached) {
    // The fault makes class 3, code 15 answer condition 34. Because the begin gets to this server
    // last, the other one has already accepted the level and needs a rollback.
    start({"--fault", "3/15=cond:34"}); // opened first: last in the client's list
    start();
    ASSERT_NE(open(0), nullptr);
    idb_server* reached = open(1);
    ASSERT_NE(reached, nullptr);
    int32_t st[10] = {};
    const uint32_t id = client()->last_tx_id + 1;
    // A server's refusal comes back as its positive condition, not as -1.
    EXPECT_EQ(idb_begin(nullptr, 1, st), 34);
    EXPECT_EQ(st[0], 34);
    EXPECT_EQ(client()->tx_level, 0);
    EXPECT_EQ(requests(1, 15).back(),
              frame(static_cast<uint16_t>(reached->request_id - 1), 15, begin_fields(0, id)));
    EXPECT_EQ(frames(1).back(), frame(reached->request_id, 16, rollback_fields(1, 1, id)));
    EXPECT_FALSE(reached->dead);
}

TEST_F(TxClientTest, NoTransactionCapability) {
    // 0x10 is the fixture's 0x12 without the 0x02 bit. Naming the setting keeps start() from
    // adding its default.
    start({"--capabilities", "0x10"});
    ASSERT_NE(open(0), nullptr);
    // Filling with 9 shows that begin writes all ten elements, zeros included.
    int32_t st[10] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
    const uint32_t id = client()->last_tx_id + 1;
    ASSERT_EQ(idb_begin(nullptr, 1, st), 0);
    const int32_t want[10] = {0, static_cast<int32_t>(id), 1, 0, 0, 0, 0, 0, 1, 0};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(st[i], want[i]) << i;
    EXPECT_TRUE(requests(0, 15).empty());
    // The level is counted in the client even though no server heard of it, so it still has to be
    // closed.
    ASSERT_EQ(idb_commit(2, st), 0);
    EXPECT_EQ(client()->tx_level, 0);
    EXPECT_TRUE(requests(0, 17).empty());
}

TEST_F(TxClientTest, ServerLostMidTransaction) {
    const std::vector<idb_server*> conns = start_and_open(3);
    ASSERT_EQ(conns.size(), 3u);
    int32_t st[10] = {};
    ASSERT_EQ(idb_begin(nullptr, 1, st), 0);
    const uint32_t id = client()->tx_ids[0];
    // Stopping the server between the calls means the client first meets the loss during the
    // rollback.
    servers_[1]->stop();
    // The rollback reaches every live server, drops the lost one and reports its failure.
    EXPECT_EQ(idb_rollback(0, 1, st), -1);
    EXPECT_EQ(st[0], S_REMOTE);
    EXPECT_TRUE(conns[1]->dead);
    EXPECT_EQ(client()->tx_level, 0);
    for (size_t i : {0u, 2u})
        EXPECT_EQ(frames(i).back(), frame(conns[i]->request_id, 16, rollback_fields(1, 1, id)));
    // Later transactions go on with the live servers.
    ASSERT_EQ(idb_begin(nullptr, 1, st), 0);
    ASSERT_EQ(idb_commit(1, st), 0);
    // Two live servers remain, so the commit still takes both phases and ends with code 18.
    for (size_t i : {0u, 2u})
        EXPECT_EQ(frames(i).back(), frame(conns[i]->request_id, 18, {}));
}

TEST_F(TxClientTest, FailedFinalCommitReachesTheOthers) {
    start();
    // Code 17 succeeds everywhere and the connection drops only at code 18. The faulty server is
    // the middle one, so a live server comes after it whichever way the list is walked.
    start({"--fault", "3/18=drop"});
    start();
    std::vector<idb_server*> conns;
    for (size_t i = 0; i < 3; ++i) {
        conns.push_back(open(i));
        ASSERT_NE(conns.back(), nullptr);
    }
    int32_t st[10] = {};
    ASSERT_EQ(idb_begin(nullptr, 1, st), 0);
    EXPECT_EQ(idb_commit(2, st), -1);
    EXPECT_EQ(st[0], S_REMOTE);
    EXPECT_EQ(st[9], IDB_SUB_RECV);
    EXPECT_EQ(client()->tx_level, 0);
    EXPECT_TRUE(conns[1]->dead);
    for (size_t i : {0u, 2u})
        EXPECT_EQ(frames(i).back(), frame(conns[i]->request_id, 18, {})) << i;
}

TEST_F(TxClientTest, OpenLevelsReplayedToJoiningServer) {
    start();
    start();
    ASSERT_NE(open(0), nullptr);
    int32_t st[10] = {};
    ASSERT_EQ(idb_begin("outer", 1, st), 0);
    ASSERT_EQ(idb_begin("inner", 1, st), 0);
    const uint32_t a = client()->tx_ids[0], b = client()->tx_ids[1];
    // Opening the connection sends the begins for both open levels, outermost first, with their
    // original ids.
    idb_server* late = open(1);
    ASSERT_NE(late, nullptr);
    auto begins = requests(1, 15);
    ASSERT_EQ(begins.size(), 2u);
    EXPECT_EQ(begins[0], frame(static_cast<uint16_t>(late->request_id - 1), 15, begin_fields(0, a)));
    // The replayed begin has an empty comment, although the level was opened as "inner".
    EXPECT_EQ(begins[1], frame(late->request_id, 15, begin_fields(1, b)));
    ASSERT_EQ(idb_commit(2, st), 0);
    EXPECT_EQ(frames(1).back(), frame(late->request_id, 18, {}));
    // Mode 2 closes both levels at once: the frame carries mode 2 and the two open levels, then
    // code 18 finishes.
    EXPECT_EQ(requests(1, 17).back(), frame(static_cast<uint16_t>(late->request_id - 1), 17, {2, 2}));
}

} // namespace
