// Start-up and control of the database client library: the initialisation that every public
// entry performs first (environment read once, trace output, client state), idb_ctl over the
// process-wide settings, the version text and the capability questions.
//
// Threads: one thread uses the library.
#pragma once

#include <cstdint>

#include "dbclient/idb.h"

// Initialises on the first call (environment, trace, banner); every call makes sure the client
// state exists. 0, or -1 when a copy of an environment value or the client state cannot be made.
int idb__init();

struct idb_server;

// Compressed sequential scans are never asked for: always 0.
int idb__scan_compress_flag(const idb_server* server);

// The capability bit of a capability number (1..13), or 0 for an unknown number.
uint32_t idb__capability_bit(int number);
