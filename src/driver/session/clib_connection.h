// ClibConnection: the driver's end of one TCP session with the server. It starts the network
// layer, opens the connection, sends and receives exact byte counts, owns the one message buffer
// in which the session's requests are built and its replies read, and holds the session's keys
// (the server's RSA public key and the current AES session key). The message exchange frames each
// request and reply over these operations; the login handshake uses Send and Receive directly.
//
// A request may be sent ahead of need (the next batch of a result) with its reply left owed: every
// later exchange, and the closing of the socket, settles the owed reply first, so replies are read
// in the order of their requests.
//
// Threads: none of its own. A ClibConnection belongs to one connection and is used only under that
// connection's call lock, so one request and its reply never interleave with another.
#pragma once

#include <cstdint>
#include <memory>

#include "common/tcputil.h"

namespace vrexdrv {

// The session-encryption layer's key objects (defined with that layer).
struct EncRsaKey;
struct EncAesKey;

// The reader of a reply owed on the session; Settle reads (or fails to read) it and keeps it.
class OwedReply {
  public:
    virtual void Settle() = 0;

  protected:
    ~OwedReply() = default;
};

class ClibConnection {
  public:
    enum State : int32_t { So_None = 0, So_Started = 1, So_Failed = 2 };
    static constexpr int kInvalidSocket = -1;

    ClibConnection();
    ~ClibConnection();
    ClibConnection(const ClibConnection&) = delete;
    ClibConnection& operator=(const ClibConnection&) = delete;

    // 1 connected, 0 failed (failure, when given, says where and why). A new connection starts
    // plain. timeout_seconds bounds the TCP connect over every address of the server's name (0: no
    // bound).
    int InitiateConnection(const char* server, const char* service, uint32_t timeout_seconds = 0,
                           NetConnectFailure* failure = nullptr);
    // Closes the socket when one is open; always 1.
    int ReleaseConnection();
    // 1 all n bytes sent, 0 failed. dump chooses the traced (hex dump) form.
    int Send(const void* data, int32_t n, bool dump);
    // While set, Send holds its bytes back to leave with the next Send's in one call (the
    // outbox): set it for every request of a burst but the last, and clear it before the last.
    // Receive sends what is held first, so no reply is awaited for a request not sent.
    void SetSendMore(bool on) { sendMore = on; }
    bool SendMore() const { return sendMore; }
    // Sends at once what sends made with SetSendMore held back; 1, or 0 failed.
    int PushSends();
    // 1 exactly n bytes received, 0 failed or end of stream.
    int Receive(void* destination, int32_t n, bool dump);
    // 1 when buffer holds at least n bytes (the old content is not kept), 0 when it could not be
    // allocated (no buffer is left then).
    int ReserveBuffer(int32_t n);
    // Bounds each later Receive to the given seconds (0: no bound); 1 set, 0 no socket or refused.
    int SetReceiveTimeout(int32_t seconds);
    // The process's [Config] UseKeepAlive as the first object read it (-1 before).
    static int32_t KeepAliveSetting();

    // Makes owner the reader of the replies to the requests it has sent (it may owe several, read in
    // order); one owner at a time.
    void OweReply(OwedReply* owner) { owedReply = owner; }
    // Forgets owner's owed reply without reading it (owner has read it itself).
    void ForgetOwedReply(const OwedReply* owner) {
        if (owedReply == owner)
            owedReply = nullptr;
    }
    // Reads the owed reply, when there is one, before the session is used for anything else.
    void SettleOwedReply() {
        if (OwedReply* owner = owedReply) {
            owedReply = nullptr;
            owner->Settle();
        }
    }
    bool OwesReply(const OwedReply* owner) const { return owedReply == owner; }

    bool IsSecure() const;
    // Size of the RSA block the next request must carry, 0 when none is due.
    int32_t SessionKeyBlockSize() const;
    // Makes a new AES session key and writes it RSA-encrypted to destination (SessionKeyBlockSize
    // bytes); 0, or -1 on failure.
    int MakeSessionKey(uint8_t* destination);
    // (n with its low four bits cleared) + 16.
    int32_t EncryptedSize(int32_t n) const;
    // Encrypts n body bytes in place into EncryptedSize(n) bytes of capacity; 0, or -1 on failure.
    int Encrypt(uint8_t* data, int32_t n, int32_t capacity);
    // Decrypts received ciphertext bytes in place; 0 when they give exactly n plain bytes, else -1.
    int Decrypt(uint8_t* data, int32_t n, int32_t received);
    // Installs the key block of a reply (16-bit key bits, then the DER public key); 0, or -1.
    int SetRsaPublicKey(const uint8_t* block, uint16_t size);

    int socketDescriptor = kInvalidSocket;
    int32_t state = So_None;
    std::unique_ptr<uint8_t[]> buffer;
    int32_t bufferSize = 0;
    EncRsaKey* encRsaPublicKey = nullptr;
    std::unique_ptr<EncAesKey> encSessionKey;
    int32_t gotNewRsaPublicKey = 0;
    uint16_t sessionKeyBits = 128;
    OwedReply* owedReply = nullptr;
    bool sendMore = false;
    // Requests held back by SetSendMore: a burst of read-ahead requests is a few dozen bytes each.
    static constexpr size_t kHeldRequests = 4096;
    NetOutbox outbox{kHeldRequests};
    // The replies read ahead from the socket (see NetInbox); every Receive takes its bytes from
    // here first. Made with the first connection; without it, Receive reads the socket directly.
    std::unique_ptr<NetInbox> inbox;
};

} // namespace vrexdrv
