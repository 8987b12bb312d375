// Heap allocations of the whole client process, counted by malloc, calloc and realloc of the
// program itself, which take the place of the C library's for every library it loads (the driver
// manager and the driver it opens included) and hand the work on to the C library's own. A
// benchmark reads the count around a loop to tell how many allocations the loop made. Under the
// address sanitizer, which brings its own allocator, nothing is counted.
//
// Threads: any; the count is one relaxed atomic.
#pragma once

#include <cstdint>

// The allocations made so far; -1 when this build does not count them.
int64_t heap_allocations();
