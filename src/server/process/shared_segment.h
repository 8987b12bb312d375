// The segment the listener shares with its client handlers: a fixed header holding the one-slot
// request channel (the numbers of its two events, the request type, child id, result and payload),
// then the key area when the crypto layer was available at listener start, then the channel's
// robust mutex. The header's semaphore slot holds the mutex's byte offset, so a segment has a key
// area exactly when that offset lies beyond the header.
//
// The header's last word numbers the request in the slot, so that an answer is never taken for
// another request's: a client handler writes 0 while it fills the slot and the request's number
// (never 0, below IPC_ANSWERED) once it has; the listener takes a request only when the number
// reads the same before and after its copy, and marks its answer by setting IPC_ANSWERED in the
// number it answered, only while the slot still holds that request. A handler that gave up
// waiting leaves a request the listener may still answer or never see; the next one overwrites it.
//
// Threads: the listener creates and releases its segment on the poll thread; a client handler
// attaches once, before its session. The channel fields are written only under the mutex (client
// side) or between the two events (listener side); the number is read and written atomically.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <cstdint>

#include "server/crypto/vrex_enc.h"
#include "server/process/child_link.h"

struct SegmentHeader {
    uint64_t size;         // total size of the segment in bytes
    uint64_t semaphore;    // byte offset of the channel mutex
    uint64_t parent_event; // descriptor: a request is waiting
    uint64_t child_event;  // descriptor: the answer is ready
    int32_t type;          // request type
    uint32_t child_id;     // the requesting client handler
    int32_t result;        // -1 while pending, 0 done
    unsigned char payload[IPC_PAYLOAD_SIZE];
    uint32_t reserved; // the request's number (see above)
};
static_assert(sizeof(SegmentHeader) == 232);
static_assert(offsetof(SegmentHeader, type) == 32 && offsetof(SegmentHeader, payload) == 44);

inline constexpr uint32_t IPC_ANSWERED = 0x80000000u;

inline uint32_t segment_request_number(const SegmentHeader* header) {
    return __atomic_load_n(&header->reserved, __ATOMIC_ACQUIRE);
}
inline void segment_set_request_number(SegmentHeader* header, uint32_t number) {
    __atomic_store_n(&header->reserved, number, __ATOMIC_RELEASE);
}
// The number after the one in the slot (answered or not), never 0.
inline uint32_t segment_next_request_number(uint32_t in_slot) {
    const uint32_t next = ((in_slot & ~IPC_ANSWERED) + 1) & ~IPC_ANSWERED;
    return next == 0 ? 1 : next;
}
// Marks the answer of request number: false when the slot holds another request by now.
inline bool segment_mark_answered(SegmentHeader* header, uint32_t number) {
    uint32_t expected = number;
    return __atomic_compare_exchange_n(&header->reserved, &expected, number | IPC_ANSWERED, false,
                                       __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
}

// A mapping of a segment. The listener's is owned (released by segment_release); a client
// handler's lives as long as its process.
struct SharedSegment {
    int fd = -1;
    SegmentHeader* header = nullptr;
    size_t size = 0;
    void* key_area = nullptr; // null without a key area
    pthread_mutex_t* mutex = nullptr;
    bool owner = false; // the creator's mapping: its release destroys the mutex
};

// Creates, maps and fills a segment: header with its size and the mutex offset, the key area with
// the pair when both keys are given, the mutex. Events are not made here. 0, or -1 with errno set
// and the failing step in *what ("create", "map" or "mutex").
int segment_create(SharedSegment* segment, const EncBlob* private_key, const EncBlob* public_key,
                   const char** what);

// Maps an inherited segment and checks what its header claims against its real size. 0, or -1
// (errno set for a failed map; EINVAL for a header that does not fit the segment).
int segment_attach(SharedSegment* segment, int fd);

// Unmaps and closes (the creator's release also destroys the mutex); the events named in the
// header are closed by the caller that made them.
void segment_release(SharedSegment* segment);
