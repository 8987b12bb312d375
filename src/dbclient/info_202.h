// DBINFO mode 202: the set description that only the server holds, asked with its own request.
//
// Threads: one thread uses the library.
#pragma once

#include <cstdint>

// Answers mode 202 for idb__info, returning what the server request returns.
int idb__info_server_set(uint32_t dbid, const void* set, int32_t* status, void* buffer, int32_t length);
