// Requests that arrive together: a client that writes several request frames in one send (it
// keeps requests in flight instead of waiting for each reply) gets every reply, in order, each the
// same as when the requests come one at a time; plain in both byte orders and secure, also when
// their replies are more than the server holds back for one send. A reply is never held back
// while the server waits for the rest of a request, nor lost when the session ends behind it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/wire/wire_calls.h"
#include "server/wire/wire_host.h"

namespace wire_test {
namespace {

class WirePipelined : public WireHost {};

TEST_F(WirePipelined, FramesSentTogetherAreAnsweredInOrder) {
    ASSERT_TRUE(StartHost());
    struct Case {
        char order;
        bool secure;
    };
    for (const Case& c : {Case{'L', false}, Case{'H', false}, Case{'L', true}}) {
        SCOPED_TRACE(std::string(1, c.order) + (c.secure ? " secure" : " plain"));
        WireConn conn;
        ClientSession s(conn, c.order);
        ASSERT_TRUE(c.secure ? Login(conn, s, "Sales", {{'e', "1"}}) : Login(conn, s));
        ASSERT_EQ(s.secure(), c.secure);
        const uint32_t st = alloc_stmt(s);
        ASSERT_NE(st, 0u);
        ASSERT_EQ(exec_direct(s, st, "SELECT ID FROM ITEMS").rc, 0);

        // Three bulks (the last two past the end), the row number, and a diagnostic request that
        // finds none: five frames in one send.
        Bytes together;
        for (uint16_t id : {kBulkFetch, kBulkFetch, kBulkFetch, kGetRowNumber, kError}) {
            const Bytes f = s.frame(id, stmt_body(s, st));
            together.insert(together.end(), f.begin(), f.end());
        }
        ASSERT_TRUE(conn.send(together));

        std::vector<Bytes> payloads(5);
        for (Bytes& p : payloads)
            ASSERT_EQ(s.read_reply(p), Got::Ok);
        PayloadReader first(payloads[0], s.order());
        EXPECT_EQ(first.i16(), 0);
        BulkRows rows;
        ASSERT_TRUE(parse_bulk(s, first.raw(first.left()), rows));
        EXPECT_EQ(rows.cont, 100);
        ASSERT_EQ(rows.rows.size(), 3u);
        for (uint32_t id = 1; id <= 3; ++id)
            EXPECT_EQ(rows.rows[id - 1], std::vector<Bytes>{s.writer().u32(id).bytes()});
        // Past the end: return code 100 and no rows.
        for (int i = 1; i <= 2; ++i) {
            PayloadReader end(payloads[i], s.order());
            EXPECT_EQ(end.i16(), 100);
            ASSERT_TRUE(parse_bulk(s, end.raw(end.left()), rows));
            EXPECT_TRUE(rows.rows.empty());
        }
        EXPECT_EQ(payloads[3], s.writer().i16(0).u32(3).bytes());
        // No diagnostic: 100 with the elements' initial values.
        ByteWriter none = s.writer().i16(100);
        put_str(put_str(put_str(none, "").i16(0), ""), "").i16(0);
        EXPECT_EQ(payloads[4], none.bytes());
        // The session goes on one request at a time.
        EXPECT_EQ(request(s, kGetRowNumber, stmt_body(s, st)).rc, 0);
    }
}

TEST_F(WirePipelined, RepliesBeyondWhatIsHeldForOneSendStayInOrder) {
    ASSERT_TRUE(StartHost());
    for (bool secure : {false, true}) {
        SCOPED_TRACE(secure ? "secure" : "plain");
        WireConn conn;
        ClientSession s(conn, 'L');
        ASSERT_TRUE(secure ? Login(conn, s, "Sales", {{'e', "1"}}) : Login(conn, s));
        const uint32_t st = alloc_stmt(s);
        ASSERT_NE(st, 0u);
        // The type list and its first bulk: small requests with large replies of two kinds.
        const Bytes types = s.frame(kGetTypeInfo, s.writer().u32(st).i16(0).bytes());
        const Bytes bulk = s.frame(kBulkFetch, stmt_body(s, st));
        Bytes pair = types;
        pair.insert(pair.end(), bulk.begin(), bulk.end());
        // The replies one pair at a time.
        Bytes typesReply, bulkReply;
        ASSERT_TRUE(conn.send(pair));
        ASSERT_EQ(s.read_reply(typesReply), Got::Ok);
        ASSERT_EQ(s.read_reply(bulkReply), Got::Ok);
        ASSERT_EQ(PayloadReader(bulkReply, s.order()).i16(), 0);
        constexpr int kPairs = 100;
        ASSERT_GT(kPairs * (typesReply.size() + bulkReply.size()), 3u * 64 * 1024);
        // Many pairs in one send: every reply as before and in its place.
        Bytes together;
        for (int i = 0; i < kPairs; ++i)
            together.insert(together.end(), pair.begin(), pair.end());
        ASSERT_TRUE(conn.send(together));
        Bytes payload;
        for (int i = 0; i < 2 * kPairs; ++i) {
            ASSERT_EQ(s.read_reply(payload), Got::Ok) << "reply " << i;
            ASSERT_EQ(payload, i % 2 == 0 ? typesReply : bulkReply) << "reply " << i;
        }
        EXPECT_EQ(request(s, kGetRowNumber, stmt_body(s, st)).rc, 0);
    }
}

TEST_F(WirePipelined, ARequestArrivingInPartsDoesNotHoldBackEarlierReplies) {
    ASSERT_TRUE(StartHost());
    WireConn conn;
    ClientSession s(conn, 'L');
    ASSERT_TRUE(Login(conn, s));
    const uint32_t st = alloc_stmt(s);
    ASSERT_NE(st, 0u);
    ASSERT_EQ(exec_direct(s, st, "SELECT ID FROM ITEMS").rc, 0);
    // A whole request and the first bytes of the next: the first reply comes before the rest.
    const Bytes first = s.frame(kGetRowNumber, stmt_body(s, st));
    const Bytes second = s.frame(kBulkFetch, stmt_body(s, st));
    Bytes part = first;
    part.insert(part.end(), second.begin(), second.begin() + 3);
    ASSERT_TRUE(conn.send(part));
    Bytes payload;
    ASSERT_EQ(s.read_reply(payload), Got::Ok);
    EXPECT_EQ(payload, s.writer().i16(0).u32(0).bytes());
    ASSERT_TRUE(conn.send(Bytes(second.begin() + 3, second.end())));
    ASSERT_EQ(s.read_reply(payload), Got::Ok);
    EXPECT_EQ(PayloadReader(payload, s.order()).i16(), 0);

    // Disconnect with bytes behind it: its reply still goes out before the session ends.
    Bytes last = s.frame(kGetRowNumber, stmt_body(s, st));
    const Bytes bye = s.frame(kDisconnect, {});
    last.insert(last.end(), bye.begin(), bye.end());
    last.insert(last.end(), {0, 0, 0, 0, 0, 0});
    ASSERT_TRUE(conn.send(last));
    ASSERT_EQ(s.read_reply(payload), Got::Ok);
    EXPECT_EQ(payload, s.writer().i16(0).u32(3).bytes());
    ASSERT_EQ(s.read_reply(payload), Got::Ok);
    EXPECT_EQ(payload, s.writer().i16(0).bytes());
    EXPECT_TRUE(conn.wait_closed());
}

} // namespace
} // namespace wire_test
