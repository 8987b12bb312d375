// zvdbsrv database requests: get 3/8 and 3/22, put 3/6, update 3/9 and 3/23, delete 3/10 and
// 3/24 (see records.h). The resync forms first make the client's record number the set's
// current record (and its chain the current chain), then act as the plain forms. Writes made
// inside a transaction leave the action that takes them back.
#include <algorithm>
#include <cstring>

#include "zvdbsrv/locks.h"
#include "zvdbsrv/records_codec.h"
#include "zvdbsrv/records_internal.h"
#include "zvdbsrv/trans_write.h"
#include "zvdbsrv/wire.h"

namespace {

struct Head { // the fields every record request starts with
    uint16_t dbid = 0, setno = 0;
    uint8_t mode = 0;
    const char* list = nullptr;
    uint32_t client_recno = 0;
};

void read_head(Buffer* b, bool with_list, bool resync, Head& h) {
    Buffer_Get_ui16(b, &h.dbid);
    Buffer_Get_ui16(b, &h.setno);
    Buffer_Get_ui8(b, &h.mode);
    if (with_list)
        Buffer_Get_cstr(b, &h.list);
    if (resync)
        Buffer_Get_ui32(b, &h.client_recno);
}

// The open database and set of a request, with the checks that reads and writes share.
int32_t locate(ZvRequestCtx& ctx, const Head& h, ZvDbRef& ref, int& set) {
    int32_t cond = zv_find_open(ctx, static_cast<int16_t>(h.dbid), ref);
    if (cond == 0)
        cond = zv_check_set(ref, static_cast<int16_t>(h.setno), set);
    if (cond == 0 && ref.open->mode == IDB_OPEN_INFO_ONLY)
        cond = IDB_BAD_MODE;
    if (cond == 0 && h.list != nullptr && std::strcmp(h.list, "@") != 0)
        cond = IDB_NOT_SEARCH_ITEM;
    return cond;
}

// A record's bytes from the request (wire form) into the store's form; false when they are not
// all there.
bool read_record(ZvRequestCtx& ctx, const ZvDbRef& ref, int set, uint32_t len, std::vector<uint8_t>& rec) {
    const uint8_t* p = nullptr;
    if (len > 0 && Buffer_Get_raw(ctx.b, &p, len) != 0)
        return false;
    if (set < 0 || len != static_cast<uint32_t>(ref.store->record_length(set)))
        return true; // refused later
    rec.assign(p, p + len);
    zv_record_convert(*ref.schema, set, rec.data(), ctx.shared.options.byte_order);
    return true;
}

struct KeyElement {
    const uint8_t* data = nullptr;
    uint32_t length = 0;
};

// The key of a key read: every element of the key item by itself, each aligned to 4 and led by
// its u32 length. Read to the end of the request; a damaged form sets the receive latch.
void read_key_elements(Buffer* b, std::vector<KeyElement>& key) {
    while (!Buffer_RecvFailed(b) && b->recv_offset < b->recv_size) {
        KeyElement e;
        Buffer_Get_align(b, 4);
        Buffer_Get_ui32(b, &e.length);
        if (e.length > 0)
            Buffer_Get_raw(b, &e.data, e.length);
        key.push_back(e);
    }
}

// The key in the store's form: the elements joined, numbers turned into the host's order one
// element at a time. Empty (no entry matches) when the elements do not match the key item.
std::vector<uint8_t> key_to_store(ZvRequestCtx& ctx, const ZvDbRef& ref, int set,
                                  const std::vector<KeyElement>& key) {
    const ZvSet& s = ref.schema->sets[static_cast<size_t>(set)];
    if (s.key < 0)
        return {};
    const ZvItem& it = ref.schema->items[static_cast<size_t>(s.items[static_cast<size_t>(s.key)])];
    if (key.size() != static_cast<size_t>(it.count))
        return {};
    const bool number = it.type == 'E' || it.type == 'I' || it.type == 'K';
    std::vector<uint8_t> out(key.size() * static_cast<size_t>(it.size));
    for (size_t i = 0; i < key.size(); ++i) {
        if (key[i].length != static_cast<uint32_t>(it.size) || key[i].data == nullptr)
            return {};
        uint8_t* at = out.data() + i * static_cast<size_t>(it.size);
        if (number)
            Buffer_CopyNumber(ctx.b, at, key[i].data, key[i].length);
        else
            std::memcpy(at, key[i].data, key[i].length);
    }
    return out;
}

bool handle_get(ZvRequestCtx& ctx, bool resync) {
    Head h;
    read_head(ctx.b, true, resync, h);
    uint32_t rec_len = 0, recno = 0;
    std::vector<KeyElement> key;
    Buffer_Get_ui32(ctx.b, &rec_len);
    if (idb_get_mode_takes_recno(h.mode))
        Buffer_Get_ui32(ctx.b, &recno);
    else if (h.mode == ZV_GET_KEY)
        read_key_elements(ctx.b, key);
    if (!zv_request_done(ctx.b))
        return false;
    ZvDbRef ref;
    int set = -1;
    int32_t cond = locate(ctx, h, ref, set);
    if (cond != 0) {
        zv_reply_condition(ctx, cond);
        return true;
    }
    ZvCursor& cur = ref.open->cursor;
    if (resync)
        ref.store->resync(cur, set, h.client_recno);
    std::vector<uint8_t> key_value;
    if (h.mode == ZV_GET_KEY)
        key_value = key_to_store(ctx, ref, set, key);
    ZvRead r;
    cond = ref.store->get(cur, set, h.mode, recno, key_value.data(), key_value.size(), r);
    if (cond != 0) {
        zv_reply_condition(ctx, cond);
        return true;
    }
    if (r.data != nullptr) {
        // Header, status block, pad to 4 and the record must stay within the reply maximum.
        const uint32_t need = ZV_STATUS_REPLY_HEAD + static_cast<uint32_t>(ref.store->record_length(set));
        if (need > zv_max_reply(ctx.shared.options)) {
            int32_t short_values[10] = {IDB_SHORT_BUFFER, static_cast<int32_t>(need)};
            zv_reply_status(ctx, 0x3, short_values);
            return true;
        }
    }
    const bool master = ref.schema->sets[static_cast<size_t>(set)].type != 'D';
    int32_t values[10] = {};
    values[3] = static_cast<int32_t>(r.recno);
    uint16_t mask = 0x9;
    if (r.data != nullptr) {
        values[1] = ref.store->record_length(set);
        mask |= 0x2;
        if (master) {
            values[5] = r.chain_count;
            mask |= 0x20;
        } else {
            values[7] = static_cast<int32_t>(r.prev);
            values[9] = static_cast<int32_t>(r.next);
            mask |= 0x280;
        }
    }
    zv_reply_status(ctx, mask, values);
    if (r.data != nullptr) {
        std::vector<uint8_t> wire(r.data, r.data + values[1]);
        zv_record_convert(*ref.schema, set, wire.data(), ctx.shared.options.byte_order);
        Buffer_Put_align(ctx.b, 4);
        if (uint8_t* p = Buffer_Put_raw(ctx.b, static_cast<uint32_t>(wire.size())))
            std::memcpy(p, wire.data(), wire.size());
    }
    return true;
}

bool handle_update(ZvRequestCtx& ctx, bool resync) {
    Head h;
    read_head(ctx.b, true, resync, h);
    uint32_t len = 0;
    Buffer_Get_align(ctx.b, 4);
    Buffer_Get_ui32(ctx.b, &len);
    ZvDbRef ref;
    int set = -1;
    int32_t cond = locate(ctx, h, ref, set);
    std::vector<uint8_t> rec;
    if (!read_record(ctx, ref, cond == 0 ? set : -1, len, rec) || !zv_request_done(ctx.b))
        return false;
    if (cond == 0 && h.mode != 1 && h.mode != 2)
        cond = IDB_BAD_MODE;
    if (cond == 0)
        cond = zv_check_write(ref, set);
    if (cond == 0 && rec.empty())
        return false; // record length differs from the set's
    if (cond == 0) {
        ZvCursor& cur = ref.open->cursor;
        if (resync)
            ref.store->resync(cur, set, h.client_recno);
        const uint32_t recno = cur.sets[static_cast<size_t>(set)].current;
        const uint8_t* old = ref.store->record(set, recno);
        std::vector<uint8_t> before =
            old ? std::vector<uint8_t>(old, old + rec.size()) : std::vector<uint8_t>();
        ZvTxWrite undo(ctx.conn.id, *ref.store);
        cond = zv_locks_check_write(ctx, ref, set, old, rec.data());
        if (cond == 0)
            cond = ref.store->update(cur, set, rec.data());
        if (cond == 0) {
            ZvStore* st = ref.store;
            undo.done([st, set, recno, before] {
                ZvCursor c = st->new_cursor();
                st->resync(c, set, recno);
                st->update(c, set, before.data());
            });
        }
    }
    zv_reply_condition(ctx, cond);
    return true;
}

bool handle_delete(ZvRequestCtx& ctx, bool resync) {
    Head h;
    read_head(ctx.b, false, resync, h);
    if (!zv_request_done(ctx.b))
        return false;
    ZvDbRef ref;
    int set = -1;
    int32_t cond = locate(ctx, h, ref, set);
    if (cond == 0 && h.mode != 1)
        cond = IDB_BAD_MODE;
    if (cond == 0)
        cond = zv_check_write(ref, set);
    if (cond == 0) {
        ZvCursor& cur = ref.open->cursor;
        if (resync)
            ref.store->resync(cur, set, h.client_recno);
        const uint32_t recno = cur.sets[static_cast<size_t>(set)].current;
        const uint8_t* old = ref.store->record(set, recno);
        std::vector<uint8_t> before =
            old ? std::vector<uint8_t>(old, old + ref.store->record_length(set)) : std::vector<uint8_t>();
        ZvTxWrite undo(ctx.conn.id, *ref.store);
        cond = zv_locks_check_write(ctx, ref, set, old, nullptr);
        if (cond == 0)
            cond = ref.store->remove(cur, set);
        if (cond == 0) {
            ZvStore* st = ref.store;
            undo.done([st, set, recno, before] {
                ZvCursor c = st->new_cursor();
                uint32_t got = 0;
                // Another connection may have taken the number meanwhile: the record comes back elsewhere.
                if (st->put(c, set, before.data(), recno, got) != 0)
                    st->put(c, set, before.data(), 0, got);
            });
        }
    }
    zv_reply_condition(ctx, cond);
    return true;
}

} // namespace

bool zv_db_get(ZvRequestCtx& ctx) {
    return handle_get(ctx, false);
}
bool zv_db_get_resync(ZvRequestCtx& ctx) {
    return handle_get(ctx, true);
}
bool zv_db_update(ZvRequestCtx& ctx) {
    return handle_update(ctx, false);
}
bool zv_db_update_resync(ZvRequestCtx& ctx) {
    return handle_update(ctx, true);
}
bool zv_db_delete(ZvRequestCtx& ctx) {
    return handle_delete(ctx, false);
}
bool zv_db_delete_resync(ZvRequestCtx& ctx) {
    return handle_delete(ctx, true);
}

bool zv_db_put(ZvRequestCtx& ctx) {
    Head h;
    read_head(ctx.b, true, false, h);
    uint32_t len = 0, at = 0;
    Buffer_Get_align(ctx.b, 4);
    Buffer_Get_ui32(ctx.b, &len);
    if (h.mode == 3) {
        Buffer_Get_ui32(ctx.b, &at);
        len = len >= 4 ? len - 4 : 0xFFFFFFFFu; // a length below 4 cannot hold the record number
    }
    if (len == 0xFFFFFFFFu)
        return false;
    ZvDbRef ref;
    int set = -1;
    int32_t cond = locate(ctx, h, ref, set);
    std::vector<uint8_t> rec;
    if (!read_record(ctx, ref, cond == 0 ? set : -1, len, rec) || !zv_request_done(ctx.b))
        return false;
    if (cond == 0 && h.mode != 1 && h.mode != 3)
        cond = IDB_BAD_MODE;
    if (cond == 0)
        cond = zv_check_write(ref, set);
    if (cond == 0 && rec.empty())
        return false;
    uint32_t recno = 0;
    if (cond == 0 && h.mode == 3 && at == 0)
        cond = IDB_DIRECTED_BEGIN;
    if (cond == 0)
        cond = zv_locks_check_write(ctx, ref, set, nullptr, rec.data());
    std::unique_ptr<ZvTxWrite> undo;
    if (cond == 0)
        undo = std::make_unique<ZvTxWrite>(ctx.conn.id, *ref.store);
    if (cond == 0)
        cond = ref.store->put(ref.open->cursor, set, rec.data(), at, recno);
    if (cond != 0) {
        zv_reply_condition(ctx, cond);
        return true;
    }
    ZvStore* st = ref.store;
    undo->done([st, set, recno] {
        ZvCursor c = st->new_cursor();
        st->resync(c, set, recno);
        st->remove(c, set);
    });
    int32_t values[10] = {};
    values[3] = static_cast<int32_t>(recno);
    zv_reply_status(ctx, 0x9, values);
    return true;
}
