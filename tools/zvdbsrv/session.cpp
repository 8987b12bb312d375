// zvdbsrv request handling (see session.h).
#include "zvdbsrv/session.h"

#include <cstring>

#include "common/gdebug.h"
#include "dbproto/conditions.h"
#include "dbproto/secrets.h"
#include "zvdbsrv/fault.h"
#include "zvdbsrv/locks.h"
#include "zvdbsrv/logon.h"
#include "zvdbsrv/requests.h"
#include "zvdbsrv/wire.h"

namespace {

// Eight characters with no terminating null, so it is compared by memcmp over sizeof kMagic and
// not as a C string.
constexpr char kMagic[8] = {'Z', 'V', '.', 'D', 'B', 'S', 'R', 'V'};
constexpr uint16_t kMalformed = 2;
constexpr uint32_t kHandshakeKey = 0xFFFFFFFFu; // occurrence key of the handshake

// Bytes in [hide_from, hide_to) carry a password or logon response and are written as "**".
void capture(ZvShared& shared, const uint8_t* body, uint32_t len, size_t hide_from, size_t hide_to) {
    if (shared.capture == nullptr)
        return;
    // The prefix was taken off before the body got here, so the length is written again as four
    // bytes, high byte first: 300 gives 00 00 01 2c.
    std::fprintf(shared.capture, "%02x %02x %02x %02x", len >> 24, (len >> 16) & 0xFF, (len >> 8) & 0xFF,
                 len & 0xFF);
    for (uint32_t i = 0; i < len; ++i) {
        // The range is half open: 10 to 14 masks bytes 10 to 13, and equal bounds mask nothing. A
        // masked byte still yields one token, so positions in the line stay countable.
        if (i >= hide_from && i < hide_to)
            std::fputs(" **", shared.capture);
        else
            std::fprintf(shared.capture, " %02x", body[i]);
    }
    std::fputc('\n', shared.capture);
    std::fflush(shared.capture);
}

// Applies one fault, answering under reply_id. True when the request is answered (or dropped);
// false when normal handling goes on (after a warning or a changed reply id).
bool apply_fault(ZvShared& shared, ZvConn& conn, const ZvFault& f, uint32_t order,
                 void (*put_condition)(Buffer*, int32_t), uint16_t reply_id) {
    Buffer* b = shared.codec.get();
    gdebug_printf('D', 1, "conn %u: injected fault on request id %u", conn.id, reply_id);
    switch (f.kind) {
    // Nothing is queued for this request, but replies already in conn.out are still sent before
    // the poll loop closes the connection.
    case ZvFaultKind::Drop:
        conn.closing = true;
        return true;
    case ZvFaultKind::Refuse:
        zv_refuse(shared, conn, reply_id, static_cast<uint16_t>(f.value), f.text.c_str());
        return true;
    // A status 1 frame goes out ahead of the real reply. The rest of the request is still to be
    // read, so building this frame in the shared codec must leave the receive side alone.
    case ZvFaultKind::Warn:
        zv_message_frame(b, order, reply_id, 1, f.text, conn.out);
        return false;
    // apply_faults has already changed the reply id, so nothing is left to do.
    case ZvFaultKind::BadId:
        return false;
    case ZvFaultKind::Cond:
        zv_reply_begin(b, order, reply_id, 0);
        if (put_condition)
            put_condition(b, static_cast<int32_t>(f.value));
        else
            zv_put_condition(b, static_cast<int32_t>(f.value));
        zv_reply_finish(b, conn.out);
        return true;
    // Adds f.value - 4 zero bytes: a value of 100 adds 96. If the frame cannot be finished, the
    // client gets a refusal, which also closes the connection.
    case ZvFaultKind::Size:
        zv_reply_begin(b, order, reply_id, 0);
        if (uint8_t* p = Buffer_Put_raw(b, static_cast<uint32_t>(f.value - 4)))
            std::memset(p, 0, f.value - 4);
        if (!zv_reply_finish(b, conn.out))
            zv_refuse(shared, conn, reply_id, kMalformed, "reply too large");
        return true;
    }
    return false;
}

// Counts the request's occurrence on the connection and applies its injected faults: a wrong
// reply id first, then the warnings, then the first other action. True when the request is
// answered (or dropped) by them; reply_id is the id every reply frame of this request carries.
bool apply_faults(ZvShared& shared, ZvConn& conn, bool handshake, uint16_t cls, uint16_t code, uint32_t order,
                  void (*put_condition)(Buffer*, int32_t), uint16_t& reply_id) {
    // Class 3, code 14 gives 0x0003000E. The count is kept per connection and raised before the
    // lookup, so the first occurrence is number 1; requests refused further on count too.
    uint32_t key = handshake ? kHandshakeKey : (uint32_t{cls} << 16 | code);
    auto faults = zv_find_faults(shared.options.faults, handshake, cls, code, ++conn.occurrences[key]);
    // Runs before the warnings so that they carry the changed id as well. Each such fault takes
    // one off, and the 16-bit id wraps: 0, as in the handshake, becomes 65535.
    for (const ZvFault* f : faults)
        if (f->kind == ZvFaultKind::BadId)
            reply_id = static_cast<uint16_t>(reply_id - 1);
    for (const ZvFault* f : faults)
        if (f->kind == ZvFaultKind::Warn)
            apply_fault(shared, conn, *f, order, put_condition, reply_id);
    // The first remaining fault decides and later ones are ignored. Warnings are queued by now, so
    // they reach the client even ahead of a drop.
    for (const ZvFault* f : faults)
        if (f->kind != ZvFaultKind::Warn && f->kind != ZvFaultKind::BadId)
            return apply_fault(shared, conn, *f, order, put_condition, reply_id);
    return false;
}

void handle_handshake(ZvShared& shared, ZvConn& conn) {
    Buffer* b = shared.codec.get();
    const ZvOptions& o = shared.options;
    const uint8_t* magic = nullptr;
    uint16_t version = 0, order = 0;
    const char *platform = "", *charset = "", *user = "";
    Buffer_Get_raw(b, &magic, sizeof kMagic);
    Buffer_Get_ui16(b, &version);
    Buffer_Get_ui16(b, &order);
    Buffer_Get_cstr(b, &platform);
    Buffer_Get_cstr(b, &charset);
    Buffer_Get_cstr(b, &user);
    // The reads above are not checked singly. zv_request_done has to come first, as magic is still
    // null if its read failed. The client's byte order is only validated and traced; it does not
    // choose the order of the replies.
    if (!zv_request_done(b) || std::memcmp(magic, kMagic, sizeof kMagic) != 0 ||
        (order != 1234 && order != 4321)) {
        zv_refuse(shared, conn, 0, kMalformed, "malformed handshake");
        return;
    }
    gdebug_printf('D', 2, "conn %u: handshake version %u order %u platform \"%s\" charset \"%s\" user \"%s\"",
                  conn.id, version, order, platform, charset, user);
    uint16_t reply_id = 0;
    if (apply_faults(shared, conn, true, 0, 0, 4321, nullptr, reply_id))
        return;
    zv_reply_begin(b, 4321, reply_id, 0);
    Buffer_Put_ui16(b, static_cast<uint16_t>(o.revision));
    Buffer_Put_ui16(b, static_cast<uint16_t>(o.byte_order));
    Buffer_Put_str(b, o.platform.c_str());
    Buffer_Put_str(b, o.charset.c_str());
    Buffer_Put_ui32(b, o.capabilities);
    Buffer_Put_ui32(b, o.suggested_size);
    Buffer_Put_ui32(b, o.max_size);
    Buffer_Put_str(b, o.challenge.c_str());
    if (!zv_reply_finish(b, conn.out)) {
        zv_refuse(shared, conn, 0, kMalformed, "handshake reply cannot be built");
        return;
    }
    // Set last, since it switches both the byte order and the routing of the next frame. A
    // handshake answered by an injected fault returns earlier, so if the connection stays open its
    // next frame is again taken as a handshake.
    conn.handshaken = true;
}

// Faults come before the logon check and before the refusal of an unknown request, so they can
// answer either kind. The table lookup comes earlier still, because an injected condition is
// written by the request's own put_condition.
void handle_request(ZvShared& shared, ZvConn& conn) {
    Buffer* b = shared.codec.get();
    const uint32_t order = shared.options.byte_order;
    uint16_t id = 0, cls = 0, code = 0;
    Buffer_Get_ui16(b, &id);
    Buffer_Get_ui16(b, &cls);
    Buffer_Get_ui16(b, &code);
    if (Buffer_RecvFailed(b)) {
        zv_refuse(shared, conn, id, kMalformed, "malformed request header");
        return;
    }
    gdebug_printf('D', 2, "conn %u: request id %u %u/%u", conn.id, id, cls, code);
    const ZvRequest* req = zv_find_request(cls, code);
    uint16_t reply_id = id;
    if (apply_faults(shared, conn, false, cls, code, order, req ? req->put_condition : nullptr, reply_id))
        return;
    if (!zv_logon_allows(shared, conn, cls, code)) {
        zv_refuse(shared, conn, id, kMalformed, "not logged on");
        return;
    }
    if (req == nullptr) {
        char text[64];
        std::snprintf(text, sizeof text, "unsupported request %u/%u", cls, code);
        zv_refuse(shared, conn, reply_id, kMalformed, text);
        return;
    }
    ZvRequestCtx ctx{shared, conn, b, reply_id};
    // False means the handler found the request malformed, and the refusal closes the connection.
    // On true its reply is still unfinished in the codec, unless the connection now waits for a
    // lock.
    if (!req->handle(ctx)) {
        char text[96];
        std::snprintf(text, sizeof text, "malformed request %u/%u (%s)", cls, code, req->name);
        zv_refuse(shared, conn, reply_id, kMalformed, text);
        return;
    }
    if (conn.waiting)
        return; // a waiting lock is answered when it is granted
    if (b->send_len > zv_max_reply(shared.options)) {
        // The handlers keep their replies within the maximum announced; should one not, the
        // client is told by a condition rather than sent a frame it must refuse.
        gdebug_printf('D', 0, "conn %u: reply to %u/%u (%u bytes) passes the maximum %u", conn.id, cls, code,
                      b->send_len, zv_max_reply(shared.options));
        zv_reply_begin(b, order, reply_id, 0);
        if (req->put_condition)
            req->put_condition(b, IDB_SHORT_BUFFER);
        else
            zv_put_condition(b, IDB_SHORT_BUFFER);
    }
    if (!zv_reply_finish(b, conn.out))
        zv_refuse(shared, conn, reply_id, kMalformed, "reply cannot be built");
    zv_locks_wake(shared); // what the request released may let parked locks through
}

} // namespace

// The message is built in the shared codec, so callers return afterwards instead of going on with
// a reply of their own. Once closing is set, handle_input takes no further frame and discards the
// input left over.
void zv_refuse(ZvShared& shared, ZvConn& conn, uint16_t id, uint16_t status, const char* text) {
    gdebug_printf('D', 1, "conn %u: refused (status %u): %s", conn.id, status, text);
    uint32_t order = conn.handshaken ? shared.options.byte_order : 4321; // the handshake is big-endian
    zv_message_frame(shared.codec.get(), order, id, status, text, conn.out);
    conn.closing = true;
}

// The body is copied into the codec's receive area, and the handlers read from that copy. The area
// is released at the end, so data needed later, as by a waiting lock, must not point into it.
void zv_handle_frame(ZvShared& shared, ZvConn& conn, const uint8_t* body, uint32_t len) {
    size_t hide_from = len, hide_to = len;
    if (conn.handshaken)
        idb_request_secret_span(body, len, shared.options.byte_order, hide_from, hide_to);
    capture(shared, body, len, hide_from, hide_to);
    Buffer* b = shared.codec.get();
    Buffer_FreeRecv(b);
    uint8_t* area = Buffer_AllocRecv(b, len);
    if (area == nullptr) {
        zv_refuse(shared, conn, 0, kMalformed, "request cannot be received");
        return;
    }
    if (len > 0)
        std::memcpy(area, body, len);
    Buffer_SetLocalCharset(b, -1);
    Buffer_SetRemoteCharset(b, -1);
    Buffer_SetLocalByteOrder(b, BUFFER_ORDER_LITTLE);
    // Bytes 00 0e read as 14 in a handshake, and as 3584 in a later frame if the configured order
    // is little-endian.
    Buffer_SetRemoteByteOrder(b, conn.handshaken ? static_cast<int32_t>(shared.options.byte_order)
                                                 : BUFFER_ORDER_BIG);
    if (conn.handshaken)
        handle_request(shared, conn);
    else
        handle_handshake(shared, conn);
    Buffer_FreeRecv(b);
}
