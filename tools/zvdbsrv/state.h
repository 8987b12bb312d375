// zvdbsrv's shared state and per-connection state. The shared state (settings, the database
// catalog, the reply codec, the capture file) is one object for the whole server; databases,
// locks and transactions that later requests need are shared between connections through it,
// as a real server's are. Each connection holds its own input and output bytes and protocol state.
//
// Threads: single-threaded; owned and used by the poll loop only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dbproto/buffer.h"
#include "zvdbsrv/catalog.h"
#include "zvdbsrv/logon_state.h"
#include "zvdbsrv/options.h"
#include "zvdbsrv/records_open_roots.h"
#include "zvdbsrv/users.h"

struct ZvRecordsShared;
struct ZvConnRecords;
class ZvLockTable;

struct ZvShared {
    ZvOptions options;
    ZvCatalog catalog;       // empty without --root
    ZvUserList users;        // --users list; empty: every logon is refused
    BufferPtr codec;         // request decoding and reply building, one request at a time
    FILE* capture = nullptr; // --capture file, or null
    uint32_t next_conn_id = 1;
    uint32_t next_root_id = 1;                // ids of the roots sent, unique in the process
    std::shared_ptr<ZvRecordsShared> records; // record stores of the databases (records.h)
    std::shared_ptr<ZvLockTable> locks;       // locks of every connection (locks.h)
};

struct ZvConn {
    int fd = -1;
    uint32_t id = 0;          // sequence number, shown in trace lines
    std::string peer;         // peer address text
    std::vector<uint8_t> in;  // received bytes not yet handled
    size_t in_counted = 0;    // bytes of `in` counted in the server's total of buffered input
    std::vector<uint8_t> out; // reply bytes not yet sent
    bool handshaken = false;
    bool closing = false; // close once out is sent; read nothing more
    bool waiting = false; // a lock request waits: answered later, no request handled till then
    std::map<uint32_t, uint32_t> occurrences; // requests seen per (class << 16 | code)
    ZvConnLogon logon;                        // logon state (3/14, 3/30, 3/31)
    std::vector<std::vector<uint8_t>> audit;  // audit records (3/20)
    std::shared_ptr<ZvConnRecords> records;   // databases open on the connection (records.h)
    ZvSentRoots roots;                        // roots sent and still held, for references
};
