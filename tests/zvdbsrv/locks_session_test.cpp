// zvdbsrv locks in-process, two or three connections on one database, requests written out as
// bytes: the conflict conditions by what is held and what is asked, a connection's own locks,
// a waiting request parked without a reply and answered when the lock is released or its holder
// ends, deadlock between two connections, unlock by set and by descriptor, descriptor checks,
// writes refused under another connection's locks, and a bounded fuzz loop over descriptor
// requests.
#include <random>

#include "locks_test_util.h"

namespace {

using namespace locks_test;

// The conditions follow the level at which the two locks meet: 20 when either side is the whole
// database, 22 when a held lock covers the set asked for, 23 when only entries of that set are
// held, 24 when the entries lie under different items, and 25 when ranges of one item share a
// value, as <= 5 and >= 5 share 5. The -1 and 1 case needs a signed comparison: the bytes of -1
// are ff ff ff ff and would sort above those of 1, making the ranges overlap.
TEST(LockSession, ConflictsBetweenConnections) {
    const struct {
        const char* what;
        Bytes held, asked; // 3/4 fields of A's lock, then of B's conditional lock
        int32_t cond;
    } cases[] = {
        {"database held, set asked", db_mode(2), set_mode(4, 1), 20},
        {"set held, database asked", set_mode(4, 1), db_mode(12), 20},
        {"descriptor held, database asked", list_mode(6, {desc(2)}), db_mode(2), 20},
        {"same set", set_mode(4, 1), set_mode(14, 1), 22},
        {"other set", set_mode(4, 1), set_mode(4, 2), 0},
        {"all sets held", list_mode(6, {desc(0)}), set_mode(4, 2), 22},
        {"set held through item @", list_mode(6, {desc(1, 0)}), set_mode(4, 1), 22},
        {"set held, entries asked", set_mode(4, 1), list_mode(6, {desc(1, 3, "= ", num(5))}), 22},
        {"entries held, set asked", list_mode(6, {desc(1, 3, "= ", num(5))}), set_mode(4, 1), 23},
        {"entries under another item", list_mode(6, {desc(1, 3, "= ", num(5))}),
         list_mode(6, {desc(1, 2, "EQ", text("ANN     "))}), 24},
        {"overlapping ranges", list_mode(6, {desc(1, 3, "<=", num(5))}),
         list_mode(6, {desc(1, 3, "ge", num(5))}), 25},
        {"equal values", list_mode(6, {desc(1, 2, "= ", text("ANN     "))}),
         list_mode(16, {desc(1, 2, " =", text("ANN     "))}), 25},
        {"ranges apart by number, not by bytes", list_mode(6, {desc(1, 3, "LE", num(-1))}),
         list_mode(6, {desc(1, 3, ">=", num(1))}), 0},
        {"different values", list_mode(6, {desc(1, 3, "= ", num(7))}),
         list_mode(6, {desc(1, 3, "= ", num(8))}), 0},
        {"entries of another set", list_mode(6, {desc(1, 3, "= ", num(7))}),
         list_mode(6, {desc(2, 4, "= ", Bytes{7, 0})}), 0},
        {"second descriptor conflicts", list_mode(6, {desc(2)}), list_mode(6, {desc(1), desc(2)}), 22},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        LockServer s;
        ZvConn& a = s.connect();
        ZvConn& b = s.connect();
        ASSERT_EQ(s.lock(a, k.held), 0);
        EXPECT_EQ(s.lock(b, k.asked), k.cond);
        if (k.cond == 0) {
            // The grant must have left a real lock behind, so the same request from A now fails.
            // Only "not 0" is checked because the condition depends on the kind of lock B got, 22
            // for a set and 25 for entries.
            EXPECT_NE(s.lock(a, k.asked), 0) << "granted to b";
        } else {
            EXPECT_EQ(s.lock(a, k.asked), 0) << "a connection's own locks never conflict";
        }
    }
}

// The modes asked here wait instead of failing, so B's request produces no output until A's side
// changes. The cases pair different levels on purpose: a database unlock also frees a set lock,
// and a database close or a lost connection frees whatever A held.
TEST(LockSession, WaitingLockIsAnsweredWhenReleased) {
    const struct {
        const char* what;
        Bytes held, asked;
        uint8_t code; // A's releasing request: 5 unlock, 2 close; 0: A's connection ends
        Bytes release;
    } cases[] = {
        {"database unlock", set_mode(3, 1), set_mode(3, 1), 5, db_mode(1)},
        {"set unlock", set_mode(3, 1), db_mode(11), 5, set_mode(3, 1)},
        {"descriptor unlock", list_mode(5, {desc(1, 3, "= ", num(4))}),
         list_mode(15, {desc(1, 3, "<=", num(9))}), 5, list_mode(5, {desc(1, 3, "= ", num(4))})},
        {"database close", list_mode(5, {desc(0)}), set_mode(3, 2), 2, {1, 0, 1, 0, 0}},
        {"connection end", db_mode(1), set_mode(13, 2), 0, {}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        LockServer s;
        ZvConn& a = s.connect();
        ZvConn& b = s.connect();
        ASSERT_EQ(s.lock(a, k.held), 0);
        EXPECT_TRUE(s.send(b, 4, k.asked).empty());
        // Saved now because each later send raises the counter. B's request is number 2, A's
        // repeated lock 3 and its release 4, yet the late reply must carry 2.
        const uint8_t waiting_id = s.last_id();
        EXPECT_TRUE(b.waiting);
        // A waiter in the queue does not hold up the holder's own repeat. The single release
        // further down still frees the lock, so repeated locks are not counted.
        EXPECT_EQ(s.lock(a, k.held), 0) << "a lock taken twice";
        EXPECT_TRUE(LockServer::take(b).empty());
        // Dropping destroys A's connection object, so the reference must not be used after this;
        // the check at the end therefore needs a third connection.
        if (k.code == 0)
            s.drop(a);
        else
            EXPECT_EQ(LockServer::parse(s.send(a, k.code, k.release)).cond, 0);
        // The reply was written to B's output while A's request or end was being handled, so it is
        // collected without sending anything for B.
        const Reply r = LockServer::parse(LockServer::take(b));
        EXPECT_EQ(r.id, waiting_id);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.cond, 0);
        EXPECT_FALSE(b.waiting);
        ZvConn& c = s.connect();
        // The mode asked is a waiting one, so C gets no reply at all; parsing the empty output
        // leaves the condition at -999, which counts as "not 0" here.
        EXPECT_NE(s.lock(c, k.asked), 0) << "b holds it now";
    }
}

TEST(LockSession, DeadlockBetweenTwoConnections) {
    LockServer s;
    ZvConn& a = s.connect();
    ZvConn& b = s.connect();
    ZvConn& c = s.connect();
    ASSERT_EQ(s.lock(a, set_mode(3, 1)), 0);
    ASSERT_EQ(s.lock(b, set_mode(3, 2)), 0);
    EXPECT_TRUE(s.send(c, 4, set_mode(3, 1)).empty()); // c waits for a: no cycle
    EXPECT_TRUE(s.send(a, 4, set_mode(3, 2)).empty()); // a waits for b
    // The request that would close the cycle is answered at once instead of being parked. B keeps
    // set 2 after the refusal, which is why A is still waiting on the next line.
    EXPECT_EQ(s.lock(b, set_mode(3, 1)), -35);         // b would wait for a and c: a cycle through a
    EXPECT_TRUE(LockServer::take(a).empty());
    EXPECT_EQ(s.unlock(b, db_mode(1)), 0); // b gives up: a gets set 2
    EXPECT_EQ(LockServer::parse(LockServer::take(a)).cond, 0);
    // A gained set 2 but still holds set 1, so C stays parked until A unlocks everything.
    EXPECT_TRUE(LockServer::take(c).empty());
    EXPECT_EQ(s.unlock(a, db_mode(1)), 0);
    EXPECT_EQ(LockServer::parse(LockServer::take(c)).cond, 0);
}

TEST(LockSession, RefusedRequests) {
    const struct {
        const char* what;
        // The length cases bend one number at a time. A plain set descriptor takes 4 + 16 = 20
        // bytes, so a stated 24 runs past the list, while 28 fits the added blanks but leaves only
        // 8 bytes for a 16-byte item field.
        Bytes fields;
        int32_t cond;
    } cases[] = {
        {"mode 7", db_mode(7), -31},
        {"mode 0", db_mode(0), -31},
        {"set 0", set_mode(4, 0), -21},
        {"set 3", set_mode(4, 3), -21},
        {"total length differs", list_mode(6, {desc(1)}, 4), -122},
        {"descriptor longer than the list", list_mode(6, {desc(1, -1, nullptr, {}, 24)}), -122},
        {"descriptor of 8 bytes", list_mode(6, {desc(1, -1, nullptr, {}, 8)}), -124},
        {"length 28", list_mode(6, {cat({desc(1, -1, nullptr, {}, 28), Bytes(8, ' ')})}), -122},
        {"set 9", list_mode(6, {desc(9)}), -125},
        {"item 9", list_mode(6, {desc(1, 9, "= ", num(1))}), -126},
        {"item of another set", list_mode(6, {desc(1, 4, "= ", Bytes{1, 0})}), -126},
        {"array item", list_mode(6, {desc(2, 5, "= ", text("ABCD"))}), -127},
        {"item without operator", list_mode(6, {desc(1, 3)}), -123},
        {"unknown operator", list_mode(6, {desc(1, 3, "> ", num(1))}), -123},
        {"short number", list_mode(6, {desc(1, 3, "= ", Bytes{1, 0})}), -128},
        {"item @ with a value", list_mode(6, {desc(1, 0, "= ", num(1))}), -122},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        LockServer s;
        ZvConn& a = s.connect();
        EXPECT_EQ(s.lock(a, k.fields), k.cond);
        // Unlock checks its fields as lock does and reports the same condition, even though A
        // holds nothing.
        EXPECT_EQ(s.unlock(a, k.fields), k.cond);
        ZvConn& b = s.connect();
        // A whole-database lock conflicts with a lock of any size held by A, so a grant shows that
        // nothing was left behind.
        EXPECT_EQ(s.lock(b, db_mode(2)), 0) << "a refused request leaves no lock";
    }
    LockServer s;
    ZvConn& a = s.connect();
    EXPECT_EQ(s.lock(a, list_mode(6, {})), 0);                          // an empty list locks nothing
    EXPECT_EQ(s.lock(a, {9, 0, 1}), -11);                               // no such database
    // A request too short to decode fails with frame status 2 and has no status block, unlike the
    // cases above, which are decoded and refused with a condition.
    EXPECT_EQ(LockServer::parse(s.send(a, 4, {1, 0, 3, 1})).status, 2); // set number cut short
}

// An update is checked against both the old and the new value: moving N from 7 to 5 is refused by
// a lock on either, while the put sees only 5 and the delete only 7. The short name "CY" still
// matches because the comparison treats it as blank-padded to the item's 8 bytes.
TEST(LockSession, WritesUnderAnotherConnectionsLockAreRefused) {
    const struct {
        const char* what;
        Bytes held;               // A's lock
        int32_t put, update, del; // B's put of ANN/5, update of CY/7 to N 5, delete of CY/7
    } cases[] = {
        {"database", db_mode(2), -12, -12, -12},
        {"the set", set_mode(4, 1), -12, -12, -12},
        {"all sets", list_mode(6, {desc(0)}), -12, -12, -12},
        {"another set", set_mode(4, 2), 0, 0, 0},
        {"the new value", list_mode(6, {desc(1, 3, "= ", num(5))}), -12, -12, 0},
        {"the old value", list_mode(6, {desc(1, 3, "= ", num(7))}), 0, -12, -12},
        {"a range below", list_mode(6, {desc(1, 3, "<=", num(4))}), 0, 0, 0},
        {"a range from the value", list_mode(6, {desc(1, 3, ">=", num(5))}), -12, -12, -12},
        {"a name given shorter than the item", list_mode(6, {desc(1, 2, "= ", text("CY"))}), 0, -12, -12},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        LockServer s;
        ZvConn& a = s.connect();
        ZvConn& b = s.connect();
        // Written before the lock and first in the set, so it is record 1, the number the get
        // below relies on.
        ASSERT_EQ(LockServer::parse(s.send(a, 6, customer_write("CY  ", "CY      ", 7))).cond, 0);
        ASSERT_EQ(s.lock(a, k.held), 0);
        EXPECT_EQ(LockServer::parse(s.send(a, 6, customer_write("AL  ", "AL      ", 5))).cond, 0)
            << "own locks allow";
        EXPECT_EQ(LockServer::parse(s.send(b, 6, customer_write("ANN ", "ANN     ", 5))).cond, k.put);
        // Update and delete carry no record number and act on the connection's current record,
        // which this get sets. It must succeed in every case, since A's locks refuse writes but
        // not reads.
        ASSERT_EQ(LockServer::parse(s.send(b, 8, customer_get(1))).cond, 0);
        EXPECT_EQ(LockServer::parse(s.send(b, 9, customer_write("CY  ", "CY      ", 5))).cond, k.update);
        if (k.update == 0) {
            // Puts N back to 7 so that the delete is judged on the value its column assumes.
            ASSERT_EQ(LockServer::parse(s.send(b, 9, customer_write("CY  ", "CY      ", 7))).cond, 0);
        }
        EXPECT_EQ(LockServer::parse(s.send(b, 10, {1, 0, 1, 0, 1})).cond, k.del);
    }
}

TEST(LockSession, DamagedDescriptorRequestsAreAnswered) {
    const Bytes valid = list_mode(6, {desc(1, 3, "<=", num(5)), desc(2), desc(0, 0)});
    // The fixed seed repeats the same rounds on each run, so a reported round number can be
    // reproduced.
    std::mt19937 rng(4);
    for (int round = 0; round < 2000; ++round) {
        LockServer s;
        ZvConn& a = s.connect();
        Bytes f = valid;
        // The count, 1 to 4, is drawn once in the initializer; in the condition it would be drawn
        // again on each pass.
        for (int i = 0, n = 1 + static_cast<int>(rng() % 4); i < n; ++i)
            f[rng() % f.size()] = static_cast<uint8_t>(rng());
        // Cutting comes after the overwriting because it can leave the request empty, and the
        // modulo above needs a size above zero.
        if (rng() % 4 == 0)
            f.resize(rng() % f.size());
        const Reply r = LockServer::parse(s.send(a, 4, f));
        // With no second connection nothing can make the request wait, even if the mode byte turns
        // into a waiting one, so a reply is always due. A missing reply parses as status -1 and
        // fails here.
        EXPECT_TRUE(r.status == 2 || (r.status == 0 && r.cond != -999)) << round;
    }
}

} // namespace
