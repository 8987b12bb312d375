// The data sets of an open database as the schema load reads them (DBINFO 203, -202, 104, 504,
// 302, 301): each set becomes a table with its columns in record order, its index entries and
// its paths to related sets; and the full-text fields of every set (514, 512).
//
// Threads: owned by its database object; one thread at a time uses the engine.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/image/schema_indexes.h"
#include "engine/image/schema_items.h"

enum SetType {
    SetType_Manual = 1,    // 'M'
    SetType_Detail = 2,    // 'D'
    SetType_Automatic = 3, // 'A'
};

// Role bits of a column.
enum ItemRole {
    ItemRole_Key = 1,           // the key item of a master set
    ItemRole_Search = 2,        // a search item of a path of a detail set
    ItemRole_Index = 4,         // first item of at least one index of the set
    ItemRole_KeyIgnoreCase = 8, // one of those indexes ignores case
    ItemRole_RowId = 0x10,      // the record-number column
};

struct TableDesc;

// A path to a related set: for a master one per detail set, for a detail one per master.
struct SetPath {
    TableDesc* set = nullptr;
    int ditem = 0; // the detail set's search item number
};

// One index of a set.
struct SetIndexEntry {
    IndexDesc* index = nullptr;
    SetIndexEntry* next = nullptr; // same set, same first item
    int weight = -1;
};

struct ColumnEntry {
    ItemDesc* item = nullptr;
    int offset = 0; // byte offset in the record; -1 for the record-number column
    int role = 0;
    SetIndexEntry* index_ref = nullptr; // the first index entry of this set starting with the item
};

struct FtsFieldDesc {
    std::string name;
    int fldno = 0;
    int stored = 0; // a further number of the answer, kept as given
    int max_len = 0;
    int min_len = 0;
    int seg_cnt = 0;
    IndexSegment segments[kMaxIndexSegments];
};

struct TableDesc {
    int setno = 0; // always positive
    std::string name;
    std::string prior_name; // empty when never renamed
    int type = SetType_Manual;
    int record_length = 0;
    int cardinality = -1;
    int rows_read = 0;
    std::vector<SetPath> path;
    std::vector<ColumnEntry> columns; // record order, the record-number column last
    int mitem = 0;                    // a master's key item number; 0 for a detail set
    std::vector<SetIndexEntry> index_entries;
    std::vector<FtsFieldDesc> fts;
};

using TableList = std::vector<std::unique_ptr<TableDesc>>;

// Reads the sets of database dbid (items and indexes already loaded) into out. Status as
// load_schema_items.
int load_schema_sets(uint32_t dbid, const char* path, const SchemaItems& items,
                     const std::vector<std::unique_ptr<IndexDesc>>& indexes, TableList* out);

// Reads the full-text fields of every set of tables. Status as load_schema_items.
int load_schema_fts(uint32_t dbid, const char* path, const SchemaItems& items, TableList* tables);
