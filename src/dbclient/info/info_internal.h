// Shared by the DBINFO mode handlers: the question being answered, the writers that apply the
// length conventions of the caller's buffer, access marks and qualifier lookups.
//
// A handler returns 0 when it wrote its answer (q.info_len = the answer's length), or a condition:
// -21, -31, or 50 with q.info_len = the length needed.
//
// Threads: one thread uses the library.
#pragma once

#include <cstdint>
#include <vector>

#include "dbclient/schema/root_global.h"
#include "dbproto/conditions.h"

struct idb_info_query {
    const idb_global* g = nullptr;
    int32_t open_mode = 0;
    const uint8_t* qual = nullptr; // qualifier, may be null
    uint8_t* out = nullptr;        // caller's buffer
    int32_t length = 0;            // its size in bytes, 0 unchecked
    int32_t order = 1234;          // caller's byte order of integers
    int32_t info_len = 0;          // out: length of the answer, or needed with 50
};

// Writes one integer (the caller's order) or one 16-byte name at a byte offset.
void idb__info_put_int(const idb_info_query& q, int offset, int32_t value);
void idb__info_put_name(const idb_info_query& q, int offset, const char* name16);

// A fixed-size answer of `size` bytes: 50 when 1 <= length < size, else 0 with the size zeroed
// so the handler fills in what it has.
int idb__info_fixed(idb_info_query& q, int size);
// A whole answer of `size` bytes that is written completely or not at all: 50 when a checked
// length is below size.
int idb__info_whole(idb_info_query& q, int size);
// A list: entries.size() / per_entry entries, written as the count followed by the integers.
// Length 1 to 3 gives 50 with nothing written; otherwise the count is stored, and a checked length
// below the full one gives 50. With partial, entries are written while they fit before that test.
int idb__info_list(idb_info_query& q, const std::vector<int32_t>& entries, int per_entry, bool partial);

// Set number with the caller's access mark: +n read (or any access in open modes 8, 9 and 13),
// -n read and write; 0 when the set has no access and is to be left out (never in mode 13).
int32_t idb__info_mark(const idb_info_query& q, int set);

// Kinds of access check on a set qualifier.
enum class idb_info_access { none, always, unless13 };
// The qualifier's set position, or -1 when it names none or access is refused.
int idb__info_set_arg(const idb_info_query& q, idb_info_access check);

// 1-based item number of position `pos` in the item list of set `set`.
int32_t idb__info_list_item(const idb_global* g, int set, int pos);
// 1-based item number of a search or sort position of path `p` of set `set`: positions index the
// path's detail set (the set itself, or the related set when `set` is a master).
int32_t idb__info_path_item(const idb_global* g, int set, const idb_path& p, int pos);
// 1-based number of full-text field `f` (counted from 0) in the combined numbering.
int32_t idb__info_field_number(const idb_global* g, int f);

// Mode handlers, by subject.
int idb__info_items(idb_info_query& q, int32_t mode);    // 101 102 103 104 114 204
int idb__info_sets(idb_info_query& q, int32_t mode);     // 201 -202 203 301 302 303
int idb__info_indexes(idb_info_query& q, int32_t mode);  // 501 502 503 504 505 506
int idb__info_fields(idb_info_query& q, int32_t mode);   // 511 512 513 514
int idb__info_fts_sets(idb_info_query& q, int32_t mode); // 515 521 522 523
int idb__info_attribute(idb_info_query& q);              // 602
