// Packing and unpacking of item values by IMAGE item type, the codec that every database context
// of a connection uses: B, P, Z raw bytes; E, I, K numbers in the server's byte order (reversed
// from the caller's IEEE or integer byte order as needed); U upper-cased and X plain characters
// converted to the server's charset (received U and X values are only converted back).
//
// Threads: one thread uses the library.
#pragma once

#include <cstdint>

#include "dbproto/buffer.h"

struct idb_context;

// Flags of the item codec.
inline constexpr int IDB_ITEM_LENGTH = 1; // a u32 element length precedes the value
inline constexpr int IDB_ITEM_ALIGN = 2;  // with IDB_ITEM_LENGTH: align to 4 first

void pack_item_v0_2(Buffer* b, const void* value, uint32_t elem_len, char type, int flags);
// 0, or -1 (receive latch set). With IDB_ITEM_LENGTH the received length must equal elem_len.
int unpack_item_v0_2(Buffer* b, void* dest, uint32_t elem_len, char type, int flags);

// A number of len bytes, copied with the buffer's local byte order set to caller_order for it.
void idb__pack_number(Buffer* b, const void* value, uint32_t len, int32_t caller_order);
// 0, or -1 with "Unable to decode message. Expected Number at offset %u" and dest zeroed.
int idb__unpack_number(Buffer* b, void* dest, uint32_t len, int32_t caller_order);

// Installs the four routines above as the context's codec.
void idb__set_item_codec(idb_context* ctx);
