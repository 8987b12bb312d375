// zvdbsrv ordering of element values: how the store sorts chains and the lock table compares the
// values of entry locks. Numbers (I, K, E of 2, 4 or 8 bytes) in host order compare by value,
// everything else by its bytes.
//
// Threads: pure function.
#pragma once

#include <cstdint>

// -1, 0 or 1 as a is below, equal to or above b; both hold size bytes of an element of type.
int zv_compare_element(char type, int size, const uint8_t* a, const uint8_t* b);
