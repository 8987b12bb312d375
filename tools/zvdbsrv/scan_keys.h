// zvdbsrv scans by key: the records of a set in the order of an item or an index, selected by a
// relational operator and a key.
//
// A key is compared segment by segment (an item is one segment of its first element): numbers
// by value, characters and bytes by their bytes, upper-cased on both sides for an index that
// ignores case. A key shorter than its segments compares only the bytes it has, so a short key
// on a character field matches as a prefix; "first" (relop 0), and any operator without a key,
// take every record. Records come in key order, equal keys by record number.
//
// Threads: single-threaded; used by the poll loop only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zvdbsrv/schema.h"

class ZvStore;

struct ZvKeySegment {
    int pos = 0;    // byte offset within the record
    int length = 0; // bytes
    char type = 'X';
    bool number = false; // compared by value
    bool nocase = false; // characters compared upper-cased
};

// Segments of item position `item` (an item of the schema) in the set, or of index position
// `index`. False when the item is not part of the set's record.
bool zv_key_segments_item(const ZvSchema& schema, int set, int item, std::vector<ZvKeySegment>& out);
bool zv_key_segments_index(const ZvSchema& schema, int set, int index, std::vector<ZvKeySegment>& out);

// Compares a record's key with key (n bytes, host form). Negative, 0 or positive.
int zv_key_compare(const std::vector<ZvKeySegment>& segs, const uint8_t* rec, const uint8_t* key, size_t n);

// Record numbers of the set whose key satisfies relop (0 to 6) against key, in key order. False
// for an unknown operator.
bool zv_key_select(const ZvStore& store, int set, const std::vector<ZvKeySegment>& segs, int relop,
                   const std::string& key, std::vector<uint32_t>& out);

// Live record numbers of a set, ascending.
std::vector<uint32_t> zv_scan_live_records(const ZvStore& store, int set);
