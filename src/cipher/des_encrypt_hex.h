// The password text of the legacy logon: DES in ECB mode with ANSI X9.23 padding, written as
// lower-case hexadecimal.
//
// Threads: any thread; stateless (the process-wide DES schedules are not touched).
#pragma once

#include <cstddef>
#include <memory>

#include "cipher/des_string_to_key.h"

// Encrypts `length` bytes of `data` under `key` and stores the NUL-terminated hexadecimal text in
// a new area in *out: 16 digits per 8-byte block, with a final block that holds the 0 to 7
// remaining bytes, zeros, and the pad count in its last byte (a whole block {0,...,0,8} when
// `length` is a multiple of 8). Returns the size of the area, ((length + 8) / 8) * 16 + 1, or -1
// when the key length is not 8, memory is short or the text would not fit an int; *out is then
// empty.
int des_encrypt_hex(const des_key* key, const void* data, size_t length, std::unique_ptr<char[]>* out);
