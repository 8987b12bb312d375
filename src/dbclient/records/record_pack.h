// Shared steps of the record intrinsics: finding the open database and the set with the fixed
// refusals, the whole-record packing and unpacking through the context's item codec, and the
// request header fields.
//
// Threads: one thread uses the library.
#pragma once

#include <cstdint>

struct Buffer;
struct idb_context;

// Writes the intrinsic number and mode into [5] and [8].
void idb__enter(int32_t* status, int intrinsic, int mode);

// The open database (else -11 through idb__set_status: null returned).
idb_context* idb__context_or_fail(uint32_t dbid, int32_t* status);
// The set's position (else -21: -1 returned).
int idb__set_or_fail(const idb_context* ctx, const void* set, int32_t* status);

// Checks of the writing intrinsics after mode and set: no access -21, automatic master -24,
// open mode without writing -14, read-only access -23. 0 when all pass, else -1.
int idb__check_write(const idb_context* ctx, int set, int32_t* status);

// Packs a whole record of the set from the caller's buffer.
void idb__pack_record(const idb_context* ctx, Buffer* b, int set, const uint8_t* rec);
// Unpacks a whole record into the caller's buffer: 0, or -1 (receive latch set).
int idb__unpack_record(const idb_context* ctx, Buffer* b, int set, uint8_t* rec);

// Starts a request: header, then i16 server dbid and i16 set number (1-based).
void idb__begin_set_request(idb_context* ctx, uint16_t code, const char* op, int set);

// Sends the request and reads the status block into status. False when that failed (the
// failure is then in status through idb__set_status); true with the server's condition in [0],
// which also becomes idb__last_status.
bool idb__exchange(idb_context* ctx, int32_t* status);

// Traces the intrinsic's call with dbid, setno (1-based) and mode when P2 is on.
void idb__trace_record_call(const char* name, uint32_t dbid, int set, int mode);
