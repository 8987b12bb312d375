// The other side of the crypto layer's tests, written directly against OpenSSL: parsing the DER
// keys the layer makes, encrypting to its public key, a self-signed certificate, and a TLS client.
// One test thread at a time.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vrex_test {

using Der = std::vector<unsigned char>;

// Bits of a PKCS#1 RSA private or public key, or -1 when OpenSSL does not parse it.
int rsa_private_der_bits(const Der& der);
int rsa_public_der_bits(const Der& der);

// plain encrypted with PKCS#1 v1.5 padding to a PKCS#1 public key (empty on failure).
Der rsa_public_encrypt(const Der& public_der, const std::string& plain);

// Writes a new 2048-bit key (PEM, PKCS#8) and a self-signed certificate for "localhost" (PEM).
bool make_self_signed(const std::string& cert_path, const std::string& key_path);

// Outcome of one TLS client run.
struct TlsClientResult {
    bool handshake = false;
    std::string answer; // what arrived until the server closed or ended TLS
};

// Connects to 127.0.0.1:port, completes the handshake (no certificate check), sends request,
// reads until answer_size bytes or the server's end arrived, then ends TLS (close_notify) and closes.
TlsClientResult tls_client(int port, const std::string& request, std::size_t answer_size);

} // namespace vrex_test
