// The audit list: name and value pairs that the host collects during a client's handshake and
// the database binding sends to each database server it opens, ordered by a key.
//
// Threads: process-global and unguarded; one thread at a time uses the engine.
#pragma once

#include <cstddef>

// Appends an item (copies of name and value, empty texts for null); when its allocation fails the
// failure is traced and the item left out.
void audit_add(const char* name, const char* value, int order_key);

// The audit text in a malloc block the caller frees: for every item whose name and value are
// both non-empty, by ascending order key and ties in insertion order, the prefix (none for null)
// and name{value} with '\', '{', '}' escaped by a backslash and a NUL byte as "\0". Null when no
// item takes part, when the smallest key is negative, or when the block cannot be had.
char* audit_text(const char* prefix);

// Frees every item.
void audit_clear();

// Number of items held (for tests and traces).
std::size_t audit_count();
