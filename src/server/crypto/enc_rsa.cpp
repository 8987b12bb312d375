// RSA key pairs as DER blobs: generation, import, copy-out and private-key decryption.
#include <sys/time.h>
#include <unistd.h>

#include <cstring>
#include <new>

#include "cipher/passwd_secret.h"
#include "common/gdebug.h"
#include "server/crypto/enc_table.h"
#include "server/crypto/vrex_enc.h"

namespace {

// Set by vrex_enc__seed once the library took the seed. Key generation seeds by itself only while
// this is false.
bool g_seeded = false;

// 65537 is 2^16 + 1, the usual public exponent for RSA.
constexpr unsigned long kPublicExponent = 65537;

// Frees an RSA object through the table when it goes out of scope.
struct RsaHolder {
    RSA* rsa = nullptr;
    ~RsaHolder() {
        if (rsa != nullptr && enc_fn.RSA_free != nullptr)
            enc_fn.RSA_free(rsa);
    }
};

// The same for a big number. Both holders accept null, so an early return needs no clean-up of its
// own.
struct BnHolder {
    BIGNUM* bn = nullptr;
    ~BnHolder() {
        if (bn != nullptr && enc_fn.BN_free != nullptr)
            enc_fn.BN_free(bn);
    }
};

// DER of one key of rsa into a new blob: 0, or -1 (reported).
int export_key(const RSA* rsa, int (*i2d)(const RSA*, unsigned char**), const char* name, EncBlobPtr* out) {
    // A null out means that the caller does not want this key, which counts as success.
    if (out == nullptr)
        return 0;
    // With a null target, i2d writes nothing and returns the length the encoding needs; the second
    // call below fills a blob of exactly that size.
    int n = i2d(rsa, nullptr);
    if (n <= 0) {
        enc_report(0, "vrex_enc__rsa_genkey", 3, name);
        return -1;
    }
    EncBlobPtr blob = EncBlob::make(n);
    if (!blob) {
        gdebug_printf('P', 0, "%s:%d: memory allocation failed (%d bytes)", "vrex_enc__rsa_genkey", 4, n);
        return -1;
    }
    // i2d moves the pointer it is given past the last byte written, so it gets a copy and the blob
    // keeps its start.
    unsigned char* p = blob->der();
    if (i2d(rsa, &p) != n) {
        enc_report(0, "vrex_enc__rsa_genkey", 5, name);
        return -1;
    }
    *out = std::move(blob);
    return 0;
}

// The private key of a blob, or null (reported for d2i_RSAPrivateKey).
RSA* parse_private(const EncBlob* blob, const char* op, int site) {
    // The library was not called here, so there is no error code to fetch and the line shows 0.
    if (blob == nullptr || enc_fn.d2i_RSAPrivateKey == nullptr) {
        gdebug_printf('P', 0, "%s:%d: %s failed (%lu)", op, site, "d2i_RSAPrivateKey", 0UL);
        return nullptr;
    }
    const unsigned char* p = blob->der();
    // The null first argument makes the library allocate a new RSA object. The caller owns it;
    // both callers put it in an RsaHolder at once.
    RSA* rsa = enc_fn.d2i_RSAPrivateKey(nullptr, &p, blob->length());
    if (rsa == nullptr)
        enc_report(0, op, site, "d2i_RSAPrivateKey");
    return rsa;
}

// Copies the bytes without parsing them, so malformed DER is noticed only when parse_private reads
// the blob. A length of 0 is accepted, even with a null der, and gives an empty blob. On failure
// *out keeps what it held.
int import_blob(EncBlobPtr* out, const void* der, int n, const char* op) {
    if (out == nullptr || n < 0 || (der == nullptr && n > 0))
        return -1;
    EncBlobPtr blob = EncBlob::make(n);
    if (!blob) {
        gdebug_printf('P', 0, "%s:%d: memory allocation failed (%d bytes)", op, 1, n);
        return -1;
    }
    if (n > 0)
        std::memcpy(blob->der(), der, static_cast<std::size_t>(n));
    *out = std::move(blob);
    return 0;
}

} // namespace

std::unique_ptr<EncBlob> EncBlob::make(int32_t n) {
    if (n < 0)
        return nullptr;
    std::unique_ptr<EncBlob> blob(new (std::nothrow) EncBlob);
    if (!blob)
        return nullptr;
    // An empty blob still gets one byte, so der() is not null for any blob that make returns.
    blob->der_.reset(new (std::nothrow) unsigned char[n > 0 ? n : 1]());
    if (!blob->der_)
        return nullptr;
    // The length is set only once the buffer exists, so the destructor does not wipe more than was
    // allocated.
    blob->length_ = n;
    return blob;
}

// The buffer is null when make failed to allocate it. Public keys are wiped just like private
// ones, as a blob does not know which it holds.
EncBlob::~EncBlob() {
    if (der_)
        passwd_wipe(der_.get(), static_cast<std::size_t>(length_), 0x55);
}

// Without a loaded library this does nothing and leaves g_seeded false, so the next key generation
// tries again.
void vrex_enc__seed() {
    if (enc_fn.RAND_seed == nullptr)
        return;
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    int64_t now = static_cast<int64_t>(tv.tv_sec) * 1000000 + tv.tv_usec;
    int32_t pid = static_cast<int32_t>(getpid());
    // Eight bytes of time in microseconds, then four bytes of process id: 8 + 4 = 12.
    unsigned char seed[12];
    std::memcpy(seed, &now, sizeof now);
    std::memcpy(seed + 8, &pid, sizeof pid);
    enc_fn.RAND_seed(seed, sizeof seed);
    g_seeded = true;
}

int vrex_enc__rsa_genkey(int bits, EncBlobPtr* private_key, EncBlobPtr* public_key) {
    // The two generators are optional entries of the function table, so one of them is enough; the
    // others named here must all be bound.
    if (enc_fn.RSA_free == nullptr || enc_fn.BN_free == nullptr || enc_fn.i2d_RSAPrivateKey == nullptr ||
        enc_fn.i2d_RSAPublicKey == nullptr || enc_fn.ERR_get_error == nullptr ||
        (enc_fn.RSA_generate_key_ex == nullptr && enc_fn.RSA_generate_key == nullptr)) {
        gdebug_printf('P', 0, "Failed to generate RSA key: reqired RSA crypto library methods not loaded");
        return -1;
    }
    RsaHolder rsa;
    BnHolder e;
    // The newer generator fills an RSA object made beforehand and takes the exponent as a big
    // number. The older one takes a plain integer and returns a new object. The holders free
    // whatever was made on every return path.
    if (enc_fn.RSA_generate_key_ex != nullptr) {
        if ((e.bn = enc_fn.BN_new()) == nullptr) {
            // Each failure has its own site number (1, 2 and 6 to 8 here, 3 to 5 in export_key),
            // which leads from a log line to the call that failed.
            enc_report(0, "vrex_enc__rsa_genkey", 1, "BN_new");
            return -1;
        }
        if ((rsa.rsa = enc_fn.RSA_new()) == nullptr) {
            enc_report(0, "vrex_enc__rsa_genkey", 2, "RSA_new");
            return -1;
        }
        if (enc_fn.BN_set_word(e.bn, kPublicExponent) != 1) {
            enc_report(0, "vrex_enc__rsa_genkey", 6, "BN_set_word");
            return -1;
        }
        if (!g_seeded)
            vrex_enc__seed();
        if (enc_fn.RSA_generate_key_ex(rsa.rsa, bits, e.bn, nullptr) != 1) {
            enc_report(0, "vrex_enc__rsa_genkey", 7, "RSA_generate_key_ex");
            return -1;
        }
    } else {
        if (!g_seeded)
            vrex_enc__seed();
        if ((rsa.rsa = enc_fn.RSA_generate_key(bits, kPublicExponent, nullptr, nullptr)) == nullptr) {
            enc_report(0, "vrex_enc__rsa_genkey", 8, "RSA_generate_key");
            return -1;
        }
    }
    // Both keys are exported into locals first: if the second export fails, neither of the
    // caller's pointers has changed.
    EncBlobPtr priv, pub;
    if (export_key(rsa.rsa, enc_fn.i2d_RSAPrivateKey, "i2d_RSAPrivateKey", private_key ? &priv : nullptr) !=
            0 ||
        export_key(rsa.rsa, enc_fn.i2d_RSAPublicKey, "i2d_RSAPublicKey", public_key ? &pub : nullptr) != 0)
        return -1;
    if (private_key != nullptr)
        *private_key = std::move(priv);
    if (public_key != nullptr)
        *public_key = std::move(pub);
    return 0;
}

// With a null dest only the length is returned, so a caller can ask for the size, allocate, and
// call again. A buffer that is too small gets -1 and is left untouched.
int vrex_enc__key_blob(const EncBlob* blob, void* dest, int size) {
    if (blob == nullptr)
        return -1;
    if (dest != nullptr) {
        if (size < blob->length())
            return -1;
        std::memcpy(dest, blob->der(), static_cast<std::size_t>(blob->length()));
    }
    return blob->length();
}

// Dropping the blob runs its destructor, which wipes the bytes. The caller's pointer is null
// afterwards, so a second call does no harm.
void vrex_enc__blob_free(EncBlobPtr* blob) {
    if (blob != nullptr)
        blob->reset();
}

int vrex_enc__rsa_private_import(EncBlobPtr* out, const void* der, int n) {
    return import_blob(out, der, n, "vrex_enc__rsa_private_import");
}

int vrex_enc__rsa_public_import(EncBlobPtr* out, const void* der, int n) {
    return import_blob(out, der, n, "vrex_enc__rsa_public_import");
}

// The longest plain text the key can carry: PKCS#1 v1.5 padding takes at least 11 bytes, so a
// 2048-bit key gives 256 - 11 = 245.
int vrex_enc__rsa_private_size(const EncBlob* private_key) {
    RsaHolder rsa;
    rsa.rsa = parse_private(private_key, "vrex_enc__rsa_private_size", 1);
    if (rsa.rsa == nullptr || enc_fn.RSA_size == nullptr)
        return -1;
    return enc_fn.RSA_size(rsa.rsa) - 11;
}

// dest comes without a size: the caller must provide at least vrex_enc__rsa_private_size bytes.
// The blob is parsed anew on each call, and no RSA object is kept between calls.
int vrex_enc__rsa_private_decrypt(const EncBlob* private_key, unsigned char* dest,
                                  const unsigned char* cipher, int n) {
    if (dest == nullptr || cipher == nullptr || n < 0)
        return -1;
    RsaHolder rsa;
    rsa.rsa = parse_private(private_key, "vrex_enc__rsa_private_decrypt", 1);
    if (rsa.rsa == nullptr || enc_fn.RSA_private_decrypt == nullptr || enc_fn.RSA_size == nullptr)
        return -1;
    // PKCS#1 v1.5 plain text is at most RSA_size - 11 bytes, which the library never exceeds.
    int plain = enc_fn.RSA_private_decrypt(n, cipher, dest, rsa.rsa, RSA_PKCS1_PADDING);
    // Only a negative result is a failure; 0 is a valid, empty plain text.
    if (plain < 0) {
        enc_report(0, "vrex_enc__rsa_private_decrypt", 2, "RSA_private_decrypt");
        return -1;
    }
    return plain;
}
