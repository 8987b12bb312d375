// Turns a text (the server's logon challenge) into a DES key, and the key object of the legacy
// logon.
//
// The text is only read: a caller may derive the key from the same challenge as often as it
// likes (a second logon on one connection still sees its challenge).
//
// Threads: any thread; stateless.
#pragma once

#include <cstdint>
#include <memory>

// Legacy logon key: length is always 8.
struct des_key {
    uint8_t length;
    uint8_t key[8];
};

// The fixed 24-byte default key table of the classic string-to-key routine; the first 16 bytes
// key the triple DES that folds the text in.
extern const uint8_t kDesDefaultKeyTable[24];

// Folds `text` (NUL-terminated, each character masked to 7 bits) 8 characters at a time into a
// key that starts as the table's first 8 bytes, encrypting it with two-key triple DES after each
// group and at least once. Parity bits are left as they come. The process-wide DES schedules are
// not touched.
void des_string_to_key(const char* text, uint8_t key[8]);

// A new key object from des_string_to_key of `text`; null when memory is short.
std::unique_ptr<des_key> des_make_key(const char* text);
