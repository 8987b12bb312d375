// The login handshake's bytes: the growable login buffer, items {tag, length, value} with the
// 0xFF form for long values, the A03 login block of a connection and the 80-byte A02 line.
//
// Threads: the caller's connection, under its call lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vrexdrv {

class Connection;

struct LoginBuffer {
    std::unique_ptr<uint8_t[]> data;
    size_t capacity = 0;
    size_t used = 0;
};

// Reserves n bytes at the end (capacity rounded up to 256); their start, or null with the buffer
// emptied and HY001 queued on c.
uint8_t* A03_MakeBuf(Connection& c, LoginBuffer& buffer, size_t n);
// Appends one item; false when memory ran out (HY001 queued).
bool PutLoginItem(Connection& c, LoginBuffer& buffer, char tag, const char* value, size_t length);
// The whole A03 block of c (header, items, terminator); false with HY001 queued.
bool BuildA03Block(Connection& c, LoginBuffer& buffer);
// The 80-byte A02 line of c.
void BuildA02Line(const Connection& c, uint8_t line[80]);

} // namespace vrexdrv
