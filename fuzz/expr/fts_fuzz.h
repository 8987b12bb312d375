// Fuzz entry of the full-text search text that a MATCHES condition builds (libFuzzer signature;
// see fuzz_check.h).
//
// Threads: one thread at a time (the engine's q_info is process-wide).
#pragma once

#include <cstddef>
#include <cstdint>

// The input is a join choice byte (AND, OR or none, with or without NOT), then the argument's
// bytes (up to the first NUL). BuildCondText gives null exactly when the argument's parentheses
// do not balance, else the join prefix, "(", the argument and ")", where the argument's
// parentheses never close the one around it.
int fuzz_fts_argument(const uint8_t* data, size_t size);
