// zvdbsrv scan requests: decoding, the per-connection context table and the reply forms (see
// scan_requests.h). Every field a peer sends is checked before use.
#include "zvdbsrv/scan_requests.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "common/gdebug.h"
#include "dbproto/conditions.h"
#include "dbproto/protocol.h"
#include "zvdbsrv/ftindex_db.h"
#include "zvdbsrv/ftindex_query.h"
#include "zvdbsrv/records_internal.h"
#include "zvdbsrv/scan_engine.h"
#include "zvdbsrv/store.h"
#include "zvdbsrv/wire.h"

namespace {

// Handles the scan requests of a connection. A handler reads the whole request first and returns
// false if it is malformed or scans are not offered; from then on it returns true, with either a
// condition or a result in the reply. The context is looked up by connection and handle, then its
// database, and the engine fills a batch that put_batch or zv_scan_records writes out. Key, chain
// and full-text requests with mode 0 start a scan inside the context and send its first block;
// another mode, or zv_scan_next, carries on from what the context holds.
constexpr uint32_t kBlockHeader = 12;
// Reply bytes ahead of the block's records: header 4, scan status 4, align 4, block header 12.
constexpr uint32_t kReplyOverhead = 4 + 4 + 4 + kBlockHeader;

// Shared by all connections. A number is taken after the checks of zv_scan_new have passed, so a
// refused request uses none up.
uint32_t g_next_handle = 1;
// Map nodes do not move, so a ZvScanState pointer stays valid while other scans are added or
// erased; zv_scan_records holds several at once.
std::map<uint32_t, std::map<uint32_t, ZvScanState>> g_scans;        // conn id -> handle -> scan
// The store's observer keeps a plain pointer to the ZvFtDatabase held here, so an entry must not
// be dropped while its store can still report writes.
std::map<const ZvStore*, std::unique_ptr<ZvFtDatabase>> g_fulltext; // per served database

// Scan requests exist only while the server announces scans; otherwise they are refused as
// unknown requests are.
bool offered(const ZvRequestCtx& ctx) {
    return (ctx.shared.options.capabilities & IDB_CAP_SCANS) != 0;
}

// Leaves the reply open after the zero scan status; the caller appends the handle, a block or
// nothing.
void begin_ok(ZvRequestCtx& ctx) {
    zv_reply_begin(ctx.b, ctx.shared.options.byte_order, ctx.reply_id, 0);
    Buffer_Put_ui32(ctx.b, 0);
}

// Returns true because the request has been answered, even if with a condition, so a handler can
// end with "return fail(...)". A false from a handler means the request itself is refused.
bool fail(ZvRequestCtx& ctx, int32_t condition, const std::string& text) {
    gdebug_printf('D', 2, "conn %u: scan condition %d: %s", ctx.conn.id, condition, text.c_str());
    zv_reply_begin(ctx.b, ctx.shared.options.byte_order, ctx.reply_id, 0);
    Buffer_Put_ui32(ctx.b, static_cast<uint32_t>(condition));
    Buffer_Put_ui32(ctx.b, 0);
    Buffer_Put_str(ctx.b, text.c_str());
    return true;
}

// Searches the asking connection's own table, so a handle that belongs to another connection
// counts as unknown. It uses find, not operator[], so that a wrong handle leaves no empty table
// behind.
ZvScanState* find_scan(ZvRequestCtx& ctx, uint32_t handle) {
    auto conn = g_scans.find(ctx.conn.id);
    if (conn == g_scans.end())
        return nullptr;
    auto it = conn->second.find(handle);
    return it == conn->second.end() ? nullptr : &it->second;
}

// The scan and its database, or false after answering the condition.
bool scan_and_db(ZvRequestCtx& ctx, uint32_t handle, ZvScanState*& scan, ZvDbRef& db) {
    scan = find_scan(ctx, handle);
    // fail returns true, so the negation gives false here. The handlers then return true without
    // writing anything more, as the reply already holds the condition.
    if (scan == nullptr)
        return !fail(ctx, S_BAD, "unknown scan handle");
    // The context stores the dbid and no database reference, so the database is looked up again
    // for each request and may have been closed since the context was made.
    if (zv_find_open(ctx, static_cast<int16_t>(scan->dbid), db) != 0)
        return !fail(ctx, S_BADID, "database is not open");
    return true;
}

// Entries of fixed size that fit both the caller's data size and the largest reply.
size_t capacity(ZvRequestCtx& ctx, uint32_t data_size, uint32_t entry) {
    const uint32_t max_reply = zv_max_reply(ctx.shared.options);
    // The requested data size includes the 12 bytes of block header. Sizes below 12 give 0 instead
    // of wrapping round to a huge unsigned value. Example: data size 100 leaves 88 bytes, which is
    // 3 entries of 24 bytes if the reply maximum allows it.
    uint32_t room = data_size < kBlockHeader ? 0 : data_size - kBlockHeader;
    room = std::min(room, max_reply > kReplyOverhead ? max_reply - kReplyOverhead : 0);
    // entry must not be 0: callers pass 4 + rec_size for whole entries, or 1 to get the room in
    // bytes.
    return room / entry;
}

// True when numbers go out reversed: the reply's byte order is not the host's.
bool reply_swaps(const Buffer* b) {
    return b->local_byte_order != b->remote_byte_order;
}

// Writes one entry at dst: the record number in the reply's byte order, then (unless rec, the
// record's bytes, is null) the record's selected elements. Returns the byte after the entry.
uint8_t* write_entry(uint8_t* dst, const ZvScanSelection& sel, uint32_t recno, const uint8_t* rec,
                     bool swap) {
    const uint32_t wire = swap ? __builtin_bswap32(recno) : recno;
    // Entries follow each other without padding and rec_size can be odd, so dst may be unaligned;
    // the number is copied bytewise and not stored through a uint32_t pointer.
    std::memcpy(dst, &wire, 4);
    dst += 4;
    if (rec == nullptr)
        return dst;
    zv_scan_write_elements(dst, sel, rec, swap);
    return dst + sel.rec_size;
}

// Result block header, then the entries' bytes reserved in one piece: their place, or null when
// the reply cannot hold them (the send latch is set; the caller's finish sees it).
uint8_t* put_block(ZvRequestCtx& ctx, uint32_t next, size_t count, size_t bytes) {
    begin_ok(ctx);
    // The reply overhead reckons with up to 4 bytes for this alignment; a change to the layout
    // here must be matched in kReplyOverhead.
    Buffer_Put_align(ctx.b, 4);
    Buffer_Put_ui32(ctx.b, next);
    Buffer_Put_ui32(ctx.b, static_cast<uint32_t>(count));
    Buffer_Put_ui32(ctx.b, static_cast<uint32_t>(bytes));
    // Null also stands for a block without entries. In both cases the caller has nothing to write,
    // and for 0 bytes the header just put is the complete result.
    return bytes == 0 ? nullptr : Buffer_Put_raw(ctx.b, static_cast<uint32_t>(bytes));
}

void put_batch(ZvRequestCtx& ctx, const ZvScanState& scan, const ZvScanBatch& batch) {
    // No entry while records are left: the data size (or the reply maximum) holds not even one,
    // and n = 0 would tell the client the scan has ended.
    if (batch.recnos.empty() && batch.next != 0) {
        fail(ctx, IDB_SHORT_BUFFER, "no entry fits the data size");
        return;
    }
    const size_t count = batch.recnos.size();
    // Uses the same entry size, 4 + rec_size, that the callers gave to capacity, so the block
    // stays within the room computed there. Example: 3 entries with a rec_size of 20 take 72
    // bytes.
    uint8_t* at = put_block(ctx, batch.next, count, count * (4 + size_t{scan.sel.rec_size}));
    if (at == nullptr)
        return;
    const bool swap = reply_swaps(ctx.b);
    for (size_t k = 0; k < count; ++k)
        at = write_entry(at, scan.sel, batch.recnos[k], batch.records[k], swap);
}

// Shared by the start and the continuation of a scan. Engine errors are answered before put_batch
// begins a block, so a reply holds either a condition or a block.
bool next_batch(ZvRequestCtx& ctx, ZvScanState& scan, const ZvDbRef& db, uint32_t data_size) {
    ZvScanBatch batch;
    const int32_t rc =
        zv_scan_next_batch(*db.store, scan, capacity(ctx, data_size, 4 + scan.sel.rec_size), batch);
    if (rc == ZV_COND_BROKEN_CHAIN)
        return fail(ctx, rc, "broken chain");
    if (rc != 0)
        return fail(ctx, rc, "scan failed");
    put_batch(ctx, scan, batch);
    return true;
}

// Converts key bytes from the wire (server byte order) to the store's form, segment by segment.
std::string key_to_host(Buffer* b, const std::vector<ZvKeySegment>& segs, const uint8_t* key, uint32_t n) {
    // Starts as a plain copy, so characters, an incomplete number and bytes beyond the last
    // segment stay as they were sent.
    std::string out(reinterpret_cast<const char*>(key), n);
    uint32_t used = 0;
    for (const ZvKeySegment& s : segs) {
        if (used >= n)
            break;
        const uint32_t len = std::min(static_cast<uint32_t>(s.length), n - used);
        // A number is converted when all its bytes are present. With a 4-byte number followed by 8
        // characters, a 6-byte key has its first 4 bytes converted and 2 characters kept; a 2-byte
        // key is left unconverted.
        if (s.number && len == static_cast<uint32_t>(s.length))
            Buffer_CopyNumber(b, &out[used], key + used, len);
        used += len;
    }
    return out;
}

ZvFtDatabase& fulltext_of(ZvStore& store) {
    auto& slot = g_fulltext[&store];
    if (!slot) {
        slot = std::make_unique<ZvFtDatabase>(store.schema());
        // The records already in the store are loaded before the observer is set, and the observer
        // then passes on later changes. This happens once per store, as the slot is filled from
        // then on.
        slot->load(store);
        // The lambda captures the object's own address, which stays the same even when the map
        // gains entries; the local reference slot is gone once this function returns.
        ZvFtDatabase* ft = slot.get();
        store.set_observer(
            [ft](int set, uint32_t recno, const uint8_t* rec) { ft->record_changed(set, recno, rec); });
    }
    return *slot;
}

} // namespace

void zv_scan_conn_ended(uint32_t conn_id) {
    g_scans.erase(conn_id);
}

// Looks the connection up with find, so counting does not create a table for a connection without
// scans.
size_t zv_scan_count(uint32_t conn_id) {
    auto it = g_scans.find(conn_id);
    return it == g_scans.end() ? 0 : it->second.size();
}

// Writes the same three fields in the same order as fail, but does not begin the reply; the caller
// must have done that. Keep the two in step.
void zv_scan_condition(Buffer* b, int32_t condition) {
    Buffer_Put_ui32(b, static_cast<uint32_t>(condition));
    Buffer_Put_ui32(b, 0);
    Buffer_Put_str(b, "injected condition");
}

bool zv_scan_new(ZvRequestCtx& ctx) {
    if (!offered(ctx))
        return false;
    uint16_t dbid = 0, mode = 0, set = 0, rec_size = 0, offs = 0, cnt = 0;
    // The order of this list is the order of the fields in the request.
    for (uint16_t* f : {&dbid, &mode, &set, &rec_size, &offs, &cnt})
        Buffer_Get_ui16(ctx.b, f);
    // The count is signed: 0xFFFF becomes -1, asks for no bitmap bytes and is turned down later by
    // zv_scan_make_selection. A count of 10 needs (10 + 7) / 8 = 2 bytes.
    const int count = static_cast<int16_t>(cnt);
    const uint32_t bitmap_len = count > 0 ? static_cast<uint32_t>((count + 7) / 8) : 0;
    const uint8_t* bitmap = nullptr;
    if (bitmap_len > 0)
        Buffer_Get_raw(ctx.b, &bitmap, bitmap_len);
    if (!zv_request_done(ctx.b))
        return false;
    ZvDbRef db;
    if (zv_find_open(ctx, static_cast<int16_t>(dbid), db) != 0)
        return fail(ctx, S_BADID, "database is not open");
    int set_pos = -1;
    if (zv_check_set(db, static_cast<int16_t>(set), set_pos) != 0)
        return fail(ctx, S_BAD, "bad set number or no access");
    ZvScanState scan;
    scan.dbid = static_cast<int16_t>(dbid);
    if (!zv_scan_make_selection(*db.schema, set_pos, static_cast<int16_t>(offs), count, bitmap, bitmap_len,
                                scan.sel))
        return fail(ctx, S_BAD, "bad field selection");
    // The client states the record size it expects. A difference would make it split the entries
    // at the wrong places, so it is refused here, before any record is sent.
    if (scan.sel.rec_size != rec_size)
        return fail(ctx, S_BAD, "record size does not match the selection");
    // Tested before the new context is stored: with a limit of 3, the third request succeeds and
    // the fourth is refused.
    if (const uint32_t limit = ctx.shared.options.max_scans; zv_scan_count(ctx.conn.id) >= limit)
        return fail(ctx, S_BAD,
                    "too many scan contexts: at most " + std::to_string(limit) + " on a connection");
    const uint32_t handle = g_next_handle++;
    g_scans[ctx.conn.id].emplace(handle, std::move(scan));
    begin_ok(ctx);
    Buffer_Put_ui32(ctx.b, handle);
    return true;
}

bool zv_scan_delete(ZvRequestCtx& ctx) {
    if (!offered(ctx))
        return false;
    uint32_t handle = 0;
    Buffer_Get_ui32(ctx.b, &handle);
    if (!zv_request_done(ctx.b))
        return false;
    // Uses find_scan and not scan_and_db, so a context can still be deleted after its database has
    // been closed.
    if (find_scan(ctx, handle) == nullptr)
        return fail(ctx, S_BAD, "unknown scan handle");
    g_scans[ctx.conn.id].erase(handle);
    begin_ok(ctx);
    return true;
}

bool zv_scan_seq(ZvRequestCtx& ctx) {
    if (!offered(ctx))
        return false;
    uint32_t handle = 0, data_size = 0, start = 0;
    Buffer_Get_ui32(ctx.b, &handle);
    Buffer_Get_ui32(ctx.b, &data_size);
    Buffer_Get_ui32(ctx.b, &start);
    if (!zv_request_done(ctx.b))
        return false;
    ZvScanState* scan = nullptr;
    ZvDbRef db;
    if (!scan_and_db(ctx, handle, scan, db))
        return true;
    // Record numbers are signed on the wire, so 0x80000000 and above are refused; 0 is passed on
    // to the engine.
    if (static_cast<int32_t>(start) < 0)
        return fail(ctx, S_BAD, "bad record number");
    ZvScanBatch batch;
    // The start comes with the request, and batch.next goes back to the client in the block
    // header.
    zv_scan_seq_batch(*db.store, *scan, start, capacity(ctx, data_size, 4 + scan->sel.rec_size), batch);
    put_batch(ctx, *scan, batch);
    return true;
}

bool zv_scan_next(ZvRequestCtx& ctx) {
    if (!offered(ctx))
        return false;
    uint32_t handle = 0, data_size = 0;
    Buffer_Get_ui32(ctx.b, &handle);
    Buffer_Get_ui32(ctx.b, &data_size);
    if (!zv_request_done(ctx.b))
        return false;
    ZvScanState* scan = nullptr;
    ZvDbRef db;
    if (!scan_and_db(ctx, handle, scan, db))
        return true;
    return next_batch(ctx, *scan, db, data_size);
}

bool zv_scan_records(ZvRequestCtx& ctx) {
    if (!offered(ctx))
        return false;
    uint16_t count = 0;
    Buffer_Get_ui16(ctx.b, &count);
    // Bounded before the vector is sized. The lower bound of 1 also keeps the modulo by
    // scans.size() below from dividing by zero.
    const int c = static_cast<int16_t>(count);
    if (Buffer_RecvFailed(ctx.b) || c < 1 || c > 64)
        return false;
    std::vector<uint32_t> handles(static_cast<size_t>(c));
    for (uint32_t& h : handles)
        Buffer_Get_ui32(ctx.b, &h);
    uint32_t data_size = 0, n = 0;
    Buffer_Get_ui32(ctx.b, &data_size);
    Buffer_Get_ui32(ctx.b, &n);
    // Every record number takes 4 bytes of the request: a count the request cannot hold is malformed.
    if (Buffer_RecvFailed(ctx.b) || n > (ctx.b->recv_size - ctx.b->recv_offset) / 4)
        return false;
    // The check above divides the bytes left by 4 instead of multiplying n, which could overflow;
    // the allocation is therefore bounded by the size of the request.
    std::vector<uint32_t> recnos(n);
    for (uint32_t& r : recnos)
        Buffer_Get_ui32(ctx.b, &r);
    if (!zv_request_done(ctx.b))
        return false;
    // scans and dbs run parallel to handles. All handles must resolve before a block is begun; the
    // first that does not ends the request with its condition.
    std::vector<ZvScanState*> scans;
    std::vector<ZvDbRef> dbs;
    for (uint32_t h : handles) {
        ZvScanState* s = nullptr;
        ZvDbRef db;
        if (!scan_and_db(ctx, h, s, db))
            return true;
        scans.push_back(s);
        dbs.push_back(db);
    }
    // Entries vary in size (a missing record takes 4 bytes): take them while they fit.
    const size_t room = capacity(ctx, data_size, 1);
    size_t used = 0, taken = 0;
    std::vector<const uint8_t*> records;
    // Record numbers are dealt to the handles in turn: with 2 handles and 5 numbers, the first
    // handle serves numbers 0, 2 and 4, the second 1 and 3.
    for (; taken < recnos.size(); ++taken) {
        const ZvScanState& s = *scans[taken % scans.size()];
        // Zero and negative numbers never reach the store; they count as missing records.
        const int32_t r = static_cast<int32_t>(recnos[taken]);
        const uint8_t* rec =
            r > 0 ? dbs[taken % dbs.size()].store->record(s.sel.set, static_cast<uint32_t>(r)) : nullptr;
        const size_t size = 4 + (rec != nullptr ? s.sel.rec_size : 0);
        // Stops at the first entry that does not fit rather than skipping it, so the entries sent
        // match the first numbers of the request one for one.
        if (used + size > room)
            break;
        used += size;
        // A missing record goes out as number 0 without data, which tells the client that no
        // element bytes follow.
        if (rec == nullptr)
            recnos[taken] = 0;
        records.push_back(rec);
    }
    // An empty list of numbers is no error and gets an empty block; the condition is for numbers
    // that were asked for when not even the first fits.
    if (taken == 0 && !recnos.empty())
        return fail(ctx, IDB_SHORT_BUFFER, "no entry fits the data size");
    uint8_t* at = put_block(ctx, 0, taken, used);
    if (at == nullptr)
        return true;
    const bool swap = reply_swaps(ctx.b);
    // Must pick the scan by the same modulo as the sizing loop, or the bytes written would not
    // match the bytes reserved.
    for (size_t k = 0; k < taken; ++k)
        at = write_entry(at, scans[k % scans.size()]->sel, recnos[k], records[k], swap);
    return true;
}

namespace {

// Whether key is a whole value of the master key item (item, 1-based) of set.
bool full_master_key(const ZvSchema& schema, int set, uint16_t item, const std::vector<ZvKeySegment>& segs,
                     const std::string& key) {
    const ZvSet& s = schema.sets[static_cast<size_t>(set)];
    // An item of 0 means the request named an index. s.key is a position within s.items, so it has
    // to be mapped to a schema item before the comparison.
    if (item == 0 || s.type == 'D' || s.key < 0 || s.items[static_cast<size_t>(s.key)] != item - 1)
        return false;
    const ZvItem& it = schema.items[static_cast<size_t>(item - 1)];
    // The length must match exactly: 5 bytes for an 8-byte item are a prefix, which can match
    // several records and so has to go through zv_key_select.
    return it.count == 1 && segs.size() == 1 && key.size() == static_cast<size_t>(it.size);
}

} // namespace

bool zv_scan_key(ZvRequestCtx& ctx) {
    if (!offered(ctx))
        return false;
    uint32_t handle = 0, data_size = 0, envelope = 0, n = 0;
    uint8_t mode = 0, relop = 0;
    uint16_t item = 0, index = 0;
    Buffer_Get_ui32(ctx.b, &handle);
    Buffer_Get_ui8(ctx.b, &mode);
    Buffer_Get_ui8(ctx.b, &relop);
    Buffer_Get_ui32(ctx.b, &data_size);
    Buffer_Get_ui16(ctx.b, &item);
    Buffer_Get_ui16(ctx.b, &index);
    Buffer_Get_align(ctx.b, 4);
    Buffer_Get_ui32(ctx.b, &envelope);
    const uint8_t* key = nullptr;
    // An envelope of 0 means no key. Otherwise it covers the length word and the key, so an 8-byte
    // key comes with 12. An envelope of 4 leaves key null, the same as sending none.
    if (envelope != 0) {
        Buffer_Get_ui32(ctx.b, &n);
        if (Buffer_RecvFailed(ctx.b) || envelope != n + 4)
            return false; // L is n + 4, nothing else
        if (n > 0)
            Buffer_Get_raw(ctx.b, &key, n);
    }
    if (!zv_request_done(ctx.b))
        return false;
    ZvScanState* scan = nullptr;
    ZvDbRef db;
    if (!scan_and_db(ctx, handle, scan, db))
        return true;
    // When continuing, the operator, item, index and key have been read to get through the request
    // but have no effect.
    if (mode != 0)
        return next_batch(ctx, *scan, db, data_size);
    const ZvSchema& schema = *db.schema;
    std::vector<ZvKeySegment> segs;
    // Exactly one of item and index must be non-zero. Both are 1-based on the wire, hence the
    // bound of size() inclusive and the - 1.
    bool ok = false;
    if (item != 0 && index == 0 && item <= schema.items.size())
        ok = zv_key_segments_item(schema, scan->sel.set, item - 1, segs);
    else if (item == 0 && index != 0 && index <= schema.indexes.size())
        ok = zv_key_segments_index(schema, scan->sel.set, index - 1, segs);
    if (!ok)
        return fail(ctx, S_BAD, "no such item or index in the set");
    const std::string host_key = key ? key_to_host(ctx.b, segs, key, n) : std::string();
    // A master lookup that returns 0 adds nothing, so an unmatched key gives an empty list, not a
    // condition.
    std::vector<uint32_t> recs;
    if (relop == 3 && full_master_key(schema, scan->sel.set, item, segs, host_key)) {
        // A whole key of a master's key item: its one entry through the key hash.
        if (uint32_t r = db.store->find_master(scan->sel.set, host_key))
            recs.push_back(r);
    } else if (!zv_key_select(*db.store, scan->sel.set, segs, relop, host_key, recs)) {
        return fail(ctx, S_BAD, "unknown relational operator");
    }
    // The context's list is replaced after the item, index and operator have been accepted; a
    // refused request leaves the earlier scan as it was.
    zv_scan_start_list(*scan, std::move(recs));
    return next_batch(ctx, *scan, db, data_size);
}

bool zv_scan_chain(ZvRequestCtx& ctx) {
    if (!offered(ctx))
        return false;
    uint32_t handle = 0, data_size = 0, mrecno = 0, n = 0;
    uint8_t mode = 0;
    uint16_t ditem = 0;
    Buffer_Get_ui32(ctx.b, &handle);
    Buffer_Get_ui8(ctx.b, &mode);
    Buffer_Get_ui32(ctx.b, &mrecno);
    Buffer_Get_ui16(ctx.b, &ditem);
    Buffer_Get_ui32(ctx.b, &data_size);
    Buffer_Get_ui32(ctx.b, &n);
    const uint8_t* key = nullptr;
    if (n > 0)
        Buffer_Get_raw(ctx.b, &key, n);
    if (!zv_request_done(ctx.b))
        return false;
    ZvScanState* scan = nullptr;
    ZvDbRef db;
    if (!scan_and_db(ctx, handle, scan, db))
        return true;
    if (mode != 0)
        return next_batch(ctx, *scan, db, data_size);
    // A key needs an item to be read by, so a key without one is refused. This also ensures that
    // ditem - 1 below is not negative when a key is present.
    if ((ditem == 0 && n != 0) || ditem > db.schema->items.size())
        return fail(ctx, S_BAD, "bad detail item");
    std::string host_key;
    if (n > 0) {
        std::vector<ZvKeySegment> segs;
        if (!zv_key_segments_item(*db.schema, scan->sel.set, ditem - 1, segs))
            return fail(ctx, S_BAD, "bad detail item");
        // The key is converted by the segments of the detail item in the scan's own set, not by
        // those of the master.
        host_key = key_to_host(ctx.b, segs, key, n);
    }
    // Item position -1 stands for no item given; host_key is empty when the request had no key.
    const int32_t rc = zv_scan_start_chain(*db.store, *scan, mrecno, ditem == 0 ? -1 : ditem - 1, host_key);
    if (rc == S_BAD)
        return fail(ctx, rc, "no path of the set by that item");
    if (rc != 0)
        return fail(ctx, rc, "no such master record");
    return next_batch(ctx, *scan, db, data_size);
}

bool zv_scan_fts(ZvRequestCtx& ctx) {
    if (!offered(ctx))
        return false;
    uint32_t handle = 0, data_size = 0;
    uint8_t mode = 0;
    uint16_t count = 0;
    Buffer_Get_ui32(ctx.b, &handle);
    Buffer_Get_ui8(ctx.b, &mode);
    Buffer_Get_ui16(ctx.b, &count);
    Buffer_Get_ui32(ctx.b, &data_size);
    std::vector<std::pair<uint16_t, std::string>> queries;
    // Stops at the first failed read, so a large count in a short request does not keep looping.
    for (uint16_t i = 0; i < count && !Buffer_RecvFailed(ctx.b); ++i) {
        uint16_t field = 0, len = 0;
        // Reset for each query: with len 0 nothing is read, and the null pointer becomes an empty
        // text.
        const char* text = nullptr;
        Buffer_Get_ui16(ctx.b, &field);
        Buffer_Get_ui16(ctx.b, &len);
        if (len > 0)
            Buffer_Get_raw(ctx.b, reinterpret_cast<const uint8_t**>(&text), len);
        if (!Buffer_RecvFailed(ctx.b))
            queries.emplace_back(field, std::string(text ? text : "", len));
    }
    if (!zv_request_done(ctx.b))
        return false;
    ZvScanState* scan = nullptr;
    ZvDbRef db;
    if (!scan_and_db(ctx, handle, scan, db))
        return true;
    if (mode != 0)
        return next_batch(ctx, *scan, db, data_size);
    if (queries.empty())
        return fail(ctx, S_BAD, "no full-text query");
    ZvFtDatabase& ft = fulltext_of(*db.store);
    const int set = scan->sel.set;
    std::vector<uint32_t> recs;
    for (size_t i = 0; i < queries.size(); ++i) {
        // Each query names its own field, but all the fields must belong to the scan's set, as the
        // record numbers are combined in one list.
        int fset = -1, field = -1;
        if (!ft.resolve(queries[i].first, fset, field) || fset != set)
            return fail(ctx, S_BAD, "not a full-text field of the set");
        ZvFtQueryEnv env;
        env.index = ft.field(fset, field);
        // The live records are gathered when the query calls for them, not up front. db is
        // captured by reference, which holds because env does not outlive this loop pass.
        env.universe = [&db, set] { return zv_scan_live_records(*db.store, set); };
        std::string err;
        // recs is carried from query to query, and the flag marks the first. A failure on a later
        // query discards recs without touching the context.
        if (!zv_ft_apply_query(queries[i].second, i == 0, env, recs, err))
            return fail(ctx, S_BAD, "invalid full-text query: " + err);
    }
    zv_scan_start_list(*scan, std::move(recs));
    return next_batch(ctx, *scan, db, data_size);
}
