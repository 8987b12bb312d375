// The optional collating sequence of string comparison and sorting, loaded from a file
// "<dir>/nls/collate/<name>.<charset>" (a name "base@variant" gives "<base>.<charset>@<variant>").
//
// File layout: "ZV", byte order 'B' or 'L', version '1', 80 bytes of NUL-ended name, a 32-bit map
// size (at most 8192) in that byte order, then the map: for each byte value 0..255 a count n and
// n weight bytes, filling the map exactly.
//
// Threads: process-global and unguarded; one thread at a time uses the engine.
#pragma once

#include <cstddef>

// Loads the sequence for the current character set (nls_set_charset first) and makes it
// current. Returns 0, or -1 after tracing the reason under 'C' level 0; a failed load leaves the
// previous sequence (or none) in force.
int nls_load_collation(const char* name, const char* dir);

// Drops the current sequence: comparison goes back to plain byte order.
void nls_unload_collation();

// The current sequence's name, or null when none is loaded.
const char* nls_collation_name();

// Compares a (alen bytes) with b (blen bytes): below, equal to or above zero as a sorts before,
// with or after b. Without a sequence: unsigned bytes, then the shorter first. With one: from
// the first differing byte on, weight by weight; a side whose weights run out first sorts first.
int nls_collate_cmp(const void* a, size_t alen, const void* b, size_t blen);
