// Record scans by key: key scans on items and indexes with a relational operator, and chain scans
// of the detail records of one master record. Keys are cut to what the item or index holds: a key
// shorter than its item travels at its own length only for character and byte items (a prefix),
// and an index key is made of whole segments, the last one cut only when it is such an item.
#include <vector>

#include "common/gdebug.h"
#include "dbclient/conn/remote_status.h"
#include "dbclient/conn/server.h"
#include "dbclient/open/context.h"
#include "dbclient/scan/scan.h"
#include "dbclient/schema/root_global.h"

namespace {

struct KeyPart {
    const uint8_t* src;
    uint32_t len;
    char type;
};

bool takes_prefix(int32_t type) {
    return type == 'B' || type == 'U' || type == 'X';
}

const char* relop_name(int relop) {
    static const char* const names[] = {"'first'", "'<'", "'<='", "'=='", "'>='", "'>'", "'like'"};
    return relop >= 0 && relop <= IDB_RELOP_LIKE ? names[relop] : "<unknown>";
}

// Key of one item (item position), by the item rule.
void item_key(const idb_global* g, int item, uint32_t key_size, const uint8_t* key,
              std::vector<KeyPart>& out) {
    const idb_item& it = g->items[static_cast<size_t>(item)];
    const uint32_t s = static_cast<uint32_t>(it.size);
    if (key_size == 0 || s == 0)
        return;
    if (key_size >= s)
        out.push_back({key, s, static_cast<char>(it.type)});
    else if (takes_prefix(it.type))
        out.push_back({key, key_size, static_cast<char>(it.type)});
}

// Key of an index (index position), segment by segment until the key is used up.
void index_key(const idb_global* g, int index, uint32_t key_size, const uint8_t* key,
               std::vector<KeyPart>& out) {
    const idb_index& x = g->indexes[static_cast<size_t>(index)];
    uint32_t used = 0;
    for (int i = 0; i < x.seg_cnt && used < key_size; ++i) {
        const idb_index_seg& seg = x.seg[i];
        const int32_t type = g->items[static_cast<size_t>(seg.item)].type;
        const uint32_t len = static_cast<uint32_t>(seg.length);
        const uint32_t left = key_size - used;
        if (len <= left) {
            out.push_back({key + used, len, static_cast<char>(type)});
            used += len;
        } else {
            if (takes_prefix(type))
                out.push_back({key + used, left, static_cast<char>(type)});
            break;
        }
    }
}

uint32_t key_length(const std::vector<KeyPart>& parts) {
    uint32_t n = 0;
    for (const KeyPart& p : parts)
        n += p.len;
    return n;
}

void put_key_parts(const idb_context* ctx, Buffer* b, const std::vector<KeyPart>& parts) {
    for (const KeyPart& p : parts)
        ctx->pack_item(b, p.src, p.len, p.type, 0);
}

// The open database of a key or chain scan whose arguments pass the checks both share, or null
// with S_BAD or S_BADID recorded.
idb_context* keyed_scan_db(const idb_scan_ctx* scan, uint32_t key_size, const void* key, uint32_t data_size,
                           const void* area) {
    if (scan == nullptr || area == nullptr || data_size < IDB_SCAN_MIN_DATA ||
        (key_size != 0 && key == nullptr)) {
        IDB_SCAN_BAD();
        return nullptr;
    }
    return idb__scan_db(scan);
}

} // namespace

int idb_scan_key(idb_scan_ctx* scan, int mode, int relop, int itemno, uint32_t key_size, const void* key,
                 uint32_t data_size, void* area) {
    if (idb__trace_call('P', 2, "idb_scan_key()") && scan) {
        gdebug_printf('P', 2, " scan_hndl = %d", static_cast<int>(scan->handle));
        gdebug_printf('P', 2, " mode = %d", mode);
        gdebug_printf('P', 2, " relop = %s", relop_name(relop));
        gdebug_printf('P', 2, " itemno = %d", itemno);
        gdebug_printf('P', 2, " key_sz = %u", key_size);
        gdebug_printf('P', 2, " data_sz = %u", data_size);
    }
    idb_context* ctx = keyed_scan_db(scan, key_size, key, data_size, area);
    if (ctx == nullptr)
        return -1;
    const idb_global* g = ctx->global;
    const auto* k = static_cast<const uint8_t*>(key);
    std::vector<KeyPart> parts;
    uint16_t item_field = 0, index_field = 0;
    if (itemno >= 1 && itemno <= g->item_cnt) {
        item_field = static_cast<uint16_t>(itemno);
        item_key(g, itemno - 1, key_size, k, parts);
    } else if (itemno > g->item_cnt && itemno <= g->item_cnt + g->index_cnt) {
        index_field = static_cast<uint16_t>(itemno - g->item_cnt);
        index_key(g, itemno - g->item_cnt - 1, key_size, k, parts);
    } else {
        return IDB_SCAN_BAD();
    }
    Buffer* b = idb__scan_request(ctx, IDB_SCAN_KEY, "idb_scan_key()");
    Buffer_Put_ui32(b, scan->handle);
    Buffer_Put_ui8(b, static_cast<uint8_t>(mode));
    Buffer_Put_ui8(b, static_cast<uint8_t>(relop));
    Buffer_Put_ui32(b, data_size);
    Buffer_Put_ui16(b, item_field);
    Buffer_Put_ui16(b, index_field);
    Buffer_Put_align(b, 4);
    // The key envelope: L = n + 4, then n and the n key bytes; L = 0 for no key.
    const uint32_t n = key_length(parts);
    if (parts.empty()) {
        Buffer_Put_ui32(b, 0);
    } else {
        Buffer_Put_ui32(b, n + 4);
        Buffer_Put_ui32(b, n);
        put_key_parts(ctx, b, parts);
    }
    return idb__scan_run(ctx, area, data_size, 1, &scan);
}

int idb_scan_chain(idb_scan_ctx* scan, int mode, int32_t mrecno, int ditemno, uint32_t key_size,
                   const void* key, uint32_t data_size, void* area) {
    if (idb__trace_call('P', 2, "idb_scan_chain()") && scan) {
        gdebug_printf('P', 2, " scan_hndl = %d", static_cast<int>(scan->handle));
        gdebug_printf('P', 2, " mode = %d", mode);
        gdebug_printf('P', 2, " mrecno = %d", mrecno);
        gdebug_printf('P', 2, " ditemno = %d", ditemno);
        gdebug_printf('P', 2, " key_sz = %u", key_size);
        gdebug_printf('P', 2, " data_sz = %u", data_size);
    }
    idb_context* ctx = keyed_scan_db(scan, key_size, key, data_size, area);
    if (ctx == nullptr)
        return -1;
    const idb_global* g = ctx->global;
    const bool no_item = ditemno == 0 && key_size == 0;
    if (!no_item && (ditemno < 1 || ditemno > g->item_cnt))
        return IDB_SCAN_BAD();
    std::vector<KeyPart> parts;
    if (!no_item)
        item_key(g, ditemno - 1, key_size, static_cast<const uint8_t*>(key), parts);
    Buffer* b = idb__scan_request(ctx, IDB_SCAN_CHAIN, "idb_scan_chain()");
    Buffer_Put_ui32(b, scan->handle);
    Buffer_Put_ui8(b, static_cast<uint8_t>(mode));
    Buffer_Put_i32(b, mrecno);
    Buffer_Put_ui16(b, static_cast<uint16_t>(ditemno));
    Buffer_Put_ui32(b, data_size);
    Buffer_Put_ui32(b, key_length(parts));
    put_key_parts(ctx, b, parts);
    return idb__scan_run(ctx, area, data_size, 1, &scan);
}
