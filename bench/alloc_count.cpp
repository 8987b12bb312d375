// The counting allocator of alloc_count.h.
//
// Threads: any.
#include "alloc_count.h"

#include <atomic>
#include <cstddef>

// The address sanitizer's allocator must stay the process's own (GCC and Clang say so differently).
#if defined(__SANITIZE_ADDRESS__)
#define VREX_BENCH_OWN_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VREX_BENCH_OWN_ALLOCATOR 1
#endif
#endif

#if defined(VREX_BENCH_OWN_ALLOCATOR)

int64_t heap_allocations() {
    return -1;
}

#else

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
}

namespace {
std::atomic<int64_t> g_allocations{0};
}

int64_t heap_allocations() {
    return g_allocations.load(std::memory_order_relaxed);
}

extern "C" {

void* malloc(size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}

// A realloc counts as one allocation: it may move the block.
void* realloc(void* p, size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, size);
}

} // extern "C"

#endif
