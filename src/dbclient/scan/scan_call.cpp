// Record scans: the exchange of one scan request (the scan status that heads every reply) and the
// unpacking of a result block into the caller's area.
#include <cstring>

#include "common/gdebug.h"
#include "dbclient/conn/remote_status.h"
#include "dbclient/conn/server.h"
#include "dbclient/control/client.h"
#include "dbclient/open/context.h"
#include "dbclient/scan/scan.h"
#include "dbclient/schema/root_global.h"

int idb__scan_refuse(const char* name, int32_t condition, int32_t subcode, const char* file, int line) {
    idb__set_scan_refusal(nullptr);
    idb__last_status = condition;
    idb__last_subcode = subcode;
    gdebug_printf('I', 2, "%s (%d,%d), file %s:%d", name, condition, subcode, idb__basename(file), line);
    return -1;
}

idb_context* idb__scan_db(const idb_scan_ctx* scan) {
    // The context pointer alone could outlive a closed database; it counts only while the dbid
    // still finds that same open database.
    idb_context* ctx = idb__find_context(scan->dbid);
    if (ctx == nullptr || ctx != scan->db || ctx->global == nullptr) {
        IDB_SCAN_BADID();
        return nullptr;
    }
    return ctx;
}

int idb__scan_call(idb_server* server) {
    idb__set_scan_refusal(nullptr);
    if (idb__call_server(server) != 0)
        return -1;
    Buffer* b = server->client->buffer.get();
    uint32_t status = 0;
    if (Buffer_Get_ui32(b, &status) != 0)
        return IDB_REMOTE_FAIL(IDB_SUB_DECODE);
    if (status == 0)
        return 0;
    uint32_t subcode = 0;
    const char* message = nullptr;
    Buffer_Get_ui32(b, &subcode);
    Buffer_Get_cstr(b, &message);
    if (Buffer_RecvFailed(b))
        return IDB_REMOTE_FAIL(IDB_SUB_DECODE);
    gdebug_printf('I', 0, "SCAN failure: %s", message);
    // The server's words are the only ones that say why (a limit it keeps, say): kept for the caller.
    idb__set_scan_refusal(message);
    idb__last_status = static_cast<int32_t>(status);
    idb__last_subcode = static_cast<int32_t>(subcode);
    gdebug_printf('I', 2, "status1 (%d,%d), file %s:%d", idb__last_status, idb__last_subcode,
                  idb__basename(__FILE__), __LINE__);
    return -1;
}

namespace {

void put_word(uint8_t* area, uint32_t offset, uint32_t value) {
    std::memcpy(area + offset, &value, 4);
}

// The context's plan, made now for a context that was set up without one. Null when its
// selection does not fit its set.
const idb_scan_plan* plan_of(idb_scan_ctx* s) {
    if (!s->plan.made) {
        if (s->fld_cnt < 0 || s->bitmap.size() < static_cast<size_t>((s->fld_cnt + 7) / 8))
            return nullptr;
        const idb_global* g = s->db->global;
        const idb_set& set = g->sets[static_cast<size_t>(s->setno - 1)];
        if (!idb__scan_make_plan(g, set, s->fld_offs, s->fld_cnt, s->bitmap.data(), s->plan))
            return nullptr;
    }
    return &s->plan;
}

// A reply that ends inside an entry: traced like the codec's decode failures, the receive latch
// set. Gives -1.
int missing(Buffer* b, uint32_t used, const char* what) {
    gdebug_printf('P', 0, "Unable to decode message. Expected %s at offset %u", what, b->recv_offset + used);
    if (b->context)
        gdebug_printf('P', 0, "Occurred during %s", b->context);
    b->recv_decode_failed = -1;
    return IDB_REMOTE_FAIL(IDB_SUB_DECODE);
}

} // namespace

// The entries are read straight from the receive area: every length is checked against the bytes
// the reply still holds, and the read position moves past them at the end.
int idb__scan_unpack(Buffer* b, void* area_v, uint32_t area_size, int ctx_cnt, idb_scan_ctx* const* scans) {
    auto* area = static_cast<uint8_t*>(area_v);
    uint32_t next = 0, count = 0, data_size = 0;
    Buffer_Get_align(b, 4);
    Buffer_Get_ui32(b, &next);
    Buffer_Get_ui32(b, &count);
    Buffer_Get_ui32(b, &data_size);
    if (Buffer_RecvFailed(b) || area_size < IDB_SCAN_HEADER)
        return IDB_REMOTE_FAIL(IDB_SUB_DECODE);
    put_word(area, 0, next);
    put_word(area, 4, count);
    put_word(area, 8, data_size);
    const idb_scan_forms forms = idb__scan_forms(b);
    const bool big = b->remote_byte_order == BUFFER_ORDER_BIG;
    const uint8_t* in = b->recv_buf + b->recv_offset;
    const uint32_t avail = b->recv_size - b->recv_offset;
    uint32_t used = 0;
    // Both limits hold: what the server says it sent, and what the caller's area can take.
    uint32_t left = data_size;
    uint32_t room = area_size - IDB_SCAN_HEADER;
    uint32_t at = IDB_SCAN_HEADER;
    // Entry k belongs to context k mod ctx_cnt.
    for (uint32_t k = 0, c = 0; k < count; ++k, c = c + 1 == static_cast<uint32_t>(ctx_cnt) ? 0 : c + 1) {
        if (left < 4 || room < 4)
            return IDB_REMOTE_FAIL(IDB_SUB_NO_ROOM);
        if (avail - used < 4)
            return missing(b, used, "Record number");
        uint32_t recno = 0;
        std::memcpy(&recno, in + used, 4);
        if (big)
            recno = __builtin_bswap32(recno);
        used += 4;
        put_word(area, at, recno);
        at += 4;
        left -= 4;
        room -= 4;
        if (recno == 0)
            continue;
        const idb_scan_plan* plan = plan_of(scans[c]);
        if (plan == nullptr)
            return IDB_REMOTE_FAIL(IDB_SUB_DECODE);
        if (plan->size > left || plan->size > room)
            return IDB_REMOTE_FAIL(IDB_SUB_NO_ROOM);
        const auto size = static_cast<uint32_t>(plan->size);
        if (avail - used < size)
            return missing(b, used, "Record");
        std::memcpy(area + at, in + used, size);
        if (forms.any() && idb__scan_convert(b, *plan, forms, area + at) != 0)
            return IDB_REMOTE_FAIL(IDB_SUB_DECODE);
        used += size;
        at += size;
        left -= size;
        room -= size;
    }
    const uint8_t* skipped = nullptr;
    if (used > 0)
        Buffer_Get_raw(b, &skipped, used);
    return 0;
}

Buffer* idb__scan_request(idb_context* ctx, uint16_t code, const char* name) {
    Buffer* b = ctx->server->client->buffer.get();
    idb__new_request(ctx->server, IDB_CLASS_SCAN, code);
    Buffer_SetContext(b, name);
    return b;
}

int idb__scan_run(idb_context* ctx, void* area, uint32_t area_size, int ctx_cnt, idb_scan_ctx* const* scans) {
    if (idb__scan_call(ctx->server) != 0)
        return -1;
    return idb__scan_unpack(ctx->server->client->buffer.get(), area, area_size, ctx_cnt, scans);
}
