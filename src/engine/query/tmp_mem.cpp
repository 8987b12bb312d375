// Thresholds and memory accounting of the temporary tables.
#include "engine/query/tmp_mem.h"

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

void TmpBuf::Free() {
    if (p_ == nullptr)
        return;
    std::free(p_);
    tmp_mem_add(-static_cast<int64_t>(size_));
    p_ = nullptr;
    size_ = 0;
}
