// Reading an incoming message: the receive area and the Get operations.
//
// The reply's bytes come from the peer and are not trusted: every read is checked against what the
// receive area holds. A short read latches the receive side and is traced once; later Gets of the
// same reply give -1 quietly, so a reply is read to the end and tested once.
#include "dbproto/buffer_internal.h"

#include "common/charset.h"
#include "common/gdebug.h"

#include <cstdlib>

namespace {

const char kEmpty[] = "";

uint32_t remaining(const Buffer* b) {
    return b->recv_offset < b->recv_size ? b->recv_size - b->recv_offset : 0;
}

void decode_failed(Buffer* b, const char* kind) {
    b->recv_decode_failed = -1;
    gdebug_printf('P', 0, "Unable to decode message. Expected %s at offset %u", kind,
                  static_cast<unsigned>(b->recv_offset));
    buffer__trace_context(b, 0);
}

// The next n bytes (advancing past them), or null after latching and tracing `kind`. The caller has
// checked the latch.
const uint8_t* take(Buffer* b, uint32_t n, const char* kind) {
    if (n == 0 || n > remaining(b)) {
        decode_failed(b, kind);
        return nullptr;
    }
    const uint8_t* p = b->recv_buf + b->recv_offset;
    b->recv_offset += n;
    return p;
}

int get_u16(Buffer* b, uint16_t* out, const char* kind) {
    if (b->recv_decode_failed)
        return -1;
    const uint8_t* p = take(b, 2, kind);
    *out = p ? load16(p, b->remote_byte_order) : 0;
    return p ? 0 : -1;
}

int get_u32(Buffer* b, uint32_t* out, const char* kind) {
    if (b->recv_decode_failed)
        return -1;
    const uint8_t* p = take(b, 4, kind);
    *out = p ? load32(p, b->remote_byte_order) : 0;
    return p ? 0 : -1;
}

} // namespace

uint8_t* Buffer_AllocRecv(Buffer* b, uint32_t n) {
    Buffer_FreeRecv(b);
    uint64_t rounded = (static_cast<uint64_t>(n) + 3) & ~static_cast<uint64_t>(3);
    if (b->preset_recv && b->preset_recv_size >= rounded) {
        b->recv_buf = static_cast<uint8_t*>(b->preset_recv);
    } else if (!b->preset_recv_fixed) {
        b->recv_buf = static_cast<uint8_t*>(buffer__allocator.alloc(rounded ? rounded : 4));
    }
    if (!b->recv_buf)
        return nullptr;
    b->recv_size = n;
    b->recv_offset = 0;
    b->recv_decode_failed = 0;
    return b->recv_buf;
}

int Buffer_Get_ui8(Buffer* b, uint8_t* out) {
    if (b->recv_decode_failed)
        return -1;
    const uint8_t* p = take(b, 1, "8bit Integer");
    *out = p ? *p : 0;
    return p ? 0 : -1;
}

int Buffer_Get_ui16(Buffer* b, uint16_t* out) {
    return get_u16(b, out, "16bit Integer");
}

int Buffer_Get_ui32(Buffer* b, uint32_t* out) {
    return get_u32(b, out, "32bit Integer");
}

int Buffer_Get_strlen(Buffer* b, uint16_t* out) {
    return get_u16(b, out, "String length");
}

int Buffer_Get_raw(Buffer* b, const uint8_t** out, uint32_t n) {
    if (b->recv_decode_failed)
        return -1;
    if (n == 0 || n > remaining(b)) {
        b->recv_decode_failed = -1;
        return -1;
    }
    *out = b->recv_buf + b->recv_offset;
    b->recv_offset += n;
    return 0;
}

int Buffer_Get_str(Buffer* b, const char** out, uint32_t n) {
    if (b->recv_decode_failed)
        return -1;
    auto* p = const_cast<uint8_t*>(take(b, n, "String value"));
    if (p && zv__charset_map(b->remote_charset, b->local_charset, p, n) != 0) {
        buffer__trace_charset_failure(b, "Buffer_Get_str()", "zv__charset_map()");
        b->recv_decode_failed = -1;
        p = nullptr;
    }
    *out = p ? reinterpret_cast<const char*>(p) : kEmpty;
    return p ? 0 : -1;
}

int Buffer_Get_cstr(Buffer* b, const char** out) {
    uint16_t count = 0;
    if (Buffer_Get_strlen(b, &count) != 0) {
        *out = kEmpty;
        return -1;
    }
    // Callers use the text as a C string: a count that does not end on a NUL would let them read
    // past the reply.
    if (count != 0 && count <= remaining(b) && b->recv_buf[b->recv_offset + count - 1] != 0) {
        decode_failed(b, "String value");
        *out = kEmpty;
        return -1;
    }
    return Buffer_Get_str(b, out, count);
}

int Buffer_Get_nzstr(Buffer* b, const char** out, uint32_t n) {
    return Buffer_Get_str(b, out, n); // which already does nothing once the reply is latched
}

int Buffer_Get_obj(Buffer* b, const uint8_t** out, uint32_t* size) {
    if (b->recv_decode_failed)
        return -1;
    uint32_t n = 0;
    *out = nullptr;
    *size = 0;
    if (get_u32(b, &n, "Object size") != 0)
        return -1;
    if (n > remaining(b)) {
        decode_failed(b, "Object value");
        return -1;
    }
    *out = b->recv_buf + b->recv_offset;
    *size = n;
    b->recv_offset += n;
    return 0;
}

int Buffer_Get_align(Buffer* b, uint32_t a) {
    if (b->recv_decode_failed)
        return -1;
    if (a == 0) {
        b->recv_decode_failed = -1;
        return -1;
    }
    uint32_t pad = a - b->recv_offset % a;
    if (pad > remaining(b)) {
        b->recv_decode_failed = -1;
        return -1;
    }
    b->recv_offset += pad;
    return static_cast<int>(pad);
}
