// Messages on an encrypted session: the key block on the first request only, bodies under the
// session key, and a reply that renews the server's key so that the next request carries a new
// session key for it. The test plays the server on its own thread's end of a socket pair while the
// exchange runs on a second thread; they meet only through the socket.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <thread>

#include "driver/proto/messages.h"
#include "driver/session/rsa_pair.h"
#include "exchange_fixture.h"

namespace {

using namespace vrexdrv;
using vrex_test::Bytes;
using vrex_test::hex;
using vrex_test::PeerSession;

template <class T> T load(const Bytes& b, size_t at) {
    T v;
    std::memcpy(&v, b.data() + at, sizeof v);
    return v;
}
template <class T> void append(Bytes& out, T v) {
    uint8_t b[sizeof v];
    std::memcpy(b, &v, sizeof v);
    out.insert(out.end(), b, b + sizeof v);
}

// What the server saw of one secure request.
struct SeenRequest {
    uint16_t key_block = 0;
    Bytes session_key; // decrypted from the key block, when one came
    int16_t message = -1;
    Bytes body;
};

// Reads one secure request; the AES key is taken from its key block or kept from before.
SeenRequest read_request(PeerSession& peer, const vrex_test::RsaPair& pair, Bytes& key) {
    SeenRequest seen;
    seen.key_block = load<uint16_t>(peer.read_exact(2), 0);
    if (seen.key_block) {
        const Bytes block = peer.read_exact(seen.key_block);
        seen.session_key = pair.decrypt(block.data(), block.size());
        key = seen.session_key;
    }
    const Bytes head = peer.read_exact(6);
    const auto n = load<int32_t>(head, 0);
    seen.message = load<int16_t>(head, 4);
    if (n) {
        const Bytes cipher = peer.read_exact(static_cast<size_t>((n & ~15) + 16));
        seen.body = vrex_test::PeerAes(key, false, cipher);
    }
    return seen;
}

// A secure reply: an optional key block, the plain length, the ciphertext.
void send_reply(PeerSession& peer, const Bytes& key, const Bytes& body, const Bytes& key_block = {}) {
    Bytes frame;
    append(frame, static_cast<uint16_t>(key_block.size()));
    frame.insert(frame.end(), key_block.begin(), key_block.end());
    append(frame, static_cast<int32_t>(body.size()));
    const Bytes cipher = vrex_test::PeerAes(key, true, body);
    frame.insert(frame.end(), cipher.begin(), cipher.end());
    peer.send(frame);
}

struct Outcome {
    int32_t rc = -2;
    int32_t kind = -1;
};

// Runs the message's exchange on a second thread; join() before reading the outcome.
std::thread run(SqlAbstractMessage& m, ClibConnection& session, Outcome& out) {
    return std::thread([&m, &session, &out] { out.rc = m.Execute(out.kind, session); });
}

TEST(SecureExchange, KeyBlockOnTheFirstRequestOnlyAndARenewedKey) {
    if (!vrex_test::kLittleHost)
        GTEST_SKIP();
    vrex_test::RsaPair first(1024);
    PeerSession peer;
    const Bytes block = vrex_test::KeyBlock(128, first.public_der());
    ASSERT_EQ(peer.session().SetRsaPublicKey(block.data(), static_cast<uint16_t>(block.size())), 0);
    Bytes key;

    // First request: a 128-byte key block holding a 16-byte AES key; the body under that key.
    PrepareMessage prepare;
    prepare.SetStatementId(7);
    SqlAbstractMessage::At<StatementElement>(prepare.requestBody, 0)->SetValue("SELECT 1");
    Outcome o1;
    std::thread t1 = run(prepare, peer.session(), o1);
    const SeenRequest r1 = read_request(peer, first, key);
    EXPECT_EQ(r1.key_block, 128);
    EXPECT_EQ(r1.session_key.size(), 16u);
    EXPECT_EQ(r1.message, 23);
    EXPECT_EQ(vrex_test::to_hex(r1.body), "07 00 00 00 08 00 53 45 4c 45 43 54 20 31");
    send_reply(peer, key,
               hex("00 00 01 00 01 00 43 09 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 0c 00 00 00"));
    t1.join();
    EXPECT_EQ(o1.kind, FK_REPLY);
    EXPECT_EQ(o1.rc, 0);
    EXPECT_EQ(SqlAbstractMessage::At<ResultSetDescription>(prepare.replyBody, 0)->descriptors->Count(), 1);

    // Second request: no key block, same key; the reply renews the server's key (256-bit AES).
    vrex_test::RsaPair second(2048);
    RowCountMessage count;
    count.SetStatementId(7);
    Outcome o2;
    std::thread t2 = run(count, peer.session(), o2);
    const SeenRequest r2 = read_request(peer, first, key);
    EXPECT_EQ(r2.key_block, 0);
    EXPECT_EQ(r2.message, 25);
    EXPECT_EQ(vrex_test::to_hex(r2.body), "07 00 00 00");
    send_reply(peer, key, hex("00 00 2a 00 00 00"), vrex_test::KeyBlock(256, second.public_der()));
    t2.join();
    EXPECT_EQ(o2.kind, FK_REPLY);
    EXPECT_EQ(SqlAbstractMessage::At<NumberOfRowsElement>(count.replyBody, 0)->value, 42);

    // Third request: a new key block for the new key pair, with a 32-byte AES key.
    AllocStmtMessage alloc;
    Outcome o3;
    std::thread t3 = run(alloc, peer.session(), o3);
    const SeenRequest r3 = read_request(peer, second, key);
    EXPECT_EQ(r3.key_block, 256);
    EXPECT_EQ(r3.session_key.size(), 32u);
    EXPECT_TRUE(r3.body.empty()) << "a request without elements carries no ciphertext";
    send_reply(peer, key, hex("00 00 05 00 00 00"));
    t3.join();
    EXPECT_EQ(o3.kind, FK_REPLY);
    EXPECT_EQ(SqlAbstractMessage::At<StatementId>(alloc.replyBody, 0)->value, 5u);
}

TEST(SecureExchange, RefusedKeyLeavesASessionThatSendsNothing) {
    PeerSession peer;
    const Bytes bad = hex("40 00 30 00");
    EXPECT_EQ(peer.session().SetRsaPublicKey(bad.data(), static_cast<uint16_t>(bad.size())), -1);
    RowCountMessage m;
    int32_t kind = -1;
    EXPECT_EQ(m.Execute(kind, peer.session()), -1);
    EXPECT_EQ(kind, FK_COMMUNICATION);
    EXPECT_TRUE(peer.received().empty());
}

TEST(SecureExchange, BadCiphertextIsTheCommunicationKind) {
    if (!vrex_test::kLittleHost)
        GTEST_SKIP();
    vrex_test::RsaPair pair(1024);
    PeerSession peer;
    const Bytes block = vrex_test::KeyBlock(128, pair.public_der());
    ASSERT_EQ(peer.session().SetRsaPublicKey(block.data(), static_cast<uint16_t>(block.size())), 0);
    Bytes key;
    RowCountMessage m;
    Outcome o;
    std::thread t = run(m, peer.session(), o);
    read_request(peer, pair, key);
    // Plain length 6 but sixteen bytes that do not decrypt to it.
    Bytes frame = hex("00 00 06 00 00 00");
    frame.insert(frame.end(), 16, 0x5a);
    peer.send(frame);
    t.join();
    EXPECT_EQ(o.rc, -1);
    EXPECT_EQ(o.kind, FK_COMMUNICATION);
}

TEST(SecureExchange, FuzzedReplyFramesEndCleanly) {
    if (!vrex_test::kLittleHost)
        GTEST_SKIP();
    vrex_test::RsaPair pair(1024);
    const Bytes der = pair.public_der();
    const Bytes good_block = vrex_test::KeyBlock(128, der);
    std::mt19937 rng(1215);
    int refused = 0;
    for (int round = 0; round < 300; ++round) {
        PeerSession peer;
        ASSERT_EQ(peer.session().SetRsaPublicKey(good_block.data(), static_cast<uint16_t>(good_block.size())),
                  0);
        // A reply frame: sometimes a key block (the server's key, cut or with bytes changed), a
        // plain length, and ciphertext no key of this session made.
        Bytes frame;
        Bytes block;
        if (rng() % 2) {
            block = vrex_test::KeyBlock(static_cast<uint16_t>(rng() % 3 == 0 ? rng() : 128), der);
            if (rng() % 2)
                block.resize(rng() % block.size());
            for (int i = 0, n = static_cast<int>(rng() % 4); i < n && !block.empty(); ++i)
                block[rng() % block.size()] = static_cast<uint8_t>(rng());
        }
        append(frame, static_cast<uint16_t>(block.size()));
        frame.insert(frame.end(), block.begin(), block.end());
        const int32_t n = rng() % 5 == 0 ? static_cast<int32_t>(rng()) : static_cast<int32_t>(rng() % 40);
        append(frame, n);
        for (uint32_t i = 0, c = rng() % 64; i < c; ++i)
            frame.push_back(static_cast<uint8_t>(rng()));
        peer.send(frame);
        peer.close_peer();
        RowCountMessage m;
        int32_t kind = -1;
        const int32_t rc = m.Execute(kind, peer.session());
        if (kind != FK_REPLY) {
            ++refused;
            EXPECT_EQ(rc, -1);
            EXPECT_TRUE(kind == FK_COMMUNICATION || kind == FK_SHORT_REPLY || kind == FK_MEMORY) << kind;
        }
    }
    EXPECT_GT(refused, 0);
}

} // namespace
