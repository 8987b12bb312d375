// zvdbsrv scan engine: one scan context (a set, a field selection and the scan under way) and
// the batches it delivers: sequential from a record number, along a list of records fixed when a
// key or full-text scan starts, or along a master's chain in chain order.
//
// A batch holds at most max_entries records (numbers and bytes); its next position is the record number that
// follows (sequential scans) or any non-zero value while the scan has more to deliver, and 0 when
// it is exhausted. Records deleted after a list was made are passed over.
//
// Threads: single-threaded; used by the poll loop only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "zvdbsrv/scan_keys.h"
#include "zvdbsrv/scan_select.h"
#include "zvdbsrv/store.h"

enum class ZvScanKind { None, List, Chain };

struct ZvScanState {
    int32_t dbid = 0; // the server dbid the context was made for
    ZvScanSelection sel;
    ZvScanKind kind = ZvScanKind::None;
    std::vector<uint32_t> list; // List: records still to deliver from pos
    size_t pos = 0;
    ZvCursor chain;       // Chain: private positions in the store
    uint32_t pending = 0; // Chain: record read ahead, delivered first
    bool chain_done = true;
    std::vector<ZvKeySegment> chain_key_segs; // Chain: optional key on a detail item
    std::string chain_key;
};

struct ZvScanBatch {
    std::vector<uint32_t> recnos;
    std::vector<const uint8_t*> records; // the bytes of each record, valid until the store changes
    uint32_t next = 0;

    void add(uint32_t recno, const uint8_t* rec) {
        recnos.push_back(recno);
        records.push_back(rec);
    }
};

// Sequential batch from record number start (0 or 1: the first record).
void zv_scan_seq_batch(ZvStore& store, const ZvScanState& scan, uint32_t start, size_t max_entries,
                       ZvScanBatch& out);

// Starts a list scan over the given record numbers.
void zv_scan_start_list(ZvScanState& scan, std::vector<uint32_t> recnos);

// Starts a chain scan of the scan's (detail) set for master record mrecno. ditem: the detail
// search item (schema item position) naming the path, or -1 for the set's first path; key: bytes
// the search item must match (empty: none). 0, or a condition: S_BAD no such path, 17 no master.
int32_t zv_scan_start_chain(ZvStore& store, ZvScanState& scan, uint32_t mrecno, int ditem,
                            const std::string& key);

// Next batch of the current list or chain scan: 0, or 18 when a chain proves broken. Without a
// scan under way the batch is empty.
int32_t zv_scan_next_batch(ZvStore& store, ZvScanState& scan, size_t max_entries, ZvScanBatch& out);
