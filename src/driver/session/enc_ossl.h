// The functions of the crypto library the driver's encryption layer calls, bound by name once,
// and the trace line for a refusal of one of them.
//
// Threads: any; the table is bound once and then only read.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vrexdrv::enc {

struct OsslRsa {
    void* (*rsa_new)();
    void (*rsa_free)(void* rsa);
    int (*rsa_set0_key)(void* rsa, void* n, void* e, void* d);
    int (*rsa_size)(const void* rsa);
    int (*rsa_public_encrypt)(int flen, const unsigned char* from, unsigned char* to, void* rsa, int padding);
    void* (*bn_bin2bn)(const unsigned char* s, int len, void* ret);
    void (*bn_free)(void* bn);
    int (*rand_bytes)(unsigned char* buf, int num);
    unsigned long (*err_get_error)();
    void (*err_error_string_n)(unsigned long e, char* buf, size_t len);
};

// The bound table, or null when the library or a name is missing.
const OsslRsa* ossl_rsa();

// "%s:%d: crypto library procedure %s returned error code %u: %s" (P0) with the library's
// oldest queued error, which it takes off the queue (the rest is cleared).
void ProviderError(const char* operation, int line, const char* procedure);

} // namespace vrexdrv::enc
