// The intrinsics by number: one table gives each number (the IDB_*_INTRINSIC constants of idb.h,
// which status[5] carries) its name in the status texts ("DBGET") and, for the intrinsics this
// library implements, its name in the call traces ("idb_get()"), so the three never disagree.
//
// Threads: constant data; any thread.
#pragma once

#include <cstdint>

#include "dbclient/idb.h"

struct IdbIntrinsic {
    int32_t number;
    const char* status_name; // in status texts
    const char* call_name;   // in call traces and decode failures; null when not implemented here
};

// The row of an intrinsic number, or null.
const IdbIntrinsic* idb__intrinsic(int32_t number);
// Its status-text name, or null.
const char* idb__intrinsic_name(int32_t number);
// Its call-trace name ("idb_get()"); the number must be one this library implements.
const char* idb__intrinsic_call(int32_t number);
