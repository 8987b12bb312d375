// DES password text for the legacy logon.

#include "cipher/des_encrypt_hex.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "cipher/des.h"

namespace {

// Each 8-byte block is copied to a local buffer, encrypted there and written as 16 digits at its
// own place in the text. The checks and the allocation come before the key schedule is built. The
// caller's pointer gets the text only at the end, so an early return leaves it empty.
void WriteHex(const uint8_t block[8], char* out) {
    static const char kDigits[] = "0123456789abcdef";
    for (int i = 0; i < 8; ++i) {
        out[2 * i] = kDigits[block[i] >> 4];
        out[2 * i + 1] = kDigits[block[i] & 0xF];
    }
}

} // namespace

int des_encrypt_hex(const des_key* key, const void* data, size_t length, std::unique_ptr<char[]>* out) {
    out->reset();
    if (key == nullptr || key->length != 8)
        return -1;
    if (data == nullptr && length != 0)
        return -1;
    const size_t blocks = length / 8 + 1;
    // Dividing the limit instead of multiplying the block count keeps the test itself from
    // overflowing, and the returned size stays within int.
    if (blocks > (static_cast<size_t>(INT_MAX) - 1) / 16)
        return -1;
    const size_t size = blocks * 16 + 1;
    std::unique_ptr<char[]> text(new (std::nothrow) char[size]);
    if (!text)
        return -1;

    uint32_t schedule[DES_SCHEDULE_WORDS];
    des_make_schedule(key->key, DES_ENCRYPT, schedule);
    const auto* in = static_cast<const uint8_t*>(data);
    uint8_t block[8];
    for (size_t b = 0; b < blocks; ++b) {
        const size_t offset = b * 8;
        if (offset + 8 <= length) {
            std::memcpy(block, in + offset, 8);
        } else {
            // Last block: remaining bytes, zeros, then the count of pad bytes.
            const size_t remaining = length - offset;
            std::memset(block, 0, sizeof block);
            if (remaining != 0)
                std::memcpy(block, in + offset, remaining);
            // For 13 bytes the second block holds 5 data bytes, two zeros and 3; for 16 bytes a
            // third block holds seven zeros and 8.
            block[7] = static_cast<uint8_t>(8 - remaining);
        }
        des_ecb(block, block, schedule);
        WriteHex(block, text.get() + 16 * b);
    }
    text[size - 1] = '\0';
    *out = std::move(text);
    return static_cast<int>(size);
}
