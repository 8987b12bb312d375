// The crypto layer's table of OpenSSL functions (bound by name at run time) and its error-report
// lines. Private to src/server/crypto.
//
// Threads: the table is written only by vrex_enc__init and vrex_enc__unload, before and after the
// threads that read it.
#pragma once

#include <openssl/aes.h>
#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/ssl.h>

#include <cstddef>
#include <cstdint>

// OpenSSL 3 keeps some old names as macros over the new calls; the table binds the names
// themselves, so the macros must not rewrite its members.
#undef SSLeay_version
#undef ERR_free_strings
#undef EVP_cleanup
#undef SSL_library_init
#undef SSL_load_error_strings
#undef SSLv23_server_method

struct EncFunctions {
    // Required.
    unsigned long (*ERR_get_error)();
    void (*ERR_error_string_n)(unsigned long e, char* buf, std::size_t len);
    void (*RAND_seed)(const void* buf, int num);
    int (*RAND_bytes)(unsigned char* buf, int num);
    int (*RAND_pseudo_bytes)(unsigned char* buf, int num);
    int (*AES_set_encrypt_key)(const unsigned char* key, int bits, AES_KEY* schedule);
    int (*AES_set_decrypt_key)(const unsigned char* key, int bits, AES_KEY* schedule);
    void (*AES_encrypt)(const unsigned char* in, unsigned char* out, const AES_KEY* key);
    void (*AES_decrypt)(const unsigned char* in, unsigned char* out, const AES_KEY* key);
    void (*AES_cbc_encrypt)(const unsigned char* in, unsigned char* out, std::size_t length,
                            const AES_KEY* key, unsigned char* ivec, int enc);
    RSA* (*RSA_new)();
    int (*RSA_size)(const RSA* rsa);
    void (*RSA_free)(RSA* rsa);
    int (*RSA_public_encrypt)(int flen, const unsigned char* from, unsigned char* to, RSA* rsa, int padding);
    int (*RSA_private_decrypt)(int flen, const unsigned char* from, unsigned char* to, RSA* rsa, int padding);
    int (*i2d_RSAPublicKey)(const RSA* rsa, unsigned char** out);
    RSA* (*d2i_RSAPublicKey)(RSA** rsa, const unsigned char** in, long len);
    int (*i2d_RSAPrivateKey)(const RSA* rsa, unsigned char** out);
    RSA* (*d2i_RSAPrivateKey)(RSA** rsa, const unsigned char** in, long len);
    BIGNUM* (*BN_new)();
    int (*BN_set_word)(BIGNUM* bn, BN_ULONG w);
    void (*BN_free)(BIGNUM* bn);
    int (*SSL_get_error)(const SSL* ssl, int ret);
    SSL_CTX* (*SSL_CTX_new)(const SSL_METHOD* method);
    void (*SSL_CTX_free)(SSL_CTX* ctx);
    long (*SSL_CTX_ctrl)(SSL_CTX* ctx, int cmd, long larg, void* parg);
    int (*SSL_CTX_use_certificate_chain_file)(SSL_CTX* ctx, const char* file);
    int (*SSL_CTX_use_PrivateKey_file)(SSL_CTX* ctx, const char* file, int type);
    SSL* (*SSL_new)(SSL_CTX* ctx);
    void (*SSL_free)(SSL* ssl);
    int (*SSL_set_fd)(SSL* ssl, int fd);
    int (*SSL_accept)(SSL* ssl);
    int (*SSL_pending)(const SSL* ssl);
    int (*SSL_read)(SSL* ssl, void* buf, int num);
    int (*SSL_write)(SSL* ssl, const void* buf, int num);
    // Optional.
    const char* (*SSLeay_version)(int type);
    const char* (*OpenSSL_version)(int type);
    void (*ERR_free_strings)();
    void (*EVP_cleanup)();
    int (*RSA_generate_key_ex)(RSA* rsa, int bits, BIGNUM* e, BN_GENCB* cb);
    RSA* (*RSA_generate_key)(int bits, unsigned long e, void (*callback)(int, int, void*), void* cb_arg);
    int (*OPENSSL_init_ssl)(uint64_t opts, const OPENSSL_INIT_SETTINGS* settings);
    int (*SSL_library_init)();
    void (*SSL_load_error_strings)();
    const SSL_METHOD* (*TLS_server_method)();
    const SSL_METHOD* (*SSLv23_server_method)();
};

// The bound functions; every slot is null while the library is not loaded.
extern EncFunctions enc_fn;

// Reports the queued library errors of a failed call at the given level: "%s:%d: %s %s" for each
// (operation, call site number, library function, error text), or "%s:%d: %s failed (%lu)" when the
// queue is empty. Empties the queue.
void enc_report(int level, const char* op, int site, const char* function);
// The same with the first queued error already taken from the queue (0: the queue was empty).
void enc_report_from(int level, const char* op, int site, const char* function, unsigned long first);

// Empties the library's error queue without a report.
void enc_clear_errors();

// A memory failure of a small internal block: traced, then the process ends (the layer cannot go
// on without it).
[[noreturn]] void enc_panic_memory(const char* op, int site);
