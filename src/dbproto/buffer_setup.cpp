// Buffer creation, areas, settings and latches.
#include "dbproto/buffer_internal.h"

#include <cstdlib>

#include "common/alloc_seam.h"

// Caller areas, settings and the release of what a Buffer holds on its send and receive sides. An
// area goes back to the heap only when that side's heap test says so, and its pointer and size are
// cleared with it, so releasing twice is harmless.
BufferAllocator buffer__allocator = {std::malloc, std::realloc};

void buffer__forget_send_area(Buffer* b) {
    if (buffer__send_is_heap(b))
        std::free(b->send_buf);
    b->send_buf = nullptr;
    b->send_cap = 0;
}

Buffer* Buffer_New() {
    return alloc_new<Buffer>().release();
}

void Buffer_Free(Buffer* b) {
    if (!b)
        return;
    Buffer_ResetSend(b);
    Buffer_FreeRecv(b);
    delete b;
}

void Buffer_SetSendBuf(Buffer* b, void* area, uint32_t size, int fixed) {
    // Released before the preset fields change, so the heap test still sees the buffer as it was
    // while the area was in use.
    buffer__forget_send_area(b);
    b->preset_send = area;
    // A null area forces the size to 0, whatever size was passed.
    b->preset_send_size = area ? size : 0;
    b->preset_send_fixed = fixed;
}

void Buffer_SetRecvBuf(Buffer* b, void* area, uint32_t size, int fixed) {
    Buffer_FreeRecv(b);
    b->preset_recv = area;
    b->preset_recv_size = area ? size : 0;
    b->preset_recv_fixed = fixed;
}

void Buffer_SetLocalCharset(Buffer* b, int32_t id) {
    b->local_charset = id;
}
void Buffer_SetRemoteCharset(Buffer* b, int32_t id) {
    b->remote_charset = id;
}
void Buffer_SetLocalByteOrder(Buffer* b, int32_t order) {
    b->local_byte_order = order;
}
void Buffer_SetRemoteByteOrder(Buffer* b, int32_t order) {
    b->remote_byte_order = order;
}
void Buffer_SetContext(Buffer* b, const char* context) {
    // Only the pointer is kept, so the text must stay valid for as long as failures may be traced.
    b->context = context;
}

void Buffer_MarkAborted(Buffer* b) {
    // Shares the flag of a failed send allocation, so Buffer_SendFailed reports both alike until
    // Buffer_ResetSend clears it.
    b->send_alloc_failed = 1;
}
int32_t Buffer_SendFailed(const Buffer* b) {
    return b->send_alloc_failed;
}
int32_t Buffer_RecvFailed(const Buffer* b) {
    return b->recv_decode_failed;
}

void Buffer_ResetSend(Buffer* b) {
    buffer__forget_send_area(b);
    b->send_len = 0;
    b->send_alloc_failed = 0;
}

void Buffer_FreeRecv(Buffer* b) {
    if (buffer__recv_is_heap(b))
        std::free(b->recv_buf);
    b->recv_buf = nullptr;
    b->recv_size = 0;
    b->recv_offset = 0;
}
