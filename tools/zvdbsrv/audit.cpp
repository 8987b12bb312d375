// zvdbsrv's audit request (see audit.h).
#include "zvdbsrv/audit.h"

#include <cstdio>

#include "common/gdebug.h"
#include "dbproto/conditions.h"
#include "zvdbsrv/wire.h"

namespace {

// Decodes one audit record from a request, keeps it on the connection and traces it in readable
// form. zv_audit reads the whole request and tests its mode and size before it touches the kept
// records, so a refused record leaves them as they were. The kept total is summed anew from the
// records themselves, so no separate counter has to stay in step.
std::size_t kept_bytes(const ZvConn& conn) {
    std::size_t n = 0;
    for (const auto& r : conn.audit)
        n += r.size();
    return n;
}

} // namespace

std::string zv_audit_text(const uint8_t* data, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        if (data[i] >= 0x20 && data[i] < 0x7f) {
            out.push_back(static_cast<char>(data[i]));
        } else {
            // Room for four characters, such as \x0a, and the terminating null.
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", data[i]);
            out += hex;
        }
    }
    return out;
}

bool zv_audit(ZvRequestCtx& ctx) {
    uint8_t mode = 0;
    uint32_t length = 0;
    const uint8_t* data = nullptr;
    Buffer_Get_ui8(ctx.b, &mode);
    Buffer_Get_ui32(ctx.b, &length);
    if (length > 0)
        Buffer_Get_raw(ctx.b, &data, length); // checked against what arrived
    if (!zv_request_done(ctx.b))
        return false;
    if (mode > 2) {
        zv_reply_condition(ctx, IDB_BAD_MODE);
        return true;
    }
    // Modes 0 and 1 count nothing as kept, since the old records are about to go. With 1048000
    // bytes kept, an append of 576 just reaches the limit and passes, while 577 is refused.
    std::size_t kept = mode == 2 ? kept_bytes(ctx.conn) : 0;
    if (kept + length > ZV_AUDIT_MAX_BYTES) {
        // The connection stays usable: only this record is refused, and what is kept stays.
        gdebug_printf('D', 1, "conn %u: audit record of %u bytes refused: %zu bytes kept already",
                      ctx.conn.id, length, kept);
        zv_reply_condition(ctx, S_BAD);
        return true;
    }
    if (mode != 2)
        ctx.conn.audit.clear();
    // With length 0 both pointers are null, which is a valid empty range: an empty record is kept.
    ctx.conn.audit.emplace_back(data, data + length);
    gdebug_printf('D', 1, "conn %u: audit record %zu (mode %u, %u bytes): %s", ctx.conn.id,
                  ctx.conn.audit.size(), mode, length, zv_audit_text(data, length).c_str());
    zv_reply_condition(ctx, 0);
    return true;
}
