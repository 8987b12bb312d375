// zvdbsrv transactions in-process: the conditions of begin, rollback, pre-commit and final commit
// for sequences of requests written out as bytes, the levels reported in [2], and the undo logs
// (nested commits hand their actions outwards, rollbacks run them newest first, a connection
// that ends rolls back what is open or prepared).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zvdbsrv/session.h"
#include "zvdbsrv/state.h"
#include "zvdbsrv/trans.h"
#include "zvdbsrv/trans_log.h"

namespace {

int32_t le32(const uint8_t* p) {
    return static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 |
                                uint32_t{p[3]} << 24);
}

struct Reply {
    int32_t cond = -999, levels = -999;
};

class TxServer {
  public:
    TxServer() {
        shared_.codec.reset(Buffer_New());
        conn_.handshaken = true;
        conn_.id = next_id_++;
    }
    ~TxServer() { zv_tx_conn_ended(conn_.id); }

    // Sends a class 3 request with code and field bytes; the reply's [0] and [2].
    Reply send(uint8_t code, std::vector<uint8_t> fields) {
        std::vector<uint8_t> body = {++req_, 0, 3, 0, code, 0};
        body.insert(body.end(), fields.begin(), fields.end());
        conn_.out.clear();
        zv_handle_frame(shared_, conn_, body.data(), static_cast<uint32_t>(body.size()));
        Reply r;
        // Frame: u32 length, u16 id, u16 status 0, u16 mask, then ten i32.
        if (conn_.out.size() != 4 + 4 + 2 + 40 || conn_.out[6] != 0 || conn_.out[7] != 0)
            return r;
        r.cond = le32(&conn_.out[10]);
        r.levels = le32(&conn_.out[18]);
        return r;
    }
    Reply begin(uint8_t level, uint8_t id) { return send(15, {1, level, id, 0, 0, 0, 1, 0, 0}); }
    Reply rollback(uint8_t mode, uint8_t levels, uint8_t id) { return send(16, {mode, levels, id, 0, 0, 0}); }
    Reply precommit(uint8_t mode, uint8_t levels) { return send(17, {mode, levels}); }
    Reply final_commit() { return send(18, {}); }
    ZvConn& conn() { return conn_; }

  private:
    static inline uint32_t next_id_ = 1000;
    ZvShared shared_;
    ZvConn conn_;
    uint8_t req_ = 0;
};

TEST(TxServer, Conditions) {
    TxServer s;
    struct Step {
        char what; // b begin, r rollback, p pre-commit, f final commit
        uint8_t a, b, c;
        int32_t cond, levels;
    } steps[] = {
        {'p', 1, 0, 0, 33, 0},                                                   // nothing open
        {'r', 1, 0, 0, 33, 0},   {'f', 0, 0, 0, 33, 0},  {'b', 1, 0, 0, 34, 0},  // level 1 while none is open
        {'b', 0, 10, 0, 0, 1},   {'b', 1, 11, 0, 0, 2},  {'b', 1, 12, 0, 34, 2}, // level repeated
        {'p', 1, 1, 0, 34, 2}, // client thinks one level is open
        {'p', 7, 2, 0, -31, 2},  {'r', 4, 2, 0, -31, 2}, {'r', 1, 2, 10, -21, 2}, // mode 1 names the outer id
        {'r', 2, 2, 99, -21, 2},                                                  // unknown id
        {'r', 3, 2, 10, -21, 2},                                                  // mode 3 takes no id
        {'b', 2, 12, 0, 0, 3},   {'r', 2, 3, 11, 0, 1},                           // down to below id 11
        {'p', 1, 1, 0, 0, 0},                                                     // outermost: prepared
        {'p', 1, 0, 0, 33, 0},   {'f', 0, 0, 0, 0, 0},   {'f', 0, 0, 0, 33, 0},   // nothing prepared any more
        {'b', 0, 13, 0, 0, 1},   {'p', 12, 1, 0, 0, 0},                           // combined
        {'f', 0, 0, 0, 33, 0},
    };
    int n = 0;
    for (const Step& st : steps) {
        Reply r;
        switch (st.what) {
        case 'b':
            r = s.begin(st.a, st.b);
            break;
        case 'r':
            r = s.rollback(st.a, st.b, st.c);
            break;
        case 'p':
            r = s.precommit(st.a, st.b);
            break;
        default:
            r = s.final_commit();
            break;
        }
        EXPECT_EQ(r.cond, st.cond) << "step " << n;
        EXPECT_EQ(r.levels, st.levels) << "step " << n;
        ++n;
    }
}

TEST(TxServer, NestingLimit) {
    TxServer s;
    for (uint8_t i = 0; i < ZV_TX_MAX_LEVELS; ++i)
        ASSERT_EQ(s.begin(i, static_cast<uint8_t>(10 + i)).cond, 0);
    Reply r = s.begin(ZV_TX_MAX_LEVELS, 99);
    EXPECT_EQ(r.cond, 32);
    EXPECT_EQ(r.levels, ZV_TX_MAX_LEVELS);
    EXPECT_EQ(s.rollback(3, ZV_TX_MAX_LEVELS, 0).levels, 0);
}

TEST(TxServer, MalformedRequestsAreRefused) {
    const struct {
        uint8_t code;
        std::vector<uint8_t> fields;
    } cases[] = {
        {15, {1, 0}},                         // short
        {15, {1, 0, 10, 0, 0, 0}},            // comment missing
        {15, {1, 0, 10, 0, 0, 0, 9, 0, 'a'}}, // comment count beyond the body
        {16, {1, 0}},
        {16, {1, 0, 0, 0, 0, 0, 0}}, // a byte too many
        {17, {1}},
        {17, {1, 0, 0}},
        {18, {0}},
    };
    for (const auto& c : cases) {
        TxServer s;
        Reply r = s.send(c.code, c.fields);
        EXPECT_EQ(r.cond, -999) << "code " << int(c.code);
        EXPECT_TRUE(s.conn().closing) << "code " << int(c.code);
        EXPECT_EQ(zv_tx_level(s.conn().id), 0);
    }
}

TEST(TxStack, UndoOrderAcrossLevels) {
    std::string log;
    auto note = [&log](char c) { return [&log, c] { log += c; }; };
    struct Case {
        const char* script; // b begin, u<c> undo action, c commit inner, C commit all, r rollback inner, R
                            // all, F final, A abandon
        const char* undone;
    } cases[] = {
        {"buaubbucr", "c"},               // only the innermost level's action
        {"buaubucrR", "cba"},             // newest first
        {"buaubucR", "cba"},              // committed inner level's actions belong to the outer one
        {"buaCF", ""},                    // final commit forgets
        {"buaCA", "a"},                   // prepared work is rolled back when the connection ends
        {"buabubA", "ba"},    {"ua", ""}, // outside a transaction nothing is kept
    };
    for (const Case& c : cases) {
        log.clear();
        ZvTxStack tx;
        uint32_t id = 10;
        for (const char* p = c.script; *p; ++p) {
            switch (*p) {
            case 'b':
                tx.begin(id++);
                break;
            case 'u':
                tx.add_undo(note(*++p));
                break;
            case 'c':
                tx.commit(1, false);
                break;
            case 'C':
                tx.commit(tx.level(), false);
                break;
            case 'r':
                tx.rollback_to(tx.level() - 1);
                break;
            case 'R':
                tx.rollback_to(0);
                break;
            case 'F':
                tx.finish_prepared();
                break;
            case 'A':
                tx.abandon();
                break;
            }
        }
        EXPECT_EQ(log, c.undone) << c.script;
    }
}

TEST(TxServer, ConnectionEndRollsBack) {
    int undone = 0;
    {
        TxServer s;
        ASSERT_EQ(s.begin(0, 10).cond, 0);
        zv_tx_add_undo(s.conn().id, [&undone] { ++undone; });
        ASSERT_EQ(s.begin(1, 11).cond, 0);
        zv_tx_add_undo(s.conn().id, [&undone] { ++undone; });
        EXPECT_TRUE(zv_tx_active(s.conn().id));
        EXPECT_EQ(zv_tx_level(s.conn().id), 2);
    }
    EXPECT_EQ(undone, 2);
}

} // namespace
