// Fuzz entry of the ini reader over arbitrary file contents (libFuzzer signature; see
// fuzz_check.h). The bytes are written to an in-memory scratch file of the process and read back
// through every operation of the reader.
//
// Threads: one thread at a time (the reader's handle table is process-wide).
#pragma once

#include <cstddef>
#include <cstdint>

// Walks every section and entry with small and large buffers. Holds: every call returns 0 or 1
// (never -1 on a readable file), names carry no lower-case letter and no line feed, values no
// line feed, each text fits its buffer, every line has a kind and its number, the handle is
// released at the end, and the walk ends.
int fuzz_ini_file(const uint8_t* data, size_t size);
