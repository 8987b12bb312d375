// Record scans without keys: sequential blocks, the next block of the current scan, full-text
// queries and fetches by record number.
#include <cstring>

#include "common/gdebug.h"
#include "dbclient/conn/remote_status.h"
#include "dbclient/conn/server.h"
#include "dbclient/open/context.h"
#include "dbclient/scan/scan.h"
#include "dbclient/schema/root_global.h"

namespace {

// Checks the arguments of the keyless scans, writes the matching request and leaves the call and
// the unpacking to idb__scan_run. Refusals come before idb__scan_request, so a request is begun
// only once its arguments have passed. For sequential scans and fetches by number the area works
// both ways: it supplies record numbers to the request, and the reply is then written over them.
// Words are copied out of it bytewise, so the area needs no particular alignment.
int32_t area_word(const void* area, size_t index) {
    int32_t v = 0;
    std::memcpy(&v, static_cast<const uint8_t*>(area) + index * 4, 4);
    return v;
}

} // namespace

// The first word of area is input: it is sent as the record number to go on from. The reply's next
// value is stored in that same word, so calling again with the area untouched sends it back to the
// server.
int idb_scan_seq(idb_scan_ctx* scan, uint32_t data_size, void* area) {
    if (idb__trace_call('P', 2, "idb_scan_seq()") && scan && area) {
        gdebug_printf('P', 2, " scan_hndl = %d", static_cast<int>(scan->handle));
        gdebug_printf('P', 2, " data_sz = %u", data_size);
        gdebug_printf('P', 2, " next_recno = %d", area_word(area, 0));
    }
    if (scan == nullptr || area == nullptr || data_size < IDB_SCAN_MIN_DATA)
        return IDB_SCAN_BAD();
    idb_context* ctx = idb__scan_db(scan);
    if (ctx == nullptr)
        return -1;
    Buffer* b = idb__scan_request(ctx, IDB_SCAN_SEQ, "idb_scan_seq()");
    Buffer_Put_ui32(b, scan->handle);
    Buffer_Put_ui32(b, data_size);
    Buffer_Put_i32(b, area_word(area, 0));
    return idb__scan_run(ctx, area, data_size, 1, &scan);
}

// Unlike idb_scan_seq this sends no position, only the handle and the size. Nothing in area is
// read, so its contents before the call do not matter.
int idb_scan_next(idb_scan_ctx* scan, uint32_t data_size, void* area) {
    if (idb__trace_call('P', 2, "idb_scan_next()") && scan) {
        gdebug_printf('P', 2, " scan_hndl = %d", static_cast<int>(scan->handle));
        gdebug_printf('P', 2, " data_sz = %u", data_size);
    }
    if (scan == nullptr || area == nullptr || data_size < IDB_SCAN_MIN_DATA)
        return IDB_SCAN_BAD();
    idb_context* ctx = idb__scan_db(scan);
    if (ctx == nullptr)
        return -1;
    Buffer* b = idb__scan_request(ctx, IDB_SCAN_NEXT, "idb_scan_next()");
    Buffer_Put_ui32(b, scan->handle);
    Buffer_Put_ui32(b, data_size);
    return idb__scan_run(ctx, area, data_size, 1, &scan);
}

int idb_scan_fts(idb_scan_ctx* scan, int mode, int q_cnt, const void* const* queries, uint32_t data_size,
                 void* area) {
    const bool traced = idb__trace_call('P', 2, "idb_scan_fts()") && scan;
    if (traced) {
        gdebug_printf('P', 2, " scan_hndl = %d", static_cast<int>(scan->handle));
        gdebug_printf('P', 2, " mode = %d", mode);
        gdebug_printf('P', 2, " q_cnt = %d", q_cnt);
        gdebug_printf('P', 2, " data_sz = %u", data_size);
    }
    if (scan == nullptr || area == nullptr || data_size < IDB_SCAN_MIN_DATA)
        return IDB_SCAN_BAD();
    // Queries belong to mode 0 alone. Other modes must come with a count of 0 and a null pointer,
    // which also keeps the checking loop below from touching queries.
    if (mode != 0 && (q_cnt != 0 || queries != nullptr))
        return IDB_SCAN_BAD();
    if (mode == 0 && (q_cnt <= 0 || q_cnt > UINT16_MAX || queries == nullptr))
        return IDB_SCAN_BAD();
    // The mode travels in one byte, where 256 would arrive as 0 and pass for the mode that carries
    // queries.
    if (mode < 0 || mode > UINT8_MAX)
        return IDB_SCAN_BAD();
    idb_context* ctx = idb__scan_db(scan);
    if (ctx == nullptr)
        return -1;
    const idb_global* g = ctx->global;
    // Full-text fields are numbered after the items and indexes. With 10 items, 3 indexes and 2
    // full-text fields, first_field is 14 and only 14 and 15 are accepted.
    const int32_t first_field = g->item_cnt + g->index_cnt + 1;
    for (int i = 0; i < q_cnt; ++i) {
        const auto* q = static_cast<const uint8_t*>(queries[i]);
        if (q == nullptr)
            return IDB_SCAN_BAD();
        // Each query is a head followed directly by head.len bytes of text. The head is copied out
        // because the caller's block may not be aligned for it.
        idb_fts_query_head head;
        std::memcpy(&head, q, sizeof head);
        // The wire holds field number and length in 16 bits each: larger values are refused.
        if (head.len <= 0 || head.len > UINT16_MAX)
            return IDB_SCAN_BAD();
        if (head.fldno < first_field || head.fldno >= first_field + g->fts_fld_cnt || head.fldno > UINT16_MAX)
            return IDB_SCAN_BAD();
        if (traced) {
            gdebug_printf('P', 2, " fldno = %d", head.fldno);
            gdebug_printf('P', 2, " query = %.*s", head.len, reinterpret_cast<const char*>(q + sizeof head));
        }
    }
    // The queries have all been checked by now, so this second pass can write them without a way
    // out. Refusing one in the middle would leave a half-written request in the connection's
    // buffer.
    Buffer* b = idb__scan_request(ctx, IDB_SCAN_FTS, "idb_scan_fts()");
    Buffer_Put_ui32(b, scan->handle);
    Buffer_Put_ui8(b, static_cast<uint8_t>(mode));
    Buffer_Put_ui16(b, static_cast<uint16_t>(mode == 0 ? q_cnt : 0));
    Buffer_Put_ui32(b, data_size);
    for (int i = 0; mode == 0 && i < q_cnt; ++i) {
        const auto* q = static_cast<const uint8_t*>(queries[i]);
        idb_fts_query_head head;
        std::memcpy(&head, q, sizeof head);
        Buffer_Put_ui16(b, static_cast<uint16_t>(head.fldno));
        Buffer_Put_ui16(b, static_cast<uint16_t>(head.len));
        Buffer_Put_nzstr(b, reinterpret_cast<const char*>(q + sizeof head), static_cast<uint32_t>(head.len));
    }
    return idb__scan_run(ctx, area, data_size, 1, &scan);
}

// The order of scans matters beyond the request: the reply's records take the contexts in turn.
// With two contexts, records 0 and 2 are unpacked by the selection of scans[0] and record 1 by
// that of scans[1].
int idb_scan_rec(int ctx_cnt, idb_scan_ctx* const* scans, int recno_cnt, uint32_t data_size, void* area) {
    if (idb__trace_call('P', 2, "idb_scan_rec()")) {
        for (int i = 0; scans && i < ctx_cnt && i < IDB_SCAN_MAX_CONTEXTS; ++i)
            if (scans[i])
                gdebug_printf('P', 2, " scan_hndl[%d] = %d", i, static_cast<int>(scans[i]->handle));
        gdebug_printf('P', 2, " data_sz = %u", data_size);
        gdebug_printf('P', 2, " recno_cnt = %d", recno_cnt);
    }
    // The area must hold the recno_cnt numbers read from it below. The product is taken in 64 bits
    // because a count of 0x40000000 times 4 would wrap to 0 in 32; the test for a negative count
    // has to come before that cast.
    if (ctx_cnt < 1 || ctx_cnt > IDB_SCAN_MAX_CONTEXTS || scans == nullptr || recno_cnt < 0 ||
        area == nullptr || data_size < IDB_SCAN_MIN_DATA ||
        uint64_t{data_size} < uint64_t{4} * static_cast<uint64_t>(recno_cnt))
        return IDB_SCAN_BAD();
    idb_context* ctx = nullptr;
    for (int i = 0; i < ctx_cnt; ++i) {
        if (scans[i] == nullptr)
            return IDB_SCAN_BAD();
        idb_context* c = idb__scan_db(scans[i]);
        if (c == nullptr)
            return -1;
        // One request goes to one server: contexts of other connections cannot take part.
        if (ctx != nullptr && c->server != ctx->server)
            return IDB_SCAN_BAD();
        // The first context supplies the connection for the whole call. Later ones may belong to
        // other databases, as long as these share its server.
        if (ctx == nullptr)
            ctx = c;
    }
    Buffer* b = idb__scan_request(ctx, IDB_SCAN_RECORDS, "idb_scan_rec()");
    Buffer_Put_i16(b, static_cast<int16_t>(ctx_cnt));
    for (int i = 0; i < ctx_cnt; ++i)
        Buffer_Put_ui32(b, scans[i]->handle);
    Buffer_Put_ui32(b, data_size);
    Buffer_Put_i32(b, recno_cnt);
    // The numbers must be in the request before idb__scan_run, which unpacks the reply over the
    // same bytes.
    for (int i = 0; i < recno_cnt; ++i)
        Buffer_Put_i32(b, area_word(area, static_cast<size_t>(i)));
    return idb__scan_run(ctx, area, data_size, ctx_cnt, scans);
}
