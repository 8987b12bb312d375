// The request/reply exchange of a message: framing on the session, decoding of the reply.
#include "driver/proto/message.h"

#include <cstring>
#include <string.h>

#include "driver/base/trace.h"
#include "driver/proto/element_classes.h"
#include "driver/session/clib_connection.h"
#include "odbcproto/values.h"

namespace vrexdrv {

namespace {

// Room the session's buffer needs beyond a body: the largest frame header (key-block length, body
// length, message number) and the cipher padding, so no size computed here overflows.
constexpr int64_t kFrameSlack = 8 + 16 + 1024;

// Copying avoids an unaligned read, as p may point anywhere in a buffer; the bytes are taken in
// the host's order.
template <class T> T load(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

} // namespace

// A result of -1 does not say by itself whether the exchange failed: kind is FK_REPLY when the
// value is the server's return code and another kind when sending or reading failed.
int32_t SqlAbstractMessage::Execute(int32_t& kind, ClibConnection& session) {
    if (!Send(kind, session))
        return -1;
    return Receive(kind, session);
}

int SqlAbstractMessage::Send(int32_t& kind, ClibConnection& session) {
    if (constructionFailed) {
        kind = FK_MEMORY;
        return 0;
    }
    session.SettleOwedReply();
    const int sent = SendRequest(kind, session);
    // An untraceable message may carry a password, so the whole buffer is wiped, also when sending
    // failed. explicit_bzero is used because a plain memset could be optimised away.
    if (!IsTraceable() && session.buffer)
        explicit_bzero(session.buffer.get(), static_cast<size_t>(session.bufferSize));
    return sent;
}

int32_t SqlAbstractMessage::Receive(int32_t& kind, ClibConnection& session) {
    if (!ReadReply(kind, session))
        return -1;
    kind = FK_REPLY;
    // The cast is unchecked, so a reply header must be empty or begin with a ReturnCodeElement. An
    // empty header yields 0.
    auto* return_code = static_cast<ReturnCodeElement*>(replyHeader.First());
    return return_code ? return_code->value : 0;
}

int SqlAbstractMessage::SetStatementId(uint32_t id) {
    // The dynamic cast gives null for an empty header as well as for another first element, so a
    // message without a statement id is left unchanged and 0 is returned.
    auto* first = dynamic_cast<StatementId*>(static_cast<AbstractElement*>(requestHeader.First()));
    if (!first)
        return 0;
    first->value = id;
    return 1;
}

int SqlAbstractMessage::SendRequest(int32_t& kind, ClibConnection& session) {
    const bool secure = session.IsSecure();
    if (secure && !session.encRsaPublicKey) {
        kind = FK_COMMUNICATION;
        return 0;
    }
    // Summed in 64 bits so that many large elements cannot wrap; the check below then keeps every
    // 32-bit frame size in range.
    int64_t total = 0;
    for (List* list : {&requestHeader, &requestBody})
        for (auto* e = list->First(); e; e = e->NextElement())
            total += static_cast<AbstractElement*>(e)->ElementSize();
    if (total > INT32_MAX - kFrameSlack - session.SessionKeyBlockSize()) {
        kind = FK_MEMORY;
        return 0;
    }
    bodyLength = static_cast<int32_t>(total);
    const int32_t n = bodyLength;
    const int32_t k = secure ? session.SessionKeyBlockSize() : 0;
    const int32_t m = secure && n ? session.EncryptedSize(n) : n;
    // Plain: body length 4 + message number 2 + n, so 20 bytes make a frame of 26. Secure: key
    // length 2 + key block k + 4 + 2 + m, so k = 128 and m = 32 make 168.
    const int32_t frame = secure ? k + 8 + m : n + 6;
    if (!session.ReserveBuffer(frame)) {
        kind = FK_MEMORY;
        return 0;
    }
    uint8_t* position = session.buffer.get();
    if (secure) {
        wire::Put(position, static_cast<uint16_t>(k));
        if (k && session.MakeSessionKey(position) != 0) {
            kind = FK_COMMUNICATION;
            return 0;
        }
        position += k;
    }
    // The clear length n is sent, not the encrypted size m, and it stays outside the encrypted
    // part, which starts at body.
    wire::Put(position, n);
    wire::Put(position, static_cast<int16_t>(MessageType()));
    uint8_t* body = position;
    if (n) {
        // The elements must write exactly n bytes together: the frame was sized from ElementSize,
        // and PutElement has no limit to check against.
        for (List* list : {&requestHeader, &requestBody})
            for (auto* e = list->First(); e; e = e->NextElement())
                if (!static_cast<AbstractElement*>(e)->PutElement(position, kind))
                    return 0;
        if (secure && session.Encrypt(body, n, m) != 0) {
            kind = FK_COMMUNICATION;
            return 0;
        }
    }
    if (!session.Send(session.buffer.get(), frame, IsTraceable())) {
        kind = FK_COMMUNICATION;
        return 0;
    }
    return 1;
}

// A reply carries no message number. A plain one opens with the 4-byte body length, a secure one
// with a 2-byte key-block length and four more bytes whose meaning depends on it.
int SqlAbstractMessage::ReadReplyHeader(int32_t& kind, ClibConnection& session, bool secure) {
    uint8_t head[6];
    if (!secure) {
        if (!session.Receive(head, 4, true)) {
            kind = FK_COMMUNICATION;
            return 0;
        }
        bodyLength = load<int32_t>(head);
        return 1;
    }
    if (!session.Receive(head, 6, true)) {
        kind = FK_COMMUNICATION;
        return 0;
    }
    const auto b = load<uint16_t>(head);
    if (b == 0) {
        bodyLength = load<int32_t>(head + 2);
        return 1;
    }
    // The four bytes after the length open the key block; the body length follows the block.
    if (!session.ReserveBuffer(b + 4)) {
        kind = FK_MEMORY;
        return 0;
    }
    uint8_t* block = session.buffer.get();
    std::memcpy(block, head + 2, 4);
    // With b = 128, four bytes of the block are already here, so reading 128 more brings its last
    // 124 and the 4-byte body length, found at block + 128.
    if (!session.Receive(block + 4, b, true) || session.SetRsaPublicKey(block, b) != 0) {
        kind = FK_COMMUNICATION;
        return 0;
    }
    bodyLength = load<int32_t>(block + b);
    return 1;
}

int SqlAbstractMessage::ReadReply(int32_t& kind, ClibConnection& session) {
    const bool secure = session.IsSecure();
    if (!ReadReplyHeader(kind, session, secure))
        return 0;
    const int32_t n = bodyLength;
    // The length comes from the peer, so it is bounded before it is used to size or fill the
    // buffer.
    if (n < 0 || n > kMaxReplyBody) {
        dbg_printf('N', 0, "received invalid body length %d", n);
        kind = FK_COMMUNICATION;
        return 0;
    }
    // Nothing is decoded from an empty reply, so the reply elements keep the values they had.
    if (n == 0)
        return 1;
    const int32_t m = secure ? session.EncryptedSize(n) : n;
    if (!session.ReserveBuffer(m)) {
        kind = FK_MEMORY;
        return 0;
    }
    uint8_t* body = session.buffer.get();
    if (!session.Receive(body, m, true) || (secure && session.Decrypt(body, n, m) != 0)) {
        kind = FK_COMMUNICATION;
        return 0;
    }
    const uint8_t* position = body;
    // The end is set from n, not m, so cipher padding is never decoded as an element.
    const uint8_t* end = body + n;
    if (!DecodeList(replyHeader, position, end, kind))
        return 0;
    auto* return_code = static_cast<ReturnCodeElement*>(replyHeader.First());
    // After an error code the body elements are left undecoded. The whole body has already been
    // received, so the stream still stands at the next reply.
    if (return_code && return_code->value == odbcproto::RC_ERROR)
        return 1;
    return DecodeList(replyBody, position, end, kind);
}

// position is shared by reference, so the body list continues where the header list stopped. A
// missing element is a short reply, but elements decoded before it keep their values; bytes left
// after the last element are ignored.
int SqlAbstractMessage::DecodeList(List& list, const uint8_t*& position, const uint8_t* end, int32_t& kind) {
    for (auto* e = list.First(); e; e = e->NextElement()) {
        if (position >= end) {
            kind = FK_SHORT_REPLY;
            return 0;
        }
        if (!static_cast<AbstractElement*>(e)->GetElement(position, end, kind))
            return 0;
    }
    return 1;
}

} // namespace vrexdrv
