// PBKDF2 with HMAC-SHA1 (RFC 8018): the derived key of the salted database logon.
//
// Threads: any thread; stateless.
#pragma once

#include <cstddef>
#include <cstdint>

// Derives `derived_length` bytes into `out` from the password and salt. An iteration count of 0
// is taken as 1 (a single HMAC per block), the least the definition allows.
void pbkdf2_hmac_sha1(const void* password, size_t password_length, const void* salt, size_t salt_length,
                      uint32_t iterations, size_t derived_length, uint8_t* out);
