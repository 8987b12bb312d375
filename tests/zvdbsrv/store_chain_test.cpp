// Record store: chains along paths (sorted, insertion order, links), automatic masters, the
// chain a get follows, updates moving records between chains, deletion while walking a chain,
// and the full-text word list.
#include <cstring>
#include <tuple>

#include "store_test_util.h"

using StoreChains = StoreFixture;

namespace {

// Exercises the record store through one cursor, on a small database of customers, orders and
// order numbers. Orders are details on two paths: the customer must exist beforehand, while the
// order number entry is created and dropped by the store. The tests put records, place the cursor
// by a key, directed or serial read, then walk a chain and compare record numbers. Since the
// cursor keeps its position between calls, the order of the reads matters throughout. In an
// order's text form the fields start with order number, customer and sort value.
struct Links {
    uint32_t recno, prev, next;
};

} // namespace

TEST_F(StoreChains, SortedChainKeepsSortOrderAndInsertionOrderForTies) {
    put_ok(kCustomers, "A1|Ann");
    const uint32_t d30 = put_ok(kOrders, "1|A1|30|1|x");
    const uint32_t d10 = put_ok(kOrders, "2|A1|10|1|x");
    const uint32_t d20a = put_ok(kOrders, "3|A1|20|1|x");
    const uint32_t d20b = put_ok(kOrders, "4|A1|20|1|x");
    const uint32_t dm5 = put_ok(kOrders, "5|A1|-5|1|x");
    // Reading the customer makes its chain current and places the cursor before the first order,
    // so the loop below starts at the head.
    ASSERT_EQ(key_read("A1  "), 0);
    std::vector<Links> seen;
    ZvRead r;
    while (store->get(cur, kOrders, ZV_GET_CHAIN_FWD, 0, nullptr, 0, r) == 0)
        seen.push_back({r.recno, r.prev, r.next});
    const std::vector<uint32_t> order = {dm5, d10, d20a, d20b, d30};
    ASSERT_EQ(seen.size(), order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(seen[i].recno, order[i]);
        // Record number 0 marks the missing neighbour at either end of the chain.
        EXPECT_EQ(seen[i].prev, i == 0 ? 0 : order[i - 1]);
        EXPECT_EQ(seen[i].next, i + 1 == order.size() ? 0 : order[i + 1]);
    }
    int32_t end = 0;
    EXPECT_TRUE(walk(kOrders, ZV_GET_CHAIN_FWD, &end).empty());
    EXPECT_EQ(end, IDB_END_OF_CHAIN);
    // Running off the end leaves the cursor on the last record, d30, so the backward walk starts
    // with d20b.
    EXPECT_EQ(walk(kOrders, ZV_GET_CHAIN_BACK), (std::vector<uint32_t>{d20b, d20a, d10, dm5}));
}

TEST_F(StoreChains, AutomaticMasterComesAndGoesWithItsDetails) {
    put_ok(kCustomers, "A1");
    const uint32_t x = put_ok(kOrders, "7|A1|1|1|x");
    const uint32_t y = put_ok(kOrders, "7|A1|2|1|y");
    put_ok(kOrders, "8|A1|3|1|z");
    // Three orders use two order numbers, 7 and 8, and so share two automatic masters.
    EXPECT_EQ(store->live_records(kOrdNos), 2u);
    ZvRead r;
    ASSERT_EQ(store->get(cur, kOrdNos, ZV_GET_SERIAL_FWD, 0, nullptr, 0, r), 0);
    EXPECT_EQ(r.chain_count, 2);
    for (uint32_t d : {x, y}) {
        ASSERT_EQ(directed(kOrders, d), 0);
        ASSERT_EQ(store->remove(cur, kOrders), 0);
    }
    // Order 7 loses its master with its second detail; the first removal still leaves one in the
    // chain.
    EXPECT_EQ(store->live_records(kOrdNos), 1u);
    // Closing the set drops the serial position, so the next read starts from the beginning again.
    store->close_set(cur, kOrdNos);
    ASSERT_EQ(store->get(cur, kOrdNos, ZV_GET_SERIAL_FWD, 0, nullptr, 0, r), 0);
    int32_t ord = 0;
    std::memcpy(&ord, r.data, 4);
    EXPECT_EQ(ord, 8);
}

TEST_F(StoreChains, NonChainedReadFollowsTheFirstPathChain) {
    put_ok(kCustomers, "A1");
    put_ok(kCustomers, "B2");
    const uint32_t a1 = put_ok(kOrders, "1|A1|1|1|x");
    put_ok(kOrders, "2|B2|1|1|x");
    const uint32_t a2 = put_ok(kOrders, "3|A1|2|1|x");
    const uint32_t a3 = put_ok(kOrders, "4|A1|3|1|x");
    ZvRead r;
    ASSERT_EQ(store->get(cur, kOrders, ZV_GET_DIRECTED, a2, nullptr, 0, r), 0);
    // The order numbers all differ, so a chain along that path would have no neighbours; a1 and a3
    // can come only from the customer path.
    EXPECT_EQ(r.prev, a1);
    EXPECT_EQ(r.next, a3);
    EXPECT_EQ(walk(kOrders, ZV_GET_CHAIN_FWD), (std::vector<uint32_t>{a3}));
    // A key read of a master restarts the chain of that entry.
    ASSERT_EQ(key_read("A1  "), 0);
    EXPECT_EQ(walk(kOrders, ZV_GET_CHAIN_BACK), (std::vector<uint32_t>{a3, a2, a1}));
}

TEST_F(StoreChains, ChainWalkGoesOnPastADeletedRecord) {
    put_ok(kCustomers, "A1");
    std::vector<uint32_t> ds;
    for (int day = 1; day <= 4; ++day)
        ds.push_back(put_ok(kOrders, "9|A1|" + std::to_string(day) + "|1|x"));
    ASSERT_EQ(key_read("A1  "), 0);
    std::vector<uint32_t> deleted;
    ZvRead r;
    // The step after a removal must use the next record remembered by the cursor, since the
    // current one is gone. Day 1 is read and removed, then day 2 is still found, and so on to day
    // 4.
    while (store->get(cur, kOrders, ZV_GET_CHAIN_FWD, 0, nullptr, 0, r) == 0) {
        deleted.push_back(r.recno);
        ASSERT_EQ(store->remove(cur, kOrders), 0);
    }
    EXPECT_EQ(deleted, ds);
    EXPECT_EQ(store->live_records(kOrders), 0u);
    // All four orders had number 9, so its automatic master goes with the last of them.
    EXPECT_EQ(store->live_records(kOrdNos), 0u);
    ASSERT_EQ(key_read("A1  "), 0);
    EXPECT_EQ(store->remove(cur, kCustomers), 0); // its chains are empty now
}

TEST_F(StoreChains, UpdateMovesRecordBetweenChainsAndWithinSortOrder) {
    put_ok(kCustomers, "A1");
    put_ok(kCustomers, "B2");
    const uint32_t a = put_ok(kOrders, "1|A1|10|1|x");
    const uint32_t b = put_ok(kOrders, "2|A1|20|1|x");
    const uint32_t c = put_ok(kOrders, "3|B2|15|1|x");
    // Sort item change: a moves behind b in A1's chain.
    ASSERT_EQ(directed(kOrders, a), 0);
    // The sort value rises from 10 to 25, past the 20 of b.
    ASSERT_EQ(store->update(cur, kOrders, rec(kOrders, "1|A1|25|1|x").data()), 0);
    ASSERT_EQ(key_read("A1  "), 0);
    EXPECT_EQ(walk(kOrders, ZV_GET_CHAIN_FWD), (std::vector<uint32_t>{b, a}));
    // Search item change on both paths: b moves to B2's chain and to a new automatic master; its
    // old automatic master entry (order 2) goes away.
    ASSERT_EQ(directed(kOrders, b), 0);
    // The new sort value 12 puts b ahead of c, which has 15.
    ASSERT_EQ(store->update(cur, kOrders, rec(kOrders, "5|B2|12|1|x").data()), 0);
    ASSERT_EQ(key_read("A1  "), 0);
    EXPECT_EQ(walk(kOrders, ZV_GET_CHAIN_FWD), (std::vector<uint32_t>{a}));
    ASSERT_EQ(key_read("B2  "), 0);
    EXPECT_EQ(walk(kOrders, ZV_GET_CHAIN_FWD), (std::vector<uint32_t>{b, c}));
    EXPECT_EQ(store->live_records(kOrdNos), 3u); // orders 1, 3, 5
    // A move to a missing manual master is refused and changes nothing.
    ASSERT_EQ(directed(kOrders, c), 0);
    // Customer C3 was never put, and customers are not created automatically.
    EXPECT_EQ(store->update(cur, kOrders, rec(kOrders, "3|C3|15|1|x").data()), IDB_NO_ENTRY);
    ASSERT_EQ(key_read("B2  "), 0);
    // Finding c still in its old place shows that the refusal came without unlinking it first.
    EXPECT_EQ(walk(kOrders, ZV_GET_CHAIN_FWD), (std::vector<uint32_t>{b, c}));
}

TEST_F(StoreChains, ResyncMakesRecordAndItsChainCurrent) {
    put_ok(kCustomers, "A1");
    const uint32_t a = put_ok(kOrders, "1|A1|1|1|x");
    const uint32_t b = put_ok(kOrders, "2|A1|2|1|x");
    const uint32_t c = put_ok(kOrders, "3|A1|3|1|x");
    // Clears the position left by the puts, so the walks below depend on resync alone.
    store->close_set(cur, kOrders);
    store->resync(cur, kOrders, b);
    EXPECT_EQ(walk(kOrders, ZV_GET_CHAIN_FWD), (std::vector<uint32_t>{c}));
    // The forward walk has moved the cursor to c, so it must be set on b again before going back.
    store->resync(cur, kOrders, b);
    EXPECT_EQ(walk(kOrders, ZV_GET_CHAIN_BACK), (std::vector<uint32_t>{a}));
    // Positioning in a chain: 21 back to its start, 22 at a record.
    ZvRead r;
    ASSERT_EQ(store->get(cur, kOrders, 21, 0, nullptr, 0, r), 0);
    EXPECT_EQ(walk(kOrders, ZV_GET_CHAIN_FWD), (std::vector<uint32_t>{a, b, c}));
    // The cursor now stands on a itself, so a forward walk starts with b; after mode 21 it started
    // with a.
    ASSERT_EQ(store->get(cur, kOrders, 22, a, nullptr, 0, r), 0);
    EXPECT_EQ(walk(kOrders, ZV_GET_CHAIN_FWD), (std::vector<uint32_t>{b, c}));
}

TEST_F(StoreChains, NoChainYetEndsAtOnce) {
    ZvRead r;
    EXPECT_EQ(store->get(cur, kOrders, ZV_GET_CHAIN_FWD, 0, nullptr, 0, r), IDB_END_OF_CHAIN);
}

TEST_F(StoreChains, WordListOfTheSetLastRead) {
    put_ok(kCustomers, "A1");
    put_ok(kOrders, "1|A1|1|1|red apple, kiwi");
    put_ok(kOrders, "2|A1|1|1|Apple pie zucchinis");
    std::string w;
    EXPECT_EQ(store->next_word(cur, 1, w), IDB_NO_ENTRY); // nothing read yet
    // One order is read, yet the list holds the words of both: it belongs to the set and not to
    // the record.
    ASSERT_EQ(directed(kOrders, 1), 0);
    std::vector<std::string> words;
    // Mode 1 steps forward through the list until a nonzero status ends it.
    while (store->next_word(cur, 1, w) == 0)
        words.push_back(w);
    // Words of 3 to 8 characters, upper-cased, distinct, sorted: "ZUCCHINIS" is too long.
    EXPECT_EQ(words, (std::vector<std::string>{"APPLE", "KIWI", "PIE", "RED"}));
    // Mode 2 steps back. The end of the list left the position on RED, so PIE comes next.
    EXPECT_EQ(store->next_word(cur, 2, w), 0);
    EXPECT_EQ(w, "PIE");
    EXPECT_EQ(store->next_word(cur, 3, w), IDB_BAD_MODE);
}

TEST_F(StoreChains, ObserverHearsEveryWrittenAndRemovedRecord) {
    struct Notice {
        int set;
        uint32_t recno;
        bool removed;
    };
    std::vector<Notice> notices;
    // A null record pointer means removal. Just that fact is noted, so the pointer is not used
    // after the call.
    store->set_observer([&](int set, uint32_t recno, const uint8_t* rec) {
        notices.push_back({set, recno, rec == nullptr});
    });
    put_ok(kCustomers, "A1");
    const uint32_t d = put_ok(kOrders, "4|A1|1|1|x");
    ASSERT_EQ(store->update(cur, kOrders, rec(kOrders, "5|A1|1|1|x").data()), 0);
    ASSERT_EQ(store->remove(cur, kOrders), 0);
    ASSERT_EQ(put(kCustomers, "A1"), ZV_COND_DUPLICATE); // refused: no notice
    // The master is reported before the order on a put, and after it on a delete. The update to
    // order 5 adds the new master before it drops the old one, which is why the new entry gets
    // record number 2 while 1 is still taken.
    const std::vector<std::tuple<int, uint32_t, bool>> want = {
        {kCustomers, 1, false}, {kOrdNos, 1, false}, {kOrders, d, false}, // put with its automatic master
        {kOrdNos, 2, false},    {kOrders, d, false}, {kOrdNos, 1, true},  // update moves to order 5
        {kOrders, d, true},     {kOrdNos, 2, true},                       // delete drops order 5
    };
    ASSERT_EQ(notices.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(std::make_tuple(notices[i].set, notices[i].recno, notices[i].removed), want[i]) << i;
}

TEST_F(StoreChains, ChainWhoseNextRecordWentAwayIsBroken) {
    put_ok(kCustomers, "A1");
    const uint32_t a = put_ok(kOrders, "1|A1|1|1|x");
    const uint32_t b = put_ok(kOrders, "1|A1|2|1|x");
    put_ok(kOrders, "1|A1|3|1|x");
    ASSERT_EQ(directed(kOrders, a), 0); // this cursor stands at a, its next being b
    // The removals go through a second cursor, so the first one keeps its remembered position at a
    // with b as the next record.
    ZvCursor other = store->new_cursor();
    ZvRead r;
    for (uint32_t gone : {a, b}) {
        ASSERT_EQ(store->get(other, kOrders, ZV_GET_DIRECTED, gone, nullptr, 0, r), 0);
        ASSERT_EQ(store->remove(other, kOrders), 0);
    }
    // Both the current record and its remembered successor are gone, so the walk cannot go on. The
    // third order still exists, and reporting the end of the chain would hide it.
    EXPECT_EQ(store->get(cur, kOrders, ZV_GET_CHAIN_FWD, 0, nullptr, 0, r), ZV_COND_BROKEN_CHAIN);
}
