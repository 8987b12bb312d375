// The key area: the RSA key pair that encrypted sessions use, kept in memory that the listener
// shares with its client handlers. The owner (the listener's poll thread) creates and renews it;
// client handlers read it without a lock and tell a consistent copy by the generation, written
// first by a renewal, and its copy, written last. The used flag is the one field a reader writes.
//
// Layout (32-bit fields, the server's own order): used, generation, private length, private
// capacity, public length, public capacity, private DER (capacity bytes), public DER (capacity
// bytes), generation copy.
//
// Threads: one writer (the owner); any number of readers in any process, concurrently with it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "server/crypto/vrex_enc.h"

inline constexpr size_t KEY_AREA_HEADER = 24;
// Room each DER gets beyond the length of the first pair, for later pairs of the same size; each
// capacity is then rounded up to a multiple of 4, so that the generation copy is aligned.
inline constexpr int KEY_AREA_SLACK = 64;

// Bytes of an area whose first pair has DERs of these lengths (the area itself must be aligned
// for 32-bit words).
size_t key_area_size(int private_length, int public_length);

// Writes a new area into size bytes at area: used 0, generation 1, lengths and capacities, both
// DERs, the generation copy last. 0, or -1 (an empty key or too little room; nothing written).
int key_area_create(void* area, size_t size, const EncBlob& private_key, const EncBlob& public_key);

// Renews the pair: generation + 1, both DERs with their lengths, the copy last. 0, or -1 when a
// length is 0 or above its capacity (checked before anything is written).
int key_area_renew(void* area, const EncBlob& private_key, const EncBlob& public_key);

// The used flag and the generation as a reader sees them.
uint32_t key_area_used(const void* area);
uint32_t key_area_generation(const void* area);

// Marks the area used; when its generation differs from *generation, copies a consistent pair into
// fresh blobs that replace *private_key and *public_key, stores the new generation and returns 1.
// 0 when there is nothing new. A copy that cannot be made is a panic.
int key_area_import(void* area, uint32_t* generation, EncBlobPtr* private_key, EncBlobPtr* public_key);

// key_area_import on the process's key area (child_link.h); 0 when the process has none.
int import_key_pair(uint32_t* generation, EncBlobPtr* private_key, EncBlobPtr* public_key);
