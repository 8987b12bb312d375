// The segment the listener shares with its client handlers: a fixed header holding the one-slot
// request channel (the numbers of its two events, the request type, child id, result and payload),
// then the key area when the crypto layer was available at listener start, then the channel's
// robust mutex. The header's semaphore slot holds the mutex's byte offset, so a segment has a key
// area exactly when that offset lies beyond the header.
//
// Threads: the listener creates and releases its segment on the poll thread; a client handler
// attaches once, before its session. The channel fields are written only under the mutex (client
// side) or between the two events (listener side).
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
    uint32_t reserved;
};
static_assert(sizeof(SegmentHeader) == 232);
static_assert(offsetof(SegmentHeader, type) == 32 && offsetof(SegmentHeader, payload) == 44);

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
