// The items of an open database as the schema load reads them (DBINFO modes 103 and 102): each
// item in the order the schema lists them, the record-number pseudo item last, and the map from
// item numbers to items.
//
// Threads: owned by its database object; one thread at a time uses the engine.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/image/item_desc.h"

struct SchemaItems {
    std::vector<std::unique_ptr<ItemDesc>> items; // schema order, the pseudo item last
    std::vector<ItemDesc*> item_map;              // [n - 1]: item number n (null: none); last: pseudo
    int item_map_sz = 0;                          // the largest item number

    // The item with number n, or null for a number the schema has no item for.
    ItemDesc* Find(int itemno) const;
    // The record-number pseudo item.
    ItemDesc* Pseudo() const { return item_map.empty() ? nullptr : item_map.back(); }
};

// Reads the items of database dbid through image_dbinfo, naming the pseudo item rowid_name.
// 0; Q_FAILED (through ReportDbError) when a DBINFO call fails; Q_DBNOTOPEN with the info text
// "<path>: Inconsistent database schema (<check>)" when the answers contradict themselves (no
// items, a number that is not positive or beyond the answer, an unknown type letter, a size or
// count that is not positive).
int load_schema_items(uint32_t dbid, const char* path, const char* rowid_name, SchemaItems* out);

// The failure of an inconsistent schema answer: sets q_info and answers Q_DBNOTOPEN.
int inconsistent_schema(const char* path, const char* check);
