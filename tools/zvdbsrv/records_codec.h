// zvdbsrv record bytes on the wire: a record of the store (numbers in the host's little-endian
// order) to and from the wire form (every element of every item in schema order, numbers in the
// server's announced byte order, characters as they stand).
//
// Threads: any thread; pure functions.
#pragma once

#include <cstdint>

#include "zvdbsrv/schema.h"

// Converts a record of set in place between the store's form and the wire form for byte_order
// (the conversion is its own inverse).
void zv_record_convert(const ZvSchema& schema, int set, uint8_t* rec, uint32_t byte_order);
