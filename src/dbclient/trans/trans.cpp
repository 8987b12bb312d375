// idb_begin, idb_commit and idb_rollback (see trans.h).
#include "dbclient/trans/trans.h"

#include "common/gdebug.h"
#include "dbclient/cache/cache.h"
#include "dbclient/conn/remote_status.h"
#include "dbclient/conn/server.h"
#include "dbclient/control/client.h"
#include "dbclient/open/context.h"
#include "dbclient/status/intrinsics.h"
#include "dbclient/trans/trans_failure.h"
#include "dbclient/trans/trans_request.h"

namespace {

// Runs begin, commit and rollback over the client's connection list and keeps the stack of open
// transaction ids in step with the servers. Each call goes through enter, checks its mode and the
// number of open levels, then sends one request at a time to the connections that
// idb__tx_takes_part accepts. tx_ids[0] to tx_ids[tx_level - 1] are the open ids, outermost first.
// tx_level moves only after the first request loop: a refused begin or pre-commit leaves it alone,
// while a rollback lowers it even when a server failed.
constexpr int kCombinedCommit = 12;

// Writes the intrinsic and mode; the client state, or null with the failure in status.
idb_client* enter(int32_t intrinsic, int mode, int32_t* status) {
    status[5] = intrinsic;
    status[8] = mode;
    idb_client* c = idb__get_client(false);
    if (c == nullptr) {
        IDB_REMOTE_FAIL(IDB_SUB_MEMORY);
        idb__set_status(-1, status);
    }
    return c;
}

// The result when no connection took part: zeros but for [2] and the mode.
void no_server_result(int32_t* status, int32_t levels, int mode) {
    // This also clears the intrinsic that enter put in status[5]; the mode is written again below.
    for (int i = 0; i < 10; ++i)
        status[i] = 0;
    status[2] = levels;
    status[8] = mode;
}

// Uses the same test as the request loops, so the count is the number of servers a commit would
// address.
int participants(const idb_client* c) {
    int n = 0;
    for (const idb_server* s = c->servers; s != nullptr; s = s->next)
        n += idb__tx_takes_part(s) ? 1 : 0;
    return n;
}

// A rollback failed on s: it can no longer be trusted to hold the same levels.
void drop_connection(idb_server* s) {
    if (!s->dead)
        idb__connection_is_dead(s, false);
}

} // namespace

int idb_begin(const char* comment, int mode, int32_t* status) {
    idb_client* c = enter(IDB_BEGIN_INTRINSIC, mode, status);
    if (c == nullptr)
        return -1;
    c->tx_sync_on_join = true; // joining connections catch up
    if (mode != 1)
        return idb__set_status(IDB_BAD_MODE, status);
    if (c->tx_level >= IDB_MAX_TX_LEVELS)
        return idb__set_status(IDB_TX_NESTING, status);
    // The count of open levels is also the index of the new one: with 2 open, the id goes to
    // tx_ids[2], and an undo is sent with level 3.
    const int level = c->tx_level;
    // The counter is not taken back on failure, so a refused begin uses up its id.
    const uint32_t id = ++c->last_tx_id;
    c->tx_ids[level] = id;
    if (idb__trace_call('P', 2, idb__intrinsic_call(IDB_BEGIN_INTRINSIC))) {
        gdebug_printf('P', 2, " mode = %d", mode);
        gdebug_printf('P', 2, " tx_id = %u", id);
        if (comment)
            gdebug_printf('P', 2, " comment = \"%s\"", comment);
        else
            gdebug_printf('P', 2, " comment = NULL");
        gdebug_printf('P', 2, " tx_lvl = %d", level);
    }
    bool any = false;
    for (idb_server* s = c->servers; s != nullptr; s = s->next) {
        if (!idb__tx_takes_part(s))
            continue;
        any = true;
        idb__tx_trace_call("idb_begin() calling server ...", s);
        if (idb__tx_send_begin(s, idb__intrinsic_call(IDB_BEGIN_INTRINSIC), level, id, comment, status) !=
            0) {
            // Only the connections before s are undone, not s itself; the failure record survives
            // the undo, so the caller still gets the first cause.
            emergency_rollback(c, s, id, level + 1);
            return idb__set_status(-1, status);
        }
        if (status[0] != 0) {
            emergency_rollback(c, s, id, level + 1);
            return idb__tx_condition(status);
        }
    }
    if (!any) {
        no_server_result(status, level + 1, mode);
        // Must follow no_server_result, which clears the whole array.
        status[1] = static_cast<int32_t>(id);
    }
    c->tx_level = level + 1;
    return 0;
}

int idb_commit(int mode, int32_t* status) {
    idb_client* c = enter(IDB_COMMIT_INTRINSIC, mode, status);
    if (c == nullptr)
        return -1;
    if (mode != 1 && mode != 2)
        return idb__set_status(IDB_BAD_MODE, status);
    if (c->tx_level == 0)
        return idb__set_status(IDB_TX_NONE, status);
    const int level = c->tx_level;
    // A single server has no other to agree with, so one request can do both phases if it ends the
    // outermost level. With one server and 3 levels open, mode 2 is combined and mode 1 is not.
    const bool combined = participants(c) == 1 && (mode == 2 || level == 1);
    if (idb__trace_call('P', 2, idb__intrinsic_call(IDB_COMMIT_INTRINSIC))) {
        gdebug_printf('P', 2, " mode = %d", mode);
        gdebug_printf('P', 2, " tx_lvl = %d", level);
        if (combined)
            gdebug_printf('P', 2, " single-server top-level transaction, will be combined using mode = 12");
    }
    const uint32_t innermost = c->tx_ids[level - 1];
    bool any = false;
    for (idb_server* s = c->servers; s != nullptr; s = s->next) {
        if (!idb__tx_takes_part(s))
            continue;
        any = true;
        idb__tx_trace_call("idb_commit() calling server (pre-commit) ...", s);
        if (idb__tx_send_precommit(s, combined ? kCombinedCommit : mode, level, status) != 0) {
            emergency_rollback(c, s, innermost, level);
            return idb__set_status(-1, status);
        }
        if (status[0] != 0) {
            emergency_rollback(c, s, innermost, level);
            return idb__tx_condition(status);
        }
    }
    // From 3 open levels, mode 1 goes to 2 and no final commit follows; mode 2 goes to 0.
    c->tx_level = (mode == 2 || combined) ? 0 : level - 1;
    if (!any)
        no_server_result(status, 0, combined ? kCombinedCommit : mode);

    // Each final commit reuses status, so the first failure is set aside here and put back after
    // the loop.
    IdbTxFailure first;
    if (!combined && c->tx_level == 0) {
        // Every server has pre-committed: each gets its final commit even when one fails.
        for (idb_server* s = c->servers; s != nullptr; s = s->next) {
            if (!idb__tx_takes_part(s))
                continue;
            idb__tx_trace_call("idb_commit() calling server (final commit) ...", s);
            if (idb__tx_send_final(s, status) != 0)
                first.keep_first(-1, status);
            else if (status[0] != 0)
                first.keep_first(status[0], status);
        }
    }
    if (first.saved()) {
        first.restore(status);
        if (first.rc() == -1)
            return idb__set_status(-1, status);
        return idb__tx_condition(status);
    }
    // Unused connections are closed only once the last level has ended.
    if (status[0] == 0 && c->tx_level == 0)
        idb__close_unused_servers(c);
    return status[0];
}

int idb_rollback(uint32_t id, int mode, int32_t* status) {
    idb_client* c = enter(IDB_ROLLBACK_INTRINSIC, mode, status);
    if (c == nullptr)
        return -1;
    if (mode < 1 || mode > 3)
        return idb__set_status(IDB_BAD_MODE, status);
    if (c->tx_level == 0)
        return idb__set_status(IDB_TX_NONE, status);
    int target = 0;
    // Mode 1 undoes the innermost level and mode 3 all of them, both with an id of 0 from the
    // caller; mode 2 undoes the named id and every level inside it.
    if (mode == 1) {
        if (id != 0)
            return idb__set_status(S_BAD, status);
        target = c->tx_level - 1;
        id = c->tx_ids[target];
    } else if (mode == 2) {
        if (id == 0)
            return idb__set_status(S_BAD, status);
        target = c->tx_level - 1;
        // Searches from the innermost level outwards. With ids 5, 6 and 7 open, id 6 gives target
        // 1, so only id 5 stays open.
        while (target >= 0 && c->tx_ids[target] != id)
            --target;
        if (target < 0)
            return idb__set_status(S_BAD, status);
    } else if (id != 0) {
        return idb__set_status(S_BAD, status);
    }
    if (idb__trace_call('P', 2, idb__intrinsic_call(IDB_ROLLBACK_INTRINSIC))) {
        gdebug_printf('P', 2, " mode = %d", mode);
        gdebug_printf('P', 2, " tx_id = %u", id);
        gdebug_printf('P', 2, " tx_lvl = %d", c->tx_level);
    }
    idb__invalidate_caches(); // read-ahead blocks may hold rolled-back records
    bool any = false;
    IdbTxFailure first;
    for (idb_server* s = c->servers; s != nullptr; s = s->next) {
        if (!idb__tx_takes_part(s))
            continue;
        any = true;
        idb__tx_trace_call("idb_rollback() calling server ...", s);
        // The level sent is the count before the rollback; tx_level is lowered after the loop.
        int rc = idb__tx_send_rollback(s, idb__intrinsic_call(IDB_ROLLBACK_INTRINSIC), mode, c->tx_level, id,
                                       status);
        if (rc != 0 || status[0] != 0) {
            // The loop goes on after a failure, because the remaining servers must also reach the
            // target level.
            first.keep_first(rc != 0 ? -1 : status[0], status);
            drop_connection(s);
        }
    }
    if (!any)
        no_server_result(status, target, mode);
    // The servers that failed are dropped, so the others' level is the one every server holds.
    c->tx_level = target;
    if (first.saved()) {
        first.restore(status);
        if (first.rc() == -1)
            return idb__set_status(-1, status);
        return idb__tx_condition(status);
    }
    if (target == 0)
        idb__close_unused_servers(c);
    return status[0];
}
