// The two AES-256 password keys.
//
// Key 1 protects the encrypted password form ("$b1|..."). It is a setting: the environment
// variable ZV_DBKEYFILE may name a file that holds the key as 64 hexadecimal digits (white space
// around them is allowed); without the variable a built-in default is used. A named file that
// cannot be read or holds anything else is an error, never a silent fall-back to the default.
// Key 0 is built in. The key bytes are built at run time into the caller's area, which the caller
// overwrites when done.
//
// Threads: any (reads the environment and the key file on every call).
#pragma once

inline constexpr int ZV__AES_KEYSIZE = 32;

// Environment variable naming the key file of key 1.
inline constexpr const char* ZV_DBKEYFILE = "ZV_DBKEYFILE";

// Fills out with the key of the index (0 or 1). Returns 0, or -1: an index other than 0 or 1
// writes "encryption key not available\n" to the standard error stream; a bad key file is traced
// under letter P at level 0. out is wiped on failure.
int zv__aes_key_bytes(int index, unsigned char out[ZV__AES_KEYSIZE]);
// As zv__aes_key_bytes, but nothing is traced or written: on failure why (size bytes, size > 0)
// says what is wrong, a key file by its path.
int zv__aes_key_bytes_quiet(int index, unsigned char out[ZV__AES_KEYSIZE], char* why, int size);
