// Request and reply frames of the driver's side (see wire_session.h).
#include "server/wire/wire_session.h"

#include <string>

#include "wireclient/wire_cipher.h"

namespace wire_test {

using wire::aes_cbc_decrypt;
using wire::aes_cbc_encrypt;
using wire::random_bytes;
using wire::rsa_encrypt;

Bytes hex(std::string_view text) {
    Bytes out;
    // Blanks are optional, since a pair always consumes two characters: "00 02 'ID' 00" and
    // "0002'ID'00" both give 00 02 49 44 00.
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == ' ') {
            ++i;
        } else if (text[i] == '\'') {
            const std::size_t end = text.find('\'', i + 1);
            out.insert(out.end(), text.begin() + static_cast<std::ptrdiff_t>(i + 1),
                       text.begin() + static_cast<std::ptrdiff_t>(end));
            i = end + 1;
        } else {
            out.push_back(static_cast<std::uint8_t>(std::stoul(std::string(text.substr(i, 2)), nullptr, 16)));
            i += 2;
        }
    }
    return out;
}

ByteWriter& put_str(ByteWriter& w, std::string_view s) {
    // A length of exactly 65535 takes the long form too, because 0xFFFF in the 16-bit field is the
    // marker that str() tests for.
    if (s.size() < 0xFFFF)
        w.u16(static_cast<std::uint16_t>(s.size()));
    else
        w.u16(0xFFFF).u32(static_cast<std::uint32_t>(s.size()));
    return w.text(s);
}

bool PayloadReader::need(std::size_t n) {
    // The subtraction cannot wrap, as at_ moves only after a successful check. Failure is sticky:
    // later reads give zero or empty even if enough bytes remain, so a test can read all fields
    // and check failed() once.
    if (failed_ || b_.size() - at_ < n)
        failed_ = true;
    return !failed_;
}

std::uint8_t PayloadReader::u8() {
    return need(1) ? b_[at_++] : 0;
}

std::uint16_t PayloadReader::u16() {
    if (!need(2))
        return 0;
    at_ += 2;
    return vrex_test::load16(b_, at_ - 2, order_);
}

std::uint32_t PayloadReader::u32() {
    if (!need(4))
        return 0;
    at_ += 4;
    return vrex_test::load32(b_, at_ - 4, order_);
}

Bytes PayloadReader::raw(std::size_t n) {
    if (!need(n))
        return {};
    at_ += n;
    return Bytes(b_.begin() + static_cast<std::ptrdiff_t>(at_ - n),
                 b_.begin() + static_cast<std::ptrdiff_t>(at_));
}

std::string PayloadReader::str() {
    std::size_t n = u16();
    if (n == 0xFFFF)
        n = u32();
    Bytes b = raw(n);
    return std::string(b.begin(), b.end());
}

Got ClientSession::handshake(const std::vector<A03Item>& items, A03Reply* reply) {
    A03Reply own;
    A03Reply& r = reply ? *reply : own;
    if (!conn_.send(a03_request(letter_, items)))
        return Got::Error;
    Got got = read_a03_reply(conn_, r);
    // A refusal still returns Ok, so the caller learns of it from the reply's refused flag.
    if (got != Got::Ok || r.refused)
        return got;
    // The item holds a 16-bit key size in the session's byte order, then the public key; more than
    // two bytes means the key is not empty.
    if (const std::string* k = r.find('k'); k != nullptr && k->size() > 2) {
        Bytes v(k->begin(), k->end());
        key_bits_ = vrex_test::load16(v, 0, order());
        public_key_.assign(v.begin() + 2, v.end());
        secure_ = true;
    }
    return Got::Ok;
}

void ClientSession::rekey(std::size_t n) {
    aes_key_ = random_bytes(n);
    key_block_ = rsa_encrypt(public_key_, aes_key_);
}

Bytes ClientSession::frame(std::uint16_t id, const Bytes& body) {
    ByteWriter w = writer();
    if (!secure_) {
        w.i32(static_cast<std::int32_t>(body.size())).u16(id).raw(body);
        return w.bytes();
    }
    // A key size of 128 gives a 16-byte key. A block set by the test suppresses this, and an empty
    // body needs no key.
    if (aes_key_.empty() && key_block_.empty() && !body.empty())
        rekey(key_bits_ / 8);
    w.u16(static_cast<std::uint16_t>(key_block_.size())).raw(key_block_);
    // Building a frame spends the block, sent or not; later frames carry a zero block length and
    // keep using the same AES key.
    key_block_.clear();
    // The length is that of the plain body, even when ciphertext follows.
    w.i32(static_cast<std::int32_t>(body.size())).u16(id);
    if (!body.empty()) {
        std::optional<Bytes> cipher = aes_cbc_encrypt(aes_key_, body);
        if (cipher)
            w.raw(*cipher);
    }
    return w.bytes();
}

Got ClientSession::read_reply(Bytes& payload, Bytes* raw) {
    payload.clear();
    Bytes all, part;
    auto take = [&](std::size_t n) {
        Got got = conn_.recv(n, part);
        all.insert(all.end(), part.begin(), part.end());
        return got;
    };
    Got got = Got::Ok;
    if (secure_) {
        if ((got = take(2)) != Got::Ok)
            return got;
        // A nonzero length announces a replacement public key, which the next rekey() uses; the
        // current AES key stays.
        const std::uint16_t b = vrex_test::load16(part, 0, order());
        if (b > 0) {
            if (b < 2 || (got = take(b)) != Got::Ok)
                return b < 2 ? Got::Error : got;
            key_bits_ = vrex_test::load16(part, 0, order());
            public_key_.assign(part.begin() + 2, part.end());
        }
    }
    if ((got = take(4)) != Got::Ok)
        return got;
    const std::uint32_t n = vrex_test::load32(part, 0, order());
    if (n > (1u << 26))
        return Got::Error;
    // Padding adds 1 to 16 bytes, so a full block grows by another: 5 becomes 16, 16 becomes 32,
    // 20 becomes 32.
    const std::size_t wire_n = secure_ && n > 0 ? (n & ~15u) + 16 : n;
    if (wire_n > 0 && (got = take(wire_n)) != Got::Ok)
        return got;
    // Set before decryption, so the frame is available even when decrypting fails.
    if (raw)
        *raw = all;
    if (!secure_ || n == 0) {
        payload = part;
        // With no body, part still holds the four length bytes.
        if (n == 0)
            payload.clear();
        return Got::Ok;
    }
    std::optional<Bytes> plain = aes_cbc_decrypt(aes_key_, part);
    if (!plain || plain->size() != n)
        return Got::Error;
    payload = *plain;
    return Got::Ok;
}

Got ClientSession::call(std::uint16_t id, const Bytes& body, Bytes& payload, Bytes* raw) {
    if (!conn_.send(frame(id, body)))
        return Got::Error;
    return read_reply(payload, raw);
}

} // namespace wire_test
