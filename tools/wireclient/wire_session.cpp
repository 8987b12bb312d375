// The wire client's session: TCP, handshake and frames (see wire_session.h).
#include "wireclient/wire_session.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "common/tcputil.h"

namespace wire {

namespace {

// Runs one connection: handshake() logs in and takes the server's items, then send_request() and
// read_reply() move length-prefixed frames in both directions. Whether frames are plain or
// encrypted follows from keys_, which a key item of the handshake switches to secure. Received
// bytes pass through the read-ahead inbox_, and outgoing frames gather in held_. Failures end in
// fail(), which closes the socket and empties both buffers, so the session has to be opened again
// afterwards.
constexpr uint8_t REVISION_A03 = 30;
constexpr size_t LOGIN_BLOCK = 80;
// A reply larger than this is taken for a broken stream, not allocated.
constexpr uint32_t MAX_REPLY = 64u << 20;

void item(Writer& w, char tag, std::string_view value) {
    w.u8(static_cast<uint8_t>(tag));
    if (value.size() < 0xFF) {
        w.u8(static_cast<uint8_t>(value.size()));
    } else {
        // 0xFF marks a two-byte length, high byte first, unlike the little-endian frames: 300
        // bytes give FF 01 2C. A value of exactly 255 bytes needs this form too.
        w.u8(0xFF);
        w.u8(static_cast<uint8_t>(value.size() >> 8));
        w.u8(static_cast<uint8_t>(value.size()));
    }
    w.raw(value.data(), value.size());
}

uint32_t le32(const uint8_t* p) {
    // Each byte is widened to uint32_t before the shift; as a promoted int, a top byte of 0x80 or
    // more would be shifted into the sign bit.
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

} // namespace

Session::~Session() {
    close();
}

void Session::close() {
    if (socket_ >= 0)
        ::close(socket_);
    socket_ = -1;
    // Bytes read ahead belong to the old connection and would otherwise be taken for the start of
    // the next one's handshake.
    inbox_->begin = inbox_->end = 0;
    held_.bytes().clear();
}

bool Session::fail(const std::string& text) {
    error_ = text;
    close();
    return false;
}

bool Session::recv_exact(void* data, size_t n) {
    // All receiving has to go through inbox_, because it may already hold bytes beyond the ones
    // asked for.
    return socket_ >= 0 && net_recv_ahead(socket_, *inbox_, data, static_cast<int>(n), 0) == 0;
}

bool Session::send_all(const std::vector<uint8_t>& bytes) {
    return socket_ >= 0 && net_send_raw(socket_, bytes.data(), static_cast<int>(bytes.size())) == 0;
}

bool Session::open(const std::string& server, const HandshakeItems& items) {
    close();
    if (net_startup() != 0)
        return fail("network initialization failed");
    NetConnectFailure failure;
    socket_ = net_connect(server.c_str(), "vrexodbc", -1, &failure);
    if (socket_ < 0)
        return fail(std::string("connection failure: ") + failure.text);
    return handshake(items);
}

bool Session::open_socket(int socket, const HandshakeItems& items) {
    close();
    socket_ = socket;
    if (socket_ < 0)
        return fail("no socket");
    return handshake(items);
}

bool Session::handshake(const HandshakeItems& items) {
    Writer w;
    w.u8('L');
    w.u8(REVISION_A03);
    if (!items.dsn.empty())
        item(w, 'd', items.dsn);
    item(w, 'V', "A.04.20");
    item(w, 'v', "03.00");
    item(w, 'o', items.platform);
    item(w, 'c', "ISO8859-1");
    item(w, 'O', "O3DT,O3SC");
    item(w, 'U', items.user_name);
    item(w, 'p', std::to_string(getpid()));
    item(w, 'P', items.process_name);
    if (items.quote != 0)
        item(w, 'Q', std::string(1, items.quote));
    // Short blocks are padded to exactly 80 bytes behind the terminator and its count byte.
    size_t used = w.bytes().size();
    // With 60 bytes used the pad is 18, and 60 + 2 + 18 = 80. From 78 bytes on it is 0; the
    // comparison also keeps the unsigned subtraction from wrapping.
    size_t pad = used <= LOGIN_BLOCK - 3 ? LOGIN_BLOCK - 2 - used : 0;
    w.u8('\n');
    w.u8(static_cast<uint8_t>(pad));
    w.bytes().insert(w.bytes().end(), pad, 0);
    if (!send_all(w.bytes()))
        return fail("communication failure");
    uint8_t status[2];
    if (!recv_exact(status, 2))
        return fail("communication failure");
    // The server answers with the same byte twice: 0 accepts the login, and any other value is the
    // length of the refusal text that follows.
    if (status[0] != status[1])
        return fail("server does not support the A03 protocol");
    if (status[0] != 0) {
        std::string text(status[0], '\0');
        recv_exact(text.data(), text.size());
        return fail("Unable to connect.\n" + text);
    }
    for (;;) {
        uint8_t head[2];
        if (!recv_exact(head, 2))
            return fail("communication failure");
        // Items are read until the newline tag. Those with tags not handled below are still read
        // in full, which keeps the stream in step.
        if (head[0] == '\n')
            return true;
        if (!std::isalpha(head[0]))
            return fail("protocol failure");
        size_t length = head[1];
        if (length == 0xFF) {
            uint8_t more[2];
            if (!recv_exact(more, 2))
                return fail("communication failure");
            length = size_t{more[0]} << 8 | more[1];
        }
        std::vector<uint8_t> value(length);
        if (length > 0 && !recv_exact(value.data(), length))
            return fail("communication failure");
        if (head[0] == 'V')
            version_.assign(value.begin(), value.end());
        if (head[0] == 'k' && !keys_.set_public_key(value.data(), value.size()))
            return fail("failed to install server RSA public key");
    }
}

bool Session::request(uint16_t message, const std::vector<uint8_t>& body, int* rc,
                      std::vector<uint8_t>* reply) {
    return send_request(message, body) && read_reply(rc, reply);
}

bool Session::send_request(uint16_t message, const std::vector<uint8_t>& body, bool hold) {
    Writer& frame = held_;
    if (!keys_.secure()) {
        frame.u32(static_cast<uint32_t>(body.size()));
        frame.u16(message);
        frame.raw(body.data(), body.size());
    } else {
        std::vector<uint8_t> key_block;
        // The key block goes in front of the body because that body is already encrypted with the
        // new key. Frames held earlier keep their place and the key they were encrypted with.
        if (keys_.key_due()) {
            key_block = keys_.make_session_key();
            if (key_block.empty())
                return fail("failed to make a session key");
        }
        frame.u16(static_cast<uint16_t>(key_block.size()));
        frame.raw(key_block.data(), key_block.size());
        // The length is that of the plain body; read_reply derives the ciphertext size from such a
        // length in the same way. An empty body sends no ciphertext at all, not even a block of
        // padding.
        frame.u32(static_cast<uint32_t>(body.size()));
        frame.u16(message);
        if (!body.empty()) {
            std::vector<uint8_t> cipher;
            if (!keys_.encrypt(body, &cipher))
                return fail("encryption failed");
            frame.raw(cipher.data(), cipher.size());
        }
    }
    if (hold)
        return true;
    const bool sent = send_all(frame.bytes());
    frame.bytes().clear();
    return sent || fail("communication failure");
}

bool Session::read_reply(int* rc, std::vector<uint8_t>* reply) {
    uint32_t n = 0;
    if (!keys_.secure()) {
        uint8_t head[4];
        if (!recv_exact(head, 4))
            return fail("communication failure");
        n = le32(head);
    } else {
        uint8_t head[6];
        if (!recv_exact(head, 6))
            return fail("communication failure");
        size_t b = size_t{head[0]} | size_t{head[1]} << 8;
        if (b == 0) {
            n = le32(head + 2);
        } else {
            // The six header bytes already took the first four bytes of the key block. For b = 300
            // the buffer holds 304 bytes: 4 copied, 300 read, and the reply length at offset 300.
            std::vector<uint8_t> block(b + 4);
            std::memcpy(block.data(), head + 2, 4);
            if (!recv_exact(block.data() + 4, b))
                return fail("communication failure");
            n = le32(block.data() + b);
            // This leaves the AES key alone, so the body of this same reply is still decrypted
            // with the old one; the next request brings a new key.
            if (!keys_.set_public_key(block.data(), b))
                return fail("received an unusable public key");
            ++renewed_keys_;
        }
    }
    if (n > MAX_REPLY)
        return fail("reply too large");
    reply->clear();
    if (n == 0) {
        *rc = RC_SUCCESS;
        return true;
    }
    // A 20-byte reply arrives as 32 bytes of ciphertext, and a 16-byte one also as 32, since
    // padding is always added.
    size_t m = keys_.secure() ? encrypted_size(n) : n;
    std::vector<uint8_t> bytes(m);
    if (!recv_exact(bytes.data(), m))
        return fail("communication failure");
    if (keys_.secure()) {
        if (!keys_.decrypt(bytes.data(), m, reply) || reply->size() != n)
            return fail("received bad encrypted data");
    } else {
        *reply = std::move(bytes);
    }
    // The return code stays at the front of *reply, so parsers have to skip it. It is signed:
    // 0xFFFF reads as -1.
    Reader r(reply->data(), reply->size());
    *rc = r.i16();
    return r.ok() || fail("reply without return code");
}

} // namespace wire
