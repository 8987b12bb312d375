// zvdbsrv's block read 3/21 (see block.h).
#include "zvdbsrv/block.h"

#include <algorithm>
#include <cstring>

#include "dbproto/protocol.h"
#include "zvdbsrv/records_codec.h"
#include "zvdbsrv/records_internal.h"
#include "zvdbsrv/wire.h"

// Gathers the next records of a set by repeating single reads and sends them as one reply.
// zv_db_block_get decodes the request, finds the open database and set and brings the cursor to
// the client's position; zv_block_collect then moves that cursor on and collects pointers into the
// store. The records are copied into the reply within the same call, while those pointers still
// hold.
int32_t zv_block_collect(ZvStore& store, ZvCursor& cur, int set, int mode, uint32_t wanted, uint32_t area,
                         ZvBlock& out) {
    const bool detail = store.schema().sets[static_cast<size_t>(set)].type == 'D';
    out.entry_size = (detail ? 12 : 4) + store.record_length(set);
    out.end = 0;
    out.entries.clear();
    if (area > ZV_BLOCK_MAX_BYTES)
        area = ZV_BLOCK_MAX_BYTES;
    // Only whole entries count: a detail record of 88 bytes makes an entry of 100, so an area of
    // 1000 has room for 10. An area below one entry gives 0, the loop does not run and the result
    // is IDB_BAD_MODE.
    const uint32_t room = area / static_cast<uint32_t>(out.entry_size);
    const uint32_t limit = wanted < room ? wanted : room;
    while (out.entries.size() < limit) {
        ZvRead r;
        const int32_t cond = store.get(cur, set, mode, 0, nullptr, 0, r);
        if (cond != 0) {
            // Only a condition on the first read is the answer itself. Later the cursor has
            // already passed the gathered records, so they must still be sent, with the condition
            // beside them in end.
            if (out.entries.empty())
                return cond;
            out.end = cond;
            break;
        }
        out.entries.push_back({r.recno, r.prev, r.next, r.data});
    }
    return out.entries.empty() ? IDB_BAD_MODE : 0;
}

bool zv_db_block_get(ZvRequestCtx& ctx) {
    if (!(ctx.shared.options.capabilities & IDB_CAP_BLOCK_READS))
        return false;
    uint16_t dbid = 0, setno = 0;
    uint8_t mode = 0;
    const char* list = nullptr;
    uint32_t wanted = 0, position = 0, area = 0;
    Buffer_Get_ui16(ctx.b, &dbid);
    Buffer_Get_ui16(ctx.b, &setno);
    Buffer_Get_ui8(ctx.b, &mode);
    Buffer_Get_cstr(ctx.b, &list);
    Buffer_Get_ui32(ctx.b, &wanted);
    Buffer_Get_ui32(ctx.b, &position);
    Buffer_Get_ui32(ctx.b, &area);
    // The count is signed on the wire, so 0 and values from 0x80000000 up are refused here.
    if (!zv_request_done(ctx.b) || static_cast<int32_t>(wanted) < 1)
        return false;
    ZvDbRef ref;
    int set = -1;
    // Each later check runs only while cond is 0, so the first failure is the one answered, and
    // ref and set are used only once they are filled.
    int32_t cond = zv_find_open(ctx, static_cast<int16_t>(dbid), ref);
    if (cond == 0)
        cond = zv_check_set(ref, static_cast<int16_t>(setno), set);
    if (cond == 0 && ref.open->mode == IDB_OPEN_INFO_ONLY)
        cond = IDB_BAD_MODE;
    if (cond == 0 && (mode != ZV_GET_SERIAL_FWD && mode != ZV_GET_CHAIN_FWD))
        cond = IDB_BAD_MODE;
    if (cond == 0 && std::strcmp(list, "@") != 0)
        cond = IDB_NOT_SEARCH_ITEM;
    ZvBlock block;
    if (cond == 0) {
        ZvCursor& cur = ref.open->cursor;
        // A client that serves reads from an earlier block can be behind the cursor: the block may
        // have ended at record 20 while the client stands at 14.
        if (cur.sets[static_cast<size_t>(set)].current != position)
            ref.store->resync(cur, set, position);
        // The entries follow the header, the status block and its pad: together within the maximum.
        const uint32_t max_reply = zv_max_reply(ctx.shared.options);
        // The comparison keeps the unsigned subtraction from wrapping to a huge area when the
        // largest reply is no bigger than its head.
        cond = zv_block_collect(
            *ref.store, cur, set, mode, wanted,
            std::min(area, max_reply > ZV_STATUS_REPLY_HEAD ? max_reply - ZV_STATUS_REPLY_HEAD : 0), block);
    }
    if (cond != 0) {
        zv_reply_condition(ctx, cond);
        return true;
    }
    const bool detail = ref.schema->sets[static_cast<size_t>(set)].type == 'D';
    int32_t values[10] = {};
    values[1] = block.entry_size;
    values[2] = static_cast<int32_t>(block.entries.size());
    // back() needs an entry, and a cond of 0 from zv_block_collect guarantees at least one.
    values[3] = static_cast<int32_t>(block.entries.back().recno);
    values[9] = block.end;
    zv_reply_status(ctx, 0x20F, values);
    Buffer_Put_align(ctx.b, 4);
    const size_t rec_len = static_cast<size_t>(ref.store->record_length(set));
    std::vector<uint8_t> wire(rec_len);
    for (const ZvBlockEntry& e : block.entries) {
        Buffer_Put_ui32(ctx.b, e.recno);
        if (detail) {
            Buffer_Put_ui32(ctx.b, e.prev);
            Buffer_Put_ui32(ctx.b, e.next);
        }
        // The byte order is converted in a copy, because e.data points at the store's own record,
        // which must keep its form for later reads.
        std::memcpy(wire.data(), e.data, rec_len);
        zv_record_convert(*ref.schema, set, wire.data(), ctx.shared.options.byte_order);
        if (uint8_t* p = Buffer_Put_raw(ctx.b, static_cast<uint32_t>(rec_len)))
            std::memcpy(p, wire.data(), rec_len);
    }
    return true;
}
