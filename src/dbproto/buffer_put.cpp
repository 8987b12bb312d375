// Building an outgoing message: room in the send area and the Put operations.
//
// The send area starts as the caller's preset area (most requests fit and need no allocation) and
// grows on the heap by the need plus 1 KB. Once the send latch is set the Puts only count bytes.
#include "dbproto/buffer_internal.h"
#include "dbproto/frame.h"

#include "common/charset.h"
#include "common/gdebug.h"

#include <cstring>

namespace {

constexpr uint64_t kGrowWords = 256;           // 1 KB beyond the need
constexpr uint64_t kMaxWords = UINT32_MAX / 4; // the frame length must stay a u32
constexpr uint32_t kMaxStrLen = 0xFFFE;        // its u16 count includes the NUL

void alloc_failed(Buffer* b, uint64_t n) {
    unsigned wanted = n > UINT32_MAX ? UINT32_MAX : static_cast<unsigned>(n);
    gdebug_printf('P', 0, "Buffer allocation failed (%u bytes, offset %u)", wanted,
                  static_cast<unsigned>(b->send_len));
    buffer__trace_context(b, 0);
    b->send_alloc_failed = -1;
}

// Moves the message into a heap area of `words` words.
bool grow(Buffer* b, uint64_t words) {
    size_t bytes = static_cast<size_t>(words) * 4;
    if (buffer__send_is_heap(b)) {
        void* p = buffer__allocator.resize(b->send_buf, bytes);
        if (!p) {
            // The old area is given up with the message; clearing the pointer keeps a later reset
            // from freeing it a second time.
            buffer__forget_send_area(b);
            return false;
        }
        b->send_buf = static_cast<uint8_t*>(p);
    } else {
        auto* p = static_cast<uint8_t*>(buffer__allocator.alloc(bytes));
        if (!p)
            return false;
        uint64_t used = static_cast<uint64_t>(b->send_len) + 4;
        uint64_t have = static_cast<uint64_t>(b->send_cap) * 4;
        if (b->send_buf)
            std::memcpy(p, b->send_buf, static_cast<size_t>(used < have ? used : have));
        b->send_buf = p;
    }
    b->send_cap = static_cast<uint32_t>(words);
    return true;
}

uint8_t* reserve(Buffer* b, uint64_t n) {
    if (b->send_alloc_failed)
        return nullptr;
    uint64_t words = (b->send_len + n + 3) / 4 + 1;
    if (words <= b->send_cap)
        return b->send_buf + 4 + b->send_len;
    if (!buffer__send_is_heap(b) && b->preset_send && b->preset_send_size / 4 >= words) {
        b->send_buf = static_cast<uint8_t*>(b->preset_send);
        b->send_cap = b->preset_send_size / 4;
        return b->send_buf + 4 + b->send_len;
    }
    if (!b->preset_send_fixed && words + kGrowWords <= kMaxWords && grow(b, words + kGrowWords))
        return b->send_buf + 4 + b->send_len;
    alloc_failed(b, n);
    return nullptr;
}

// Room for n bytes, then the length counts them whether or not room was made.
uint8_t* put(Buffer* b, uint64_t n) {
    uint8_t* p = reserve(b, n);
    b->send_len += static_cast<uint32_t>(n);
    return p;
}

void put_converted(Buffer* b, const char* text, uint32_t n, bool upper, const char* operation) {
    uint8_t* p = put(b, n);
    if (!p)
        return;
    int rc = upper ? zv__charset_copy_upc(b->local_charset, b->remote_charset, text, p, n)
                   : zv__charset_copy(b->local_charset, b->remote_charset, text, p, n);
    if (rc != 0) {
        buffer__trace_charset_failure(b, operation, upper ? "zv__charset_copy_upc()" : "zv__charset_copy()");
        b->send_alloc_failed = -1;
    }
}

} // namespace

uint8_t* Buffer_Reserve(Buffer* b, uint32_t n) {
    return reserve(b, n);
}

uint8_t* Buffer_Put_raw(Buffer* b, uint32_t n) {
    return put(b, n);
}

void Buffer_Put_ui8(Buffer* b, uint8_t v) {
    if (uint8_t* p = put(b, 1))
        *p = v;
}

void Buffer_Put_ui16(Buffer* b, uint16_t v) {
    if (uint8_t* p = put(b, 2))
        store16(p, v, b->remote_byte_order);
}

void Buffer_Put_i16(Buffer* b, int16_t v) {
    Buffer_Put_ui16(b, static_cast<uint16_t>(v));
}

void Buffer_Put_ui32(Buffer* b, uint32_t v) {
    if (uint8_t* p = put(b, 4))
        store32(p, v, b->remote_byte_order);
}

void Buffer_Put_i32(Buffer* b, int32_t v) {
    Buffer_Put_ui32(b, static_cast<uint32_t>(v));
}

void Buffer_Put_str(Buffer* b, const char* text) {
    size_t len = std::strlen(text);
    if (len > kMaxStrLen) {
        // A longer text cannot be counted in the u16; sending a wrapped count would desynchronise
        // the server's reading of the rest of the request.
        if (!b->send_alloc_failed) {
            gdebug_printf('P', 0, "Buffer_Put_str() - string of %zu bytes exceeds %u bytes", len,
                          static_cast<unsigned>(kMaxStrLen));
            buffer__trace_context(b, 0);
            b->send_alloc_failed = -1;
        }
        b->send_len += static_cast<uint32_t>(len + 3);
        return;
    }
    uint32_t count = static_cast<uint32_t>(len) + 1;
    uint8_t* p = put(b, 2);
    if (p)
        store16(p, static_cast<uint16_t>(count), b->remote_byte_order);
    put_converted(b, text, count, false, "Buffer_Put_str()");
}

void Buffer_Put_nzstr(Buffer* b, const char* text, uint32_t n) {
    put_converted(b, text, n, false, "Buffer_Put_nzstr()");
}

void Buffer_Put_nzstr_upc(Buffer* b, const char* text, uint32_t n) {
    put_converted(b, text, n, true, "Buffer_Put_nzstr_upc()");
}

uint8_t* Buffer_Put_obj(Buffer* b, uint32_t n) {
    uint8_t* p = put(b, 4 + static_cast<uint64_t>(n));
    if (!p)
        return nullptr;
    store32(p, n, b->remote_byte_order);
    return p + 4;
}

uint32_t Buffer_Put_align(Buffer* b, uint32_t a) {
    if (a == 0) {
        b->send_alloc_failed = -1;
        return 0;
    }
    uint32_t pad = a - b->send_len % a;
    if (uint8_t* p = put(b, pad))
        std::memset(p, 0, pad);
    return pad;
}

int Buffer_SetLengthPrefix(Buffer* b) {
    // An empty body has no area yet: make room for the prefix itself.
    if (b->send_alloc_failed || !reserve(b, 0))
        return -1;
    idb_frame_set_length(b->send_buf, b->send_len);
    return 0;
}

const uint8_t* Buffer_SendData(const Buffer* b) {
    return b->send_buf;
}

uint32_t Buffer_SendLength(const Buffer* b) {
    return b->send_len + 4;
}
