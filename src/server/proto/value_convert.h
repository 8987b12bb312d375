// Conversion of column and parameter values by SQL type into and out of the client's byte order
// and character set, in place in the receive or send buffer: text through the session's tables,
// numbers reversed as one number, date, time, timestamp and BIGINT field by field, LONGVARBINARY's
// leading 32-bit count.
//
// Threads: pure functions over the caller's buffer.
#pragma once

#include "server/proto/codec.h"

#include <cstdint>

enum class ConvertResult {
    Converted,   // done (or nothing to do for the type)
    UnknownType, // the type has no conversion: the value is left as it was
    TooShort,    // shorter than the type's fixed layout: the value is left as it was
};

// A received value: converted only when its type has a conversion and the value holds the type's
// whole layout; otherwise left unchanged and the reason returned. Length 0 is never converted.
ConvertResult ConvertValueIn(int32_t sqlType, uint8_t* data, uint32_t length, const ClientCodec& codec);

// True when ConvertValueOut leaves every value of a known type unchanged for this client: the
// server's own byte order and no outbound character table.
inline bool ConvertOutIsIdentity(const ClientCodec& codec) {
    return codec.byteOrder == 'L' && !codec.outbound;
}

// True for a type ConvertValueOut has in its table (any other is refused with UnknownType).
bool ConvertKnowsType(int32_t sqlType);

// A value sent: the fields of the type's layout that lie within length are converted (a short value
// only within its own length); length 0 is never converted. UnknownType is returned for a type
// outside the table, and nothing is changed.
ConvertResult ConvertValueOut(int32_t sqlType, uint8_t* data, uint32_t length, const ClientCodec& codec);
