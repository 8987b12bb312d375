// String-to-key for the legacy logon.

#include "cipher/des_string_to_key.h"

#include <cstring>
#include <new>

#include "cipher/des.h"

// A text becomes a key by XORing it, 8 characters at a time, into a running value that triple DES
// encrypts after each group; the table supplies both the starting value and the key for that
// encryption.
const uint8_t kDesDefaultKeyTable[24] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                                         0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10,
                                         0x89, 0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45, 0x67};

void des_string_to_key(const char* text, uint8_t key[8]) {
    Des3Schedules schedules;
    des3_make_schedules2(kDesDefaultKeyTable, DES_ENCRYPT, &schedules);
    std::memcpy(key, kDesDefaultKeyTable, 8);
    const char* p = text != nullptr ? text : "";
    do {
        // A short last group changes only the front bytes: 10 characters give one group of 8, then
        // one that touches bytes 0 and 1 before the whole key is encrypted again.
        for (int i = 0; i < 8 && *p != '\0'; ++i, ++p)
            key[i] ^= static_cast<uint8_t>(*p) & 0x7Fu;
        des3_ecb(key, key, schedules);
    } while (*p != '\0');
}

std::unique_ptr<des_key> des_make_key(const char* text) {
    std::unique_ptr<des_key> k(new (std::nothrow) des_key);
    if (!k)
        return nullptr;
    k->length = 8;
    des_string_to_key(text, k->key);
    return k;
}
