// Mode rules of the database protocol that the client library checks before sending and the
// stand-in server checks on receipt: which open modes allow writing, and which get modes carry a
// record number or only position. Written once here so the two sides cannot drift apart.
//
// Threads: any (pure functions).
#pragma once

#include <cstdint>

// Open modes that allow writing: 1, 3, 4; read-only: 8, 9; information and scans only: 13.
inline constexpr int IDB_OPEN_INFO_ONLY = 13;

// True when the open mode allows writing.
inline bool idb_open_mode_writes(int32_t open_mode) {
    return open_mode == 1 || open_mode == 3 || open_mode == 4;
}

// True for get modes whose argument is a record number (directed reads and their positioning
// forms): 4, 12, 13, 22, 23.
inline bool idb_get_mode_takes_recno(int mode) {
    return mode == 4 || mode == 12 || mode == 13 || mode == 22 || mode == 23;
}

// True for get modes that only position and return no record: 11-13 and 21-23.
inline bool idb_get_mode_positions_only(int mode) {
    return (mode >= 11 && mode <= 13) || (mode >= 21 && mode <= 23);
}

// Item types whose values are numbers, sent in the server's byte order: E (IEEE real), I and K
// (integers). Every other type travels as bytes or characters.
inline bool idb_item_type_is_number(char type) {
    return type == 'E' || type == 'I' || type == 'K';
}
