// Unpacking the root object of an open reply into a schema description (idb_global).
//
// Root majors 5 to 12 are read, each in its own layout (see root_unpack.cpp); majors 11 and 12 may
// instead send a 12-byte reference to a root already sent on the connection, which attaches the
// description listed in the connection's root table. The root comes from the server and is not
// trusted: every count, position, offset and length is checked against the object and the tables
// before it is used, and a root that fails any check is refused with sub-code -7 (nothing is kept).
//
// Results: 0, or the S_REMOTE sub-code for the caller to record: -7 malformed or unknown root,
// -3 the description could not be allocated. The reason is traced under letter I at level 2.
//
// Threads: one thread uses the library.
#pragma once

#include <cstdint>

struct Buffer;
struct idb_global;
struct idb_root_table;

// How the object's words and names are to be read.
struct idb_root_format {
    int32_t byte_order = 1234;   // server's: 1234 little-endian, 4321 big-endian
    int32_t remote_charset = -1; // charset ids of the names as sent and as kept
    int32_t local_charset = -1;
};

// Unpacks the object's bytes. On success *out holds the description with one more reference
// (a new one with count 1, or the shared one); a full root of major 11 or 12 is listed in table
// (which may be null: then references are refused). *out must be null on entry.
int idb__unpack_root_object(const uint8_t* obj, uint32_t size, const idb_root_format& fmt,
                            idb_root_table* table, idb_global** out);

// The open reply's tail: aligns to 4, reads the object (u32 length, bytes) from the buffer's
// receive area and unpacks it with the buffer's remote byte order and charsets.
int idb__unpack_root(Buffer* b, idb_root_table* table, idb_global** out);
