// Reading a request frame and writing a reply frame, plain or secure, over a session. The session
// type provides the operations of the client session, with these meanings:
//   int Recv(void* buf, int n, int dump)                   exactly n bytes: 1 ok, 4 closed, 0 error
//   int Send(const void* buf, int n)                       1 on success
//   int SetSessionKey(const unsigned char* block, int k)   the key of a key block: 0 on success
//   int DecryptMessage(unsigned char* buf, int n, int size) in place: 0 when size decrypts to n bytes
//   int EncryptedSize(int n)                               (n & ~15) + 16
//   int EncryptMessage(unsigned char* buf, int n, int size) in place: 0 on success
//   int PublicKeyBlockSize()                               b for this reply, 0 when none is due
//   int PutPublicKey(unsigned char* dest, int b)           the key block's content: 0 on success
// and optionally, for a session that holds replies back to send several together:
//   uint8_t* HeldReplySpace(int n)                         where an n-byte frame to hold is built, or null
//   int KeepHeldReply(int n)                               holds the frame built there: 1 on success
// The session runs these steps over its Client (client_session.h); tests run them over a session
// of their own.
//
// Threads: as message.h.
#pragma once

#include <cstring>

#include "common/gdebug.h"
#include "server/proto/message.h"

// max_body: the largest body length the header may announce (less than MAX_BODY before login); a
// longer one is refused before anything is allocated for it.
template <class Session>
int ReadRequestFrame(Session& session, const ClientCodec& codec, bool secure,
                     std::unique_ptr<SqlAbstractMessage>& out,
                     int32_t max_body = SqlAbstractMessage::MAX_BODY) {
    uint8_t head[8];
    const int headSize = secure ? 8 : 6;
    const int got = session.Recv(head, headSize, true);
    if (got != SqlAbstractMessage::READ_OK)
        return got;
    uint8_t* cur = head;
    const uint8_t* end = head + headSize;
    if (secure) {
        uint16_t k = 0;
        WireGet16(cur, end, codec, k);
        if (k != 0) {
            // The key block comes first: the rest of the header lies behind it.
            if (!GrowMessageBuffer(size_t{k} + 6))
                return SqlAbstractMessage::READ_FAILED;
            uint8_t* buf = MessageBuffer();
            std::memcpy(buf, head + 2, 6);
            if (session.Recv(buf + 6, k, true) != SqlAbstractMessage::READ_OK ||
                session.SetSessionKey(buf, k) != 0)
                return SqlAbstractMessage::READ_FAILED;
            std::memcpy(head, buf + k, 6);
            cur = head;
            end = head + 6;
        }
    }
    uint32_t n = 0;
    uint16_t id = 0;
    WireGet32(cur, end, codec, n);
    WireGet16(cur, end, codec, id);
    const int32_t length = static_cast<int32_t>(n);
    if (length < 0 || length > max_body) {
        gdebug_printf('P', 0, "SqlAbstractMessage::ReadMessage(): bad frame length %d", length);
        return SqlAbstractMessage::READ_FAILED;
    }
    out.reset();
    if (!SqlAbstractMessage::CreateObject(id, out, length != 0))
        return SqlAbstractMessage::READ_FAILED;
    if (length == 0)
        return SqlAbstractMessage::READ_OK;
    const int wire = secure ? session.EncryptedSize(length) : length;
    if (!GrowMessageBuffer(static_cast<size_t>(wire)))
        return SqlAbstractMessage::READ_FAILED;
    uint8_t* body = MessageBuffer();
    if (session.Recv(body, wire, out->IsTraceable()) != SqlAbstractMessage::READ_OK)
        return SqlAbstractMessage::READ_FAILED;
    if (secure && session.DecryptMessage(body, length, wire) != 0)
        return SqlAbstractMessage::READ_FAILED;
    return out->DecodeRequest(body, n, codec) ? SqlAbstractMessage::READ_OK : SqlAbstractMessage::READ_FAILED;
}

template <class Session>
bool WriteReplyFrame(Session& session, const ClientCodec& codec, bool secure, SqlAbstractMessage& message) {
    const size_t payload = message.ComputeReplySize();
    if (payload > static_cast<size_t>(INT32_MAX) - 64 * 1024)
        return false; // no reply of this size can be framed
    const int n = static_cast<int>(payload);
    const int e = secure && n != 0 ? session.EncryptedSize(n) : 0;
    const int b = secure ? session.PublicKeyBlockSize() : 0;
    if (b < 0 || b > 0xFFFF)
        return false;
    const int frame = secure ? b + 6 + e : n + 4;
    // A frame the session holds back is built in its place: the bytes are not copied there again.
    uint8_t* base = nullptr;
    if constexpr (requires { session.HeldReplySpace(frame); })
        base = session.HeldReplySpace(frame);
    const bool held = base != nullptr;
    if (!held) {
        if (!GrowMessageBuffer(static_cast<size_t>(frame)))
            return false;
        base = MessageBuffer();
    }
    uint8_t* cur = base;
    const uint8_t* end = cur + frame;
    if (secure) {
        WirePut16(cur, end, codec, static_cast<uint16_t>(b));
        if (b != 0) {
            if (session.PutPublicKey(cur, b) != 0)
                return false;
            cur += b;
        }
    }
    WirePut32(cur, end, codec, static_cast<uint32_t>(n));
    if (n != 0) {
        if (!message.EncodeReply(cur, codec))
            return false;
        if (secure && session.EncryptMessage(cur, n, e) != 0)
            return false;
    }
    if constexpr (requires { session.KeepHeldReply(frame); })
        if (held)
            return session.KeepHeldReply(frame) == 1;
    return session.Send(base, frame) == 1;
}
