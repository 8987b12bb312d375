// The item codec (see itemcodec.h).
#include "dbclient/conn/itemcodec.h"

#include <cstring>

#include "common/gdebug.h"
#include "dbclient/control/settings.h"
#include "dbclient/open/context.h"

namespace {

int32_t caller_order_of(char type) {
    const idb_settings& s = idb__settings();
    return type == 'E' ? s.ieee_byteorder : s.int_byteorder;
}

bool is_number(char type) {
    return type == 'E' || type == 'I' || type == 'K';
}

} // namespace

void idb__pack_number(Buffer* b, const void* value, uint32_t len, int32_t caller_order) {
    uint8_t* p = Buffer_Put_raw(b, len);
    if (p == nullptr)
        return;
    // Integers and IEEE numbers may have different caller byte orders, so the order is set for
    // this one copy and put back afterwards. Without the restore, later operations on the same
    // buffer would run with this item's order.
    int32_t saved = b->local_byte_order;
    Buffer_SetLocalByteOrder(b, caller_order);
    Buffer_CopyNumber(b, p, value, len);
    Buffer_SetLocalByteOrder(b, saved);
}

int idb__unpack_number(Buffer* b, void* dest, uint32_t len, int32_t caller_order) {
    const uint8_t* p = nullptr;
    // Taken before the read so that the message names the place where the number should have
    // started.
    uint32_t offset = b->recv_offset;
    // A zero length is refused before the buffer is touched; it takes the same failure path as a
    // read that does not succeed.
    if (len == 0 || Buffer_Get_raw(b, &p, len) != 0) {
        gdebug_printf('P', 0, "Unable to decode message. Expected Number at offset %u", offset);
        if (b->context)
            gdebug_printf('P', 0, "Occurred during %s", b->context);
        std::memset(dest, 0, len);
        return -1;
    }
    int32_t saved = b->local_byte_order;
    Buffer_SetLocalByteOrder(b, caller_order);
    Buffer_CopyNumber(b, dest, p, len);
    Buffer_SetLocalByteOrder(b, saved);
    return 0;
}

void pack_item_v0_2(Buffer* b, const void* value, uint32_t elem_len, char type, int flags) {
    // The order is padding, length, value, and unpack_item_v0_2 reads in the same order, so both
    // must change together. IDB_ITEM_ALIGN without IDB_ITEM_LENGTH has no effect. With both flags,
    // a value due at offset 6 gets padding up to 8, its length at 8 to 11 and its first byte at
    // 12.
    if (flags & IDB_ITEM_LENGTH) {
        if (flags & IDB_ITEM_ALIGN)
            Buffer_Put_align(b, 4);
        Buffer_Put_ui32(b, elem_len);
    }
    const char* text = static_cast<const char*>(value);
    if (is_number(type)) {
        idb__pack_number(b, value, elem_len, caller_order_of(type));
    } else if (type == 'U') {
        Buffer_Put_nzstr_upc(b, text, elem_len);
    } else if (type == 'X') {
        Buffer_Put_nzstr(b, text, elem_len);
    } else if (uint8_t* p = Buffer_Put_raw(b, elem_len)) { // B, P, Z
        // This branch also takes any type letter not tested above, as plain bytes. When no room is
        // returned, nothing is copied.
        std::memcpy(p, value, elem_len);
    }
}

int unpack_item_v0_2(Buffer* b, void* dest, uint32_t elem_len, char type, int flags) {
    if (flags & IDB_ITEM_LENGTH) {
        if ((flags & IDB_ITEM_ALIGN) && Buffer_Get_align(b, 4) < 0)
            return -1;
        uint32_t len = 0;
        if (Buffer_Get_ui32(b, &len) != 0)
            return -1;
        if (len != elem_len) { // a peer's length is never trusted
            // Reading the length itself succeeded, so the failure latch has to be set by hand
            // here. Copying goes by elem_len, the size the caller asked for.
            b->recv_decode_failed = -1;
            return -1;
        }
    }
    if (is_number(type))
        return idb__unpack_number(b, dest, elem_len, caller_order_of(type));
    if (type == 'U' || type == 'X') {
        const char* s = nullptr;
        if (Buffer_Get_str(b, &s, elem_len) != 0)
            return -1;
        // Exactly elem_len bytes are copied and no terminator is added, so dest must not be
        // treated as a C string.
        std::memcpy(dest, s, elem_len);
        return 0;
    }
    const uint8_t* p = nullptr;
    if (Buffer_Get_raw(b, &p, elem_len) != 0)
        return -1;
    std::memcpy(dest, p, elem_len);
    return 0;
}

void idb__set_item_codec(idb_context* ctx) {
    ctx->pack_item = pack_item_v0_2;
    ctx->unpack_item = unpack_item_v0_2;
    ctx->pack_number = idb__pack_number;
    ctx->unpack_number = idb__unpack_number;
}
