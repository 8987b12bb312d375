// The allocation functions of the value code and their failure hook.
#include "expr/values/val_alloc.h"

#include <atomic>
#include <cstdlib>

namespace {

// Allocations still to succeed before the one that fails; negative: the hook is off.
std::atomic<long> fail_countdown{-1};

} // namespace

void val_alloc_fail_after(long n) {
    fail_countdown.store(n < 0 ? -1 : n, std::memory_order_relaxed);
}

bool val_alloc_fail_pending() {
    return fail_countdown.load(std::memory_order_relaxed) >= 0;
}

bool val_alloc_permitted() {
    long left = fail_countdown.load(std::memory_order_relaxed);
    if (left < 0)
        return true;
    fail_countdown.store(left - 1, std::memory_order_relaxed);
    return left != 0;
}

char* val_new_chars(size_t n) {
    return val_alloc_permitted() ? new (std::nothrow) char[n] : nullptr;
}

void* val_realloc(void* p, size_t n) {
    return val_alloc_permitted() ? std::realloc(p, n) : nullptr;
}

void* val_calloc(size_t count, size_t size) {
    return val_alloc_permitted() ? std::calloc(count, size) : nullptr;
}
