// Messages: the frame buffer, the trace names, decoding a request and encoding a reply (see
// message.h).
#include "server/proto/message.h"

#include <cstdio>
#include <new>

#include "common/alloc_seam.h"

namespace {

// Holds the one frame buffer and turns element lists into wire bytes and back. Incoming bytes are
// decoded in place by a cursor that runs through the head list and on into the body list. A reply
// takes two passes: ComputeReplySize adds up the elements and stores the total, then EncodeReply
// uses that total as its limit.
std::unique_ptr<uint8_t[]> g_frame;
size_t g_frame_capacity = 0;

// With this margin a need of 5000 allocates 6024 bytes, so a following frame of 6000 needs no new
// allocation.
constexpr size_t kFrameSlack = 1024;

// Decodes every element of list at cur, bounded by end.
bool decode_list(AbstractElementList& list, uint8_t*& cur, const uint8_t* end, const ClientCodec& codec) {
    for (AbstractElement* e = list.First(); e; e = list.Next())
        if (!e->GetElement(cur, end, codec))
            return false;
    return true;
}

size_t list_size(AbstractElementList& list) {
    size_t n = 0;
    for (AbstractElement* e = list.First(); e; e = list.Next())
        n += e->ElementSize();
    return n;
}

bool encode_list(AbstractElementList& list, uint8_t*& cur, const uint8_t* end, const ClientCodec& codec) {
    for (AbstractElement* e = list.First(); e; e = list.Next())
        if (!e->PutElement(cur, end, codec))
            return false;
    return true;
}

} // namespace

bool GrowMessageBuffer(size_t need) {
    if (need <= g_frame_capacity)
        return true;
    // Freed before the new allocation, so the two blocks never coexist. The old contents are lost
    // and earlier MessageBuffer pointers dangle after growth.
    g_frame.reset();
    g_frame_capacity = 0;
    if (alloc_seam_fails())
        return false;
    g_frame.reset(new (std::nothrow) uint8_t[need + kFrameSlack]);
    if (!g_frame)
        return false;
    g_frame_capacity = need + kFrameSlack;
    return true;
}

uint8_t* MessageBuffer() {
    return g_frame.get();
}

size_t MessageBufferCapacity() {
    return g_frame_capacity;
}

const char* SqlAbstractMessage::MessageName(int id, const char* prefix, const char* suffix) {
    static char text[512];
    std::snprintf(text, sizeof text, "%s%s%s", prefix ? prefix : "", odbcproto::MessageName(id),
                  suffix ? suffix : "");
    return text;
}

bool SqlAbstractMessage::DecodeRequest(uint8_t* body, size_t n, const ClientCodec& codec) {
    // Both lists advance this one cursor, so the body starts where the head ended.
    uint8_t* cur = body;
    const uint8_t* end = body + n;
    // Bytes behind the last element are ignored.
    return decode_list(requestHead, cur, end, codec) && decode_list(requestBody, cur, end, codec);
}

size_t SqlAbstractMessage::ComputeReplySize() {
    const size_t n = list_size(replyStatus) + list_size(replyData);
    replySize = static_cast<uint32_t>(n);
    return n;
}

bool SqlAbstractMessage::EncodeReply(uint8_t* payload, const ClientCodec& codec) {
    uint8_t* cur = payload;
    // Relies on ComputeReplySize having run since the elements last changed.
    const uint8_t* end = payload + replySize;
    // Each element writes exactly its ElementSize: anything short would send stale buffer bytes.
    return encode_list(replyStatus, cur, end, codec) && encode_list(replyData, cur, end, codec) && cur == end;
}
