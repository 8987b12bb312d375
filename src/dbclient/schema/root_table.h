// idb_root_table: the descriptions that one server connection may refer to by root id.
//
// A server that already sent a root on a connection may answer a later open of the same root with
// a 12-byte reference (root id and open count) instead of the whole root. The connection owns one
// table; every full root of major 11 or 12 unpacked on it is listed, newest first, for as long as
// the description lives. The table does not own the descriptions: a description takes itself off
// when it is freed, and a table that goes away first (the connection is freed while contexts still
// share a description) detaches the descriptions it lists.
//
// Threads: one thread uses the library.
#pragma once

#include <cstdint>
#include <vector>

struct idb_global;

struct idb_root_table {
    std::vector<idb_global*> roots; // newest first

    idb_root_table() = default;
    idb_root_table(const idb_root_table&) = delete;
    idb_root_table& operator=(const idb_root_table&) = delete;
    ~idb_root_table();
};

// The newest listed description with this root id, or null.
idb_global* idb__root_table_find(const idb_root_table* table, uint32_t root_id);
// Lists a description (newest first) and records the table in it.
void idb__root_table_add(idb_root_table* table, idb_global* global);
// Takes a description off its table, if it is on one.
void idb__root_table_remove(idb_global* global);
