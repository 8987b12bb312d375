// Fuzz entry of SQL text (libFuzzer signature; see fuzz_check.h) against the fixture database
// CASES of the in-process stand-in, opened read-only once per process. The first byte picks the
// road: even, the text is prepared and dropped; odd, it is prepared, executed and its rows
// fetched (a bounded number, every column of each read). Each input's views and FIELD definitions
// are dropped after it, so inputs do not see each other's.
//
// Threads: one thread at a time (the engine's state is process-wide).
#pragma once

#include <cstddef>
#include <cstdint>

// Holds: no panic; a prepared text has a handle, a parameter count and the status of a query or
// another statement; a refused one has no handle, a positive status and an info text that fits;
// execution and fetching answer 0 or -1 with a status, and a fetched row's columns can be read.
int fuzz_sql_text(const uint8_t* data, size_t size);
