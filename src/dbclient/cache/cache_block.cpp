// Taking a read-ahead block out of a 3/21 reply (see cache_block.h). The reply is the server's
// and is not trusted: the entry size must be exactly the set's and the entries must fit the block.
#include "dbclient/cache/cache_block.h"

#include <cstring>
#include <new>

#include "dbclient/cache/cache.h"
#include "dbclient/conn/remote_status.h"
#include "dbclient/schema/root_global.h"
#include "dbproto/buffer.h"

// Receives a block of read-ahead records into a set's context. idb__cache_area must have succeeded
// first: it allocates the block once and keeps it for later reads. idb__cache_take_block then
// checks the sizes the server reports, decodes each entry and only at the end marks the block as
// usable.
bool idb__cache_area(idb_set_ctx& sc) {
    if (sc.cache == nullptr)
        sc.cache.reset(new (std::nothrow) uint8_t[IDB_CACHE_BLOCK_BYTES]);
    return sc.cache != nullptr;
}

int idb__cache_take_block(idb_set_ctx& sc, const idb_set& def, int mode, Buffer* b, const int32_t* status,
                          idb_cache_record_reader read, void* arg) {
    // Decoding overwrites the old block, so it is disowned first; a failure on the way then leaves
    // no half-filled block in use.
    sc.cache_mode = IDB_CACHE_NONE;
    const int header = idb__cache_header_bytes(def);
    const int64_t entry_size = header + static_cast<int64_t>(def.rec_len);
    const int32_t count = status[2];
    // The product is computed in 64 bits, so a huge count cannot wrap past the limit. With
    // 104-byte entries at most 307 fit.
    if (status[1] != entry_size || count < 0 || count * entry_size > IDB_CACHE_BLOCK_BYTES ||
        sc.cache == nullptr)
        return IDB_REMOTE_FAIL(IDB_SUB_NO_ROOM);
    if (count == 0 || Buffer_Get_align(b, 4) < 0)
        return IDB_REMOTE_FAIL(IDB_SUB_DECODE);
    for (int32_t i = 0; i < count; ++i) {
        uint8_t* entry = sc.cache.get() + static_cast<size_t>(i) * static_cast<size_t>(entry_size);
        for (int w = 0; w < header / 4; ++w) {
            uint32_t v = 0;
            if (Buffer_Get_ui32(b, &v) < 0)
                return IDB_REMOTE_FAIL(IDB_SUB_DECODE);
            std::memcpy(entry + 4 * w, &v, 4);
        }
        if (read(arg, b, entry + header) != 0)
            return IDB_REMOTE_FAIL(IDB_SUB_DECODE);
    }
    const int idx = mode == 2 ? 0 : 1 + sc.chain_path;
    // For a block of 4 records a counter of 10 becomes 6, one of 3 becomes 0, and one of exactly 4
    // stays.
    if (idx < static_cast<int>(sc.access_ctx.size()) && sc.access_ctx[idx] != count)
        sc.access_ctx[idx] = sc.access_ctx[idx] > count ? sc.access_ctx[idx] - count : 0;
    sc.entry_count = count;
    sc.entry_size = static_cast<int32_t>(entry_size);
    sc.current = -1;
    sc.server_pos = static_cast<uint32_t>(status[3]);
    sc.cache_mode = mode == 2 ? IDB_CACHE_SERIAL : IDB_CACHE_CHAINED;
    sc.generation = idb__cache_generation();
    sc.stamp = idb__cache_now();
    const int32_t end = mode == 2 ? 11 : 15;
    sc.end_condition = status[9] == end ? end : 0;
    return 0;
}
