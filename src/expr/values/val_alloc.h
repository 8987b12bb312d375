// Allocation of the value code (values, string buffers, the value cache), with a test hook that
// makes one chosen allocation fail, so that every out-of-memory path can be driven by a test.
//
// Threads: the hook is process-wide; it is set by tests only, while one thread uses the engine.
#pragma once

#include <cstddef>
#include <new>

// After n more allocations of the value code succeed, the next one fails, once; a negative n
// switches the hook off (the default).
void val_alloc_fail_after(long n);
// Whether the hook is set and has not yet failed an allocation.
bool val_alloc_fail_pending();

// Counts one allocation; false when the hook makes it fail.
bool val_alloc_permitted();

// new T() that answers null instead of throwing, and under the hook.
template <class T> T* val_new() {
    return val_alloc_permitted() ? new (std::nothrow) T() : nullptr;
}
// new char[n] that answers null instead of throwing, and under the hook.
char* val_new_chars(size_t n);
// realloc and calloc under the hook (release with std::free).
void* val_realloc(void* p, size_t n);
void* val_calloc(size_t count, size_t size);
