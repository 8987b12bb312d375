// ValueCache: entry bytes of hashed and unhashed caches of every type, duplicates, lookups,
// walks, growth and its limit, trimming, allocation failures and the invariant panics.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/trace_capture.h"
#include "engine/util/qstatus.h"
#include "expr/harness/literal.h"
#include "expr/support/hex_bytes.h"
#include "expr/values/val_alloc.h"
#include "expr/values/val_setup.h"
#include "expr/values/value_cache.h"

namespace {

using expr_test::canonical;
// A using declaration cannot give a function a new name, so a constant does it.
constexpr auto hex = expr_test::hex_bytes;

using expr_test::literal_value;

// Stops at bf_used, since the buffer is larger than its entries and the bytes behind them have no
// defined content.
std::string bytes(const ValueCache& c) {
    return hex(c.bf.get(), c.bf_used);
}

// Each value is destroyed at the end of its loop step, so the cache has to hold its own copy of
// the bytes. A failed ASSERT leaves only this helper; the calling test goes on.
void fill(ValueCache* c, std::initializer_list<const char*> values) {
    for (const char* v : values) {
        ValPtr val = literal_value(v);
        ASSERT_EQ(c->put_val(val.get()), 0) << v;
    }
}

// put only looks a value up and adds nothing; put_val is the call that stores.
bool has(ValueCache* c, const char* value) {
    ValPtr val = literal_value(value);
    return c->put(val.get());
}

// The walk of set_val from offset 0, one canonical text per entry.
std::string walk(ValueCache* c) {
    std::string out;
    uint32_t offset = 0;
    for (;;) {
        // A junk pointer, never dereferenced, that shows set_val writes its result even when no
        // entry is left.
        VAL_ENTRY* v = reinterpret_cast<VAL_ENTRY*>(1);
        // Offset 0 both starts the walk and, as a return value, ends it. Otherwise the return
        // value is the offset to pass to the next call.
        offset = c->set_val(&v, offset);
        if (offset == 0) {
            EXPECT_EQ(v, nullptr);
            return out;
        }
        // Every step hands out the one value the cache owns, so its text must be taken before the
        // next call overwrites it.
        EXPECT_EQ(v, c->retval.get());
        out += (out.empty() ? "" : " ") + canonical(v);
    }
}

TEST(ValueCache, Fnv1aOfKnownTexts) {
    auto fnv = [](const char* s) {
        return ValueCache::fnv1a(reinterpret_cast<const uint8_t*>(s), strlen(s));
    };
    // With no bytes to mix in, the result is the starting value of 32-bit FNV-1a.
    EXPECT_EQ(fnv(""), 2166136261u);
    EXPECT_EQ(fnv("a"), 0xe40c292cu);
    EXPECT_EQ(fnv("foobar"), 0xbf9cf968u);
    // The low 10 bits pick one of 1024 buckets. NULL has a fixed hash, so all NULLs share bucket
    // 796 whatever number lies beneath them.
    EXPECT_EQ(ValueCache::NULL_HASH & 0x3ff, 796u);
}

TEST(ValueCache, NewCacheIsEmpty) {
    ValueCache c;
    EXPECT_EQ(c.bf, nullptr);
    EXPECT_EQ(c.bf_used + c.bf_size + c.count + c.val_fixed_size, 0u);
    EXPECT_EQ(c.hash, nullptr);
    EXPECT_EQ(c.retval, nullptr);
    EXPECT_EQ(walk(&c), "");
}

// An entry takes 4 bytes of chain, 1 null byte and 4 of data, so the three distinct values use 27.
// Bucket heads and chains hold the entry's offset plus 1, since 0 means "none": the entries at 0,
// 9 and 18 appear as 1, 10 and 19.
TEST(ValueCache, HashedIntsDropDuplicatesAndChainABucket) {
    ValueCache c;
    ASSERT_EQ(c.use_hash(), 0);
    fill(&c, {"5", "7", "5", "null:int", "null:int"});
    EXPECT_EQ(c.count, 3u);
    EXPECT_EQ(c.bf_used, 27u);
    EXPECT_EQ(c.bf_size, 65536u);
    EXPECT_EQ(c.val_fixed_size, 4u);
    // chain, null byte, data; 5 in bucket 448, 7 in 994, NULL in 796.
    EXPECT_EQ(bytes(c), "00 00 00 00 00 05 00 00 00 "
                        "00 00 00 00 00 07 00 00 00 "
                        "00 00 00 00 01 00 00 00 00");
    EXPECT_EQ(c.hash[448], 1u);
    EXPECT_EQ(c.hash[994], 10u);
    EXPECT_EQ(c.hash[796], 19u);
    EXPECT_TRUE(has(&c, "7"));
    EXPECT_TRUE(has(&c, "null:int"));
    EXPECT_FALSE(has(&c, "6"));

    fill(&c, {"1703"}); // bucket 448 as well: chained to 5
    // A new entry goes to the front of its bucket. 1703 lies at offset 27, so the head becomes 28
    // and its chain holds 1, which leads on to the 5 at offset 0. The unsuccessful lookup of 6
    // left no entry before it.
    EXPECT_EQ(hex(c.bf.get() + 27, 9), "01 00 00 00 00 a7 06 00 00");
    EXPECT_EQ(c.hash[448], 28u);
    EXPECT_TRUE(has(&c, "5"));
    EXPECT_TRUE(has(&c, "1703"));
    EXPECT_FALSE(has(&c, "3265")); // same bucket, not there
    // The walk follows the buffer, not the buckets, and so gives the order of insertion.
    EXPECT_EQ(walk(&c), "int:5 int:7 null:int int:1703");
}

// Without a hash there is no chain field and no test for duplicates. A val_fixed_size of 0 marks
// entries of varying length, each led by 4 bytes that count the data with its NUL: 'a' has count 2
// and takes 4 + 1 + 2 = 7 bytes.
TEST(ValueCache, UnhashedStringsKeepDuplicatesInOrder) {
    ValueCache c;
    fill(&c, {"'a'", "'bc'", "'a'"});
    EXPECT_EQ(c.count, 3u);
    EXPECT_EQ(c.val_fixed_size, 0u);
    EXPECT_EQ(c.bf_used, 7u + 8u + 7u);
    EXPECT_EQ(bytes(c), "02 00 00 00 00 61 00 "
                        "03 00 00 00 00 62 63 00 "
                        "02 00 00 00 00 61 00");
    EXPECT_EQ(walk(&c), "string:'a' string:'bc' string:'a'");
    // The call that ended the walk left the last entry in retval. That entry starts at 7 + 8 = 15,
    // and its text follows 5 bytes later, at 20.
    auto* s = static_cast<STRING_VAL_ENTRY*>(c.retval.get());
    EXPECT_EQ(reinterpret_cast<uint8_t*>(s->sv), c.bf.get() + 20); // borrowed, not copied
    EXPECT_EQ(s->length, 1u);
}

// NULL and '' hold the same single data byte and differ in the null byte, so that byte has to be
// part of telling them apart. The entries start at 0, 11 and 21; NULL at 11 is therefore head 12.
TEST(ValueCache, HashedStringsWithNull) {
    ValueCache c;
    ASSERT_EQ(c.use_hash(), 0);
    fill(&c, {"'a'", "null:string", "''", "'a'", "null:string"});
    EXPECT_EQ(c.count, 3u);
    // length, chain, null byte, data; 'a' in bucket 68, NULL in 796, '' in its own bucket.
    EXPECT_EQ(bytes(c), "02 00 00 00 00 00 00 00 00 61 00 "
                        "01 00 00 00 00 00 00 00 01 00 "
                        "01 00 00 00 00 00 00 00 00 00");
    EXPECT_EQ(c.hash[68], 1u);
    EXPECT_EQ(c.hash[796], 12u);
    EXPECT_TRUE(has(&c, "''"));
    EXPECT_TRUE(has(&c, "null:string"));
    EXPECT_FALSE(has(&c, "'b'"));
    EXPECT_EQ(walk(&c), "string:'a' null:string string:''");
}

// A pair of values put into a fresh cache, with the buffer and the walk expected afterwards. Each
// entry takes 1 + 8 bytes, or 4 + 1 + 8 with a chain when hashed. The last two cases store the
// same timestamp twice: two entries without a hash, one with it.
struct TypeCase {
    const char* first;
    const char* second;
    bool hashed;
    const char* bytes;
    const char* walk;
};

// NULL entries keep the bytes the value holds; a no-date value is a NULL entry.
const TypeCase kTypeCases[] = {
    {"2.5", "null:double", false, "00 00 00 00 00 00 00 04 40 01 00 00 00 00 00 00 00 00",
     "double:2.5 null:double"},
    {"2.5", "null:double", true,
     "00 00 00 00 00 00 00 00 00 00 00 04 40 00 00 00 00 01 00 00 00 00 00 00 00 00",
     "double:2.5 null:double"},
    {"d#86400", "nodate:date", false, "00 80 51 01 00 00 00 00 00 01 01 1c f4 ab fd ff ff ff",
     "d#86400 null:date"},
    {"t#5", "xnull:time", true,
     "00 00 00 00 00 05 00 00 00 00 00 00 00 00 00 00 00 01 01 1c f4 ab fd ff ff ff", "t#5 null:time"},
    {"ts#-1", "ts#-1", false, "00 ff ff ff ff ff ff ff ff 00 ff ff ff ff ff ff ff ff", "ts#-1 ts#-1"},
    {"ts#-1", "ts#-1", true, "00 00 00 00 00 ff ff ff ff ff ff ff ff", "ts#-1"},
};

TEST(ValueCache, DoublesAndDateTypes) {
    for (const TypeCase& t : kTypeCases) {
        // All cases run through the same lines, so the message has to name the pair that failed.
        SCOPED_TRACE(std::string(t.first) + " " + t.second + (t.hashed ? " hashed" : ""));
        ValueCache c;
        if (t.hashed) {
            ASSERT_EQ(c.use_hash(), 0);
        }
        fill(&c, {t.first, t.second});
        EXPECT_EQ(c.val_fixed_size, 8u);
        EXPECT_EQ(bytes(c), t.bytes);
        EXPECT_EQ(walk(&c), t.walk);
        if (t.hashed) {
            EXPECT_TRUE(has(&c, t.first));
            // Holds for a second value dropped as a duplicate as well, because the equal first
            // entry answers for it.
            EXPECT_TRUE(has(&c, t.second));
        }
    }
}

// An unhashed cache answers false only while it is empty. Once it has entries, put panics for want
// of a hash.
TEST(ValueCache, PutAnswersFalseOnAnEmptyCacheHashedOrNot) {
    ValueCache plain;
    EXPECT_FALSE(has(&plain, "1"));
    ValueCache hashed;
    ASSERT_EQ(hashed.use_hash(), 0);
    EXPECT_FALSE(has(&hashed, "1"));
}

TEST(ValueCache, GrowsIn64KiBStepsAndShrinksToWhatIsUsed) {
    ValueCache c;
    ValPtr v;
    SetupINT_VAL(&v, 0);
    auto* i = static_cast<INT_VAL_ENTRY*>(v.get());
    uint32_t before = 0;
    // The second condition gets the loop started, as bf_size is 0 before the first entry. The loop
    // ends with the entry that pushes the buffer past its first step, and before keeps the fill
    // just ahead of it.
    while (c.bf_size == 65536 || c.count == 0) {
        before = c.bf_used;
        ASSERT_EQ(c.put_val(v.get()), 0);
        i->value++;
    }
    // 13107 entries of 5 bytes fill 65535 bytes; the next one starts the second step.
    EXPECT_EQ(before, 65535u);
    EXPECT_EQ(c.bf_used, 65540u);
    EXPECT_EQ(c.bf_size, 131072u);
    EXPECT_EQ(c.count, c.bf_used / 5);
    ASSERT_EQ(c.shrink(), 0);
    EXPECT_EQ(c.bf_size, c.bf_used);
    // With nothing to trim, a second call succeeds and changes nothing.
    EXPECT_EQ(c.shrink(), 0);
    EXPECT_EQ(c.bf_size, c.bf_used);
    // The entries survive the move; a new entry grows again to a whole step.
    uint32_t offset = 0;
    VAL_ENTRY* out = nullptr;
    // Three steps from offset 0 reach the third entry, which is 2 because the values count up from
    // 0.
    for (int k = 0; k < 3; k++)
        offset = c.set_val(&out, offset);
    EXPECT_EQ(canonical(out), "int:2");
    // The trimmed buffer of 65540 bytes is full, so 5 more bytes need 65545, rounded up to two
    // steps of 65536.
    ASSERT_EQ(c.put_val(v.get()), 0);
    EXPECT_EQ(c.bf_size, 131072u);

    ValueCache small;
    ASSERT_EQ(small.use_hash(), 0);
    fill(&small, {"5", "7", "null:int"});
    // Heads and chains are offsets, not addresses, so lookups still work after the buffer has
    // moved.
    ASSERT_EQ(small.shrink(), 0);
    EXPECT_EQ(small.bf_size, 27u);
    EXPECT_TRUE(has(&small, "7"));

    ValueCache empty;
    EXPECT_EQ(empty.shrink(), 0);
    EXPECT_EQ(empty.bf, nullptr);
    EXPECT_EQ(empty.bf_size, 0u);
}

// A string entry of an unhashed cache takes 4 + 1 + length + 1 bytes.
ValPtr text_of(uint32_t length) {
    ValPtr v;
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(SetupSTRING_VAL(&v, 'x', length), 0);
    return v;
}

TEST(ValueCache, SixtyFourMiBIsTheLimit) {
    const uint32_t max = 67108864;
    {
        ValueCache c;
        // The 6 bytes left over are the count (4), the null byte and the closing NUL, which brings
        // the entry to exactly the limit.
        ValPtr whole = text_of(max - 6);
        ASSERT_EQ(c.put_val(whole.get()), 0); // ends exactly at the limit
        EXPECT_EQ(c.bf_used, max);
        EXPECT_EQ(c.bf_size, max);
        engine_test::TraceCapture trace("K0");
        // Even an empty text takes 6 bytes, so the total asked for is 67108864 + 6 = 67108870.
        ValPtr one = text_of(0);
        EXPECT_EQ(c.put_val(one.get()), Q_NOMEMORY);
        EXPECT_EQ(trace.text(),
                  "K0: ValueCache::put_val() max. size exceeded (67108870 bytes, max: 67108864)\n");
        EXPECT_EQ(c.count, 1u);
        EXPECT_EQ(c.bf_used, max);
    }
    {
        ValueCache c;
        fill(&c, {"'ab'"});
        engine_test::TraceCapture trace("K0");
        // The first entry uses 8 bytes and this one adds 6 to its text, so the sum is the limit
        // plus 1. The refusal must leave count, fill and size as they were.
        ValPtr over = text_of(max - 6 - 8 + 1); // one byte past the limit after the first entry
        EXPECT_EQ(c.put_val(over.get()), Q_NOMEMORY);
        EXPECT_EQ(trace.text(),
                  "K0: ValueCache::put_val() max. size exceeded (67108865 bytes, max: 67108864)\n");
        EXPECT_EQ(c.count, 1u);
        EXPECT_EQ(c.bf_used, 8u);
        EXPECT_EQ(c.bf_size, 65536u);
        EXPECT_EQ(walk(&c), "string:'ab'");
    }
}

TEST(ValueCache, AnEntryPastThirtyTwoBitsIsRefusedBeforeItsBytesAreRead) {
    ValueCache c;
    fill(&c, {"'ab'"});
    ValPtr v = literal_value("'x'");
    auto* s = static_cast<STRING_VAL_ENTRY*>(v.get());
    uint64_t real = s->length;
    // The data size becomes this length plus 1 for the NUL, 4294967294. With the 5 bytes in front
    // of the data it passes 32 bits and would wrap to a small number, so the size must be checked
    // before any addition in 32 bits. The real text is one character, and copying by this length
    // would run far beyond it.
    s->length = UINT32_MAX - 2; // as a value whose text would not fit a u32 count
    engine_test::TraceCapture trace("K0");
    EXPECT_EQ(c.put_val(v.get()), Q_NOMEMORY);
    // Put back at once, so that the value is consistent again before it is used or destroyed.
    s->length = real;
    EXPECT_EQ(trace.text(), "K0: ValueCache::put_val() max. size exceeded (8 + 4294967294 bytes)\n");
    EXPECT_EQ(c.count, 1u);
}

// Everything a failed call must leave alone, compared as a whole by the defaulted operator.
struct Snapshot {
    std::string bytes;
    uint32_t used, size, count;
    bool operator==(const Snapshot&) const = default;
};

Snapshot snap(const ValueCache& c) {
    return {c.bf ? hex(c.bf.get(), c.bf_used) : "", c.bf_used, c.bf_size, c.count};
}

// val_alloc_fail_after(n) lets n allocations pass and fails the next; later ones succeed again, as
// the retries show. It is armed after the test values are built, since their own allocations would
// otherwise take the failure.
TEST(ValueCache, EveryAllocationFailureLeavesTheCacheAsItWas) {
    {
        ValueCache c;
        engine_test::TraceCapture trace("K0");
        val_alloc_fail_after(0);
        EXPECT_EQ(c.use_hash(), Q_NOMEMORY);
        EXPECT_EQ(c.hash, nullptr);
        EXPECT_EQ(trace.text(), "K0: ValueCache::use_hash() memory allocation failed (4096 bytes)\n");
        ASSERT_EQ(c.use_hash(), 0); // the cache is still usable
    }
    {
        ValueCache c;
        ValPtr v = literal_value("5");
        val_alloc_fail_after(0); // the result value
        EXPECT_EQ(c.put_val(v.get()), Q_NOMEMORY);
        EXPECT_EQ(c.retval, nullptr);
        EXPECT_EQ(snap(c), (Snapshot{"", 0, 0, 0}));
        engine_test::TraceCapture trace("K0");
        // The first put_val allocates the result value and then the buffer, so letting one pass
        // makes the buffer fail.
        val_alloc_fail_after(1); // the buffer
        EXPECT_EQ(c.put_val(v.get()), Q_NOMEMORY);
        EXPECT_EQ(trace.text(), "K0: ValueCache::put_val() memory allocation failed (65536 bytes)\n");
        EXPECT_EQ(snap(c), (Snapshot{"", 0, 0, 0}));
        ASSERT_EQ(c.put_val(v.get()), 0);
        EXPECT_EQ(walk(&c), "int:5");
    }
    {
        ValueCache c;
        ASSERT_EQ(c.use_hash(), 0);
        // Hashed, this entry takes 4 + 4 + 1 + 65000 + 1 = 65010 bytes. The next one adds 1010,
        // which passes 65536 and forces the growth to 131072 that is made to fail.
        ValPtr v = text_of(65000);
        ASSERT_EQ(c.put_val(v.get()), 0);
        Snapshot before = snap(c);
        engine_test::TraceCapture trace("K0");
        ValPtr more = text_of(1000);
        val_alloc_fail_after(0);
        EXPECT_EQ(c.put_val(more.get()), Q_NOMEMORY);
        EXPECT_EQ(trace.text(), "K0: ValueCache::put_val() memory allocation failed (131072 bytes)\n");
        EXPECT_EQ(snap(c), before);
        // The refused entry must not be linked into a bucket either, or this lookup would follow a
        // chain to bytes that were never written.
        EXPECT_FALSE(c.put(more.get()));
        EXPECT_TRUE(c.put(v.get()));

        val_alloc_fail_after(0);
        EXPECT_EQ(c.shrink(), Q_NOMEMORY);
        EXPECT_EQ(snap(c), before);
        // Searched for rather than compared, because the capture still holds the message of the
        // failed put_val.
        EXPECT_NE(trace.text().find("K0: ValueCache::shrink() memory allocation failed (65010 bytes)\n"),
                  std::string::npos);
        ASSERT_EQ(c.shrink(), 0);
        EXPECT_EQ(c.bf_size, 65010u);
        EXPECT_TRUE(c.put(v.get()));
    }
}

TEST(ValueCache, TheBorrowedTextIsGivenBackWhenTheBufferMovesOrGoes) {
    auto c = std::make_unique<ValueCache>();
    fill(c.get(), {"'abc'"});
    VAL_ENTRY* out = nullptr;
    ASSERT_NE(c->set_val(&out, 0), 0u);
    EXPECT_EQ(canonical(out), "string:'abc'");
    ValPtr big = text_of(70000);
    // The first entry takes 9 bytes and this one 70006, more than one step holds. The cache must
    // clear the text pointer in its result value, since it would otherwise point into the old
    // buffer.
    ASSERT_EQ(c->put_val(big.get()), 0); // the buffer moves
    auto* s = static_cast<STRING_VAL_ENTRY*>(out);
    EXPECT_EQ(s->sv, nullptr);
    EXPECT_EQ(s->Text(), std::string());
    // The walk can be taken up again from an offset; the text is then borrowed from the new
    // buffer.
    ASSERT_NE(c->set_val(&out, 0), 0u);
    EXPECT_EQ(canonical(out), "string:'abc'");
    c.reset(); // ASan reports a free of the borrowed text or a use after it
}

TEST(ValueCacheDeathTest, BrokenInvariantsPanic) {
    ValPtr i = literal_value("1"), s = literal_value("'s'"), plain = literal_value("invalid");
    VAL_ENTRY* out;
    ValueCache hashed;
    ASSERT_EQ(hashed.use_hash(), 0);
    EXPECT_DEATH(hashed.use_hash(), "panic: !hash");
    ValueCache ints;
    fill(&ints, {"1", "2"});
    // Hashing must be chosen before the first entry, because entries stored without a chain field
    // cannot be linked afterwards.
    EXPECT_DEATH(ints.use_hash(), "panic: bf_used == 0");
    EXPECT_DEATH(ints.put_val(nullptr), "panic: val");
    // The first value fixes the type of the whole cache; a value of another type is a broken
    // precondition, not a failed status.
    EXPECT_DEATH(ints.put_val(s.get()), "panic: val_type == retval->val_type");
    EXPECT_DEATH(hashed.put_val(plain.get()), "panic: ValueCache::put_val\\(\\) invalid data type");
    ValPtr p;
    SetupPARAM_VAL(&p);
    EXPECT_DEATH(hashed.put_val(p.get()), "panic: ValueCache::put_val\\(\\) invalid data type");
    EXPECT_DEATH(ints.put(nullptr), "panic: val");
    EXPECT_DEATH(ints.put(i.get()), "panic: hash");
    // This cache has no hash either, yet the panic names the type: put checks the type first.
    EXPECT_DEATH(ints.put(s.get()), "panic: val->val_type == retval->val_type");
    EXPECT_DEATH(ints.set_val(nullptr, 0), "panic: rval_p");
    // An offset must come from an earlier call. From 7, an entry of 5 bytes would end at 12,
    // beyond the 10 in use.
    EXPECT_DEATH(ints.set_val(&out, 7), "panic: next <= bf_used");
    ValueCache::Entry e;
    ValueCache empty;
    EXPECT_DEATH(empty.NextEntry(&e, 5), "panic: bf");

    ValueCache strings;
    fill(&strings, {"'ab'"});
    // The fill is 8 bytes, so a 4-byte count read at offset 5 would end at 9.
    EXPECT_DEATH(strings.set_val(&out, 5), "panic: p - bf \\+ sizeof\\(u_int32_t\\) < bf_used");
    // A stored string has at least its NUL, so a count of 0 can only mean damage. bf_used is then
    // set to 4 + 1 = 5 to let the empty entry pass the bounds and reach the size check.
    std::memset(strings.bf.get(), 0, 4); // an entry of no data bytes
    strings.bf_used = 5;
    EXPECT_DEATH(strings.set_val(&out, 0), "panic: entry.size");

    ValueCache chained;
    ASSERT_EQ(chained.use_hash(), 0);
    fill(&chained, {"5"});
    // Bucket 448 is where 5 belongs. The head now stands for offset 9, the end of the entries, so
    // the search leaves the buffer without meeting the 0 that ends a chain.
    chained.hash[448] = chained.bf_used + 1; // a bucket head past the entries
    ValPtr five = literal_value("5");
    EXPECT_DEATH(chained.put(five.get()), "panic: i != 0");
}

} // namespace
