// In-place conversions of item values: numbers between the caller's byte order and the server's,
// and strings between the local and remote charsets.
#include "dbproto/buffer_internal.h"

#include "common/charset.h"

#include <algorithm>
#include <cstring>

void Buffer_CopyNumber(const Buffer* b, void* dst, const void* src, uint32_t n) {
    // Returning early keeps memcpy away from the pointers, which may then be null for an empty
    // value.
    if (n == 0)
        return;
    std::memcpy(dst, src, n);
    Buffer_SwapBytes(b, dst, n);
}

// The n bytes are reversed as one number, so 01 02 03 04 becomes 04 03 02 01. Call it once per
// value: two 16-bit values passed together would also trade places. Reversing twice restores the
// input, so one routine serves both directions.
void Buffer_SwapBytes(const Buffer* b, void* area, uint32_t n) {
    if (buffer__orders_differ(b)) {
        auto* p = static_cast<uint8_t*>(area);
        std::reverse(p, p + n);
    }
}

void Buffer_Fix_ui32(const Buffer* b, uint32_t* p) {
    Buffer_SwapBytes(b, p, sizeof *p);
}

namespace {

// The result overwrites the n input bytes. The charset function's nonzero code is returned
// unchanged after the trace.
int map(Buffer* b, int from, int to, bool upper, void* area, uint32_t n, const char* operation) {
    int rc = upper ? zv__charset_map_upc(from, to, area, n) : zv__charset_map(from, to, area, n);
    if (rc != 0)
        buffer__trace_charset_failure(b, operation, "zv__charset_map()");
    return rc;
}

} // namespace

int Buffer_MapLocalCharset(Buffer* b, void* area, uint32_t n) {
    return map(b, b->local_charset, b->remote_charset, false, area, n, "Buffer_MapLocalCharset()");
}

int Buffer_MapLocalCharsetUpc(Buffer* b, void* area, uint32_t n) {
    return map(b, b->local_charset, b->remote_charset, true, area, n, "Buffer_MapLocalCharsetUpc()");
}

// Received values go the other way, so the server's charset is the source here.
int Buffer_MapRemoteCharset(Buffer* b, void* area, uint32_t n) {
    return map(b, b->remote_charset, b->local_charset, false, area, n, "Buffer_MapRemoteCharset()");
}
