// zvdbsrv lock and unlock requests, parking and waking (see locks.h).
#include "zvdbsrv/locks.h"

#include "common/gdebug.h"
#include "zvdbsrv/records_internal.h"
#include "zvdbsrv/wire.h"

namespace {

// Creates the table on first use. Functions that only check or release test shared.locks instead,
// since without a table there are no locks.
ZvLockTable& table(ZvShared& shared) {
    if (!shared.locks)
        shared.locks = std::make_shared<ZvLockTable>();
    return *shared.locks;
}

// Callback for zv_lock_decode_list, which hands back the &ref given by resolve as an untyped
// pointer. The range test comes first because the cast to 16 bits could turn a bad number into a
// valid set.
bool set_usable(const void* ref, int setno, int& set) {
    return setno >= INT16_MIN && setno <= INT16_MAX &&
           zv_check_set(*static_cast<const ZvDbRef*>(ref), static_cast<int16_t>(setno), set) == 0;
}

struct LockRequest {
    uint16_t dbid = 0;
    uint8_t mode = 0;
    int group = 0; // the mode as 1 to 6 (11 to 16 act alike), 0 when unknown
    uint16_t setno = 0;
    const uint8_t* list = nullptr;
    uint32_t list_size = 0;
};

// Reads the fields of 3/4 and 3/5; false when they are not all there or bytes are left over.
bool read_request(Buffer* b, LockRequest& r) {
    Buffer_Get_ui16(b, &r.dbid);
    Buffer_Get_ui8(b, &r.mode);
    // The remainder by 10 folds 11 to 16 onto 1 to 6, so 15 becomes 5. Any other mode stays 0, for
    // which no further fields are read and resolve returns IDB_BAD_MODE.
    if ((r.mode >= 1 && r.mode <= 6) || (r.mode >= 11 && r.mode <= 16))
        r.group = r.mode % 10;
    if (r.group == 3 || r.group == 4)
        Buffer_Get_ui16(b, &r.setno);
    if (r.group == 5 || r.group == 6) {
        Buffer_Get_align(b, 4);
        Buffer_Get_ui32(b, &r.list_size);
        // The size comes from the client, so it is checked against the received size before that
        // many bytes are taken.
        if (r.list_size > b->recv_size)
            return false;
        if (r.list_size > 0)
            Buffer_Get_raw(b, &r.list, r.list_size);
    }
    return zv_request_done(b);
}

// The open database and the locks a request names: 0, or its condition.
int32_t resolve(ZvRequestCtx& ctx, const LockRequest& r, ZvDbRef& ref, std::vector<ZvLock>& locks) {
    int32_t cond = zv_find_open(ctx, static_cast<int16_t>(r.dbid), ref);
    if (cond != 0)
        return cond;
    if (ref.open->mode == IDB_OPEN_INFO_ONLY || r.group == 0)
        return IDB_BAD_MODE;
    // Groups 1 and 2 carry no set or list; a default ZvLock stands for the request.
    if (r.group <= 2) {
        locks.push_back(ZvLock{});
        return 0;
    }
    if (r.group <= 4) {
        ZvLock l;
        l.kind = ZvLock::Kind::Set;
        cond = zv_check_set(ref, static_cast<int16_t>(r.setno), l.set);
        if (cond == 0)
            locks.push_back(l);
        return cond;
    }
    return zv_lock_decode_list(r.list, r.list_size, *ref.schema, ctx.shared.options.byte_order, set_usable,
                               &ref, locks);
}

} // namespace

// Ends in one of three ways: granted, refused with a condition, or parked without a reply. False
// means the request was malformed, while lock conditions are answered and return true.
bool zv_db_lock(ZvRequestCtx& ctx) {
    LockRequest r;
    if (!read_request(ctx.b, r))
        return false;
    ZvDbRef ref;
    std::vector<ZvLock> locks;
    int32_t cond = resolve(ctx, r, ref, locks);
    if (cond == 0) {
        ZvLockTable& t = table(ctx.shared);
        std::vector<uint32_t> holders;
        // On a conflict, holders receives the connections in the way, which the deadlock test
        // below needs.
        cond = t.conflict(ctx.conn.id, ref.open->db, *ref.schema, locks, &holders);
        if (cond == 0) {
            // Odd modes wait and even ones report the conflict at once; 1, 3, 5 and 11, 13, 15 all
            // map to odd groups.
            t.grant(ctx.conn.id, ref.open->db, locks);
        } else if (r.group % 2 == 1) { // a waiting mode
            // Tested before parking, because connections waiting for each other in a circle would
            // never be woken.
            if (t.would_deadlock(ctx.conn.id, holders)) {
                cond = ZV_LOCK_DEADLOCK;
            } else {
                gdebug_printf('D', 2, "conn %u: lock mode %u waits (condition %d)", ctx.conn.id, r.mode,
                              cond);
                // The wait keeps everything a late answer needs: the reply id and a plain pointer
                // to the connection. That pointer must stay valid until the wait is granted or
                // zv_locks_conn_ended removes it.
                t.park(ZvLockTable::Wait{ctx.conn.id, ref.open->db, ref.schema, std::move(locks),
                                         ctx.reply_id, &ctx.conn});
                ctx.conn.waiting = true;
                // No reply is written here; zv_locks_wake sends it when the lock is granted.
                return true;
            }
        }
    }
    gdebug_printf('D', 2, "conn %u: lock mode %u condition %d", ctx.conn.id, r.mode, cond);
    zv_reply_condition(ctx, cond);
    return true;
}

// Uses the same request form and checks as locking, but the mode's parity does not matter. Having
// nothing to release still gives condition 0. Waiting requests are not served here; that takes a
// call of zv_locks_wake.
bool zv_db_unlock(ZvRequestCtx& ctx) {
    LockRequest r;
    if (!read_request(ctx.b, r))
        return false;
    ZvDbRef ref;
    std::vector<ZvLock> locks;
    const int32_t cond = resolve(ctx, r, ref, locks);
    if (cond == 0) {
        ZvLockTable& t = table(ctx.shared);
        size_t n = 0;
        if (r.group <= 2)
            n = t.release_all(ctx.conn.id, ref.open->db);
        else if (r.group <= 4)
            n = t.release_set(ctx.conn.id, ref.open->db, locks.front().set);
        else
            n = t.release_equal(ctx.conn.id, ref.open->db, locks);
        gdebug_printf('D', 2, "conn %u: unlock mode %u released %zu", ctx.conn.id, r.mode, n);
    }
    zv_reply_condition(ctx, cond);
    return true;
}

// Returns 0 when the write may go ahead, otherwise ZV_LOCK_WRITE. It only reports; refusing the
// write and replying is up to the caller.
int32_t zv_locks_check_write(ZvRequestCtx& ctx, const ZvDbRef& ref, int set, const uint8_t* before,
                             const uint8_t* after) {
    if (!ctx.shared.locks)
        return 0;
    if (!ctx.shared.locks->blocks_write(ctx.conn.id, ref.open->db, *ref.schema, set, before, after))
        return 0;
    gdebug_printf('D', 2, "conn %u: write into set %d refused by another connection's lock", ctx.conn.id,
                  set + 1);
    return ZV_LOCK_WRITE;
}

// Needed after locks are released, because parked requests get their answer only here.
// grant_waiting picks the requests, and each receives the condition 0 reply that zv_db_lock held
// back.
void zv_locks_wake(ZvShared& shared) {
    if (!shared.locks)
        return;
    for (const ZvLockTable::Wait& w : shared.locks->grant_waiting()) {
        ZvConn& conn = *static_cast<ZvConn*>(w.owner);
        gdebug_printf('D', 2, "conn %u: waiting lock granted", conn.id);
        Buffer* b = shared.codec.get();
        // Uses the stored reply id, since the client matches this late answer to its original
        // request.
        zv_reply_begin(b, shared.options.byte_order, w.reply_id, 0);
        zv_put_condition(b, 0);
        zv_reply_finish(b, conn.out);
        conn.waiting = false;
    }
}

// A connection can have the same database open more than once, so its locks stay until no open
// entry names it. The closed entry must already be gone from the list, or it would count as still
// open.
void zv_locks_db_closed(ZvShared& shared, ZvConn& conn, int db) {
    if (!shared.locks)
        return;
    for (const auto& open : zv_conn_records(conn).open)
        if (open && open->db == db)
            return;
    if (shared.locks->release_all(conn.id, db) > 0)
        gdebug_printf('D', 2, "conn %u: locks released with the database's close", conn.id);
}

// The order matters: the connection's own wait is removed first so that it cannot be granted to a
// connection that is ending, then its locks are released, and only then can others waiting for
// them be woken.
void zv_locks_conn_ended(ZvShared& shared, ZvConn& conn) {
    conn.waiting = false;
    if (!shared.locks)
        return;
    shared.locks->unpark(conn.id);
    if (shared.locks->held(conn.id) > 0)
        gdebug_printf('D', 1, "conn %u: locks released at its end", conn.id);
    shared.locks->release_conn(conn.id);
    zv_locks_wake(shared);
}
