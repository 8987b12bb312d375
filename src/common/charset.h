// Character sets shared by the database client library, the SQL engine, the server session and the
// report engine: the two 8-bit sets the system knows (HP Roman-8 and ISO 8859-1), the conversion
// between them and each set's upper-casing table.
//
// Every peer of the system uses one of the two sets; whoever talks to a peer that uses the other one
// converts byte by byte with zv__charset_copy / zv__charset_map (optionally upper-casing first in the
// source set, for key values that the database compares in upper case).
//
// Threads: any thread; the tables are compile-time constants.
#pragma once

#include <cstddef>

// Charset ids of the client library.
inline constexpr int ZV_CHARSET_NONE = -1;
inline constexpr int ZV_CHARSET_ROMAN8 = 0;
inline constexpr int ZV_CHARSET_ISO8859_1 = 1;

// Id of a charset name ("HPROMAN8", "HP-ROMAN8", "ROMAN8" give 0; "ISO8859/1", "ISO88591",
// "ISO8859-1", "ISO-8859-1" give 1), compared case-insensitively as a whole; anything else (or no
// name) gives -1.
int zv__charset_lookup(const char* name);

// Copies n bytes from src to dst converting from charset `from` to charset `to`. Equal ids copy
// unchanged (-1 with -1 included); (0,1) and (1,0) convert; any other pair fails: -1 with errno EINVAL.
// src and dst may be the same area but must not otherwise overlap.
int zv__charset_copy(int from, int to, const void* src, void* dst, size_t n);

// As zv__charset_copy, but upper-cases each byte in the `from` set first. `from` must be 0 or 1 even
// when the ids are equal (then the bytes are only upper-cased); otherwise -1 with errno EINVAL.
int zv__charset_copy_upc(int from, int to, const void* src, void* dst, size_t n);

// In-place forms of the two above.
int zv__charset_map(int from, int to, void* area, size_t n);
int zv__charset_map_upc(int from, int to, void* area, size_t n);

// Makes the conversion tables ready. They are built by the compiler, so this only exists for callers
// that want to state the dependency; it is cheap and safe to call any number of times.
void zv__charset_init();

// The 256-entry tables themselves, for code that converts or compares bytes on its own (collation,
// case-insensitive name lookups). Never null for the two known sets.
const unsigned char* zv__charset_roman8_to_iso(); // HP Roman-8 -> ISO 8859-1
const unsigned char* zv__charset_iso_to_roman8(); // ISO 8859-1 -> HP Roman-8
// Upper-casing table of charset id 0 or 1; null for any other id.
const unsigned char* zv__charset_upshift_table(int id);
