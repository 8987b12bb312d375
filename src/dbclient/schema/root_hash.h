// Name hash tables of a schema description: one table per kind (items, indexes, sets) with as many
// buckets as entries. Collisions go to the next free bucket (probing forward, wrapping round) and
// are chained from the home bucket, so a lookup walks one chain.
//
// Threads: one thread uses the library.
#pragma once

#include <cstdint>
#include <vector>

#include "dbclient/schema/root_global.h"

// Sum of (byte AND 0x1F) over the bytes before the first blank (at most length), modulo size.
int idb__name_hash(const char* name, int length, int size);

// Builds the table for `count` entries whose 16-byte names name_of(i) gives, in entry order.
template <typename NameOf>
void idb__build_name_hash(std::vector<idb_hash_bucket>& table, int count, NameOf name_of) {
    table.assign(static_cast<size_t>(count), idb_hash_bucket{});
    for (int i = 0; i < count; ++i) {
        int home = idb__name_hash(name_of(i), IDB_NAME_LEN, count);
        if (table[home].entry < 0) {
            table[home].entry = i;
            continue;
        }
        int b = home;
        do
            b = (b + 1) % count;
        while (table[b].entry >= 0); // a free bucket exists: count buckets, i < count
        table[b].entry = i;
        table[b].link = table[home].link;
        table[home].link = b;
    }
}

// Position of the entry whose 16-byte name equals `name` (already prepared), or -1.
template <typename NameOf>
int idb__find_name_hash(const std::vector<idb_hash_bucket>& table, const char* name, NameOf name_of) {
    if (table.empty())
        return -1;
    int size = static_cast<int>(table.size());
    for (int b = idb__name_hash(name, IDB_NAME_LEN, size); b >= 0; b = table[b].link) {
        if (table[b].entry < 0)
            return -1;
        if (__builtin_memcmp(name_of(table[b].entry), name, IDB_NAME_LEN) == 0)
            return table[b].entry;
    }
    return -1;
}
