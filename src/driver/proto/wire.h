// The byte-level reads and writes of the driver's wire elements: integers travel in the host's own
// byte order (the login announces it and the server converts), and every read is bounded by the end
// of the received bytes, so an element that runs past them is a short reply, never an overread.
// Also the failure kinds of an exchange and the owned arrays the elements allocate.
//
// Threads: any (pure functions; the allocation seam is the common one).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "common/alloc_seam.h"

namespace vrexdrv {

// Failure kinds of a request/reply exchange: the out-value of SqlAbstractMessage::Execute.
enum FailureKind : int32_t {
    FK_COMMUNICATION = 0, // a send or receive failed, a key could not be made or installed
    FK_SHORT_REPLY = 1,   // the reply ended before all its elements were read
    FK_MEMORY = 2,        // a buffer or an element's storage could not be allocated
    FK_REPLY = 3,         // a reply arrived: the result is the server's return code
};

// An array of n values, or null when memory is short (or the test seam says so).
template <class T> std::unique_ptr<T[]> alloc_array(size_t n) {
    if (alloc_seam_fails())
        return nullptr;
    return std::unique_ptr<T[]>(new (std::nothrow) T[n]);
}

// A new array holding a copy of n bytes (zeros when bytes is null); null for n 0. False when it
// cannot be allocated.
bool alloc_copy(std::unique_ptr<uint8_t[]>& out, const void* bytes, uint32_t n);

namespace wire {

inline bool Fits(const uint8_t* position, const uint8_t* end, size_t n) {
    return position <= end && static_cast<size_t>(end - position) >= n;
}

template <class T> void Put(uint8_t*& position, T value) {
    std::memcpy(position, &value, sizeof value);
    position += sizeof value;
}

// Reads one host-order integer; false with the short-reply kind when it runs past end.
template <class T> bool Get(const uint8_t*& position, const uint8_t* end, T& value, int32_t& kind) {
    if (!Fits(position, end, sizeof value)) {
        kind = FK_SHORT_REPLY;
        return false;
    }
    std::memcpy(&value, position, sizeof value);
    position += sizeof value;
    return true;
}

// Reads n bytes into a new array (null for n 0); false with kind 1 when they run past end, kind 2
// when the array cannot be allocated.
bool GetBytes(const uint8_t*& position, const uint8_t* end, uint32_t n, std::unique_ptr<uint8_t[]>& out,
              int32_t& kind);

inline void PutBytes(uint8_t*& position, const uint8_t* data, uint32_t n) {
    if (n)
        std::memcpy(position, data, n);
    position += n;
}

} // namespace wire

} // namespace vrexdrv
