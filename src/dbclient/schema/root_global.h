// idb_global: the schema description of one open database, unpacked from the root object that the
// server sends with the open reply, and shared (reference-counted) by every context that opens the
// same root on one connection.
//
// Numbering: items 0 .. item_cnt-1; indexes follow them in a combined numbering (a value that names
// an index is item_cnt + index position); full-text fields follow the indexes. Sets are numbered on
// their own. All positions here are 0-based; the intrinsics show them 1-based.
//
// Every count, position and offset in a description has been checked against the description
// itself when it was unpacked (root_unpack.h), so readers may index the tables without checks.
//
// Threads: one thread uses the library; descriptions are process-wide and unlocked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct idb_root_table;

inline constexpr int IDB_NAME_LEN = 16;
inline constexpr int IDB_MAX_SEGMENTS = 8;

struct idb_item {
    char name[IDB_NAME_LEN]; // blank-padded, local charset
    int32_t type = 0;        // type letter: B, E, I, K, P, U, X or Z
    int32_t count = 0;       // elements, at least 1
    int32_t size = 0;        // bytes of one element
    uint32_t value = 0;      // the item's flag word (information mode 102)
};

struct idb_index_seg {
    int32_t item = 0;   // item position
    int32_t value = 0;  // second value (the engine reads it as the offset within the item)
    int32_t length = 0; // bytes
};

struct idb_index {
    char name[IDB_NAME_LEN];
    uint32_t attr = 0;   // 0x10: keys compare ignoring case
    int32_t seg_cnt = 0; // 1 .. 8
    idb_index_seg seg[IDB_MAX_SEGMENTS] = {};
};

struct idb_path {
    int32_t set = 0;    // related set position
    uint32_t value = 0; // second value
    int32_t search = 0; // search item position in the detail set's item list
    int32_t sort = -1;  // sort item position there, -1 none
};

struct idb_set_index {
    int32_t index = 0; // combined number minus 1 (item_cnt + index position)
    uint32_t value = 0;
};

struct idb_set {
    char name[IDB_NAME_LEN];
    int32_t type = 0; // 'A' automatic master, 'M' manual master, 'D' detail
    int32_t item_cnt = 0, path_cnt = 0, index_cnt = 0;
    int32_t key_item = 0;         // master key: position within `items` (0 in roots before major 8)
    uint32_t value = 0;           // further value
    uint32_t access = 0;          // bit 1 read and write, bit 0 read
    std::vector<int32_t> items;   // item positions in record order
    std::vector<int32_t> offsets; // byte offset of each item of `items` in a record
    int32_t rec_len = 0;          // record length in bytes
    std::vector<idb_path> path;
    std::vector<idb_set_index> index;
};

struct idb_attribute {
    uint32_t value = 0;
    std::string name, text;
};

struct idb_fts_seg {
    int32_t item = 0;               // item position
    int32_t value1 = 0, value2 = 0; // offset and length as the engine reads them
};

struct idb_fts_field {
    int32_t set = 0;         // set position it belongs to
    int32_t mset = -1;       // master set it is reached through, -1 none
    int32_t path_idx = 0;    // path of `set` leading to mset
    char name[IDB_NAME_LEN]; // blank when named after its single segment's item
    uint32_t values[8] = {}; // further values (2nd: longest word, 3rd: shortest word)
    int32_t seg_cnt = 0;     // 1 .. 8
    std::vector<idb_fts_seg> seg;
    uint32_t extra = 0; // further value of major 12 roots
};

struct idb_fts_list {
    int32_t count = 0; // fields of the set
    int32_t first = 0; // position of its first field (the set's fields are consecutive)
};

struct idb_hash_bucket {
    int32_t entry = -1; // entry position, -1 empty
    int32_t link = -1;  // next bucket of the same chain, -1 end
};

struct idb_global {
    uint32_t version = 0; // major = version >> 8
    int32_t item_cnt = 0, index_cnt = 0, set_cnt = 0, attr_cnt = 0;
    uint32_t header_value = 0; // further header value (major 8 and later)
    int32_t charset = -1;      // local charset of the names, for upper-casing lookups
    std::vector<idb_item> items;
    std::vector<idb_hash_bucket> item_hash;
    std::vector<idb_index> indexes;
    std::vector<idb_hash_bucket> index_hash;
    std::vector<idb_set> sets;
    std::vector<std::vector<uint32_t>> item_values; // per set, per item of its list (mode 114)
    std::vector<idb_hash_bucket> set_hash;
    std::vector<idb_attribute> attributes;
    int32_t fts_fld_cnt = 0;
    std::vector<idb_fts_field> fts;
    std::vector<idb_fts_list> fts_list; // per set; empty without full-text fields
    int32_t g_ref_cnt = 0;              // contexts sharing this description
    uint32_t root_id = 0;               // majors 11 and 12
    idb_root_table* table = nullptr;    // the connection's table that lists it, or none

    int major() const { return static_cast<int>(version >> 8); }
    ~idb_global();
};

// Drops one reference; the last one frees the description (and takes it off its connection's
// table). *global becomes null either way; null is fine.
void idb__release_root(idb_global** global);
