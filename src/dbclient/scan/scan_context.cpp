// Record scans: creating a scan context on the server for one set and one field selection, and
// deleting it again.
#include <memory>
#include <utility>

#include "common/alloc_seam.h"
#include "common/gdebug.h"
#include "dbclient/conn/remote_status.h"
#include "dbclient/conn/server.h"
#include "dbclient/control/client.h"
#include "dbclient/open/context.h"
#include "dbclient/scan/scan.h"
#include "dbclient/schema/global_lookup.h"
#include "dbclient/schema/root_global.h"

idb_scan_ctx* idb_scan_new_context(uint32_t dbid, int mode, int setno, int fld_offs, int fld_cnt,
                                   const void* bitmap) {
    if (idb__trace_call('P', 2, "idb_scan_new_context()")) {
        gdebug_printf('P', 2, " dbid = %d", static_cast<int>(dbid));
        gdebug_printf('P', 2, " mode = %d", mode);
        gdebug_printf('P', 2, " setno = %d", setno);
        gdebug_printf('P', 2, " fld_offs = %d", fld_offs);
        gdebug_printf('P', 2, " fld_cnt = %d", fld_cnt);
    }
    if (fld_cnt != 0 && bitmap == nullptr)
        return IDB_SCAN_BAD(), nullptr;
    idb_context* ctx = idb__find_context(dbid);
    if (ctx == nullptr || ctx->global == nullptr)
        return IDB_SCAN_BADID(), nullptr;
    idb_server* server = ctx->server;
    if (!(server->capabilities & IDB_CAP_SCANS)) {
        gdebug_printf('P', 2, "server does not have SCAN capabilities, server_id=%d",
                      static_cast<int>(server->server_id));
        IDB_REMOTE_FAIL(IDB_SUB_NO_CAPABILITY);
        return nullptr;
    }
    const idb_global* g = ctx->global;
    if (setno < 1 || setno > g->set_cnt || idb__set_access(g, setno - 1) == 0)
        return IDB_SCAN_BAD(), nullptr;
    // The wire carries mode, offset and count in 16 bits and rec_size in an unsigned 16-bit field:
    // values that do not fit are refused rather than cut.
    if (mode < INT16_MIN || mode > INT16_MAX || fld_offs > INT16_MAX || fld_cnt > INT16_MAX)
        return IDB_SCAN_BAD(), nullptr;
    const auto* bits = static_cast<const uint8_t*>(bitmap);
    idb_scan_plan plan;
    if (!idb__scan_make_plan(g, g->sets[static_cast<size_t>(setno - 1)], fld_offs, fld_cnt, bits, plan) ||
        plan.size > UINT16_MAX)
        return IDB_SCAN_BAD(), nullptr;
    const uint64_t size = plan.size;

    const uint32_t bitmap_len = static_cast<uint32_t>((fld_cnt + 7) / 8);
    Buffer* b = idb__scan_request(ctx, IDB_SCAN_NEW, "idb_scan_new_context()");
    Buffer_Put_i16(b, static_cast<int16_t>(ctx->server_dbid));
    Buffer_Put_i16(b, static_cast<int16_t>(mode));
    Buffer_Put_i16(b, static_cast<int16_t>(setno));
    Buffer_Put_ui16(b, static_cast<uint16_t>(size));
    Buffer_Put_i16(b, static_cast<int16_t>(fld_offs));
    Buffer_Put_i16(b, static_cast<int16_t>(fld_cnt));
    if (bitmap_len > 0) {
        uint8_t* dst = Buffer_Put_raw(b, bitmap_len);
        if (dst)
            std::copy(bits, bits + bitmap_len, dst);
    }

    std::unique_ptr<idb_scan_ctx> scan = alloc_new<idb_scan_ctx>();
    if (!scan || !alloc_try([&] { scan->bitmap.assign(bits, bits + bitmap_len); })) {
        gdebug_printf('P', 0, "idb_scan_new_context(): memory allocation failed");
        idb__scan_refuse("S_SYSTEM", S_SYSTEM, 12, __FILE__, __LINE__); // sub-code 12: no memory
        return nullptr;
    }
    scan->db = ctx;
    scan->dbid = dbid;
    scan->mode = static_cast<int16_t>(mode);
    scan->setno = static_cast<int16_t>(setno);
    scan->rec_size = static_cast<uint16_t>(size);
    scan->fld_offs = static_cast<int16_t>(fld_offs);
    scan->fld_cnt = static_cast<int16_t>(fld_cnt);
    scan->plan = std::move(plan);

    if (idb__scan_call(server) != 0)
        return nullptr;
    if (Buffer_Get_ui32(b, &scan->handle) != 0) {
        IDB_REMOTE_FAIL(IDB_SUB_DECODE);
        return nullptr;
    }
    return scan.release(); // the caller's until idb_scan_del_context
}

uint32_t idb_scan_record_size(const idb_scan_ctx* scan) {
    return scan->rec_size;
}

int idb_scan_del_context(idb_scan_ctx* scan) {
    if (idb__trace_call('P', 2, "idb_scan_del_context()") && scan)
        gdebug_printf('P', 2, " scan_hndl = %d", static_cast<int>(scan->handle));
    if (scan == nullptr)
        return IDB_SCAN_BAD();
    idb_context* ctx = idb__scan_db(scan);
    // Without its database or its connection the server's context is gone already: nothing could
    // ever delete this one, so it is freed. The caller must not use it again, so the result says
    // freed (0) and the failure stays in the last status.
    if (ctx == nullptr) {
        delete scan;
        return 0;
    }
    Buffer_Put_ui32(idb__scan_request(ctx, IDB_SCAN_DELETE, "idb_scan_del_context()"), scan->handle);
    if (idb__scan_call(ctx->server) != 0 && !ctx->server->dead)
        return -1; // the server refused and still holds the context: so does the caller
    delete scan;
    return 0;
}
