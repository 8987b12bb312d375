// Counted buffers of the temporary tables: a buffer that grows past the large size moves into a
// mapping of its own aligned to a huge page, keeps its content through every move, and the
// accounting counts what is held (the whole mapping of a large one) until it is freed.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "common/alloc_seam.h"
#include "engine/query/tmp_mem.h"

namespace {

void fill(uint8_t* p, uint64_t from, uint64_t to) {
    for (uint64_t i = from; i < to; i++)
        p[i] = static_cast<uint8_t>(i * 7 + 3);
}

bool holds(const uint8_t* p, uint64_t n) {
    for (uint64_t i = 0; i < n; i++)
        if (p[i] != static_cast<uint8_t>(i * 7 + 3))
            return false;
    return true;
}

bool huge_aligned(const void* p) {
    return reinterpret_cast<uintptr_t>(p) % TMP_HUGE_PAGE == 0;
}

TEST(TmpBufTest, GrowsIntoALargeMappingKeepingItsContentAndCount) {
    const uint64_t base = tmp_mem_in_use();
    TmpBuf b;
    ASSERT_TRUE(b.Resize(4096));
    fill(b.data(), 0, 4096);
    EXPECT_EQ(tmp_mem_in_use(), base + 4096);

    // Past the large size: its own mapping, rounded up to whole huge pages and counted whole.
    ASSERT_TRUE(b.Resize(TMP_LARGE_BYTES + 1));
    EXPECT_TRUE(huge_aligned(b.data()));
    EXPECT_TRUE(holds(b.data(), 4096));
    EXPECT_EQ(tmp_mem_in_use(), base + TMP_HUGE_PAGE);
    fill(b.data(), 4096, TMP_LARGE_BYTES + 1);

    // Within the mapping, shrinking or growing neither moves nor recounts it.
    uint8_t* at = b.data();
    ASSERT_TRUE(b.Resize(1000));
    ASSERT_TRUE(b.Resize(TMP_HUGE_PAGE));
    EXPECT_EQ(b.data(), at);
    EXPECT_EQ(b.size(), TMP_HUGE_PAGE);
    EXPECT_TRUE(holds(b.data(), 1000));
    EXPECT_EQ(tmp_mem_in_use(), base + TMP_HUGE_PAGE);

    // Past the mapping: a larger one, the content moved with it.
    fill(b.data(), 1000, TMP_HUGE_PAGE);
    ASSERT_TRUE(b.Resize(TMP_HUGE_PAGE + 1));
    EXPECT_TRUE(huge_aligned(b.data()));
    EXPECT_TRUE(holds(b.data(), TMP_HUGE_PAGE));
    EXPECT_EQ(tmp_mem_in_use(), base + 2 * TMP_HUGE_PAGE);

    b.Free();
    EXPECT_EQ(b.data(), nullptr);
    EXPECT_EQ(tmp_mem_in_use(), base);
}

TEST(TmpBufTest, AFailedMoveLeavesTheBufferAsItWas) {
    const uint64_t base = tmp_mem_in_use();
    TmpBuf b;
    ASSERT_TRUE(b.Resize(512));
    fill(b.data(), 0, 512);
    alloc_seam_fail_nth(1);
    EXPECT_FALSE(b.Resize(TMP_LARGE_BYTES));
    alloc_seam_fail_nth(0);
    EXPECT_EQ(b.size(), 512u);
    EXPECT_TRUE(holds(b.data(), 512));
    EXPECT_EQ(tmp_mem_in_use(), base + 512);
}

struct Big {
    uint32_t words[TMP_LARGE_BYTES / 4 + 4];
};

TEST(TmpNewTest, ALargeObjectLiesInItsOwnZeroedMappingCountedWhole) {
    const uint64_t base = tmp_mem_in_use();
    {
        TmpPtr<Big> big = tmp_new<Big>();
        ASSERT_NE(big, nullptr);
        EXPECT_TRUE(huge_aligned(big.get()));
        EXPECT_EQ(tmp_mem_in_use(), base + TMP_HUGE_PAGE);
        uint64_t sum = 0;
        for (uint32_t w : big->words)
            sum += w;
        EXPECT_EQ(sum, 0u);
        big->words[TMP_LARGE_BYTES / 4 + 3] = 1;
    }
    EXPECT_EQ(tmp_mem_in_use(), base);
}

} // namespace
