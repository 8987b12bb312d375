// What a logon sends in place of the password: the DES password text of the legacy logon, and the
// challenge response of the salted logon (a derived key from the server's logon form, then an MD5
// digest over that key and the connection's challenge). The stand-in server checks logons with
// the same computations.
//
// Threads: any (stateless).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// Longest challenge the legacy logon accepts.
inline constexpr std::size_t IDB_LEGACY_CHALLENGE_MAX = 64;

// Size of the salted logon's challenge response.
inline constexpr std::size_t IDB_LOGON_RESPONSE_SIZE = 16;
// Largest derived key (PBKDF2-HMAC-SHA1 with 20 bytes).
inline constexpr std::size_t IDB_LOGON_KEY_MAX = 20;

// Logon forms of the 3/30 reply.
inline constexpr std::size_t IDB_LOGON_FORM_PBKDF2_SIZE = 14; // {1, 20, salt[8], u32 count big-endian}
inline constexpr std::size_t IDB_LOGON_SALT_SIZE = 8;
// The iteration count comes from the peer; larger counts are refused as an unsupported form
// rather than letting a server keep the client busy for hours.
inline constexpr uint32_t IDB_LOGON_ITERATIONS_MAX = 10000000;

// The legacy logon's password text: DES-ECB under the string-to-key of the challenge, lower-case
// hexadecimal. Returns 0 and the text in *hex, or -1 when the challenge is longer than 64
// characters or a key or the text cannot be made.
int idb__legacy_cipher(const char* challenge, const char* password, std::unique_ptr<char[]>* hex);

// Outcome of reading a logon form.
enum class LogonForm { kNone, kMd5, kPbkdf2, kUnsupported };

// Classifies a logon form object: empty, the one byte 0, or 14 bytes starting with 1 and 20 and
// an iteration count of at most IDB_LOGON_ITERATIONS_MAX.
LogonForm idb__logon_form_kind(const uint8_t* form, std::size_t size);

// The derived key of a form that is kMd5 or kPbkdf2: MD5 of the password (16 bytes) or
// PBKDF2-HMAC-SHA1 of the password with the form's salt and iteration count (20 bytes). Returns
// the key length, or -1 for any other form. The caller wipes the key.
int idb__logon_derive_key(const uint8_t* form, std::size_t size, const char* password,
                          uint8_t key[IDB_LOGON_KEY_MAX]);

// The challenge response: MD5 of the derived key followed by the challenge text (no terminator).
void idb__logon_response(const uint8_t* key, std::size_t key_len, const char* challenge,
                         uint8_t out[IDB_LOGON_RESPONSE_SIZE]);
