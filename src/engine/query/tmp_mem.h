// The memory of temporary tables and their sorts: the size thresholds at which keys and records
// leave memory for temporary files, and the accounting of every buffer these modules allocate, so
// that the bound on a table's own memory can be checked whatever the row count.
//
// The thresholds are process-wide defaults; tests and benchmarks may lower them (and must put
// them back with tmp_limits_restore). Buffers come from TmpBuf and tmp_new, which count their
// bytes; a failed allocation returns false or null (the shared allocation seam of
// common/alloc_seam.h can make one fail).
//
// Threads: process-global and unguarded; one thread at a time uses the engine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include "common/alloc_seam.h"

struct TmpLimits {
    uint64_t chunk_bytes = 0x100000;       // key entries of a sort held in memory
    uint64_t record_file_bytes = 0x100000; // default memory limit of a record file
    uint64_t group_key_bytes = 0x200000;   // memory limit of the group key file
    uint64_t max_records = 0xFFFFFFFFu;    // records of one temporary table
    // Groups from which grouped rows wait for theirs (fewer stay in the processor's caches, and
    // asking for them ahead, or waiting, would only add work).
    uint64_t ahead_min_groups = 4096;
};

// The bound that a temporary table's own allocations stay within at the default thresholds.
inline constexpr uint64_t TMP_MEM_BOUND = 16u << 20;

TmpLimits& tmp_limits();
void tmp_limits_restore();

// Bytes currently held through TmpBuf and tmp_new, and the highest value since the last reset.
uint64_t tmp_mem_in_use();
uint64_t tmp_mem_peak();
void tmp_mem_reset_peak();
void tmp_mem_add(int64_t delta);

// Traces "memory allocation failed: ..." under 'V' level 0 and writes the info text
// "malloc: errno=%d (%s)" (errno ENOMEM when the allocator left none).
void tmp_alloc_failed(uint64_t nbytes, int line);

// Buffers (and tmp_new objects) from TMP_LARGE_BYTES on lie in a mapping of their own, aligned
// to and rounded up to a TMP_HUGE_PAGE and advised for huge pages: the bucket words and key
// records of many groups, read at random, then miss the address translation cache far less. The
// accounting counts the whole mapping.
inline constexpr uint64_t TMP_LARGE_BYTES = 1u << 20;
inline constexpr uint64_t TMP_HUGE_PAGE = 2u << 20;

constexpr uint64_t tmp_large_size(uint64_t n) {
    return (n + TMP_HUGE_PAGE - 1) & ~(TMP_HUGE_PAGE - 1);
}
// len bytes of address space at an address aligned to TMP_HUGE_PAGE: readable and writable
// (zeroed pages), or with reserve_only inaccessible and not backed, to map a file over. Null with
// errno set.
uint8_t* tmp_map_aligned(uint64_t len, bool reserve_only);
// A large buffer of len bytes (a multiple of TMP_HUGE_PAGE), zeroed and advised for huge pages;
// not counted. Null with errno set.
uint8_t* tmp_large_alloc(uint64_t len);
void tmp_large_free(void* p, uint64_t len);

// A counted, growable byte buffer (malloc/realloc underneath; a large one in its own mapping).
class TmpBuf {
  public:
    TmpBuf() = default;
    ~TmpBuf() { Free(); }
    TmpBuf(const TmpBuf&) = delete;
    TmpBuf& operator=(const TmpBuf&) = delete;

    uint8_t* data() const { return p_; }
    uint64_t size() const { return size_; }
    // Makes the buffer n bytes long, keeping its content; false (buffer unchanged, errno set)
    // when memory is short.
    bool Resize(uint64_t n);
    void Free();

  private:
    uint8_t* p_ = nullptr;
    uint64_t size_ = 0;
    uint64_t mapped_ = 0; // bytes of a large buffer's own mapping; 0 when malloc holds it
};

template <class T> inline constexpr bool tmp_is_large = sizeof(T) >= TMP_LARGE_BYTES;
// The bytes a tmp_new object is counted with.
template <class T>
inline constexpr uint64_t tmp_counted = tmp_is_large<T> ? tmp_large_size(sizeof(T)) : sizeof(T);

template <class T> struct TmpDelete {
    void operator()(T* p) const {
        tmp_mem_add(-static_cast<int64_t>(tmp_counted<T>));
        if constexpr (tmp_is_large<T>) {
            p->~T();
            tmp_large_free(p, tmp_counted<T>);
        } else {
            delete p;
        }
    }
};
template <class T> using TmpPtr = std::unique_ptr<T, TmpDelete<T>>;

// A new value-initialised (zeroed) T counted in the accounting, or null when memory is short.
template <class T> TmpPtr<T> tmp_new() {
    if (alloc_seam_fails())
        return nullptr;
    T* p = nullptr;
    if constexpr (tmp_is_large<T>) {
        if (uint8_t* m = tmp_large_alloc(tmp_counted<T>))
            p = new (m) T{};
    } else {
        p = new (std::nothrow) T{};
    }
    if (p != nullptr)
        tmp_mem_add(static_cast<int64_t>(tmp_counted<T>));
    return TmpPtr<T>(p);
}
