// Read-ahead blocks without a server: access counting and its undo, finding entries by mode, and
// taking a block out of a 3/21 reply written out byte for byte, including replies that lie about
// their sizes and a bounded fuzz loop over the reply bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "dbclient/cache/cache.h"
#include "dbclient/cache/cache_block.h"
#include "dbclient/conn/remote_status.h"
#include "dbclient/schema/root_global.h"
#include "dbproto/buffer.h"

namespace {

// Fills in just the fields these tests set up for the cache code; the paths are
// default-constructed, so only their number matters here.
idb_set detail_set(int rec_len, int paths) {
    idb_set s{};
    s.type = 'D';
    s.rec_len = rec_len;
    s.path_cnt = paths;
    s.path.resize(static_cast<size_t>(paths));
    return s;
}

// A master's block entry has a 4-byte header where a detail's has 12, so a 5-byte record makes an
// entry of 9 bytes, against 17 in a detail.
idb_set master_set(int rec_len) {
    idb_set s = detail_set(rec_len, 0);
    s.type = 'M';
    return s;
}

TEST(CacheCount, ModesMoveTheirCountersAndResetUndoesThePendingOne) {
    struct Step {
        char op; // 'c' count in mode, 'r' reset, 'b' pretend a block of `arg` entries is held
        int arg;
        std::vector<int32_t> counters; // after the step
        int32_t pending;
    };
    // The steps run in sequence on one context, so each expected row depends on those before it.
    // Counter 0 belongs to serial reads and counter 1 to chained ones: modes 2 and 5 add one,
    // modes 3 and 6 take one off but stop at 0. Modes 1 and 4 move no counter and leave the
    // pending index alone.
    const std::vector<Step> steps = {
        {'c', 2, {1, 0, 0}, 0},  {'c', 2, {2, 0, 0}, 0},  {'c', 5, {2, 1, 0}, 1},  {'c', 6, {2, 0, 0}, 1},
        {'c', 6, {2, 0, 0}, 1},  {'c', 3, {1, 0, 0}, 0},  {'c', 1, {1, 0, 0}, 0},  {'c', 4, {1, 0, 0}, 0},
        {'r', 0, {0, 0, 0}, -1}, {'r', 0, {0, 0, 0}, -1}, {'c', 2, {1, 0, 0}, 0},  {'c', 2, {2, 0, 0}, 0},
        {'c', 2, {3, 0, 0}, 0},  {'b', 2, {3, 0, 0}, 0},  {'r', 0, {1, 0, 0}, -1},
    };
    idb_set def = detail_set(10, 2);
    idb_set_ctx sc;
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& st = steps[i];
        if (st.op == 'c')
            idb__cache_count_access(sc, def, st.arg);
        if (st.op == 'r')
            idb__cache_reset(sc);
        // Mode and entry count are enough for a reset to see a held block. It then takes the
        // block's entries off the pending counter: three serial reads less a block of 2 leave 1.
        if (st.op == 'b') {
            sc.cache_mode = IDB_CACHE_SERIAL;
            sc.entry_count = st.arg;
        }
        EXPECT_EQ(sc.access_ctx, st.counters) << "step " << i;
        EXPECT_EQ(sc.pending, st.pending) << "step " << i;
    }
    EXPECT_EQ(sc.cache_mode, IDB_CACHE_NONE);
}

TEST(CacheCount, MasterSetsCountSerialReadsOnly) {
    idb_set def = master_set(4);
    idb_set_ctx sc;
    // With no paths there is a single counter, so the chained read has nothing to move and only
    // the mode 2 read shows.
    idb__cache_count_access(sc, def, 5);
    idb__cache_count_access(sc, def, 2);
    EXPECT_EQ(sc.access_ctx, std::vector<int32_t>{1});
}

// A reply body: 46 bytes of header and status block already read, then the block.
struct Reply {
    BufferPtr b{Buffer_New()};
    explicit Reply(const std::vector<uint8_t>& block) {
        std::vector<uint8_t> body(46, 0);
        body.insert(body.end(), block.begin(), block.end());
        uint8_t* area = Buffer_AllocRecv(b.get(), static_cast<uint32_t>(body.size()));
        std::memcpy(area, body.data(), body.size());
        // The offset counts from the start of the body, so the filler bytes make the block's
        // alignment come out as it would in a whole reply.
        b->recv_offset = 46;
    }
};

// The record reader handed to idb__cache_take_block: arg points to the record length, which must
// equal the set's rec_len. A failure means the reply ran out of bytes, and nothing is copied to
// rec.
int read_raw(void* arg, Buffer* b, uint8_t* rec) {
    const uint8_t* p = nullptr;
    const uint32_t n = *static_cast<uint32_t*>(arg);
    if (Buffer_Get_raw(b, &p, n) != 0)
        return -1;
    std::memcpy(rec, p, n);
    return 0;
}

// Two detail entries of 3-byte records: {7, prev 0, next 9, "abc"}, {9, prev 7, next 0, "xyz"}.
const std::vector<uint8_t> kTwoDetailEntries = {
    0, 0, // align from 46 to 48
    7, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 'a', 'b', 'c', 9, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 'x', 'y', 'z',
};

TEST(CacheBlock, EntriesAreServedInEveryMode) {
    Reply r(kTwoDetailEntries);
    idb_set def = detail_set(3, 1);
    idb_set_ctx sc;
    // The state two chained reads would leave: counter 1 stands at 2 and is the pending one.
    sc.access_ctx = {0, 2};
    sc.pending = 1;
    ASSERT_TRUE(idb__cache_area(sc));
    uint32_t len = 3;
    // Word 1 is the entry size (12 + 3 = 15), word 2 the number of entries and word 3 the server's
    // record.
    int32_t st[10] = {0, 15, 2, 9, 0, 0, 0, 0, 0, 15};
    ASSERT_EQ(idb__cache_take_block(sc, def, 5, r.b.get(), st, read_raw, &len), 0);
    EXPECT_EQ(sc.cache_mode, IDB_CACHE_CHAINED);
    EXPECT_EQ(sc.end_condition, 15);
    EXPECT_EQ(sc.server_pos, 9u);
    EXPECT_EQ(sc.access_ctx[1], 2); // as many records as counted: the count stays
    struct Read {
        int mode;
        uint32_t recno;
        int idx;
    };
    // Order matters, as modes 1, 5 and 6 work from the current entry. The failed step past the end
    // leaves that entry at index 1, so mode 6 then goes back to 0. Mode 4 looks up the record
    // number instead: 9 is found at index 1, 8 is not in the block.
    const Read reads[] = {{5, 0, 0}, {1, 0, 0}, {5, 0, 1},  {5, 0, -1},
                          {6, 0, 0}, {4, 9, 1}, {4, 8, -1}, {3, 0, 0}};
    char rec[3];
    for (const Read& rd : reads) {
        SCOPED_TRACE("mode " + std::to_string(rd.mode));
        EXPECT_EQ(idb__cache_serves_mode(sc, rd.mode), rd.mode != 3);
        if (rd.mode == 3)
            continue; // a chained block does not answer serial reads
        const int idx = idb__cache_find(sc, rd.mode, rd.recno);
        EXPECT_EQ(idx, rd.idx);
        if (idx < 0)
            continue;
        idb__cache_deliver(sc, def, rd.mode, idx, reinterpret_cast<uint8_t*>(rec), st);
        EXPECT_EQ(std::string(rec, 3), idx == 0 ? "abc" : "xyz");
        // The status is rebuilt from the entry's header: word 1 is the record length, word 3 the
        // record number, word 7 the previous and word 9 the next record in the chain. Index 1 thus
        // gives 9, 7 and 0.
        const int32_t want[10] = {0, 3, 0, idx == 0 ? 7 : 9, 0, 0, 0, idx == 0 ? 0 : 7, 0, idx == 0 ? 9 : 0};
        EXPECT_EQ(std::vector<int32_t>(st, st + 10), std::vector<int32_t>(want, want + 10));
    }
}

TEST(CacheBlock, RepliesThatDoNotFitAreRefused) {
    struct Case {
        const char* what;
        int32_t entry_size, count;
        size_t cut; // bytes of the block left out at the end
        int32_t subcode;
    };
    // Subcode -4 marks sizes refused as declared, such as 7 (4 + 3) for a detail that needs 15, or
    // a negative count. Subcode -8 marks an empty block or one whose bytes run out while entries
    // are read.
    const Case cases[] = {
        {"entry size of a master", 7, 2, 0, -4}, {"more than the block holds", 15, 2134, 0, -4},
        {"negative count", 15, -1, 0, -4},       {"no entries", 15, 0, 0, -8},
        {"record cut short", 15, 2, 1, -8},      {"header cut short", 15, 2, 18, -8},
    };
    idb_set def = detail_set(3, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> block(kTwoDetailEntries.begin(),
                                   kTwoDetailEntries.end() - static_cast<long>(c.cut));
        Reply r(block);
        idb_set_ctx sc;
        ASSERT_TRUE(idb__cache_area(sc));
        uint32_t len = 3;
        int32_t st[10] = {0, c.entry_size, c.count, 9, 0, 0, 0, 0, 0, 0};
        EXPECT_EQ(idb__cache_take_block(sc, def, 2, r.b.get(), st, read_raw, &len), -1);
        EXPECT_EQ(idb__last_status, S_REMOTE);
        EXPECT_EQ(idb__last_subcode, c.subcode);
        // A refused reply must leave no block behind, or later reads would be served from partly
        // filled entries.
        EXPECT_EQ(sc.cache_mode, IDB_CACHE_NONE);
    }
}

TEST(CacheBlock, FuzzedRepliesNeverOverrunTheBlock) {
    // The fixed seed repeats the same replies on every run, so a failing round can be reproduced.
    std::mt19937 rng(1234);
    idb_set def = master_set(5);
    for (int round = 0; round < 2000; ++round) {
        std::vector<uint8_t> block(rng() % 200);
        for (uint8_t& x : block)
            x = static_cast<uint8_t>(rng());
        Reply r(block);
        idb_set_ctx sc;
        ASSERT_TRUE(idb__cache_area(sc));
        uint32_t len = 5;
        // Entry sizes run from 0 to 11, so the right one, 9, turns up in about one round of
        // twelve; counts run from -5 to 34, beyond what a block of at most 199 bytes can hold.
        int32_t st[10] = {
            0, static_cast<int32_t>(rng() % 12), static_cast<int32_t>(rng() % 40) - 5, 1, 0, 0, 0, 0, 0, 0};
        const int rc = idb__cache_take_block(sc, def, 2, r.b.get(), st, read_raw, &len);
        if (rc == 0) {
            EXPECT_EQ(sc.entry_size, 9);
            // Accepted entries must really have been in the reply: 21 of them need 189 bytes, for
            // example.
            EXPECT_LE(sc.entry_count * 9, static_cast<int32_t>(block.size()));
        } else {
            EXPECT_EQ(sc.cache_mode, IDB_CACHE_NONE);
        }
    }
}

} // namespace
