// zvdbsrv scan engine: sequential, list and chain batches (see scan_engine.h).
#include "zvdbsrv/scan_engine.h"

#include "dbproto/conditions.h"

// Delivers the records of a set in batches, passing over record numbers that no longer hold a
// record. Sequential batches keep no position in the scan state: the caller passes the last
// batch's next value back as start. List and chain scans are set up by their start functions,
// which set the kind, and zv_scan_next_batch then continues from the position held in ZvScanState.
// For chains it draws records one at a time from chain_step, which reads on through the scan's
// cursor.
void zv_scan_seq_batch(ZvStore& store, const ZvScanState& scan, uint32_t start, size_t max_entries,
                       ZvScanBatch& out) {
    out = ZvScanBatch{};
    const int set = scan.sel.set;
    const uint32_t last = store.last_recno(set);
    for (uint32_t r = start < 1 ? 1 : start; r <= last; ++r) {
        const uint8_t* rec = store.record(set, r);
        if (rec == nullptr)
            continue;
        // The limit is tested only once another live record turns up, so next is non-zero only if
        // there is more to deliver. With live records 1, 4 and 9 and a limit of 2, the batch holds
        // 1 and 4 and next is 9.
        if (out.recnos.size() == max_entries) {
            out.next = r;
            return;
        }
        out.add(r, rec);
    }
}

// Chain fields of an earlier scan are left as they are; kind decides which fields
// zv_scan_next_batch looks at.
void zv_scan_start_list(ZvScanState& scan, std::vector<uint32_t> recnos) {
    scan.kind = ZvScanKind::List;
    scan.list = std::move(recnos);
    scan.pos = 0;
}

int32_t zv_scan_start_chain(ZvStore& store, ZvScanState& scan, uint32_t mrecno, int ditem,
                            const std::string& key) {
    const ZvSchema& schema = store.schema();
    const int set = scan.sel.set;
    const ZvSet& det = schema.sets[static_cast<size_t>(set)];
    int path = -1;
    // The first fitting path wins. A path's search is a position within the set's items, so it is
    // turned into a schema item before the comparison with ditem.
    for (size_t p = 0; p < det.paths.size() && path < 0; ++p)
        if (ditem < 0 || det.items[static_cast<size_t>(det.paths[p].search)] == ditem)
            path = static_cast<int>(p);
    // Returning here leaves a scan already under way untouched. Past this point kind is None until
    // all has succeeded, so a later failure ends the old scan.
    if (det.type != 'D' || path < 0)
        return S_BAD;
    scan.kind = ZvScanKind::None;
    const int mset = det.paths[static_cast<size_t>(path)].set;
    const uint8_t* master = store.record(mset, mrecno);
    if (master == nullptr)
        return IDB_NO_ENTRY;
    // A key read of the master makes its chain the current chain of the detail set.
    const ZvSet& m = schema.sets[static_cast<size_t>(mset)];
    const ZvItem& key_item = schema.items[static_cast<size_t>(m.items[static_cast<size_t>(m.key)])];
    const uint8_t* mkey = master + store.item_offset(mset, m.key);
    scan.chain = store.new_cursor();
    ZvRead read;
    const int32_t rc = store.get(scan.chain, mset, ZV_GET_KEY, 0, mkey,
                                 static_cast<size_t>(key_item.size * key_item.count), read);
    if (rc != 0)
        return rc;
    scan.chain_key.clear();
    scan.chain_key_segs.clear();
    // chain_key stays empty, which turns the filter in chain_step off, unless key has bytes and
    // its segments could be built.
    if (!key.empty() && zv_key_segments_item(schema, set, ditem, scan.chain_key_segs))
        scan.chain_key = key;
    scan.kind = ZvScanKind::Chain;
    scan.pending = 0;
    scan.chain_done = false;
    return 0;
}

namespace {

// The next record of the chain that matches the chain key: 0 with recno (0 at the end), or 18.
int32_t chain_step(ZvStore& store, ZvScanState& scan, uint32_t& recno) {
    recno = 0;
    // Cleared before the check, so a record read ahead is used once at most. Its key matched when
    // it was read and is not compared again.
    if (scan.pending != 0) {
        const uint32_t ahead = scan.pending;
        scan.pending = 0;
        // Read ahead in an earlier batch; it may have been deleted since.
        if (store.record(scan.sel.set, ahead) != nullptr) {
            recno = ahead;
            return 0;
        }
    }
    while (!scan.chain_done) {
        ZvRead read;
        const int32_t rc = store.get(scan.chain, scan.sel.set, ZV_GET_CHAIN_FWD, 0, nullptr, 0, read);
        if (rc == ZV_COND_BROKEN_CHAIN)
            return rc;
        // Any other non-zero result counts as the end of the chain, and chain_done keeps later
        // calls from reading the cursor again.
        if (rc != 0) {
            scan.chain_done = true;
            break;
        }
        if (!scan.chain_key.empty() && zv_key_compare(scan.chain_key_segs, read.data,
                                                      reinterpret_cast<const uint8_t*>(scan.chain_key.data()),
                                                      scan.chain_key.size()) != 0)
            continue;
        recno = read.recno;
        return 0;
    }
    return 0;
}

} // namespace

int32_t zv_scan_next_batch(ZvStore& store, ZvScanState& scan, size_t max_entries, ZvScanBatch& out) {
    out = ZvScanBatch{};
    if (scan.kind == ZvScanKind::List) {
        while (scan.pos < scan.list.size()) {
            const uint32_t r = scan.list[scan.pos];
            const uint8_t* rec = store.record(scan.sel.set, r);
            if (rec == nullptr) {
                ++scan.pos;
                continue;
            }
            // pos still points at this record, so the next call begins with it.
            if (out.recnos.size() == max_entries) {
                out.next = r;
                return 0;
            }
            out.add(r, rec);
            ++scan.pos;
        }
        return 0;
    }
    if (scan.kind != ZvScanKind::Chain)
        return 0;
    for (;;) {
        uint32_t r = 0;
        const int32_t rc = chain_step(store, scan, r);
        if (rc != 0)
            return rc;
        if (r == 0)
            return 0;
        // The cursor has already moved past r, so without pending the record would be lost. For a
        // chain 5, 3, 8 and a limit of 2, the first batch holds 5 and 3 with next 8; the second
        // holds 8 with next 0.
        if (out.recnos.size() == max_entries) {
            scan.pending = r; // read ahead: it opens the next batch
            out.next = r;
            return 0;
        }
        out.add(r, store.record(scan.sel.set, r));
    }
}
