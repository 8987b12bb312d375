// Control requests of zvdbsrv: 10/3, the API compatibility request of clients running at level
// 9000 (u16 24, u16 9000; reply: u16 result 0, then the two values echoed).
#include "common/gdebug.h"
#include "zvdbsrv/requests.h"
#include "zvdbsrv/wire.h"

bool zv_api_compat(ZvRequestCtx& ctx) {
    uint16_t level = 0, compat = 0;
    Buffer_Get_ui16(ctx.b, &level);
    Buffer_Get_ui16(ctx.b, &compat);
    if (!zv_request_done(ctx.b))
        return false;
    gdebug_printf('D', 2, "conn %u: api compatibility %u %u", ctx.conn.id, level, compat);
    zv_reply_begin(ctx.b, ctx.shared.options.byte_order, ctx.reply_id, 0);
    Buffer_Put_ui16(ctx.b, 0);
    Buffer_Put_ui16(ctx.b, level);
    Buffer_Put_ui16(ctx.b, compat);
    return true;
}

void zv_api_compat_condition(Buffer* b, int32_t condition) {
    Buffer_Put_ui16(b, static_cast<uint16_t>(condition));
}
