// The external sort on its own: entries kept in memory, the shapes of the run levels, more runs
// than five fixed levels would hold, and the order of equal keys coming from different runs.
#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/query/sort_ctx.h"
#include "engine/query/tmp_support.h"
#include "engine/util/qstatus.h"

namespace {

using tmp_test::TmpDirTest;

struct Entry {
    int32_t key;
    uint32_t recno;
};

int compare_int(const uint8_t* a, const uint8_t* b, int, void*) {
    int32_t x, y;
    std::memcpy(&x, a, 4);
    std::memcpy(&y, b, 4);
    return (x > y) - (x < y);
}

class SortTest : public TmpDirTest {
  protected:
    void Start() {
        s = sort_ctx_new();
        ASSERT_NE(s, nullptr);
        s->len = 4;
        s->compare = compare_int;
        s->k_status = 1;
    }

    void Add(const std::vector<int32_t>& keys) {
        for (int32_t k : keys) {
            uint8_t key[4];
            std::memcpy(key, &k, 4);
            ASSERT_EQ(sort_mbuf_grow(s.get(), key, ++added), 0);
        }
    }

    // Finishes the sort and reads every entry.
    std::vector<Entry> Drain() {
        std::vector<Entry> out;
        EXPECT_EQ(sort_finish(s.get()), 0);
        const uint8_t* entry = nullptr;
        int rc;
        while ((rc = sort_next_entry(s.get(), &entry)) == 0)
            out.push_back(decode(entry));
        EXPECT_EQ(rc, Q_NOTFOUND);
        return out;
    }

    static Entry decode(const uint8_t* p) {
        Entry e;
        std::memcpy(&e.key, p, 4);
        std::memcpy(&e.recno, p + 4, 4);
        return e;
    }

    // Keys that fill exactly runs chunks of 4096 bytes (512 entries each).
    static std::vector<int32_t> RandomKeys(size_t n) {
        std::mt19937 gen(static_cast<uint32_t>(n));
        std::uniform_int_distribution<int32_t> dist(-5000, 5000);
        std::vector<int32_t> keys(n);
        for (int32_t& k : keys)
            k = dist(gen);
        return keys;
    }

    static void ExpectSorted(const std::vector<int32_t>& keys, const std::vector<Entry>& out) {
        ASSERT_EQ(out.size(), keys.size());
        std::vector<uint32_t> seen(keys.size() + 1, 0);
        for (size_t i = 0; i < out.size(); i++) {
            ASSERT_GE(out[i].recno, 1u);
            ASSERT_LE(out[i].recno, keys.size());
            EXPECT_EQ(out[i].key, keys[out[i].recno - 1]);
            seen[out[i].recno]++;
            if (i > 0) {
                ASSERT_LE(out[i - 1].key, out[i].key) << "at " << i;
            }
        }
        EXPECT_EQ(std::count(seen.begin() + 1, seen.end(), 1u), static_cast<long>(keys.size()));
    }

    SortCtxPtr s;
    uint32_t added = 0;
};

TEST_F(SortTest, APrefixLeavesTheOrderAsTheComparisonAloneGivesIt) {
    // Many equal keys, and numbers that tie for different keys (a key's eighth): with and without
    // numbers every entry lands in one place, equal keys in the order they were added; a chunk of
    // a few hundred entries and one of thousands (sorted by counting the numbers' bytes).
    for (size_t n : {300u, 3000u}) {
        std::mt19937 gen(7);
        std::uniform_int_distribution<int32_t> dist(-60, 60);
        std::vector<int32_t> keys(n);
        for (int32_t& k : keys)
            k = dist(gen);
        std::vector<std::vector<Entry>> orders;
        for (bool with_prefix : {false, true}) {
            Start();
            added = 0;
            if (with_prefix)
                s->prefix = [](const uint8_t* key, void*) {
                    int32_t k;
                    std::memcpy(&k, key, 4);
                    return static_cast<uint64_t>((static_cast<int64_t>(k) + 1000) / 8);
                };
            Add(keys);
            orders.push_back(Drain());
        }
        ExpectSorted(keys, orders[1]);
        ASSERT_EQ(orders[0].size(), orders[1].size());
        for (size_t i = 0; i < orders[0].size(); i++) {
            ASSERT_EQ(orders[0][i].recno, orders[1][i].recno) << n << " at " << i;
            if (i > 0 && orders[1][i - 1].key == orders[1][i].key) {
                ASSERT_LT(orders[1][i - 1].recno, orders[1][i].recno) << n << " at " << i;
            }
        }
    }
}

TEST_F(SortTest, EntriesThatFitTheChunkNeverMakeAFile) {
    Start();
    std::vector<int32_t> keys = RandomKeys(100000); // 800 KB of entries in the 1 MB chunk
    Add(keys);
    EXPECT_EQ(s->k_status, 1);
    ExpectSorted(keys, Drain());
    EXPECT_EQ(tmpfile_counter(), 0u);
    EXPECT_LE(s->mbuf_alloc, 0x100000u);
}

TEST_F(SortTest, RunShapes) {
    struct Case {
        int runs;
        std::vector<std::string> traced;
        std::vector<std::string> absent;
        size_t levels; // levels present at the end
    };
    const Case cases[] = {
        {2, {"   . sort_merge_files: l=0, n=2", " . merge done (#1)"}, {"merge files ("}, 5},
        {4, {"   . sort_merge_files: l=0, n=4", " . merge done (#1)"}, {"merge files (", "n=1"}, 5},
        {5, {"   . merge files (#0|#1->#2)", " . merge done (#2)"}, {}, 5},
        {16, {"   . sort_merge_files: l=1, n=4", " . merge done (#2)"}, {"merge files ("}, 5},
        {17, {"   . merge files (#0|#2->#3)", " . merge done (#3)"}, {}, 5},
        // Past 256 runs the finish needs a sixth level.
        {300, {"   . merge files (#3|#4->#5)", " . merge done (#5)"}, {}, 6},
    };
    tmp_test::lower_limits(4096, 4096, 4096);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.runs);
        added = 0;
        Start();
        engine_test::TraceCapture trace("V2");
        std::vector<int32_t> keys = RandomKeys(static_cast<size_t>(c.runs) * 512);
        Add(keys);
        EXPECT_EQ(s->k_status, c.runs > 1 ? 2 : 1);
        // Run files exist by now, but no name is visible.
        EXPECT_TRUE(Listing().empty());
        ExpectSorted(keys, Drain());
        for (const std::string& t : c.traced)
            EXPECT_TRUE(trace.contains(t)) << t << "\n" << trace.text();
        for (const std::string& t : c.absent)
            EXPECT_FALSE(trace.contains(t)) << t;
        EXPECT_EQ(s->n.size(), c.levels);
        for (int n : s->n)
            EXPECT_EQ(n, 0);
        sort_ctx_reset(&s);
        EXPECT_EQ(s, nullptr);
        EXPECT_TRUE(Listing().empty());
    }
}

TEST_F(SortTest, EqualKeysComeInTheOrderOfTheirRuns) {
    tmp_test::lower_limits(4096, 4096, 4096);
    Start();
    Add(std::vector<int32_t>(4 * 512, 7));
    std::vector<Entry> out = Drain();
    ASSERT_EQ(out.size(), 4u * 512);
    for (size_t i = 1; i < out.size(); i++)
        ASSERT_LE((out[i - 1].recno - 1) / 512, (out[i].recno - 1) / 512) << "at " << i;
}

TEST_F(SortTest, ResetClosesEveryFileOfAnUnfinishedSort) {
    tmp_test::lower_limits(4096, 4096, 4096);
    uint64_t before = tmp_mem_in_use();
    Start();
    Add(RandomKeys(7 * 512 + 3));
    EXPECT_EQ(s->k_status, 2);
    engine_test::TraceCapture trace("V2");
    sort_ctx_reset(&s);
    EXPECT_TRUE(trace.contains("sort_ctx_reset: "));
    // The chunk, the context and the stream buffers of the open run files are all released.
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(tmp_mem_in_use(), before);
}

} // namespace
