// Opening and closing databases: idb_open (with its connection attempts and the server's
// redirect to another base) and idb_close (the database, one set, or the server-defined mode 4).
//
// Threads: one thread uses the library.
#pragma once

#include <cstdint>

// Open modes that allow writing: 1, 3, 4; read-only: 8, 9; information and scans only: 13.
inline constexpr int IDB_OPEN_INFO_ONLY = 13;

// Opens base ("[server/]name") in mode; the dbid (positive) or -1 with the condition in status.
int idb_open(const char* base, const char* password, int mode, int32_t* status);
// Closes the database (mode 1), one set (mode 3) or passes mode 4 to the server. [0] or -1.
int idb_close(uint32_t dbid, const void* set, int mode, int32_t* status);

// True when the open mode allows writing.
bool idb__open_mode_writes(int32_t open_mode);
