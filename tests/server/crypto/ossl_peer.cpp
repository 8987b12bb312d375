// Test-side OpenSSL: EVP keys, a self-signed certificate and a blocking TLS client.
#include "server/crypto/ossl_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

namespace vrex_test {

namespace {

struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

// OpenSSL allocates the key and the returned Pkey owns it; null means the input was not accepted.
// The d2i calls move p past the bytes they consumed, so a valid 1190-byte key inside a 1191-byte
// vector leaves p one short of the end and is refused.
Pkey parse(const Der& der, bool is_private) {
    const unsigned char* p = der.data();
    long n = static_cast<long>(der.size());
    EVP_PKEY* k = is_private ? d2i_PrivateKey(EVP_PKEY_RSA, nullptr, &p, n)
                             : d2i_PublicKey(EVP_PKEY_RSA, nullptr, &p, n);
    // The whole DER must be the key.
    if (k != nullptr && p != der.data() + der.size()) {
        // k is still a raw pointer here; Pkey takes ownership only at the return, so a rejected
        // key has to be freed by hand.
        EVP_PKEY_free(k);
        k = nullptr;
    }
    return Pkey(k);
}

} // namespace

int rsa_private_der_bits(const Der& der) {
    Pkey k = parse(der, true);
    return k ? EVP_PKEY_get_bits(k.get()) : -1;
}

int rsa_public_der_bits(const Der& der) {
    Pkey k = parse(der, false);
    return k ? EVP_PKEY_get_bits(k.get()) : -1;
}

Der rsa_public_encrypt(const Der& public_der, const std::string& plain) {
    Pkey k = parse(public_der, false);
    if (!k)
        return {};
    std::unique_ptr<EVP_PKEY_CTX, void (*)(EVP_PKEY_CTX*)> ctx(EVP_PKEY_CTX_new(k.get(), nullptr),
                                                               EVP_PKEY_CTX_free);
    std::size_t out_len = 0;
    // The padding can be set only once encrypt_init has chosen the operation. The call with a null
    // output just asks for the buffer size. Padding costs at least 11 bytes, so a 2048-bit key
    // (256 bytes) takes at most 245 bytes of plain; more ends in an empty result.
    if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1 ||
        EVP_PKEY_encrypt(ctx.get(), nullptr, &out_len, reinterpret_cast<const unsigned char*>(plain.data()),
                         plain.size()) != 1)
        return {};
    Der out(out_len);
    if (EVP_PKEY_encrypt(ctx.get(), out.data(), &out_len,
                         reinterpret_cast<const unsigned char*>(plain.data()), plain.size()) != 1)
        return {};
    // The second call replaced the capacity in out_len with the number of bytes it wrote.
    out.resize(out_len);
    return out;
}

bool make_self_signed(const std::string& cert_path, const std::string& key_path) {
    Pkey key(EVP_RSA_gen(2048));
    std::unique_ptr<X509, void (*)(X509*)> cert(X509_new(), X509_free);
    if (!key || !cert)
        return false;
    // The version field counts from zero, so 2 means X.509 v3.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24L * 3600);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"),
                               -1, -1, 0);
    // Issuer equal to subject makes the certificate self-issued. Each field must be set before
    // X509_sign, because the signature covers them.
    X509_set_issuer_name(cert.get(), name);
    if (X509_sign(cert.get(), key.get(), EVP_sha256()) == 0)
        return false;
    std::FILE* c = std::fopen(cert_path.c_str(), "w");
    std::FILE* k = std::fopen(key_path.c_str(), "w");
    // Both files are already open for writing here, so a false result can leave an empty or
    // partial file behind. The null cipher stores the key without a passphrase.
    bool ok = c != nullptr && k != nullptr && PEM_write_X509(c, cert.get()) == 1 &&
              PEM_write_PrivateKey(k, key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1;
    if (c != nullptr)
        std::fclose(c);
    if (k != nullptr)
        std::fclose(k);
    return ok;
}

TlsClientResult tls_client(int port, const std::string& request, std::size_t answer_size) {
    TlsClientResult result;
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        if (fd >= 0)
            close(fd);
        return result;
    }
    std::unique_ptr<SSL_CTX, void (*)(SSL_CTX*)> ctx(SSL_CTX_new(TLS_client_method()), SSL_CTX_free);
    std::unique_ptr<SSL, void (*)(SSL*)> ssl(ctx ? SSL_new(ctx.get()) : nullptr, SSL_free);
    // SSL_connect blocks until the server answers, so the accepting side has to run in another
    // thread.
    if (ssl && SSL_set_fd(ssl.get(), fd) == 1 && SSL_connect(ssl.get()) == 1) {
        result.handshake = true;
        SSL_write(ssl.get(), request.data(), static_cast<int>(request.size()));
        char buf[256];
        int n;
        // The size is tested before each read, so the client does not block waiting for bytes
        // beyond answer_size. One read can append up to 256 bytes, so the answer may end up longer
        // than answer_size.
        while (result.answer.size() < answer_size && (n = SSL_read(ssl.get(), buf, sizeof buf)) > 0)
            result.answer.append(buf, static_cast<std::size_t>(n));
        SSL_shutdown(ssl.get());
    }
    // SSL_set_fd does not hand the descriptor over, so SSL_free leaves it open and it is closed
    // here.
    close(fd);
    return result;
}

} // namespace vrex_test
