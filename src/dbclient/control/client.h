// The client-library state: one per process, created on first use and never freed. It owns the
// one message buffer that every request shares (with a 32 KiB area preset for both directions),
// the credentials, the transaction stack, the audit list, the open database contexts and the
// server connections.
//
// Threads: one thread uses the library; nothing here is locked.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dbproto/buffer.h"

struct idb_context;
struct idb_server;

inline constexpr uint32_t IDB_SHARED_AREA_SIZE = 32768;
inline constexpr int IDB_MAX_TX_LEVELS = 20;

struct idb_client {
    BufferPtr buffer; // the one message buffer of the library
    // Preset send and receive area of the buffer (IDB_SHARED_AREA_SIZE bytes, not fixed), left
    // uncleared: only what a message writes is read, and untouched pages cost nothing.
    std::unique_ptr<uint8_t[]> shared_area;
    std::string user;        // logon user
    std::string password;    // logon password
    uint32_t last_tx_id = 9; // so the first transaction id is 10
    uint32_t tx_ids[IDB_MAX_TX_LEVELS] = {};
    int32_t tx_level = 0;                         // open transaction levels, 0 = none
    std::vector<std::vector<uint8_t>> audit_list; // audit records to replay on new connections
    idb_context* contexts = nullptr;              // open database contexts, newest first
    idb_server* servers = nullptr;                // connections, newest first
    uint32_t next_server_id = 1;                  // sequence number of the next connection
    bool tx_sync_on_join = false; // set by the first idb_begin: joining connections replay the levels
};

// The client state; created on the first call with create set. Null when it does not exist
// (without create) or cannot be made (S_REMOTE -3 recorded; a later call tries again).
idb_client* idb__get_client(bool create);
