// A bounded fuzz loop against a running session host: random and mutated handshakes, and random
// and mutated request frames after a valid handshake (plain and secure). Every connection must end
// with a reply or a close once the client stops sending; afterwards a new session and the database
// server still work, and no session process reported a sanitizer finding (checked at tear-down).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/wire/wire_calls.h"
#include "server/wire/wire_host.h"
#include "support/mutator.h"

namespace wire_test {
namespace {

using vrex_test::Mutator;

// One damaged variant of seed; the first `keep` bytes stay intact.
Bytes damage(Mutator& m, Bytes b, std::size_t keep) {
    if (b.size() <= keep)
        b.push_back(static_cast<uint8_t>(m.next()));
    switch (m.below(5)) {
    case 0:
        m.flip_bit(b, keep);
        break;
    case 1:
        m.replace_byte(b, keep);
        break;
    case 2:
        m.cut(b, keep);
        break;
    case 3:
        m.append(b, 1 + m.below(64));
        break;
    default:
        for (int i = 0; i < 3; ++i)
            m.replace_byte(b, keep);
    }
    return b;
}

class WireFuzz : public WireHost {
  protected:
    // Sends bytes after the prefix (a handshake or nothing), stops sending, and waits for the end.
    void Run(const Bytes& prefix, const Bytes& bytes, const char* what, int i) {
        WireConn conn;
        ASSERT_TRUE(conn.connect(port()));
        if (!prefix.empty()) {
            ASSERT_TRUE(conn.send(prefix));
            A03Reply reply;
            ASSERT_EQ(read_a03_reply(conn, reply), Got::Ok);
        }
        conn.send(bytes); // the host may have closed already
        conn.shutdown_send();
        EXPECT_TRUE(conn.wait_closed()) << what << " #" << i;
    }
    void ExpectStillServing() {
        WireConn conn;
        ClientSession s(conn, 'L');
        ASSERT_TRUE(Login(conn, s));
        const uint32_t st = alloc_stmt(s);
        EXPECT_EQ(exec_direct(s, st, "SELECT ID FROM ITEMS").rc, 0);
        EXPECT_TRUE(DatabaseAlive());
    }
};

TEST_F(WireFuzz, Handshakes) {
    ASSERT_TRUE(StartHost());
    Mutator m(20261215);
    const std::vector<Bytes> seeds = {
        a03_request('L', client_items({{'d', "Sales"}, {'a', std::string(300, 'a')}})),
        a03_request('H', client_items({{'e', "1"}, {'O', "x"}}), 30, 3),
        a02_request('L', 8, " LINUX ISO8859-1 bob"),
        a02_request('H', 7, " WIN32 HPROMAN8 anne x"),
    };
    for (int i = 0; i < 20; ++i)
        Run({}, m.random_bytes(m.below(300)), "random handshake", i);
    for (int i = 0; i < 60; ++i)
        Run({}, damage(m, seeds[m.below(seeds.size())], 0), "mutated handshake", i);
    ExpectStillServing();
}

TEST_F(WireFuzz, FramesAfterAHandshake) {
    ASSERT_TRUE(StartHost());
    Mutator m(4711);
    for (char order : {'L', 'H'}) {
        ByteWriter w(order == 'L' ? ByteOrder::Little : ByteOrder::Big);
        auto frame = [&](uint16_t id, const Bytes& body) {
            ByteWriter f(order == 'L' ? ByteOrder::Little : ByteOrder::Big);
            f.i32(static_cast<int32_t>(body.size())).u16(id).raw(body);
            return f.bytes();
        };
        ByteWriter login(w), direct(w), params(w), bulk(w), cols(w);
        put_str(put_str(put_str(login, "Sales"), "fred"), "fredpw");
        put_str(direct.u32(1), "SELECT ID FROM ITEMS WHERE ID > ?").u16(1).u16(1).i16(4).u8(0).u32(4).i32(1);
        params.u32(1).u16(2).u16(1).i16(12).u8(0).u32(3).text("abc").u16(2).i16(11).u8(0).u32(16).zeros(16);
        put_str(put_str(put_str(put_str(cols.u32(1), ""), ""), "ITEMS"), "");
        // A session's worth of requests: login, statements, fetches, catalog calls.
        Bytes session = frame(kConnect, login.bytes());
        for (const Bytes& f : {frame(kAllocStmt, {}), frame(kExecDirect, direct.bytes()),
                               frame(kBulkFetch, ByteWriter(w).u32(1).bytes()),
                               frame(kExecute, params.bytes()), frame(kColumns, cols.bytes()),
                               frame(kFetch, ByteWriter(w).u32(1).u16(3).i16(1).i16(2).i16(-5).bytes())})
            session.insert(session.end(), f.begin(), f.end());
        const Bytes hello = a03_request(order, client_items());
        for (int i = 0; i < 30; ++i)
            Run(hello, damage(m, session, m.below(2) ? 0 : 6), "mutated frames", i);
        for (int i = 0; i < 10; ++i)
            Run(hello, m.random_bytes(m.below(200)), "random frames", i);
        // Lengths at and past the limits.
        for (int32_t n : {-1, -65536, 16 * 1024 * 1024 + 1, 0x7FFFFFFF})
            Run(hello, ByteWriter(w).i32(n).u16(kExecDirect).u32(1).bytes(), "frame length", n);
    }
    EXPECT_NE(HostLog().find("SqlAbstractMessage::ReadMessage(): bad frame length"), std::string::npos);
    ExpectStillServing();
}

TEST_F(WireFuzz, SecureFrames) {
    ASSERT_TRUE(StartHost());
    Mutator m(99);
    for (int i = 0; i < 20; ++i) {
        WireConn conn;
        ClientSession s(conn, i % 2 ? 'H' : 'L');
        ASSERT_TRUE(Open(conn, s, {{'e', "1"}}));
        ASSERT_TRUE(s.secure());
        s.rekey(16);
        ByteWriter body = s.writer();
        put_str(put_str(put_str(body, "Sales"), "fred"), "fredpw");
        Bytes f = s.frame(kConnect, body.bytes());
        conn.send(damage(m, f, 0));
        conn.shutdown_send();
        EXPECT_TRUE(conn.wait_closed()) << "secure frame #" << i;
    }
    ExpectStillServing();
}

} // namespace
} // namespace wire_test
