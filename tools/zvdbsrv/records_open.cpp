// zvdbsrv database requests: open 3/1, close 3/2, set information 3/3 and the full-text word
// 3/29 (see records.h).
#include <algorithm>
#include <cstring>

#include "common/gdebug.h"
#include "dbproto/protocol.h"
#include "zvdbsrv/locks.h"
#include "zvdbsrv/records_internal.h"
#include "zvdbsrv/records_open_roots.h"
#include "zvdbsrv/wire.h"

namespace {

// Answers the requests that open and close a database, describe a set and fetch the next full-text
// word. Each handler reads its fields first and returns false if zv_request_done rejects the
// request; later refusals travel as conditions in a reply, with a true result. An open puts a
// ZvOpenDb in the connection's first free slot and hands out slot plus one as the dbid, which the
// other handlers resolve through zv_find_open. It also has its root counted in conn.roots, a count
// that a close or an oversized reply must give back.
constexpr int32_t kNotFoundSub = -12;
constexpr int32_t kCannotOpen = -1;

bool valid_open_mode(int mode) {
    return mode == 1 || mode == 3 || mode == 4 || mode == 8 || mode == 9 || mode == IDB_OPEN_INFO_ONLY;
}

} // namespace

bool zv_db_open(ZvRequestCtx& ctx) {
    const char* name = nullptr;
    const char* password = nullptr;
    uint8_t mode = 0;
    Buffer_Get_cstr(ctx.b, &name);
    Buffer_Get_cstr(ctx.b, &password); // databases carry no passwords of their own
    Buffer_Get_ui8(ctx.b, &mode);
    if (!zv_request_done(ctx.b))
        return false;
    const uint32_t order = ctx.shared.options.byte_order;
    zv_reply_begin(ctx.b, order, ctx.reply_id, 0);
    // With the capability set the redirect string is part of the reply even when empty. A
    // non-empty one ends the reply there: no status block follows and no slot is taken.
    if (ctx.shared.options.capabilities & IDB_CAP_REDIRECT) {
        Buffer_Put_str(ctx.b, ctx.shared.options.redirect.c_str());
        if (!ctx.shared.options.redirect.empty()) {
            gdebug_printf('D', 1, "conn %u: open of %s redirected to %s", ctx.conn.id, name,
                          ctx.shared.options.redirect.c_str());
            return true;
        }
    }
    int32_t values[10] = {};
    const ZvDatabase* db = ctx.shared.catalog.find(name);
    const int dbpos = db == nullptr ? -1 : static_cast<int>(db - ctx.shared.catalog.databases.data());
    ZvStore* store = zv_records_store(ctx.shared, dbpos);
    ZvConnRecords& recs = zv_conn_records(ctx.conn);
    size_t slot = 0;
    // Freed slots are reused before the vector grows: with slots 0 and 2 in use, slot 1 is taken
    // and the dbid is 2.
    while (slot < recs.open.size() && recs.open[slot])
        ++slot;
    // The order decides which refusal wins: a bad mode on an unknown database reports the mode. An
    // unknown name gives dbpos -1, for which zv_records_store returns null.
    if (!valid_open_mode(mode)) {
        values[0] = IDB_BAD_MODE;
    } else if (store == nullptr) {
        values[0] = IDB_DAEMON;
        values[9] = kNotFoundSub;
    } else if (slot >= ZV_MAX_OPEN_PER_CONN) {
        values[0] = kCannotOpen;
    }
    if (values[0] != 0) {
        // Bit n of the mask goes with values[n]: 0x1 covers the condition alone, and 0x201 adds
        // values[9], here the detail code for a missing database.
        zv_put_status_block(ctx.b, values[9] != 0 ? 0x201 : 0x1, values);
        return true;
    }
    auto open = std::make_unique<ZvOpenDb>();
    open->db = dbpos;
    open->mode = mode;
    open->user = ctx.conn.logon.logged_on ? ctx.conn.logon.user : std::string();
    open->cursor = store->new_cursor();
    std::vector<uint8_t> root;
    std::string err;
    if (!zv_open_root(ctx.shared, ctx.conn.roots, *db, dbpos, open->user, root, err)) {
        gdebug_printf('D', 0, "conn %u: root of %s: %s", ctx.conn.id, db->name.c_str(), err.c_str());
        zv_put_condition(ctx.b, kCannotOpen);
        return true;
    }
    // The reply must stay within the maximum announced: status block, pad to 4, the root object.
    const uint64_t after_sb = uint64_t{ctx.b->send_len} + ZV_STATUS_BLOCK_BYTES;
    // The pad term runs from 1 to 4: after_sb of 102 gives 2, and 104 gives 4. The sum is 64-bit,
    // so a very large root cannot wrap below the limit.
    const uint64_t reply = after_sb + (4 - after_sb % 4) + 4 + root.size();
    if (reply > zv_max_reply(ctx.shared.options)) {
        gdebug_printf('D', 1, "conn %u: root of %s (%zu bytes) does not fit the reply maximum %u",
                      ctx.conn.id, db->name.c_str(), root.size(), zv_max_reply(ctx.shared.options));
        // zv_open_root has already counted this open. Left in place, the count would make the next
        // open send a reference to a root the client never received.
        zv_close_root(ctx.conn.roots, dbpos, open->user);
        zv_put_condition(ctx.b, kCannotOpen);
        return true;
    }
    // The vector grows only once nothing can refuse the open, so failed attempts leave no empty
    // slots behind.
    if (slot == recs.open.size())
        recs.open.emplace_back();
    recs.open[slot] = std::move(open);
    values[9] = static_cast<int32_t>(slot + 1);
    zv_put_status_block(ctx.b, 0x201, values);
    Buffer_Put_align(ctx.b, 4);
    if (uint8_t* p = Buffer_Put_obj(ctx.b, static_cast<uint32_t>(root.size())); p != nullptr && !root.empty())
        std::memcpy(p, root.data(), root.size());
    gdebug_printf('D', 1, "conn %u: opened %s in mode %u as %zu", ctx.conn.id, db->name.c_str(), mode,
                  slot + 1);
    return true;
}

bool zv_db_close(ZvRequestCtx& ctx) {
    uint16_t dbid = 0, setno = 0;
    uint8_t mode = 0;
    Buffer_Get_ui16(ctx.b, &dbid);
    Buffer_Get_ui8(ctx.b, &mode);
    Buffer_Get_ui16(ctx.b, &setno);
    if (!zv_request_done(ctx.b))
        return false;
    ZvDbRef ref;
    int32_t cond = zv_find_open(ctx, static_cast<int16_t>(dbid), ref);
    int set = -1;
    if (cond == 0) {
        switch (mode) {
        case 1: {
            // The position is copied because the reset below destroys the ZvOpenDb, and
            // zv_locks_db_closed still needs it. The root is released before the reset for the
            // same reason, as it reads the user from there.
            const int db = ref.open->db;
            zv_close_root(ctx.conn.roots, db, ref.open->user);
            // The slot is emptied, not erased, since erasing would shift the later entries and
            // change their dbids.
            zv_conn_records(ctx.conn).open[dbid - 1].reset();
            zv_locks_db_closed(ctx.shared, ctx.conn, db);
            break;
        }
        case 3:
            cond = ref.open->mode == IDB_OPEN_INFO_ONLY ? IDB_BAD_MODE
                                                        : zv_check_set(ref, static_cast<int16_t>(setno), set);
            if (cond == 0)
                ref.store->close_set(ref.open->cursor, set);
            break;
        case 4: // every set's positions
            if (ref.open->mode == IDB_OPEN_INFO_ONLY)
                cond = IDB_BAD_MODE;
            // The loop also tests cond, so a refused mode closes nothing. It visits sets the user
            // has no access to as well, unlike mode 3, which goes through zv_check_set.
            for (size_t s = 0; cond == 0 && s < ref.schema->sets.size(); ++s)
                ref.store->close_set(ref.open->cursor, static_cast<int>(s));
            break;
        default:
            cond = IDB_BAD_MODE;
        }
    }
    zv_reply_condition(ctx, cond);
    return true;
}

bool zv_db_info(ZvRequestCtx& ctx) {
    uint16_t dbid = 0, setno = 0, mode = 0;
    Buffer_Get_ui16(ctx.b, &dbid);
    Buffer_Get_ui16(ctx.b, &setno);
    Buffer_Get_ui16(ctx.b, &mode);
    if (!zv_request_done(ctx.b))
        return false;
    ZvDbRef ref;
    int set = -1;
    int32_t cond = zv_find_open(ctx, static_cast<int16_t>(dbid), ref);
    // Information-only opens are let through here, with no open mode test; the set must still be
    // one the user may read.
    if (cond == 0)
        cond = mode != 202 ? IDB_BAD_MODE : zv_check_set(ref, static_cast<int16_t>(setno), set);
    if (cond != 0) {
        zv_reply_condition(ctx, cond);
        return true;
    }
    const ZvSet& s = ref.schema->sets[static_cast<size_t>(set)];
    zv_reply_condition(ctx, 0);
    char name[16];
    // The name field is 16 bytes, blank-padded and without a terminator: a 6-letter name is
    // followed by 10 blanks, and a longer one is cut at 16.
    std::memset(name, ' ', sizeof name);
    std::memcpy(name, s.name.data(), std::min<size_t>(s.name.size(), sizeof name));
    if (uint8_t* p = Buffer_Put_raw(ctx.b, sizeof name))
        std::memcpy(p, name, sizeof name);
    Buffer_Put_ui8(ctx.b, static_cast<uint8_t>(s.type));
    Buffer_Put_ui16(ctx.b, static_cast<uint16_t>(s.record_length));
    Buffer_Put_ui32(ctx.b, s.capacity);                   // the two values: capacity and
    Buffer_Put_ui32(ctx.b, ref.store->live_records(set)); // records in the set
    return true;
}

bool zv_db_word(ZvRequestCtx& ctx) {
    uint16_t dbid = 0;
    uint8_t mode = 0;
    uint32_t size = 0;
    Buffer_Get_ui16(ctx.b, &dbid);
    Buffer_Get_ui8(ctx.b, &mode);
    Buffer_Get_ui32(ctx.b, &size);
    if (!zv_request_done(ctx.b))
        return false;
    ZvDbRef ref;
    int32_t cond = zv_find_open(ctx, static_cast<int16_t>(dbid), ref);
    if (cond == 0 &&
        (!(ctx.shared.options.capabilities & IDB_CAP_FULLTEXT) || ref.open->mode == IDB_OPEN_INFO_ONLY))
        cond = IDB_BAD_MODE;
    std::string word;
    // next_word works on this open's own cursor, so two opens of one database on a connection keep
    // separate positions.
    if (cond == 0)
        cond = ref.store->next_word(ref.open->cursor, mode, word);
    if (cond != 0) {
        zv_reply_condition(ctx, cond);
        return true;
    }
    // The whole word goes out whatever the caller's buffer size: the client copies what fits, and
    // a cut word (or an empty one, for size 0) could not be told from the real one.
    int32_t values[10] = {0, static_cast<int32_t>(word.size())};
    // Mask 0x3 sends the condition and values[1], the word length that tells how many raw bytes
    // follow. An empty word is a success with length 0 and no bytes.
    zv_reply_status(ctx, 0x3, values);
    if (!word.empty())
        if (uint8_t* p = Buffer_Put_raw(ctx.b, static_cast<uint32_t>(word.size())))
            std::memcpy(p, word.data(), word.size());
    return true;
}
