// An open database of the client library (one per successful open) and the lookup of open
// databases by the number handed to the caller. The open and close intrinsics build on this.
//
// Threads: one thread uses the library.
#pragma once

#include <cstdint>
#include <string>

#include "dbclient/buffer.h"

struct idb_client;
struct idb_global;
struct idb_server;

// Item codec of a connection's protocol (installed by idb__set_item_codec).
using idb_pack_item_fn = void (*)(Buffer* b, const void* value, uint32_t elem_len, char type, int flags);
using idb_unpack_item_fn = int (*)(Buffer* b, void* dest, uint32_t elem_len, char type, int flags);
using idb_pack_number_fn = void (*)(Buffer* b, const void* value, uint32_t len, int32_t caller_order);
using idb_unpack_number_fn = int (*)(Buffer* b, void* dest, uint32_t len, int32_t caller_order);

struct idb_context {
    idb_context* prev = nullptr;   // in the client's list of contexts, newest first
    idb_context* next = nullptr;
    idb_client* client = nullptr;
    std::string base;              // base name as given after the last "/"
    idb_context* ring = nullptr;   // next context of the same base on the same connection
    idb_global* global = nullptr;  // shared schema description
    idb_server* server = nullptr;  // referenced connection
    uint32_t dbid = 0;             // number handed to the caller, never reused
    int32_t server_dbid = -1;      // the server's number of the open database
    int32_t open_mode = 0;
    idb_pack_item_fn pack_item = nullptr;
    idb_unpack_item_fn unpack_item = nullptr;
    idb_pack_number_fn pack_number = nullptr;
    idb_unpack_number_fn unpack_number = nullptr;
};

// The first open database with this dbid whose connection is not dead; null when there is none
// or the client state does not exist yet.
idb_context* idb__find_context(uint32_t dbid);
