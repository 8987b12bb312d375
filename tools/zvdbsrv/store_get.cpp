// zvdbsrv record storage: reads and positioning by get mode (see store.h and README.md).
#include "zvdbsrv/store_impl.h"

namespace {

// Delivers a live record and makes it current. A non-chained read makes the record's chain on
// the first path the current chain; a chained read keeps the chain it walks.
int32_t deliver(const ZvStore::Impl& im, ZvSetCursor& c, int set, uint32_t recno, int chain_path,
                ZvRead& out) {
    const ZvSlot& s = im.slot(set, recno);
    c.current = recno;
    out.recno = recno;
    out.data = s.bytes.data();
    if (im.def(set).type == 'D') {
        im.follow(c, set, chain_path, recno);
        if (c.chain_path >= 0 && c.chain_path == chain_path) {
            out.prev = c.chain_prev;
            out.next = c.chain_next;
        }
    } else {
        out.chain_count = s.chains.empty() ? 0 : s.chains[0].count;
    }
    return 0;
}

int32_t serial(const ZvStore::Impl& im, ZvSetCursor& c, int set, bool forward, ZvRead& out) {
    const uint32_t n = static_cast<uint32_t>(im.sets[set].slots.size());
    if (forward) {
        for (uint32_t r = c.current < n ? c.current + 1 : n + 1; r <= n; ++r)
            if (im.live(set, r))
                return deliver(im, c, set, r, 0, out);
    } else {
        for (uint32_t r = (c.current == 0 || c.current > n) ? n : c.current - 1; r >= 1; --r)
            if (im.live(set, r))
                return deliver(im, c, set, r, 0, out);
    }
    return IDB_END_OF_FILE;
}

int32_t chained(const ZvStore::Impl& im, ZvSetCursor& c, int set, bool forward, ZvRead& out) {
    if (im.def(set).type != 'D')
        return IDB_BAD_MODE;
    const int p = c.chain_path;
    if (p < 0 || c.chain_master == 0)
        return IDB_END_OF_CHAIN;
    const int mset = im.def(set).paths[p].set;
    if (!im.live(mset, c.chain_master))
        return IDB_END_OF_CHAIN;
    const ZvChain& chain = im.slot(mset, c.chain_master).chains[im.sets[set].master_path[p]];
    uint32_t r;
    if (c.current == 0) {
        r = forward ? chain.head : chain.tail;
    } else if (im.live(set, c.current) && im.slot(set, c.current).links[p].master == c.chain_master) {
        const ZvLink& l = im.slot(set, c.current).links[p];
        r = forward ? l.next : l.prev;
    } else {
        r = forward ? c.chain_next : c.chain_prev; // the current record left the chain
    }
    if (r == 0)
        return IDB_END_OF_CHAIN;
    if (!im.live(set, r) || im.slot(set, r).links[p].master != c.chain_master)
        return ZV_COND_BROKEN_CHAIN;
    return deliver(im, c, set, r, p, out);
}

int32_t keyed(const ZvStore::Impl& im, ZvCursor& cur, int set, const uint8_t* key, size_t key_len,
              ZvRead& out) {
    const ZvSet& def = im.def(set);
    if (def.type == 'D')
        return IDB_BAD_MODE;
    const ZvSetData& d = im.sets[set];
    if (key == nullptr || key_len != static_cast<size_t>(d.lengths[def.key]))
        return IDB_NO_ENTRY;
    const uint32_t r = im.find_master(set, std::string(reinterpret_cast<const char*>(key), key_len));
    if (r == 0)
        return IDB_NO_ENTRY;
    // Every detail set with a path to this master now walks this entry's chain from its start.
    for (const ZvPath& mp : def.paths) {
        const ZvSet& det = im.def(mp.set);
        for (size_t p = 0; p < det.paths.size(); ++p) {
            if (det.paths[p].set != set || det.paths[p].search != mp.search)
                continue;
            ZvSetCursor& dc = cur.sets[mp.set];
            dc = ZvSetCursor{};
            dc.chain_path = static_cast<int>(p);
            dc.chain_master = r;
        }
    }
    return deliver(im, cur.sets[set], set, r, -1, out);
}

// Positioning modes: 11 before the first record; 12 at a record number (the next serial read
// goes on from it); 13 at a live record and its chain on the first path; 21 back to the start
// of the current chain; 22 at a live record in its chain on the current chain path (the first
// path when none); 23 the same on the first path.
int32_t position(const ZvStore::Impl& im, ZvSetCursor& c, int set, int mode, uint32_t recno, ZvRead& out) {
    const uint32_t n = static_cast<uint32_t>(im.sets[set].slots.size());
    switch (mode) {
    case 11:
        c.current = 0;
        break;
    case 12:
        if (recno > n)
            return IDB_DIRECTED_END;
        c.current = recno;
        break;
    case 21:
        if (im.def(set).type != 'D')
            return IDB_BAD_MODE;
        c.current = 0;
        c.chain_prev = c.chain_next = 0;
        break;
    default: { // 13, 22, 23
        if ((mode == 22 || mode == 23) && im.def(set).type != 'D')
            return IDB_BAD_MODE;
        if (recno == 0)
            return IDB_DIRECTED_BEGIN;
        if (recno > n)
            return IDB_DIRECTED_END;
        if (!im.live(set, recno))
            return IDB_NO_ENTRY;
        c.current = recno;
        im.follow(c, set, mode == 22 && c.chain_path >= 0 ? c.chain_path : 0, recno);
    }
    }
    out.recno = c.current;
    return 0;
}

} // namespace

int32_t ZvStore::get(ZvCursor& cur, int set, int mode, uint32_t recno, const uint8_t* key, size_t key_len,
                     ZvRead& out) {
    const Impl& im = *impl_;
    out = ZvRead{};
    cur.last_set = set;
    ZvSetCursor& c = cur.sets[set];
    switch (mode) {
    case ZV_GET_REREAD:
        if (!im.live(set, c.current))
            return IDB_NO_ENTRY;
        return deliver(im, c, set, c.current, c.chain_path >= 0 ? c.chain_path : 0, out);
    case ZV_GET_SERIAL_FWD:
    case ZV_GET_SERIAL_BACK:
        return serial(im, c, set, mode == ZV_GET_SERIAL_FWD, out);
    case ZV_GET_DIRECTED:
        if (recno == 0)
            return IDB_DIRECTED_BEGIN;
        if (recno > im.sets[set].slots.size())
            return IDB_DIRECTED_END;
        if (!im.live(set, recno)) {
            c.current = recno; // as the client does: a missing record still becomes the position
            return IDB_NO_ENTRY;
        }
        return deliver(im, c, set, recno, 0, out);
    case ZV_GET_CHAIN_FWD:
    case ZV_GET_CHAIN_BACK:
        return chained(im, c, set, mode == ZV_GET_CHAIN_FWD, out);
    case ZV_GET_KEY:
        return keyed(im, cur, set, key, key_len, out);
    default:
        if (idb_get_mode_positions_only(mode))
            return position(im, c, set, mode, recno, out);
        return IDB_BAD_MODE;
    }
}
