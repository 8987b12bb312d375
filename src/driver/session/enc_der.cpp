// The strict DER reader of the server's RSA public key: a SEQUENCE of the modulus and the public
// exponent, nothing before or after.
#include "driver/session/enc_der.h"

#include <cstring>
#include <new>

#include "driver/base/trace.h"
#include "driver/session/enc_layer.h"

namespace vrexdrv::enc {
namespace {

constexpr int kTagInteger = 2;
// DER's SEQUENCE tag, number 16, with the bit for a constructed item (0x20) set.
constexpr int kTagSequence = 0x30;

// Only traces the message; the caller returns its own failure.
void EndOfData(const char* what, int line) {
    dbg_printf('P', 0, "unexpected end of data while reading %s [L%d]", what, line);
}

// A big-endian number of count bytes with leading zero bytes skipped, at most 4 significant.
bool ReadNumber(const uint8_t*& p, int32_t& remaining, int32_t count, uint32_t& value) {
    if (remaining < count) {
        EndOfData("ASN.1 integer", __LINE__);
        return false;
    }
    int32_t i = 0;
    while (i < count && p[i] == 0)
        ++i;
    // Counted after the leading zeros, so a number padded with zeros is accepted as long as its
    // value fits 32 bits.
    if (count - i > 4) {
        dbg_printf('P', 0, "unexpected ASN.1 integer size [L%d]", __LINE__);
        return false;
    }
    value = 0;
    for (; i < count; ++i)
        value = value << 8 | p[i];
    p += count;
    remaining -= count;
    return true;
}

// Tag and length of the next item; false when it is missing, malformed or not the expected tag.
bool ReadHeader(const uint8_t*& p, int32_t& remaining, int expected, uint32_t& length) {
    if (remaining < 1)
        return false;
    const int tag = *p;
    if (tag != kTagInteger && tag != kTagSequence) {
        dbg_printf('P', 0, "unexpected ASN.1 tag: %d [L%d]", tag, __LINE__);
        return false;
    }
    // A known tag in the wrong place fails without a trace line, unlike an unknown tag above.
    if (tag != expected)
        return false;
    ++p;
    --remaining;
    if (remaining < 1) {
        EndOfData("ASN.1 length", __LINE__);
        return false;
    }
    const uint8_t first = *p++;
    --remaining;
    if (first < 0x80) {
        length = first;
        return true;
    }
    // In the long form the low seven bits say how many length bytes follow: 82 01 0A means two
    // bytes, giving a length of 266.
    return ReadNumber(p, remaining, first & 0x7F, length);
}

} // namespace

// Copies an integer's content bytes into a new array the caller owns and moves the cursor past
// them. *length goes in as the encoded length and comes out as the copied length. On failure the
// cursor and counts may already have moved.
std::unique_ptr<uint8_t[]> asn1_read_bigint(const uint8_t** cursor, int32_t* remaining, int32_t* length) {
    uint8_t prefix[2];
    int32_t kept = 0;
    if (*length >= 2) {
        if (*remaining < 2) {
            EndOfData("ASN.1 bigint prefix", __LINE__);
            return nullptr;
        }
        const uint8_t* p = *cursor;
        // DER puts a zero byte before a positive number whose top bit is set; it is dropped so
        // that the array holds only the magnitude. A 257-byte field starting 00 C1 becomes 256
        // bytes starting C1: kept is 1 and 255 bytes remain to copy.
        if (p[0] == 0 && (p[1] & 0x80) != 0) {
            prefix[0] = p[1];
            kept = 1;
        } else {
            prefix[0] = p[0];
            prefix[1] = p[1];
            kept = 2;
        }
        *cursor += 2;
        *remaining -= 2;
        *length -= 2;
    }
    // The rest is checked against the data before anything is allocated for it.
    if (*length < 0 || *remaining < *length) {
        EndOfData("ASN.1 bigint data", __LINE__);
        return nullptr;
    }
    const int32_t total = kept + *length;
    // At least one byte is allocated; an empty integer thus returns a non-null pointer with length
    // 0, since null means failure.
    std::unique_ptr<uint8_t[]> out(new (std::nothrow) uint8_t[total > 0 ? total : 1]);
    if (!out) {
        dbg_printf('P', 0, "memory allocation failed (%d bytes) [L%d]", total, __LINE__);
        return nullptr;
    }
    std::memcpy(out.get(), prefix, static_cast<size_t>(kept));
    std::memcpy(out.get() + kept, *cursor, static_cast<size_t>(*length));
    *cursor += *length;
    *remaining -= *length;
    *length = total;
    return out;
}

// Reads the headers and both integers in order with one shared cursor. When it returns false, key
// may already hold the modulus, so its contents count only after true.
bool DecodeRsaPublicKey(const uint8_t* der, int32_t size, DerRsaKey& key) {
    const uint8_t* p = der;
    int32_t remaining = size;
    uint32_t length = 0;
    if (!ReadHeader(p, remaining, kTagSequence, length))
        return false;
    if (!ReadHeader(p, remaining, kTagInteger, length))
        return false;
    // Compared as unsigned before the cast: a four-byte length such as FF FF FF FF would otherwise
    // turn into a negative int32_t.
    if (length > static_cast<uint32_t>(remaining)) {
        EndOfData("ASN.1 bigint data", __LINE__);
        return false;
    }
    int32_t modulus_length = static_cast<int32_t>(length);
    key.modulus = asn1_read_bigint(&p, &remaining, &modulus_length);
    if (!key.modulus)
        return false;
    key.modulus_length = modulus_length;
    if (!ReadHeader(p, remaining, kTagInteger, length))
        return false;
    if (length > static_cast<uint32_t>(remaining)) {
        EndOfData("ASN.1 integer", __LINE__);
        return false;
    }
    if (!ReadNumber(p, remaining, static_cast<int32_t>(length), key.exponent))
        return false;
    // Bytes left after the exponent make the whole key invalid.
    return remaining == 0;
}

} // namespace vrexdrv::enc
