// Client: one driver connection from the opening handshake to its end. It owns the socket's
// session state (byte order and character tables, the secure-session keys, the SqlServer that the
// message handlers receive), performs the A03 or legacy A02 handshake, and offers the framing
// layer its receive, send, encrypt and decrypt operations.
//
// Threads: a session runs on one thread and is the only session of its process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/tcputil.h"
#include "server/crypto/vrex_enc.h"
#include "server/proto/codec.h"
#include "server/session/login_deadline.h"
#include "server/session/sql_server.h"

// Growable byte buffer of the A03 reply and refusal; the capacity grows to the next multiple of
// 256 above the length needed.
struct HandshakeBuffer {
    std::unique_ptr<uint8_t[]> data;
    size_t capacity = 0;
    size_t length = 0;
};

struct A03Options; // the items an A03 handshake collected (client_a03.cpp)

// Tag of Client's second constructor: members only, no session (a caller that drives the steps).
struct ClientStepsOnly {};

class Client {
  public:
    // Runs the whole session on the connected socket and returns when it is over; Result() then
    // tells 0 (the client closed or disconnected) or -1 (a failure). The caller closes the socket.
    Client(int socket, const char* peer_address, const char* peer_name, uint32_t peer_port);
    // Builds the members with their initial values and runs nothing.
    Client(int socket, const char* peer_address, const char* peer_name, uint32_t peer_port, ClientStepsOnly);
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    int Result() const { return result_; }

    // Exactly n bytes: 1 all arrived, 4 the peer closed the connection, 0 any other error. dump
    // nonzero lets the bytes be hex-dumped into the trace.
    int Recv(void* buffer, int n, int dump);
    // 1 sent (or held back to go out with the replies to requests that already arrived), 0 failed.
    int Send(const void* buffer, int n);
    // Sends the replies held back: false when that failed.
    bool FlushReplies();
    // Where a reply frame of n bytes is to be built when it is to be held back with others (further
    // requests are here, or replies are held already), or null when it is to go through Send.
    uint8_t* HeldReplySpace(int n);
    // Keeps the n bytes built at HeldReplySpace among the held replies; they all go out when no
    // further request is here. 1, or 0 when that send failed.
    int KeepHeldReply(int n);
    // Size of the encrypted form of an n-byte payload: n with its low four bits cleared, plus 16.
    static int EncryptedSize(int n) { return (n & ~15) + 16; }
    // Decrypts size bytes in place: 0 when the plain text is exactly n bytes, else -1.
    int DecryptMessage(unsigned char* buffer, int n, int size);
    // Encrypts the n-byte payload in place to size (= EncryptedSize(n)) bytes: 0, or -1.
    int EncryptMessage(unsigned char* buffer, int n, int size);
    // 0, or the size of the public key block due in front of the next secure reply (the listener
    // renewed its pair since the session took one).
    int PublicKeyBlockSize();
    // Writes that block (key size in bits in the client's order, then the public key's DER): 0,
    // or -1.
    int PutPublicKey(unsigned char* destination, int size);
    // Replaces the session key with the one in a k-byte RSA block: 0, or -1 (the session then has
    // no key).
    int SetSessionKey(const unsigned char* block, int k);
    // Switches the log for the current data source and writes the startup line once.
    void LogStartup();
    // The session has logged in: the handshake and login deadline and the time-out of database
    // calls during a login no longer apply.
    void LoginDone() {
        if (loginLimits_)
            EndLoginLimits();
    }

    // The handshakes, after the two opening bytes (revision is the second one). A03 sends its own
    // reply or refusal: 0 when the reply went out, -1 otherwise. A02 returns the status that the
    // session sends.
    int Initialize_A03(uint8_t byte_order, uint8_t revision);
    int Initialize_A02(uint8_t byte_order, uint8_t revision);
    // Reads one A03 item into value (NUL-terminated); *tag gets its tag byte. 0, or -1 (traced).
    int A03_ReadOption(HandshakeBuffer& value, int* tag);
    // Sends the refusal with text in place of the reply: 0 sent, -1 not.
    int A03_SendError(const char* text);
    // Makes room for need bytes in the buffer: 0, or -1 (traced).
    int A03_MakeBuf(HandshakeBuffer& buffer, size_t need);

    // Sets the codec's tables for a client character set ("ISO8859-1" or "HPROMAN8", any case):
    // 0, or -1 refused.
    static int SetCharset(ClientCodec& codec, const char* name);

    // Members, in the order of a session's state.
    std::string peerName;
    std::string peerAddress;
    uint32_t peerPort = 0;
    int initialising = 1;
    int socket = -1;
    ClientCodec codec;
    int startupLogged = 0;
    int a03 = 0;
    int secure = 0;
    uint32_t keyGeneration = 0;
    EncBlobPtr privateKey;
    EncBlobPtr encRsaPublicKey;
    EncAesKeyPtr encSessionKey;
    SqlServer server;

  private:
    void Run(const char* peer_address, const char* peer_name);
    int Handshake();
    void Serve();
    void End();
    // The limits of a session before its login (see LoginDone).
    void StartLoginLimits();
    void EndLoginLimits();
    // A03 helpers (client_a03*.cpp).
    int A03_Item(int tag, const HandshakeBuffer& value, A03Options& options);
    int A03_MustBeSecure(const A03Options& options);
    int A03_Reply(int must_secure);
    int A03_Append(HandshakeBuffer& buffer, int tag, const void* value, size_t length);

    int result_ = -1;
    // Watches the handshake and login until LoginDone (none when the configuration sets none).
    std::unique_ptr<LoginDeadline> loginDeadline_;
    bool loginLimits_ = false;
    // Request bytes read ahead of the one being decoded (none when it could not be allocated:
    // every read then goes to the socket).
    std::unique_ptr<NetInbox> inbox_;
    // Replies held back while later requests wait in the inbox, up to kHeldReplies bytes.
    static constexpr size_t kHeldReplies = 64 * 1024;
    bool MoreRequestsHere() const { return inbox_ && inbox_->end > inbox_->begin; }
    NetOutbox outbox_{kHeldReplies};
};
