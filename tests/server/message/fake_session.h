// A session for the framing steps without a socket or real keys: requests come from bytes the test
// wrote, replies are captured, and the secure operations use a stand-in cipher with the sizes of
// the real one (each byte XORed with the key's first byte, 1 to 16 padding bytes of the pad count),
// so the frame layouts and the order of the key, decryption and encryption steps can be checked.
// Thread rule: not shared; one test thread drives each FakeSession.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "support/bytes.h"

namespace server_test {

class FakeSession {
  public:
    vrex_test::Bytes input;
    size_t pos = 0;
    vrex_test::Bytes output;
    std::vector<std::string> events; // "recv <n> <dump>", "key", "decrypt", "encrypt", "put-key"
    vrex_test::Bytes key;            // the current session key, empty for none
    vrex_test::Bytes publicKeyBlock; // put in front of the next reply once, when not empty
    bool sendFails = false;

    int Recv(void* buf, int n, int dump) {
        events.push_back("recv " + std::to_string(n) + " " + std::to_string(dump));
        if (input.size() - pos < static_cast<size_t>(n)) {
            pos = input.size();
            return 4;
        }
        std::memcpy(buf, input.data() + pos, static_cast<size_t>(n));
        pos += static_cast<size_t>(n);
        return 1;
    }
    int Send(const void* buf, int n) {
        if (sendFails)
            return 0;
        const auto* b = static_cast<const uint8_t*>(buf);
        output.assign(b, b + n);
        return 1;
    }
    // A block whose first byte is 0xEE does not decrypt.
    int SetSessionKey(const unsigned char* block, int k) {
        events.push_back("key");
        key.clear();
        if (k <= 0 || block[0] == 0xEE)
            return -1;
        key.assign(block, block + k);
        return 0;
    }
    static int EncryptedSize(int n) { return (n & ~15) + 16; }
    int DecryptMessage(unsigned char* buf, int n, int size) {
        events.push_back("decrypt");
        if (key.empty())
            return -1;
        for (int i = 0; i < size; ++i)
            buf[i] ^= key[0];
        const int pad = buf[size - 1];
        return pad >= 1 && pad <= 16 && size - pad == n ? 0 : -1;
    }
    int EncryptMessage(unsigned char* buf, int n, int size) {
        events.push_back("encrypt");
        if (key.empty())
            return -1;
        std::fill(buf + n, buf + size, static_cast<unsigned char>(size - n));
        for (int i = 0; i < size; ++i)
            buf[i] ^= key[0];
        return 0;
    }
    int PublicKeyBlockSize() { return static_cast<int>(publicKeyBlock.size()); }
    int PutPublicKey(unsigned char* dest, int b) {
        events.push_back("put-key");
        std::memcpy(dest, publicKeyBlock.data(), static_cast<size_t>(b));
        publicKeyBlock.clear();
        return 0;
    }

    // The stand-in cipher applied to plain bytes, as the client would send them.
    static vrex_test::Bytes Encrypt(vrex_test::Bytes plain, uint8_t keyByte) {
        const size_t size = (plain.size() & ~size_t{15}) + 16;
        const auto pad = static_cast<uint8_t>(size - plain.size());
        plain.resize(size, pad);
        for (auto& b : plain)
            b ^= keyByte;
        return plain;
    }
};

} // namespace server_test
