// zvdbsrv reply forms (see wire.h).
#include "zvdbsrv/wire.h"

#include "zvdbsrv/options.h"

namespace {

// Builds replies in a Buffer in a fixed order: zv_reply_begin resets the send side and writes the
// header, the caller puts the body, and zv_reply_finish adds the length prefix and appends the
// frame to out. zv_message_frame runs all three for a single text.
constexpr uint32_t kDefaultMaxReply = 1048576;

} // namespace

uint32_t zv_max_reply(const ZvOptions& options) {
    return options.max_size != 0 ? options.max_size : kDefaultMaxReply;
}

bool zv_request_done(const Buffer* b) {
    // Bytes left over after decoding also count as not done.
    return !Buffer_RecvFailed(b) && b->recv_offset == b->recv_size;
}

void zv_reply_begin(Buffer* b, uint32_t byte_order, uint16_t id, uint16_t status) {
    Buffer_SetLocalCharset(b, -1);
    Buffer_SetRemoteCharset(b, -1);
    Buffer_SetLocalByteOrder(b, BUFFER_ORDER_LITTLE);
    Buffer_SetRemoteByteOrder(b, static_cast<int32_t>(byte_order));
    Buffer_ResetSend(b);
    Buffer_Put_ui16(b, id);
    Buffer_Put_ui16(b, status);
}

void zv_put_status_block(Buffer* b, uint16_t mask, const int32_t values[10]) {
    Buffer_Put_ui16(b, mask);
    for (int i = 0; i < 10; ++i)
        Buffer_Put_i32(b, values[i]);
}

void zv_put_condition(Buffer* b, int32_t condition) {
    // The nine values not named here are zero, and mask 0x1 marks only value [0].
    const int32_t values[10] = {condition};
    zv_put_status_block(b, 0x1, values);
}

bool zv_reply_finish(Buffer* b, std::vector<uint8_t>& out) {
    // Earlier put failures are checked here, before anything is appended, so a failed reply adds
    // nothing to out.
    if (Buffer_SendFailed(b) || Buffer_SetLengthPrefix(b) != 0)
        return false;
    const uint8_t* data = Buffer_SendData(b);
    out.insert(out.end(), data, data + Buffer_SendLength(b));
    return true;
}

bool zv_message_frame(Buffer* b, uint32_t byte_order, uint16_t id, uint16_t status, const std::string& text,
                      std::vector<uint8_t>& out) {
    zv_reply_begin(b, byte_order, id, status);
    Buffer_Put_str(b, text.c_str());
    return zv_reply_finish(b, out);
}
