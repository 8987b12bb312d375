// An open database of the client library (one per successful open) and the lookup of open
// databases by the number handed to the caller. The open and close intrinsics build on this.
//
// Threads: one thread uses the library.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dbproto/buffer.h"
#include "dbproto/conditions.h"

struct idb_client;
struct idb_db_cache;
struct idb_global;
struct idb_server;

// Frees a context's read-ahead cache (cache.h).
struct idb_db_cache_free {
    void operator()(idb_db_cache* cache) const;
};

// Item codec of a connection's protocol (installed by idb__set_item_codec).
using idb_pack_item_fn = void (*)(Buffer* b, const void* value, uint32_t elem_len, char type, int flags);
using idb_unpack_item_fn = int (*)(Buffer* b, void* dest, uint32_t elem_len, char type, int flags);
using idb_pack_number_fn = void (*)(Buffer* b, const void* value, uint32_t len, int32_t caller_order);
using idb_unpack_number_fn = int (*)(Buffer* b, void* dest, uint32_t len, int32_t caller_order);

struct idb_context {
    idb_context* prev = nullptr; // in the client's list of contexts, newest first
    idb_context* next = nullptr;
    idb_client* client = nullptr;
    std::string base;             // base name as given after the last "/"
    idb_context* ring = nullptr;  // next context of the same base on the same connection
    idb_global* global = nullptr; // shared schema description
    idb_server* server = nullptr; // referenced connection
    uint32_t dbid = 0;            // number handed to the caller, never reused
    int32_t server_dbid = -1;     // the server's number of the open database
    int32_t open_mode = 0;
    idb_pack_item_fn pack_item = nullptr;
    idb_unpack_item_fn unpack_item = nullptr;
    idb_pack_number_fn pack_number = nullptr;
    idb_unpack_number_fn unpack_number = nullptr;
    // Read-ahead set contexts and counters; present when block reads are on (cache_get.h).
    std::unique_ptr<idb_db_cache, idb_db_cache_free> cache;
};

// The first open database with this dbid whose connection is not dead; null when there is none
// or the client state does not exist yet.
idb_context* idb__find_context(uint32_t dbid);
// The same, dead connections included (closing still releases those).
idb_context* idb__find_context_any(uint32_t dbid);

// A new context for database name on host/service: connects (or joins the connection), takes the
// next dbid, installs the item codec, links it into the ring of contexts of the same base on the
// same connection and at the head of the client's list. Null with the failure recorded.
idb_context* idb__new_context(const char* host, const char* service, const char* name, int32_t* status);
// Unlinks and frees a context with its schema and connection references.
void idb__free_context(idb_context* ctx);

// Failure convention of the intrinsics: [0] = code, [4] = [6] = [7] = 0; code -1 takes the
// recorded idb__last_status into [0] and idb__last_subcode into [9], any other code sets [9] = 0
// and becomes idb__last_status. Returns -1.
int idb__set_status(int32_t code, int32_t* status);
