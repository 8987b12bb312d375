// Record store: numbering and slot reuse, serial and directed reads, master keys, conditions of
// put, update and delete, independent cursors, and the memory bound on slots.
#include <algorithm>
#include <cstring>
#include <string>

#include "store_test_util.h"

using StoreRecords = StoreFixture;

TEST_F(StoreRecords, SerialReadsBothWaysEndWithEndOfFile) {
    for (const char* c : {"A1|Ann", "B2|Bob", "C3|Cy"})
        put_ok(kCustomers, c);
    // Closing the set drops the cursor's position, so the next serial read starts from an end of
    // the set and not from where the puts left it.
    store->close_set(cur, kCustomers);
    int32_t end = 0;
    EXPECT_EQ(walk(kCustomers, ZV_GET_SERIAL_FWD, &end), (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(end, IDB_END_OF_FILE);
    // The forward walk ran off the end; without this second close, the backward walk would depend
    // on where that left the position.
    store->close_set(cur, kCustomers);
    EXPECT_EQ(walk(kCustomers, ZV_GET_SERIAL_BACK, &end), (std::vector<uint32_t>{3, 2, 1}));
    EXPECT_EQ(end, IDB_END_OF_FILE);
}

TEST_F(StoreRecords, DirectedReadConditionsAndPositionOnMissingRecord) {
    put_ok(kCustomers, "A1|Ann");
    put_ok(kCustomers, "B2|Bob");
    put_ok(kCustomers, "C3|Cy");
    ASSERT_EQ(directed(kCustomers, 2), 0);
    // remove takes no record number: it deletes the cursor's current record, which the directed
    // read above has just set. This leaves a hole at 2 between live records 1 and 3.
    ASSERT_EQ(store->remove(cur, kCustomers), 0);
    struct Case {
        uint32_t recno;
        int32_t cond;
    };
    for (const Case& c :
         {Case{0, IDB_DIRECTED_BEGIN}, Case{2, IDB_NO_ENTRY}, Case{4, IDB_DIRECTED_END}, Case{3, 0}}) {
        ZvRead r;
        EXPECT_EQ(store->get(cur, kCustomers, ZV_GET_DIRECTED, c.recno, nullptr, 0, r), c.cond) << c.recno;
        if (c.cond == 0) {
            EXPECT_EQ(r.recno, c.recno);
            // 14 bytes is the whole CUSTOMERS record: 4 of CUST and 10 of NAME.
            EXPECT_EQ(std::memcmp(r.data, rec(kCustomers, "C3|Cy").data(), 14), 0);
        }
    }
    // A directed read of a missing record still moves the position: serial goes on from there.
    EXPECT_EQ(directed(kCustomers, 2), IDB_NO_ENTRY);
    // The loop above ended on record 3. Had the failed read of 2 left the position there, this
    // walk would be empty.
    EXPECT_EQ(walk(kCustomers, ZV_GET_SERIAL_FWD), (std::vector<uint32_t>{3}));
}

TEST_F(StoreRecords, FreedSlotsAreReusedLastFreedFirst) {
    for (const char* c : {"A1", "B2", "C3", "D4"})
        put_ok(kCustomers, c);
    ASSERT_EQ(directed(kCustomers, 2), 0);
    ASSERT_EQ(store->remove(cur, kCustomers), 0);
    ASSERT_EQ(directed(kCustomers, 4), 0);
    ASSERT_EQ(store->remove(cur, kCustomers), 0);
    // Slot 2 was freed first and 4 last, so 4 is handed out before 2. With no free slot left, the
    // next put extends the set to 5.
    EXPECT_EQ(put_ok(kCustomers, "E5"), 4u);
    EXPECT_EQ(put_ok(kCustomers, "F6"), 2u);
    EXPECT_EQ(put_ok(kCustomers, "G7"), 5u);
    EXPECT_EQ(store->live_records(kCustomers), 5u);
}

TEST_F(StoreRecords, PutConditions) {
    put_ok(kCustomers, "A1|Ann");
    // In a row, at is the wanted record number, and 0 lets the store choose one.
    struct Case {
        int set;
        const char* line;
        uint32_t at;
        int32_t cond;
    };
    const Case cases[] = {
        {kCustomers, "A1|Again", 0, ZV_COND_DUPLICATE}, // key exists
        {kCustomers, "Z9|Zed", 1, ZV_COND_DUPLICATE},   // number in use
        {kCustomers, "Z9|Zed", 7, IDB_DIRECTED_END},    // beyond capacity 6
        {kOrders, "5|NONE|1|1|x", 0, IDB_NO_ENTRY},     // no such customer (manual master)
    };
    for (const Case& c : cases) {
        EXPECT_EQ(put(c.set, c.line, c.at), c.cond) << c.line;
    }
    // Refused puts must leave no trace, neither in their own set nor in the masters of their
    // paths.
    EXPECT_EQ(store->live_records(kCustomers), 1u);
    EXPECT_EQ(store->live_records(kOrders), 0u);
    EXPECT_EQ(store->live_records(kOrdNos), 0u); // the refused detail created no automatic master
    // A put at a given number leaves the numbers below it free for later puts.
    EXPECT_EQ(put(kCustomers, "Q5|Q", 5), 0);
    // Slots 2, 3 and 4 lie free below record 5, and the highest is taken first.
    EXPECT_EQ(put_ok(kCustomers, "R6"), 4u);
    // Records 1, 5 and 4 are in use, so three more puts bring the set to its capacity of 6 and the
    // one after them finds no room.
    for (int i = 0; i < 3; ++i)
        put_ok(kCustomers, std::string("S") + char('0' + i));
    EXPECT_EQ(put(kCustomers, "T0"), ZV_COND_SET_FULL);
}

TEST_F(StoreRecords, AMemoryBoundCapsTheSlotsAndTheirRecords) {
    // The bound is met by the slots a full database holds, whatever its sets.
    constexpr uint64_t kBytes = 64 * 1024;
    const uint64_t limit = store->slots_within(kBytes);
    // Guards against a trivial pass: with a tiny limit the checks below would say little.
    ASSERT_GT(limit, 10u);
    store->set_slot_limit(limit);
    uint64_t made = 0;
    int32_t cond = 0;
    // The count of 100000 only stops the test from running on if the limit is not applied; the
    // expected way out is the condition. Each number makes a new key, so a duplicate can't end the
    // loop early.
    for (int i = 0; i < 100000 && cond == 0; ++i) {
        cond = put(kOrdNos, std::to_string(i));
        made += cond == 0 ? 1 : 0;
    }
    EXPECT_EQ(cond, ZV_COND_SET_FULL);
    EXPECT_EQ(made, limit);
    int record = 0;
    for (const ZvSet& set : schema.sets)
        record = std::max(record, set.record_length);
    // Counts three pointers and the widest record for each slot. The widest is ORDERS with
    // 4+4+4+2+20 = 34 bytes, so with 8-byte pointers a slot takes 58 bytes and 65536 bytes allow
    // at most 1129 slots.
    EXPECT_LE(made * (sizeof(void*) * 3 + static_cast<uint64_t>(record)), kBytes);
    // Even a budget of nothing yields a limit of at least one slot.
    EXPECT_GE(store->slots_within(0), 1u);
}

TEST_F(StoreRecords, KeyReadFindsMasterAndChecksKeyLength) {
    put_ok(kCustomers, "A1|Ann");
    const uint32_t b = put_ok(kCustomers, "B2|Bob");
    put_ok(kOrders, "1|B2|5|1|x");
    put_ok(kOrders, "2|B2|6|1|y");
    ZvRead r;
    const std::string key = "B2  ";
    ASSERT_EQ(store->get(cur, kCustomers, ZV_GET_KEY, 0, reinterpret_cast<const uint8_t*>(key.data()), 4, r),
              0);
    EXPECT_EQ(r.recno, b);
    // A master read also reports the length of its chain, here the two orders put for B2.
    EXPECT_EQ(r.chain_count, 2);
    EXPECT_EQ(key_read("B3  "), IDB_NO_ENTRY);
    // The same key given with 3 bytes instead of CUST's 4 finds nothing: the length must match,
    // and a prefix is no match.
    EXPECT_EQ(store->get(cur, kCustomers, ZV_GET_KEY, 0, reinterpret_cast<const uint8_t*>(key.data()), 3, r),
              IDB_NO_ENTRY);
    // ORDERS is a detail set and has no key to read by; in turn, CUSTOMERS is a master and can't
    // be read along a chain.
    EXPECT_EQ(store->get(cur, kOrders, ZV_GET_KEY, 0, reinterpret_cast<const uint8_t*>(key.data()), 4, r),
              IDB_BAD_MODE);
    EXPECT_EQ(store->get(cur, kCustomers, ZV_GET_CHAIN_FWD, 0, nullptr, 0, r), IDB_BAD_MODE);
    EXPECT_EQ(store->get(cur, kCustomers, 8, 0, nullptr, 0, r), IDB_BAD_MODE);
}

TEST_F(StoreRecords, DeleteMasterWithChainsIsRefused) {
    put_ok(kCustomers, "A1|Ann");
    put_ok(kCustomers, "B2|Bob");
    const uint32_t o = put_ok(kOrders, "1|A1|5|1|x");
    ASSERT_EQ(key_read("A1  "), 0);
    // A1 still has one order in its chain, and deleting it would leave that order without a
    // master.
    EXPECT_EQ(store->remove(cur, kCustomers), ZV_COND_HAS_CHAINS);
    ASSERT_EQ(directed(kOrders, o), 0);
    ASSERT_EQ(store->remove(cur, kOrders), 0);
    // Makes A1 the current customer for the remove that follows, which succeeds now that its chain
    // is empty.
    ASSERT_EQ(key_read("A1  "), 0);
    EXPECT_EQ(store->remove(cur, kCustomers), 0);
    EXPECT_EQ(key_read("A1  "), IDB_NO_ENTRY);
    EXPECT_EQ(store->remove(cur, kCustomers), IDB_NO_ENTRY); // the current record is gone
}

TEST_F(StoreRecords, UpdateReplacesRecordButNotAMasterKey) {
    put_ok(kCustomers, "A1|Ann");
    ASSERT_EQ(directed(kCustomers, 1), 0);
    EXPECT_EQ(store->update(cur, kCustomers, rec(kCustomers, "A1|Anne").data()), 0);
    // Reads the stored bytes by record number without going through a cursor, so it checks the
    // store itself.
    EXPECT_EQ(std::memcmp(store->record(kCustomers, 1), rec(kCustomers, "A1|Anne").data(), 14), 0);
    // CUST is the key under which the master is found, so an update that changes it is refused and
    // A1 must stay reachable.
    EXPECT_EQ(store->update(cur, kCustomers, rec(kCustomers, "A2|Anne").data()), ZV_COND_KEY_CHANGE);
    EXPECT_EQ(key_read("A1  "), 0);
    store->close_set(cur, kCustomers);
    // update, like remove, needs a current record, and closing the set has taken it away.
    EXPECT_EQ(store->update(cur, kCustomers, rec(kCustomers, "A1|X").data()), IDB_NO_ENTRY);
}

TEST_F(StoreRecords, CursorsKeepTheirOwnPositions) {
    for (const char* c : {"A1", "B2", "C3"})
        put_ok(kCustomers, c);
    ZvCursor other = store->new_cursor();
    store->close_set(cur, kCustomers);
    ZvRead r;
    ASSERT_EQ(store->get(cur, kCustomers, ZV_GET_SERIAL_FWD, 0, nullptr, 0, r), 0);
    // Starts from the far end while the first cursor stands on record 1. With a shared position,
    // the next forward read would not give 2.
    ASSERT_EQ(store->get(other, kCustomers, ZV_GET_SERIAL_BACK, 0, nullptr, 0, r), 0);
    EXPECT_EQ(r.recno, 3u);
    ASSERT_EQ(store->get(cur, kCustomers, ZV_GET_SERIAL_FWD, 0, nullptr, 0, r), 0);
    EXPECT_EQ(r.recno, 2u);
    // Another cursor deleting this one's current record: a re-read reports no entry.
    ASSERT_EQ(store->get(other, kCustomers, ZV_GET_DIRECTED, 2, nullptr, 0, r), 0);
    ASSERT_EQ(store->remove(other, kCustomers), 0);
    EXPECT_EQ(store->get(cur, kCustomers, ZV_GET_REREAD, 0, nullptr, 0, r), IDB_NO_ENTRY);
    // The deleted record still marks a place: reading on from 2 gives 3.
    EXPECT_EQ(store->get(cur, kCustomers, ZV_GET_SERIAL_FWD, 0, nullptr, 0, r), 0);
    EXPECT_EQ(r.recno, 3u);
}

TEST_F(StoreRecords, PositioningModes) {
    for (const char* c : {"A1", "B2", "C3"})
        put_ok(kCustomers, c);
    struct Case {
        int mode;
        uint32_t recno;
        int32_t cond;
        uint32_t next_serial;
    };
    // Each accepted row sets the position anew, so the serial read of the row before has no effect
    // on it. In refused rows next_serial is a filler that is not looked at.
    const Case cases[] = {
        {11, 0, 0, 1},
        {12, 2, 0, 3},
        {12, 4, IDB_DIRECTED_END, 0},
        {13, 1, 0, 2},
        {13, 0, IDB_DIRECTED_BEGIN, 0},
        {21, 0, IDB_BAD_MODE, 0},
        {22, 1, IDB_BAD_MODE, 0},
    };
    for (const Case& c : cases) {
        ZvRead r;
        ASSERT_EQ(store->get(cur, kCustomers, c.mode, c.recno, nullptr, 0, r), c.cond) << c.mode;
        // These modes move the position without delivering a record.
        EXPECT_EQ(r.data, nullptr);
        if (c.cond != 0)
            continue;
        ASSERT_EQ(store->get(cur, kCustomers, ZV_GET_SERIAL_FWD, 0, nullptr, 0, r), 0) << c.mode;
        EXPECT_EQ(r.recno, c.next_serial) << c.mode;
    }
}

TEST_F(StoreRecords, PutAtARecordNumberFarBeyondTheSetIsRefused) {
    // The customer must exist, or the puts below could be refused for a missing master instead of
    // for their number.
    put_ok(kCustomers, "A1");
    // A set without a capacity: a number from a request must not make billions of slots.
    EXPECT_EQ(put(kOrders, "1|A1|1|1|x", 0x9e000007u), IDB_DIRECTED_END);
    EXPECT_EQ(put(kOrders, "1|A1|1|1|x", ZV_MAX_PUT_GAP + 2), IDB_DIRECTED_END);
    // The set is empty, so this number leaves exactly ZV_MAX_PUT_GAP free slots below it, the most
    // allowed; one more was refused above.
    EXPECT_EQ(put(kOrders, "1|A1|1|1|x", ZV_MAX_PUT_GAP + 1), 0);
    EXPECT_EQ(store->live_records(kOrders), 1u);
    EXPECT_EQ(put_ok(kOrders, "2|A1|1|1|x"), ZV_MAX_PUT_GAP); // the gaps below are free slots
}

TEST_F(StoreRecords, ResyncToANumberBeyondTheSetEndsSerialReads) {
    for (const char* c : {"A1", "B2"})
        put_ok(kCustomers, c);
    // 3 is the first number past the two records. 0xFFFFFFFF is the largest a number can be:
    // adding one to it wraps to 0, which would let a forward read start over at record 1.
    for (uint32_t far : {3u, 0xFFFFFFFFu}) {
        store->resync(cur, kCustomers, far);
        int32_t end = 0;
        EXPECT_TRUE(walk(kCustomers, ZV_GET_SERIAL_FWD, &end).empty()) << far;
        EXPECT_EQ(end, IDB_END_OF_FILE);
        // Sets the position again, since the forward walk has used it. Reading back from beyond
        // the set must begin at its last record, not step down through numbers that don't exist.
        store->resync(cur, kCustomers, far);
        EXPECT_EQ(walk(kCustomers, ZV_GET_SERIAL_BACK), (std::vector<uint32_t>{2, 1})) << far;
    }
}
