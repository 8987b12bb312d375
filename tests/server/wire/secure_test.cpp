// Secure sessions against the session host, with the client's RSA and AES done by OpenSSL: the key
// item of the handshake, a key block with the first body and later ones replacing it, requests
// without a key block keeping the key, every way a key block or a body can be bad (each ends the
// session without a reply), and the public key block after the host renewed its key pair.
#include <gtest/gtest.h>

#include <string>

#include "server/crypto/ossl_peer.h"
#include "server/wire/wire_calls.h"
#include "server/wire/wire_host.h"
#include "wireclient/wire_cipher.h"

namespace wire_test {
namespace {

using wire::aes_cbc_decrypt;
using wire::aes_cbc_encrypt;
using wire::random_bytes;
using wire::rsa_encrypt;

// The frame of a secure SetAutocommit request with the given key block and cipher body.
Bytes RawSecure(const ClientSession& s, const Bytes& block, int32_t n, const Bytes& cipher) {
    ByteWriter w = s.writer();
    w.u16(static_cast<uint16_t>(block.size())).raw(block).i32(n).u16(kSetAutocommit).raw(cipher);
    return w.bytes();
}

class WireSecure : public WireHost {
  protected:
    // A secure session asked for with the 'e' item.
    bool OpenSecure(WireConn& conn, ClientSession& s) { return Open(conn, s, {{'e', "1"}}) && s.secure(); }
    static int Bits(const Bytes& der) {
        return vrex_test::rsa_public_der_bits(vrex_test::Der(der.begin(), der.end()));
    }
    // The session must end without sending anything.
    void ExpectEndsSilently(WireConn& conn) {
        Bytes rest;
        EXPECT_TRUE(conn.wait_closed(&rest));
        EXPECT_TRUE(rest.empty()) << rest.size() << " bytes";
    }
};

TEST_F(WireSecure, KeyItemOfTheHandshake) {
    HostOptions options;
    options.sections = "[Encryption]\nRsaExchangeKeySize = 2048\nAesSessionKeySize = 256\n";
    ASSERT_TRUE(StartHost(options));
    for (char order : {'L', 'H'}) {
        SCOPED_TRACE(order);
        WireConn conn;
        ClientSession s(conn, order);
        A03Reply reply;
        ASSERT_TRUE(conn.connect(port()));
        ASSERT_EQ(s.handshake(client_items({{'e', "1"}}), &reply), Got::Ok);
        ASSERT_TRUE(s.secure());
        EXPECT_EQ(s.key_bits(), 256);
        EXPECT_EQ(Bits(s.public_key()), 2048);
        // 00 00, V, v, then k in the long form (a 2048-bit key's DER passes 254 bytes), the end.
        const std::string& k = *reply.find('k');
        ASSERT_GE(k.size(), 255u);
        Bytes head{0,
                   0,
                   'V',
                   7,
                   'A',
                   '.',
                   '0',
                   '4',
                   '.',
                   '2',
                   '0',
                   'v',
                   5,
                   '0',
                   '3',
                   '.',
                   '0',
                   '0',
                   'k',
                   255,
                   static_cast<uint8_t>(k.size() >> 8),
                   static_cast<uint8_t>(k.size())};
        Bytes expected = head;
        ByteWriter bits(s.order());
        bits.u16(256);
        expected.insert(expected.end(), bits.bytes().begin(), bits.bytes().end());
        expected.insert(expected.end(), s.public_key().begin(), s.public_key().end());
        expected.push_back(0x0A);
        expected.push_back(0);
        EXPECT_EQ(reply.raw, expected);
        // A 32-byte session key, as announced.
        s.rekey(32);
        EXPECT_EQ(set16(s, kSetAutocommit, 1).rc, 0);
    }
    EXPECT_NE(HostLog().find("Using secure connection."), std::string::npos);
}

TEST_F(WireSecure, WhoMustEncrypt) {
    HostOptions options;
    options.sections = "[Encryption]\nOn = ALL\n";
    ASSERT_TRUE(StartHost(options));
    WireConn conn;
    ClientSession s(conn, 'L');
    ASSERT_TRUE(Open(conn, s)); // no 'e' item: the configuration demands it
    EXPECT_TRUE(s.secure());
    EXPECT_EQ(s.key_bits(), 128);
    EXPECT_EQ(Bits(s.public_key()), 1024);
    EXPECT_EQ(connect(s, "Sales", "fred", "fredpw").rc, 0);
}

TEST_F(WireSecure, DataSourceDemandsEncryption) {
    ASSERT_TRUE(StartHost());
    WireConn conn;
    ClientSession s(conn, 'H');
    ASSERT_TRUE(Open(conn, s, {{'d', "Secure"}}));
    EXPECT_TRUE(s.secure());
    EXPECT_EQ(connect(s, "Secure", "fred", "fredpw").rc, 0);
}

TEST_F(WireSecure, KeysFirstBodyLaterKeysAndKeepingTheKey) {
    HostOptions options;
    options.flags = "D1"; // with P at 2 the startup line is written before the key decision
    ASSERT_TRUE(StartHost(options));
    WireConn conn;
    ClientSession s(conn, 'L');
    ASSERT_TRUE(OpenSecure(conn, s));
    // The first body comes with the first key block.
    s.rekey(16);
    const Bytes first_key = s.session_key();
    Bytes payload, raw;
    ASSERT_EQ(s.call(kSetAutocommit, s.writer().i16(1).bytes(), payload, &raw), Got::Ok);
    EXPECT_EQ(payload, (Bytes{0, 0}));
    // The reply frame: b = 0, n = 2, one AES block under the session key.
    ASSERT_EQ(raw.size(), 2u + 4u + 16u);
    EXPECT_EQ(Bytes(raw.begin(), raw.begin() + 6), (Bytes{0, 0, 2, 0, 0, 0}));
    EXPECT_EQ(aes_cbc_decrypt(first_key, Bytes(raw.begin() + 6, raw.end())), (Bytes{0, 0}));
    // k = 0: the key stays.
    ASSERT_EQ(connect(s, "Sales", "fred", "fredpw").rc, 0);
    const uint32_t st = alloc_stmt(s);
    ASSERT_NE(st, 0u);
    // A later key replaces it before its own body is decrypted; the reply uses the new key.
    s.rekey(16);
    ASSERT_NE(s.session_key(), first_key);
    ByteWriter body = s.writer();
    body.u32(st);
    put_str(body, "SELECT NAME FROM ITEMS WHERE ID = 1").u16(0);
    EXPECT_EQ(request(s, kExecDirect, body.bytes()).rc, 0);
    Reply bulk = request(s, kBulkFetch, stmt_body(s, st));
    EXPECT_EQ(bulk.rc, 0);
    BulkRows rows;
    ASSERT_TRUE(parse_bulk(s, bulk.data, rows));
    ASSERT_EQ(rows.rows.size(), 1u);
    // Requests without a body carry no cipher block at all.
    EXPECT_EQ(request(s, kAllocStmt).rc, 0);
    // A 24-byte key works too.
    s.rekey(24);
    EXPECT_EQ(set16(s, kSetAutocommit, 0).rc, 0);
    EXPECT_NE(HostLog().find("Secure startup"), std::string::npos);
}

TEST_F(WireSecure, BadKeyBlocksAndBodiesEndTheSession) {
    ASSERT_TRUE(StartHost());
    struct Case {
        const char* name;
        // Builds the frame from a secure session that already has a working key.
        Bytes (*frame)(ClientSession& s);
    };
    static const Case cases[] = {
        {"key block that does not decrypt",
         [](ClientSession& s) {
             Bytes block = random_bytes(128);
             return RawSecure(s, block, 2, *aes_cbc_encrypt(s.session_key(), s.writer().i16(1).bytes()));
         }},
        {"key of 20 bytes",
         [](ClientSession& s) {
             Bytes key = random_bytes(20);
             Bytes block = rsa_encrypt(s.public_key(), key);
             return RawSecure(s, block, 2, Bytes(16, 0));
         }},
        {"padding byte 0",
         [](ClientSession& s) {
             Bytes plain = s.writer().i16(1).bytes();
             plain.resize(16, 0);
             return RawSecure(s, {}, 2, *aes_cbc_encrypt(s.session_key(), plain, wire::Pad::None));
         }},
        {"padding byte 17",
         [](ClientSession& s) {
             Bytes plain = s.writer().i16(1).bytes();
             plain.resize(16, 17);
             return RawSecure(s, {}, 2, *aes_cbc_encrypt(s.session_key(), plain, wire::Pad::None));
         }},
        {"plain length not n",
         [](ClientSession& s) {
             Bytes plain = s.writer().i16(1).i16(0).bytes(); // 4 bytes, n says 3 (same block size)
             return RawSecure(s, {}, 3, *aes_cbc_encrypt(s.session_key(), plain));
         }},
        {"body cut short",
         [](ClientSession& s) {
             Bytes f = RawSecure(s, {}, 2, *aes_cbc_encrypt(s.session_key(), s.writer().i16(1).bytes()));
             f.resize(f.size() - 5);
             return f;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WireConn conn;
        ClientSession s(conn, 'H');
        ASSERT_TRUE(OpenSecure(conn, s));
        s.rekey(16);
        ASSERT_EQ(set16(s, kSetAutocommit, 1).rc, 0);
        ASSERT_TRUE(conn.send(c.frame(s)));
        conn.shutdown_send();
        ExpectEndsSilently(conn);
    }
    EXPECT_NE(HostLog().find("received bad encrypted data"), std::string::npos);
    // The host goes on serving.
    WireConn conn;
    ClientSession s(conn, 'L');
    ASSERT_TRUE(OpenSecure(conn, s));
    EXPECT_EQ(set16(s, kSetAutocommit, 1).rc, 0);
}

TEST_F(WireSecure, BodyBeforeAnyKey) {
    ASSERT_TRUE(StartHost());
    WireConn conn;
    ClientSession s(conn, 'L');
    ASSERT_TRUE(OpenSecure(conn, s));
    ASSERT_TRUE(
        conn.send(RawSecure(s, {}, 2, *aes_cbc_encrypt(random_bytes(16), s.writer().i16(1).bytes()))));
    ExpectEndsSilently(conn);
    EXPECT_NE(HostLog().find("secure connection required"), std::string::npos);
}

TEST_F(WireSecure, PublicKeyBlockAfterTheHostRenewsItsKeys) {
    ASSERT_TRUE(StartHost());
    WireConn conn;
    ClientSession s(conn, 'H');
    ASSERT_TRUE(OpenSecure(conn, s));
    const Bytes old_key = s.public_key();
    s.rekey(16);
    Bytes payload, raw;
    ASSERT_EQ(s.call(kSetAutocommit, s.writer().i16(1).bytes(), payload, &raw), Got::Ok);
    EXPECT_EQ(raw[0], 0); // b = 0: no new key yet
    EXPECT_EQ(raw[1], 0);

    ASSERT_TRUE(RenewKeys());
    // The first reply after the renewal carries b, the key size and the new public key's DER.
    ASSERT_EQ(s.call(kSetAutocommit, s.writer().i16(1).bytes(), payload, &raw), Got::Ok);
    EXPECT_EQ(payload, (Bytes{0, 0}));
    ASSERT_NE(s.public_key(), old_key);
    const std::size_t b = 2 + s.public_key().size();
    ByteWriter head(s.order());
    head.u16(static_cast<uint16_t>(b)).u16(128).raw(s.public_key()).u32(2);
    EXPECT_EQ(Bytes(raw.begin(), raw.begin() + static_cast<std::ptrdiff_t>(head.size())), head.bytes());
    EXPECT_EQ(Bits(s.public_key()), 1024);
    // Only the first one.
    ASSERT_EQ(s.call(kSetAutocommit, s.writer().i16(1).bytes(), payload, &raw), Got::Ok);
    EXPECT_EQ(raw[0], 0);
    EXPECT_EQ(raw[1], 0);
    // The next key goes to the new public key.
    s.rekey(16);
    EXPECT_EQ(set16(s, kSetAutocommit, 1).rc, 0);
    // A key block made with the old public key no longer decrypts: the session ends.
    Bytes stale = rsa_encrypt(old_key, random_bytes(16));
    ASSERT_TRUE(conn.send(RawSecure(s, stale, 0, {})));
    ExpectEndsSilently(conn);

    // A new session takes the new pair from its handshake.
    WireConn conn2;
    ClientSession s2(conn2, 'L');
    ASSERT_TRUE(OpenSecure(conn2, s2));
    EXPECT_EQ(s2.public_key(), s.public_key());
    EXPECT_EQ(set16(s2, kSetAutocommit, 1).rc, 0);
}

} // namespace
} // namespace wire_test
