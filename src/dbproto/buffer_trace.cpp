// Byte-order helpers and the failure traces shared by the Buffer codec.
#include "dbproto/buffer_internal.h"

#include "common/gdebug.h"

void buffer__store16(uint8_t* p, uint16_t v, int32_t order) {
    if (order == BUFFER_ORDER_BIG) {
        p[0] = static_cast<uint8_t>(v >> 8);
        p[1] = static_cast<uint8_t>(v);
    } else {
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
    }
}

void buffer__store32(uint8_t* p, uint32_t v, int32_t order) {
    for (int i = 0; i < 4; ++i) {
        int shift = order == BUFFER_ORDER_BIG ? 24 - 8 * i : 8 * i;
        p[i] = static_cast<uint8_t>(v >> shift);
    }
}

uint16_t buffer__load16(const uint8_t* p, int32_t order) {
    if (order == BUFFER_ORDER_BIG)
        return static_cast<uint16_t>(p[0] << 8 | p[1]);
    return static_cast<uint16_t>(p[1] << 8 | p[0]);
}

uint32_t buffer__load32(const uint8_t* p, int32_t order) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        int shift = order == BUFFER_ORDER_BIG ? 24 - 8 * i : 8 * i;
        v |= static_cast<uint32_t>(p[i]) << shift;
    }
    return v;
}

void buffer__trace_context(const Buffer* b, int level) {
    if (b->context)
        gdebug_printf('P', level, "Occurred during %s", b->context);
}

void buffer__trace_charset_failure(const Buffer* b, const char* operation, const char* function) {
    gdebug_printf('P', 1, "%s - %s failed", operation, function);
    buffer__trace_context(b, 1);
}
