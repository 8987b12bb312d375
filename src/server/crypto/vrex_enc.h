// vrex_enc: the server's crypto layer for keys and ciphers. It binds OpenSSL 3 ("libcrypto.so.3",
// with its dependency "libssl.so.3") at run time by name, keeps its own table of function
// addresses and can unload the library again. Without the library (or with a required function
// missing) the layer is "not available": the server then runs without session encryption and
// without HTTPS. Callers never see OpenSSL types: RSA keys travel as DER blobs (PKCS#1), AES keys as
// key objects of this layer. All trace lines are letter P.
//
// Threads: vrex_enc__init, vrex_enc__unload and vrex_enc__cleanup run before and after the threads
// that use the layer; key generation and blobs belong to one thread (the listener's poll thread);
// one AES key object is used by one thread at a time.
#pragma once

#include <openssl/aes.h>

#include <cstdint>
#include <memory>

#include "common/ossl_lib.h"

// Library file names (the crypto library as everywhere in the product); the dependency text is a
// comma-separated list.
inline constexpr const char* VREX_ENC_LIBRARY = OSSL_CRYPTO_LIBRARY;
inline constexpr const char* VREX_ENC_DEPENDENCIES = "libssl.so.3";

// A key in DER form: length and bytes. The bytes are overwritten with 0x55 when the blob goes.
class EncBlob {
  public:
    // A blob of n bytes (zeroed), or null when n is negative or memory is short.
    static std::unique_ptr<EncBlob> make(int32_t n);
    ~EncBlob();
    EncBlob(const EncBlob&) = delete;
    EncBlob& operator=(const EncBlob&) = delete;

    int32_t length() const { return length_; }
    unsigned char* der() { return der_.get(); }
    const unsigned char* der() const { return der_.get(); }

  private:
    EncBlob() = default;
    int32_t length_ = 0;
    std::unique_ptr<unsigned char[]> der_;
};
using EncBlobPtr = std::unique_ptr<EncBlob>;

// AES key modes.
inline constexpr int32_t VREX_AES_ENCRYPT = 1;
inline constexpr int32_t VREX_AES_DECRYPT = 2;
inline constexpr int32_t VREX_AES_BOTH = 3;
inline constexpr int VREX_AES_BLOCK = 16;

// An AES key object: the schedules of its mode and one initial vector (zero at creation).
struct EncAesKey {
    int32_t mode;
    AES_KEY dec;
    AES_KEY enc;
    unsigned char iv[VREX_AES_BLOCK];
};
// Owner of a key object; it is wiped with 0x55 before its memory is released.
struct EncAesKeyDeleter {
    void operator()(EncAesKey* key) const;
};
using EncAesKeyPtr = std::unique_ptr<EncAesKey, EncAesKeyDeleter>;

// Loads the library: null, "" or "default" (any case) name VREX_ENC_LIBRARY; "none" (any case)
// loads nothing and returns 0 (the layer stays unavailable). 0 loaded, -1 not available (or the
// layer was initialised already).
int vrex_enc__init(const char* library);
// Releases everything when initialised; vrex_enc__init may then run again.
void vrex_enc__cleanup();
// True when initialised and a library is loaded.
bool vrex_enc__available();
// Puts vrex_enc__init(nullptr) off until the first vrex_enc__ready: a client handler whose session
// never encrypts then never loads the library (a dozen milliseconds of its start).
void vrex_enc__defer_init();
// vrex_enc__available, after running an init put off by vrex_enc__defer_init (once; its failure is
// logged as at start). Call it before the first use of the layer in a session.
bool vrex_enc__ready();
// Frees the libraries and clears the function table.
void vrex_enc__unload();
// Library version text, or null.
const char* vrex_enc__version();
// Seeds the random generator from the time and the process id.
void vrex_enc__seed();

// A new RSA key pair of bits bits (public exponent 65537). A null out pointer skips that key.
int vrex_enc__rsa_genkey(int bits, EncBlobPtr* private_key, EncBlobPtr* public_key);
// Copies the DER bytes to dest when size is at least the blob's length; returns the length, or -1
// (nothing copied) when dest is too small. A null dest only tells the length.
int vrex_enc__key_blob(const EncBlob* blob, void* dest, int size);
// Releases the blob (wiping it) and sets the pointer to null.
void vrex_enc__blob_free(EncBlobPtr* blob);
// Copies n DER bytes into a new blob: 0, or -1 (memory, or a negative length).
int vrex_enc__rsa_private_import(EncBlobPtr* out, const void* der, int n);
int vrex_enc__rsa_public_import(EncBlobPtr* out, const void* der, int n);
// Largest plain text of one block (RSA size - 11), or -1 when the blob does not parse.
int vrex_enc__rsa_private_size(const EncBlob* private_key);
// Decrypts one PKCS#1 v1.5 block into dest (room for vrex_enc__rsa_private_size bytes): the plain
// length, or -1.
int vrex_enc__rsa_private_decrypt(const EncBlob* private_key, unsigned char* dest,
                                  const unsigned char* cipher, int n);

// A key object for n key bytes (16, 24 or 32) and mode VREX_AES_*, or null.
EncAesKeyPtr vrex_enc__aes_key(const unsigned char* bytes, int n, int32_t mode);
// Encrypts (encrypt nonzero) or decrypts *len bytes at data in place; size is the room at data.
// With padding, encryption appends 1 to 16 pad bytes, decryption checks every pad byte and removes
// them, and the initial vector goes back to zero after the call. Returns 0, or -1 with *len
// unchanged (a length above size, a length that is no whole number of blocks where one is needed,
// a mode without the direction, no room for the padding, a bad padding, no library).
int vrex_enc__aes_cbc(EncAesKey* key, int encrypt, unsigned char* data, int* len, int size, int padding);
// Overwrites the object with 0x55 (null is ignored); the owner frees it.
void vrex_enc__aes_key_wipe(EncAesKey* key);
