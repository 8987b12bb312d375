// zvdbsrv's database requests: open 3/1 (with the redirect and the schema root), close 3/2, set
// information 3/3, put 3/6, get 3/8 and its resync form 3/22, update 3/9 and 3/23, delete 3/10
// and 3/24, and the full-text word 3/29. The server enforces what the client also checks: the
// open mode (8 and 9 read only, 13 information and scans only), each user's access to each set,
// automatic masters, modes and sizes.
//
// Every database of the catalog has one record store, loaded from its data files at start-up and
// shared by all connections; each open database of a connection has its own cursor (current
// record and chain per set), found by the server dbid that the open reply hands out.
//
// Threads: single-threaded; used by the poll loop only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "zvdbsrv/requests.h"
#include "zvdbsrv/store.h"

struct ZvRecordsShared {
    std::vector<std::unique_ptr<ZvStore>> stores; // parallel to the catalog's databases
};

struct ZvOpenDb {
    int db = -1;      // catalog position
    int mode = 0;     // open mode
    std::string user; // whose access applies
    ZvCursor cursor;
};

struct ZvConnRecords {
    std::vector<std::unique_ptr<ZvOpenDb>> open; // server dbid n at n - 1; null: free
};

// Largest number of databases open at once on one connection (server dbids are i16).
inline constexpr size_t ZV_MAX_OPEN_PER_CONN = 1024;

// Builds the stores of every catalog database from its data files. False with err.
bool zv_records_load(ZvShared& shared, std::string& err);

// The store of a catalog database, or null before loading.
ZvStore* zv_records_store(ZvShared& shared, int db);

bool zv_db_open(ZvRequestCtx& ctx);
bool zv_db_close(ZvRequestCtx& ctx);
bool zv_db_info(ZvRequestCtx& ctx);
bool zv_db_put(ZvRequestCtx& ctx);
bool zv_db_get(ZvRequestCtx& ctx);
bool zv_db_get_resync(ZvRequestCtx& ctx);
bool zv_db_update(ZvRequestCtx& ctx);
bool zv_db_update_resync(ZvRequestCtx& ctx);
bool zv_db_delete(ZvRequestCtx& ctx);
bool zv_db_delete_resync(ZvRequestCtx& ctx);
bool zv_db_word(ZvRequestCtx& ctx);
