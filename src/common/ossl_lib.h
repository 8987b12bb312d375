// Run-time binding of the OpenSSL crypto library.
//
// The programs load libcrypto by file name when they first need it, so they start and work
// (without the crypto features) on machines where it is missing. Functions are bound by name;
// the OpenSSL headers are used only for types and constants.
//
// Threads: any. The library is loaded once (the first caller does it); the handle then stays
// for the life of the process.
#pragma once

// File name tried by ossl_crypto_load.
inline constexpr const char* OSSL_CRYPTO_LIBRARY = "libcrypto.so.3";

// Loads the crypto library once. Returns 0 when it is available, -1 when it could not be loaded
// (the reason is traced under letter X at level 0, once).
int ossl_crypto_load();

// Address of the named function of the crypto library, or null when the library is not loaded
// or lacks the name.
void* ossl_crypto_symbol(const char* name);
