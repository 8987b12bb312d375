// zvdbsrv transactions: each connection holds a stack of up to 20 nested levels, each with the
// client's transaction id and an undo log. A change made inside a transaction adds the action
// that takes it back (zv_tx_add_undo); committing an inner level hands its log to the level
// around it, a rollback runs the logs of the levels it ends newest first, and a final (or
// combined) commit forgets them. A pre-commit that ends the outermost level leaves the work
// prepared until the final commit. When a connection ends, whatever is open or prepared is rolled
// back (zv_tx_conn_ended).
//
// Requests (class 3): 15 begin, 16 rollback, 17 pre-commit, 18 final commit; replies are status
// blocks with [0] and [2] = the levels open afterwards. Conditions: 32 nesting beyond 20, 33 no
// transaction active, 34 the request's level differs from the connection's, -21 unknown id,
// -31 bad mode.
//
// Threads: single-threaded; used by the poll loop only.
#pragma once

#include <cstdint>
#include <functional>

#include "zvdbsrv/requests.h"

inline constexpr int ZV_TX_MAX_LEVELS = 20;

bool zv_tx_begin(ZvRequestCtx& ctx);
bool zv_tx_rollback(ZvRequestCtx& ctx);
bool zv_tx_precommit(ZvRequestCtx& ctx);
bool zv_tx_final_commit(ZvRequestCtx& ctx);

// Levels open on the connection (0 none).
int zv_tx_level(uint32_t conn_id);
// True when the connection has an open or prepared transaction; changes are then undoable.
bool zv_tx_active(uint32_t conn_id);
// Adds the action that takes back a change just made by the connection. Without an open or
// prepared transaction the change is final and nothing is kept.
void zv_tx_add_undo(uint32_t conn_id, std::function<void()> undo);
// Rolls back everything open or prepared on the connection and forgets its state.
void zv_tx_conn_ended(uint32_t conn_id);
