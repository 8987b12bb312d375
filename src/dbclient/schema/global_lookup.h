// Lookups in a schema description: a caller's set, item, index or full-text field argument (a
// number or a name) turned into a position, and the caller's access to a set.
//
// An argument points to at least four readable bytes. It is a number when its first four bytes,
// read as a native signed 32-bit integer, lie in the range of the kind asked for (sets 1 .. set
// count; items 1 .. item count; indexes and full-text fields continue the item numbering);
// otherwise it is a name: it ends at the first NUL, blank or ';' or after 16 characters, and is
// compared upper-cased and blank-padded to 16 (hyphens and other characters stay as they are).
//
// Results are 0-based positions (an index or field as its combined number minus 1), or -1.
//
// Threads: one thread uses the library.
#pragma once

#include <cstdint>

#include "dbclient/schema/root_global.h"

// Prepares a name into out (16 bytes, blank-padded, upper case in the charset). False when the
// name is empty.
bool idb__prepare_name(const char* arg, int32_t charset, char (&out)[IDB_NAME_LEN]);

int idb__lookup_set(const idb_global* g, const void* arg);
int idb__lookup_item(const idb_global* g, const void* arg);
int idb__lookup_index(const idb_global* g, const void* arg);
// Item position by name only.
int idb__find_item_name(const idb_global* g, const void* arg);

// Full-text field by name, within one set (0 or more) or across all sets (-1). A field's own name
// wins over an item name; across all sets two fields of that name are ambiguous (-1). Fields
// without a name of their own are found by their single item's name, the first one winning.
int idb__lookup_fts_name(const idb_global* g, int set, const void* arg);
// Full-text field by number (which must belong to `set` unless set is -1) or by name.
int idb__lookup_fts_field(const idb_global* g, int set, const void* arg);

// An item number or full-text field number (minus 1); -2 with the prepared name in name_out when
// the argument is a name; -1 when the name is empty. Index numbers are read as names.
int idb__parse_item_ref(const idb_global* g, const void* arg, char (&name_out)[IDB_NAME_LEN]);

// -1 read and write, 1 read only, 0 no access (also for a set outside the table).
int idb__set_access(const idb_global* g, int set);
