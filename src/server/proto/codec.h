// The client's wire conventions for one session: the byte order letter the handshake announced and
// the two 256-byte character tables, with the conversions every element applies: integers into and
// out of the client's byte order, character data through the inbound or outbound table, and the
// bounded reads and writes of 16- and 32-bit numbers at a cursor in a frame body.
//
// Threads: the codec and the two process-wide tables belong to the session's one thread.
#pragma once

#include <cstddef>
#include <cstdint>

struct ClientCodec {
    char byteOrder = 'H';                    // 'H' high byte first, 'L' low byte first
    const unsigned char* outbound = nullptr; // applied to character data sent, or none
    const unsigned char* inbound = nullptr;  // applied to character data received, or none
};

// The server's own order is low byte first: n bytes are reversed in place unless the client's
// letter is 'L'.
void ByteOrderSwap(void* data, size_t n, const ClientCodec& codec);
// Each of the n bytes through the inbound (received) or outbound (sent) table; nothing without one.
void CharsetIn(void* data, size_t n, const ClientCodec& codec);
void CharsetOut(void* data, size_t n, const ClientCodec& codec);

// The session's two translation tables, built from the Roman-8 correspondence of the character-set
// module: Roman-8 to ISO maps 0-127 to themselves, 128-159 to a blank and 160-255 by the
// correspondence; ISO to Roman-8 maps 0-127 to themselves, everything else to a blank, then each
// ISO code of 128 or more that a Roman-8 code from 0xA0 up reaches to that code (the highest wins).
const unsigned char* CharsetRoman8ToIso();
const unsigned char* CharsetIsoToRoman8();

// Bounded reads at cur (advanced past the number): false, cur unchanged, when fewer bytes than the
// number's size remain before end.
bool WireGet16(uint8_t*& cur, const uint8_t* end, const ClientCodec& codec, uint16_t& value);
bool WireGet32(uint8_t*& cur, const uint8_t* end, const ClientCodec& codec, uint32_t& value);
bool WireGet8(uint8_t*& cur, const uint8_t* end, uint8_t& value);
// Bounded writes at cur (advanced): false, nothing written, when the number does not fit before end.
bool WirePut16(uint8_t*& cur, const uint8_t* end, const ClientCodec& codec, uint16_t value);
bool WirePut32(uint8_t*& cur, const uint8_t* end, const ClientCodec& codec, uint32_t value);
bool WirePut8(uint8_t*& cur, const uint8_t* end, uint8_t value);

inline size_t WireRemaining(const uint8_t* cur, const uint8_t* end) {
    return cur < end ? static_cast<size_t>(end - cur) : 0;
}
