// zvdbsrv transaction requests and per-connection stacks (see trans.h).
#include "zvdbsrv/trans.h"

#include <map>

#include "common/gdebug.h"
#include "dbproto/conditions.h"
#include "zvdbsrv/trans_log.h"
#include "zvdbsrv/wire.h"

namespace {

constexpr int32_t kNesting = 32;
constexpr int32_t kNoTransaction = 33;
constexpr int32_t kOutOfSync = 34;
// Pre-commit mode that, like mode 2, covers every open level, but passes true as the second
// argument of commit.
constexpr int kCombined = 12;

std::map<uint32_t, ZvTxStack>& stacks() {
    static std::map<uint32_t, ZvTxStack> all;
    return all;
}

ZvTxStack& stack_of(const ZvConn& conn) {
    // Creates an empty stack at a connection's first transaction request. A map keeps references
    // to its elements valid while others are added, so callers may hold the result.
    return stacks()[conn.id];
}

// Status block with [0] and the levels now open in [2].
bool reply(ZvRequestCtx& ctx, int32_t condition, int32_t id = 0) {
    // The level is read after the request has acted: a successful first begin reports 1, a refused
    // one 0. The id word is 0 except after a successful begin.
    const int32_t values[10] = {condition, id, stack_of(ctx.conn).level()};
    zv_reply_status(ctx, 0x7, values);
    gdebug_printf('D', 2, "conn %u: transaction condition %d, levels %d", ctx.conn.id, condition, values[2]);
    return true;
}

// The common checks of rollback and pre-commit: something open, and at the client's level.
int32_t check_level(const ZvTxStack& tx, int levels) {
    // Must come before the comparison: a client sending 0 with nothing open would match, and
    // rollback mode 1 would then compute a target of -1.
    if (tx.level() == 0)
        return kNoTransaction;
    return levels == tx.level() ? 0 : kOutOfSync;
}

} // namespace

bool zv_tx_begin(ZvRequestCtx& ctx) {
    uint8_t one = 0, level = 0;
    uint32_t id = 0;
    const char* comment = nullptr;
    Buffer_Get_ui8(ctx.b, &one);
    Buffer_Get_ui8(ctx.b, &level);
    Buffer_Get_ui32(ctx.b, &id);
    Buffer_Get_cstr(ctx.b, &comment);
    // False is returned only for a request that does not parse, and without a reply; refused
    // requests get a condition and return true.
    if (!zv_request_done(ctx.b))
        return false;
    ZvTxStack& tx = stack_of(ctx.conn);
    gdebug_printf('D', 2, "conn %u: begin level %u id %u comment \"%s\"", ctx.conn.id, level, id, comment);
    if (one != 1)
        return reply(ctx, IDB_BAD_MODE);
    // The client sends the levels open before this begin, so the first one carries 0 and a nested
    // one 1.
    if (level != tx.level())
        return reply(ctx, kOutOfSync);
    if (tx.level() >= ZV_TX_MAX_LEVELS)
        return reply(ctx, kNesting);
    tx.begin(id);
    return reply(ctx, 0, static_cast<int32_t>(id));
}

bool zv_tx_rollback(ZvRequestCtx& ctx) {
    uint8_t mode = 0, levels = 0;
    uint32_t id = 0;
    Buffer_Get_ui8(ctx.b, &mode);
    Buffer_Get_ui8(ctx.b, &levels);
    Buffer_Get_ui32(ctx.b, &id);
    if (!zv_request_done(ctx.b))
        return false;
    ZvTxStack& tx = stack_of(ctx.conn);
    gdebug_printf('D', 2, "conn %u: rollback mode %u levels %u id %u", ctx.conn.id, mode, levels, id);
    if (mode < 1 || mode > 3)
        return reply(ctx, IDB_BAD_MODE);
    if (int32_t c = check_level(tx, levels))
        return reply(ctx, c);
    // target is the number of levels that stay open; 0, kept by mode 3, undoes everything.
    int target = 0;
    if (mode == 1) {
        // With three levels open target is 2, which is also the index of the innermost level, as
        // levels count from 0. An id of 0 skips the comparison.
        target = tx.level() - 1;
        if (id != 0 && id != tx.id(target))
            return reply(ctx, S_BAD);
    } else if (mode == 2) {
        // Mode 2 needs an id, so 0 is refused just like an id that is not found.
        target = id == 0 ? -1 : tx.find(id);
        if (target < 0)
            return reply(ctx, S_BAD);
    } else if (id != 0) {
        return reply(ctx, S_BAD);
    }
    tx.rollback_to(target);
    return reply(ctx, 0);
}

bool zv_tx_precommit(ZvRequestCtx& ctx) {
    uint8_t mode = 0, levels = 0;
    Buffer_Get_ui8(ctx.b, &mode);
    Buffer_Get_ui8(ctx.b, &levels);
    if (!zv_request_done(ctx.b))
        return false;
    ZvTxStack& tx = stack_of(ctx.conn);
    gdebug_printf('D', 2, "conn %u: pre-commit mode %u levels %u", ctx.conn.id, mode, levels);
    if (mode != 1 && mode != 2 && mode != kCombined)
        return reply(ctx, IDB_BAD_MODE);
    if (int32_t c = check_level(tx, levels))
        return reply(ctx, c);
    // Mode 1 closes the innermost level only, whatever the depth.
    if (mode == 1)
        tx.commit(1, false);
    else
        tx.commit(tx.level(), mode == kCombined);
    return reply(ctx, 0);
}

bool zv_tx_final_commit(ZvRequestCtx& ctx) {
    if (!zv_request_done(ctx.b))
        return false;
    ZvTxStack& tx = stack_of(ctx.conn);
    gdebug_printf('D', 2, "conn %u: final commit", ctx.conn.id);
    // Open levels are tested first, so a final commit sent too early gets kOutOfSync whether or
    // not something is prepared.
    if (tx.level() != 0)
        return reply(ctx, kOutOfSync);
    if (!tx.prepared())
        return reply(ctx, kNoTransaction);
    tx.finish_prepared();
    return reply(ctx, 0);
}

int zv_tx_level(uint32_t conn_id) {
    // Looks up with find, since stack_of would create an entry for a connection that never used
    // transactions.
    auto it = stacks().find(conn_id);
    return it == stacks().end() ? 0 : it->second.level();
}

bool zv_tx_active(uint32_t conn_id) {
    auto it = stacks().find(conn_id);
    return it != stacks().end() && it->second.active();
}

void zv_tx_add_undo(uint32_t conn_id, std::function<void()> undo) {
    // Without a stack the undo action is discarded, so writes outside transactions may call this
    // freely.
    auto it = stacks().find(conn_id);
    if (it != stacks().end())
        it->second.add_undo(std::move(undo));
}

void zv_tx_conn_ended(uint32_t conn_id) {
    auto it = stacks().find(conn_id);
    if (it == stacks().end())
        return;
    if (it->second.active())
        gdebug_printf('D', 1, "conn %u: open transaction rolled back", conn_id);
    it->second.abandon();
    // Erasing the entry lets a later connection with the same id start with an empty stack.
    stacks().erase(it);
}
