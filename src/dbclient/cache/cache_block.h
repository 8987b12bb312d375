// Taking a read-ahead block out of a 3/21 reply (see cache.h).
//
// Threads: one thread uses the library.
#pragma once

#include <cstdint>

struct Buffer;
struct idb_set;
struct idb_set_ctx;

// Reads one record of the set (all items, in the caller's form) from b into rec: 0 or -1.
using idb_cache_record_reader = int (*)(void* arg, Buffer* b, uint8_t* rec);

// The block area of the set, allocated on first use; false when memory is short.
bool idb__cache_area(idb_set_ctx& sc);

// After a successful status block of a 3/21 reply for a block read in `mode` (2 or 5): checks
// the entry size [1] and count [2] against the set and the block area, reads the [2] entries
// (header words in the server's byte order, then the record through `read`), updates the read
// counter that asked for the block and marks the block valid as of now. 0, or -1 with S_REMOTE
// -4 (block does not fit) or -8 (reply not decodable) recorded; the set then holds no block.
int idb__cache_take_block(idb_set_ctx& sc, const idb_set& def, int mode, Buffer* b, const int32_t* status,
                          idb_cache_record_reader read, void* arg);
