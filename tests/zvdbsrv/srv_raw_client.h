// A bare TCP client for zvdbsrv tests: sends bytes written out by the test and reads reply
// frames, without the client library, so the server's bytes are checked independently.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

class RawClient {
  public:
    explicit RawClient(int port);
    ~RawClient();
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connected() const { return fd_ >= 0; }
    bool send(const Bytes& bytes);
    // One whole frame (prefix included), or empty at end of stream or after the guard time.
    Bytes read_frame(int guard_ms = 10000);
    // True when the server closed the connection (end of stream) within the guard time.
    bool closed_by_peer(int guard_ms = 10000);
    // Sends the standard handshake request and reads the reply: true when one came.
    bool handshake();

  private:
    bool read_exact(uint8_t* p, size_t n, int guard_ms);
    int fd_ = -1;
};

// A frame as it goes on the wire: big-endian length prefix, then the body.
Bytes frame(const Bytes& body);

// The little-endian 32-bit word at offset at of b (the caller checks the size).
uint32_t le32_at(const Bytes& b, size_t at);

// The standard handshake request of the client library (user "tester").
Bytes handshake_request();
