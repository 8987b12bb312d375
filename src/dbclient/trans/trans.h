// Transactions of the client library: a stack of up to 20 nested levels, each with its own id,
// spanning every connection with the transaction capability. Begin, commit and rollback go to
// each such connection in list order; commit is two-phase (pre-commit to all, then a final
// commit to all when the outermost level ends) unless one server and the outermost level are
// involved, when both are combined into one request. A refused begin or pre-commit is rolled
// back on the connections already reached (emergency_rollback). Connections that join while
// levels are open are brought up to the same levels (idb__sync_transactions, installed as a
// join step by the first idb_begin).
//
// Dead connections take no part, so one dead connection does not make every later call fail. A
// final commit or rollback that fails on one server still goes to the others and returns the
// first failure; a connection that fails a rollback is marked dead, so the server drops its part.
//
// Threads: one thread uses the library.
#pragma once

#include <cstdint>

#include "dbclient/idb.h"

struct idb_client;
struct idb_server;

// Replays the open levels on a connection that has just been opened: 0 or -1.
int idb__sync_transactions(idb_server* server, int32_t* status);

// Rolls transaction id (with level open levels) back on every connection before server in the
// client's list; a connection that fails it is marked dead. The failure record of the caller is
// kept.
void emergency_rollback(idb_client* client, idb_server* server, uint32_t id, int level);
