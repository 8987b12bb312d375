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

// A counted, growable byte buffer (malloc/realloc underneath).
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
};

template <class T> struct TmpDelete {
    void operator()(T* p) const {
        tmp_mem_add(-static_cast<int64_t>(sizeof(T)));
        delete p;
    }
};
template <class T> using TmpPtr = std::unique_ptr<T, TmpDelete<T>>;

// A new value-initialised (zeroed) T counted in the accounting, or null when memory is short.
template <class T> TmpPtr<T> tmp_new() {
    if (alloc_seam_fails())
        return nullptr;
    T* p = new (std::nothrow) T{};
    if (p != nullptr)
        tmp_mem_add(static_cast<int64_t>(sizeof(T)));
    return TmpPtr<T>(p);
}
