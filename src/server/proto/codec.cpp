// Byte order, character tables and bounded number access (see codec.h).
#include "server/proto/codec.h"

#include "common/bytes.h"
#include "common/charset.h"

#include <algorithm>
#include <array>

namespace {

// Any byteOrder other than 'L' counts as big-endian.
int32_t order_of(const ClientCodec& codec) {
    return codec.byteOrder == 'L' ? BYTES_ORDER_LITTLE : BYTES_ORDER_BIG;
}

// Replaces each byte in place by its table entry. A null table means no translation; any other
// must have 256 entries, as every byte value is used as an index.
void translate(void* data, size_t n, const unsigned char* table) {
    if (!table)
        return;
    auto* p = static_cast<unsigned char*>(data);
    for (size_t i = 0; i < n; ++i)
        p[i] = table[p[i]];
}

using Table = std::array<unsigned char, 256>;

// The 96 correspondence entries are entries 0xA0-0xFF of the character-set module's table.
Table build_roman8_to_iso() {
    const unsigned char* r8 = zv__charset_roman8_to_iso();
    Table t{};
    // ASCII maps to itself, 0x80-0x9F become spaces, and only codes from 0xA0 up come from the
    // shared table.
    for (int c = 0; c < 256; ++c)
        t[c] = static_cast<unsigned char>(c < 0x80 ? c : c < 0xA0 ? 0x20 : r8[c]);
    return t;
}

Table build_iso_to_roman8() {
    const unsigned char* r8 = zv__charset_roman8_to_iso();
    Table t{};
    for (int c = 0; c < 256; ++c)
        t[c] = static_cast<unsigned char>(c < 0x80 ? c : 0x20);
    // Inverts the upper part over a table preset to spaces, so an ISO byte without a counterpart
    // yields a space. Entries that map below 0x80 are skipped, or they would overwrite the ASCII
    // identity. If two codes share an ISO byte, the higher one wins.
    for (int r = 0xA0; r < 256; ++r)
        if (r8[r] >= 0x80)
            t[r8[r]] = static_cast<unsigned char>(r);
    return t;
}

} // namespace

// Reverses all n bytes as a single value, so an array must be passed element by element. For a
// codec other than 'L', 01 02 03 04 becomes 04 03 02 01.
void ByteOrderSwap(void* data, size_t n, const ClientCodec& codec) {
    if (codec.byteOrder == 'L')
        return;
    auto* p = static_cast<unsigned char*>(data);
    std::reverse(p, p + n);
}

void CharsetIn(void* data, size_t n, const ClientCodec& codec) {
    translate(data, n, codec.inbound);
}

void CharsetOut(void* data, size_t n, const ClientCodec& codec) {
    translate(data, n, codec.outbound);
}

const unsigned char* CharsetRoman8ToIso() {
    // Built on the first call; C++ makes that initialisation thread-safe, and the returned pointer
    // stays valid until the program's static objects are destroyed.
    static const Table t = build_roman8_to_iso();
    return t.data();
}

const unsigned char* CharsetIsoToRoman8() {
    static const Table t = build_iso_to_roman8();
    return t.data();
}

// On a short buffer the getters return false and leave both cur and value as they were.
bool WireGet8(uint8_t*& cur, const uint8_t* end, uint8_t& value) {
    if (WireRemaining(cur, end) < 1)
        return false;
    value = *cur++;
    return true;
}

bool WireGet16(uint8_t*& cur, const uint8_t* end, const ClientCodec& codec, uint16_t& value) {
    if (WireRemaining(cur, end) < 2)
        return false;
    value = load16(cur, order_of(codec));
    cur += 2;
    return true;
}

// With three bytes left this fails without consuming them; the cursor moves only after a complete
// read.
bool WireGet32(uint8_t*& cur, const uint8_t* end, const ClientCodec& codec, uint32_t& value) {
    if (WireRemaining(cur, end) < 4)
        return false;
    value = load32(cur, order_of(codec));
    cur += 4;
    return true;
}

bool WirePut8(uint8_t*& cur, const uint8_t* end, uint8_t value) {
    if (WireRemaining(cur, end) < 1)
        return false;
    *cur++ = value;
    return true;
}

// Room is checked before storing, so a value is never written in part.
bool WirePut16(uint8_t*& cur, const uint8_t* end, const ClientCodec& codec, uint16_t value) {
    if (WireRemaining(cur, end) < 2)
        return false;
    store16(cur, value, order_of(codec));
    cur += 2;
    return true;
}

bool WirePut32(uint8_t*& cur, const uint8_t* end, const ClientCodec& codec, uint32_t value) {
    if (WireRemaining(cur, end) < 4)
        return false;
    // The value 1 goes out as 01 00 00 00 for 'L' and as 00 00 00 01 otherwise.
    store32(cur, value, order_of(codec));
    cur += 4;
    return true;
}
