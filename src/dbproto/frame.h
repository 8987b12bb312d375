// Framing of the database wire protocol: every message, request or reply, is a big-endian u32
// body length followed by that many body bytes. Both ends read the prefix with this helper.
//
// Threads: any (pure functions).
#pragma once

#include <cstdint>

#include "common/bytes.h"

// Bytes of the length prefix.
inline constexpr uint32_t IDB_FRAME_PREFIX = 4;

// The body length a prefix announces.
inline uint32_t idb_frame_body_length(const uint8_t prefix[IDB_FRAME_PREFIX]) {
    return load_be32(prefix);
}
// Writes the prefix of a body of len bytes.
inline void idb_frame_set_length(uint8_t prefix[IDB_FRAME_PREFIX], uint32_t len) {
    store_be32(prefix, len);
}
