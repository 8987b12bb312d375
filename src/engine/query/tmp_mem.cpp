// Thresholds and memory accounting of the temporary tables.
#include "engine/query/tmp_mem.h"

#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/gdebug.h"
#include "engine/util/qstatus.h"

namespace {

TmpLimits limits;
uint64_t in_use = 0;
uint64_t peak = 0;

} // namespace

TmpLimits& tmp_limits() {
    return limits;
}

void tmp_limits_restore() {
    limits = TmpLimits{};
}

uint64_t tmp_mem_in_use() {
    return in_use;
}

uint64_t tmp_mem_peak() {
    return peak;
}

void tmp_mem_reset_peak() {
    peak = in_use;
}

void tmp_mem_add(int64_t delta) {
    // Releases pass a negative delta, so the sum is made in signed arithmetic and turned back; the
    // bytes taken off must equal those added for the same buffer, or the count drifts.
    in_use = static_cast<uint64_t>(static_cast<int64_t>(in_use) + delta);
    if (in_use > peak)
        peak = in_use;
}

void tmp_alloc_failed(uint64_t nbytes, int line) {
    int e = errno != 0 ? errno : ENOMEM;
    gdebug_printf('V', 0, "memory allocation failed: nbytes=%llu, errno=%d (%s) [tmptbl:%d]",
                  static_cast<unsigned long long>(nbytes), e, std::strerror(e), line);
    std::snprintf(q_info, Q_INFO_SIZE, "malloc: errno=%d (%s)", e, std::strerror(e));
}

// mmap promises only small-page alignment, so one extra huge page is mapped and the surplus on
// both sides given back. A start of 0x300000 gives aligned 0x400000: 0x100000 bytes go in front
// and 0x100000 behind, leaving exactly len.
uint8_t* tmp_map_aligned(uint64_t len, bool reserve_only) {
    const int prot = reserve_only ? PROT_NONE : PROT_READ | PROT_WRITE;
    const int flags = MAP_PRIVATE | MAP_ANONYMOUS | (reserve_only ? MAP_NORESERVE : 0);
    void* r = mmap(nullptr, len + TMP_HUGE_PAGE, prot, flags, -1, 0);
    if (r == MAP_FAILED)
        return nullptr;
    auto start = reinterpret_cast<uintptr_t>(r);
    uintptr_t aligned = (start + TMP_HUGE_PAGE - 1) & ~static_cast<uintptr_t>(TMP_HUGE_PAGE - 1);
    if (aligned > start)
        munmap(r, aligned - start);
    if (uintptr_t tail = start + TMP_HUGE_PAGE - aligned)
        munmap(reinterpret_cast<void*>(aligned + len), tail);
    return reinterpret_cast<uint8_t*>(aligned);
}

uint8_t* tmp_large_alloc(uint64_t len) {
    uint8_t* p = tmp_map_aligned(len, false);
    // Refused where the kernel has no transparent huge pages: the buffer then lies in small ones.
    if (p != nullptr)
        madvise(p, len, MADV_HUGEPAGE);
    return p;
}

void tmp_large_free(void* p, uint64_t len) {
    if (p != nullptr)
        munmap(p, len);
}

bool TmpBuf::Resize(uint64_t n) {
    if (n == size_)
        return true;
    if (n == 0) {
        Free();
        return true;
    }
    if (alloc_seam_fails()) {
        errno = ENOMEM;
        return false;
    }
    // Growing or shrinking within the mapping changes only the size. The accounting stays as it
    // is, because the whole mapping was counted when it was made.
    if (n <= mapped_) {
        size_ = n;
        return true;
    }
    // Only a buffer that malloc holds, or none yet, may go to realloc; a mapped pointer must not.
    // On failure realloc leaves the old block alone, so p_ and size_ still match.
    if (n < TMP_LARGE_BYTES && mapped_ == 0) {
        void* q = std::realloc(p_, n);
        if (q == nullptr) {
            errno = ENOMEM;
            return false;
        }
        tmp_mem_add(static_cast<int64_t>(n) - static_cast<int64_t>(size_));
        p_ = static_cast<uint8_t*>(q);
        size_ = n;
        return true;
    }
    // A large buffer: into a mapping of its own (a large one stays in its mapping while it fits).
    const uint64_t len = tmp_large_size(n);
    uint8_t* q = tmp_large_alloc(len);
    if (q == nullptr) {
        errno = ENOMEM;
        return false;
    }
    // The old content is copied before Free, which needs the old p_, size_ and mapped_ to choose
    // how to release and how much to uncount; the new values are therefore stored only afterwards.
    if (p_ != nullptr)
        std::memcpy(q, p_, std::min(n, size_));
    Free();
    p_ = q;
    size_ = n;
    mapped_ = len;
    tmp_mem_add(static_cast<int64_t>(len));
    return true;
}

void TmpBuf::Free() {
    if (p_ == nullptr)
        return;
    if (mapped_ != 0) {
        tmp_large_free(p_, mapped_);
        tmp_mem_add(-static_cast<int64_t>(mapped_));
    } else {
        std::free(p_);
        tmp_mem_add(-static_cast<int64_t>(size_));
    }
    p_ = nullptr;
    size_ = 0;
    mapped_ = 0;
}
