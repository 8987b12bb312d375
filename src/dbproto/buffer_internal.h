// Helpers shared by the parts of the Buffer codec (set-up, Put, Get, in-place conversion). Not for
// callers outside the codec.
//
// Threads: as the Buffer they are given, which one thread uses. buffer__allocator is process-wide
// and unguarded: tests replace it only while no other thread uses the codec.
#pragma once

#include "common/bytes.h"
#include "dbproto/buffer.h"

#include <cstddef>
#include <cstdint>

// Allocation of the heap send and receive areas. Tests replace these to make an allocation or a
// resize fail; the codec never calls malloc or realloc directly.
struct BufferAllocator {
    void* (*alloc)(size_t bytes);
    void* (*resize)(void* area, size_t bytes);
};
extern BufferAllocator buffer__allocator;

// True when the local and remote byte orders differ, i.e. numbers are reversed on the way.
inline bool buffer__orders_differ(const Buffer* b) {
    return b->local_byte_order != b->remote_byte_order;
}

// The current areas are heap areas when they exist and are not the caller's preset areas.
inline bool buffer__send_is_heap(const Buffer* b) {
    return b->send_buf && b->send_buf != static_cast<uint8_t*>(b->preset_send);
}
inline bool buffer__recv_is_heap(const Buffer* b) {
    return b->recv_buf && b->recv_buf != static_cast<uint8_t*>(b->preset_recv);
}

// Frees a heap send area and forgets the current one (a preset area stays the caller's); the
// send length and latch are left alone.
void buffer__forget_send_area(Buffer* b);

// "Occurred during %s" under P at the given level, when a context is set.
void buffer__trace_context(const Buffer* b, int level);
// "%s - %s failed" (operation, charset function) and the context, under P level 1.
void buffer__trace_charset_failure(const Buffer* b, const char* operation, const char* function);
