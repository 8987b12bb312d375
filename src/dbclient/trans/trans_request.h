// The transaction requests (class 3: 15 begin, 16 rollback, 17 pre-commit, 18 final commit) on
// one connection, and the status convention the transaction intrinsics share (failures go through
// idb__set_status). Each send returns 0 when the reply's status block was read into status (the server's
// condition is status[0]), or -1 when the exchange or the status block failed (S_REMOTE recorded).
//
// Threads: one thread uses the library.
#pragma once

#include <cstdint>

struct idb_server;

// True when the connection takes part in transactions: alive and with the capability.
bool idb__tx_takes_part(const idb_server* server);

int idb__tx_send_begin(idb_server* s, const char* op, int level, uint32_t id, const char* comment,
                       int32_t* status);
int idb__tx_send_rollback(idb_server* s, const char* op, int mode, int level, uint32_t id, int32_t* status);
int idb__tx_send_precommit(idb_server* s, int mode, int level, int32_t* status);
int idb__tx_send_final(idb_server* s, int32_t* status);

// Traces "<op> calling server ..." and the server id (P level 2).
void idb__tx_trace_call(const char* what, const idb_server* s);

// A server's condition: recorded as idb__last_status and returned.
int idb__tx_condition(const int32_t* status);
