// ValueCache: the distinct values of one type that a subquery produced, kept in memory so that
// IN, ANY and ALL answer later rows without running the subquery again, and so that the IN
// access path can walk them to build index lookups.
//
// Values are appended to one buffer (grown in 64 KiB steps up to 64 MiB) as self-describing
// entries: [length, strings only] [chain, hashed caches only] null byte, data; all integers u32
// in the host's byte order, no alignment. An optional index of 1024 buckets (FNV-1a of the data
// bytes, bucket = hash & 0x3ff) chains the entries of a bucket newest first by offset + 1; only
// a hashed cache drops duplicates. Entries are read through one reusable result value whose
// string text points into the buffer.
//
// Threads: a cache belongs to the statement whose subquery filled it; one thread uses it.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "expr/values/val_entry.h"

class ValueCache {
  public:
    // One entry decoded by NextEntry.
    struct Entry {
        const uint8_t* data = nullptr;
        uint32_t size = 0;  // data bytes (a string's text and its NUL)
        uint32_t chain = 0; // offset + 1 of the next older entry of the bucket, 0 at the end
        bool null = false;
    };

    static constexpr uint32_t BUCKETS = 1024;
    static constexpr uint32_t GROW_STEP = 65536;
    static constexpr uint32_t MAX_SIZE = 0x4000000; // 64 MiB; an entry may end exactly there
    static constexpr uint32_t NULL_HASH = 873244444;

    ValueCache() = default;
    ~ValueCache();
    ValueCache(const ValueCache&) = delete;
    ValueCache& operator=(const ValueCache&) = delete;

    // Adds the hash index; before the first entry and only once (panic "!hash").
    int use_hash();
    // Appends the value, unless the hash index already holds an equal entry. The first value
    // fixes the type. Q_NOMEMORY (the cache unchanged) when the buffer cannot grow.
    int put_val(const VAL_ENTRY* val);
    // Trims the buffer to the bytes in use once filling is done.
    int shrink();
    // Whether an equal entry exists; a hashed cache only (false while it is empty).
    bool put(const VAL_ENTRY* val);
    // Loads the entry at offset into retval and stores retval in *out; answers the offset of the
    // next entry, or stores null and answers 0 at the end. Walks start at offset 0.
    uint32_t set_val(VAL_ENTRY** out, uint32_t offset);
    // Decodes the entry at offset and answers the offset after it; 0 when offset is bf_used.
    uint32_t NextEntry(Entry* entry, uint32_t offset) const;

    // The FNV-1a hash of data bytes.
    static uint32_t fnv1a(const uint8_t* data, size_t size);

    struct FreeDeleter {
        void operator()(void* p) const { std::free(p); }
    };

    std::unique_ptr<uint8_t[], FreeDeleter> bf;    // the entries
    uint32_t bf_used = 0;                          // bytes in use: where the next entry goes
    uint32_t bf_size = 0;                          // bytes allocated
    uint32_t count = 0;                            // entries
    uint32_t val_fixed_size = 0;                   // data bytes per entry; 0 for strings
    std::unique_ptr<uint32_t[], FreeDeleter> hash; // bucket heads (offset + 1, 0 empty) or null
    ValPtr retval;                                 // the value set_val loads entries into

  private:
    // The data bytes of a value as an entry holds them.
    struct Data {
        const uint8_t* bytes;
        uint64_t size;
        bool null;
        uint8_t number[8];
    };
    static void value_data(const VAL_ENTRY* val, Data* d);
    static uint32_t bucket_of(const Data& d);
    // Whether the bucket holds an entry equal to d.
    bool find(const Data& d) const;
    // Swaps the buffer for one of new_size bytes; false when the allocation fails.
    bool resize(uint32_t new_size);
    // A string retval stops pointing into the buffer (before the buffer moves or goes).
    void release_borrowed();
};
