// The library-wide record of the last client-side failure (idb__last_status, idb__last_subcode,
// the reporting module and line) and the helpers that set it. Every failure of the connection
// and exchange layer records S_REMOTE with a sub-code here; the intrinsic then returns -1 and
// copies condition and sub-code into the caller's status array.
//
// Threads: one thread uses the library; the record is process-wide and unlocked.
#pragma once

#include <cstdint>

#include "dbclient/idb.h"
#include "dbproto/conditions.h"

// Sub-codes of S_REMOTE failures.
inline constexpr int32_t IDB_SUB_CLOSE = 0;           // closing the socket failed
inline constexpr int32_t IDB_SUB_CONNECT = -2;        // address not resolved, no connection made
inline constexpr int32_t IDB_SUB_MEMORY = -3;         // memory, addresses, handshake, compat request
inline constexpr int32_t IDB_SUB_SENDBUF = -4;        // send area could not be allocated
inline constexpr int32_t IDB_SUB_NO_ROOM = -4;        // a block or record does not fit the caller's area
inline constexpr int32_t IDB_SUB_DEAD = -5;           // connection dead, or sending failed
inline constexpr int32_t IDB_SUB_RECV = -6;           // receiving failed or protocol violation
inline constexpr int32_t IDB_SUB_BAD_ROOT = -7;       // schema description malformed or of an unknown form
inline constexpr int32_t IDB_SUB_DECODE = -8;         // request not built, or reply not decodable
inline constexpr int32_t IDB_SUB_NO_CAPABILITY = -10; // the server does not offer what was asked

// Records the database server's message with a scan request it refused (null or "" for none:
// the failure recorded next is the library's own); idb__record_failure clears it.
void idb__set_scan_refusal(const char* text);

// Module file name (no directories) and line of the last recorded failure.
const char* idb__last_module();
int idb__last_line();

// Records condition and sub-code with the reporting place, traces
// "S_REMOTE (%d,%d), file %s:%d" under I level 2, and returns -1.
int idb__record_failure(int32_t condition, int32_t subcode, const char* file, int line);

#define IDB_REMOTE_FAIL(subcode) idb__record_failure(S_REMOTE, (subcode), __FILE__, __LINE__)

// The part of a source path after its last "/".
const char* idb__basename(const char* path);

// When letter/level is on: writes "\n-----" and the intrinsic's name under P level 2 and
// returns 1, so the caller traces its arguments; else 0.
int idb__trace_call(int letter, int level, const char* name);
