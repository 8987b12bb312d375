// The diagnostics made of an exchange's outcome: the driver's record per failure kind, the
// server's record fetched on the same session, and never a blank record.
#include <gtest/gtest.h>

#include <string>

#include "driver/handles/connection.h"
#include "driver/handles/error_data.h"
#include "driver/proto/exchange_error.h"
#include "driver/proto/wire.h"
#include "exchange_fixture.h"

namespace {

using namespace vrexdrv;
using vrex_test::hex;
using vrex_test::PeerSession;

// Holds a queue entry's fields by value, so the checks compare plain strings and numbers and need
// not keep the entry itself.
struct Record {
    int32_t source;
    std::string state;
    int32_t native;
    std::string text;
};

// Takes the record off the queue, so a second call sees the one queued before it.
Record newest(DiagQueue& q) {
    auto r = q.TakeNewest();
    if (!r)
        return {0, "", 0, "<none>"};
    return {r->source, r->sqlstate.Text(), r->native, r->text.Text()};
}

TEST(ExchangeError, DriverRecordPerKind) {
    const struct {
        int32_t kind;
        const char* state;
        int32_t native;
        const char* text;
    } table[] = {
        {FK_COMMUNICATION, "08S01", 3047, "communication failure"},
        {FK_SHORT_REPLY, "HY000", 3028, "internal error"},
        {FK_MEMORY, "HY001", 3008, "memory allocation failed"},
    };
    for (const auto& row : table) {
        // A new peer and queue for each row, so neither a record nor bytes left by one kind can
        // satisfy the checks of the next.
        PeerSession peer;
        DiagQueue q;
        EXPECT_EQ(HandleExchangeError(q, peer.session(), 0, -1, row.kind, true), -1);
        const Record r = newest(q);
        EXPECT_EQ(r.source, 1);
        EXPECT_EQ(r.state, row.state);
        EXPECT_EQ(r.native, row.native);
        EXPECT_EQ(r.text, row.text);
        // received() does not wait, so an empty result means that no request had been written by
        // the time the call returned.
        EXPECT_TRUE(peer.received().empty()) << "no diagnostic request for a failed exchange";
    }
}

TEST(ExchangeError, SuccessAndUnknownKindsQueueNothing) {
    PeerSession peer;
    DiagQueue q;
    // Return code 0 wins over the failure kind: the same kind with -1 queues 08S01 in the table
    // above.
    EXPECT_EQ(HandleExchangeError(q, peer.session(), 0, 0, FK_COMMUNICATION, true), 0);
    // Here the code passed in is not handed back: -1 goes in with a kind outside the table, and 0
    // comes out.
    EXPECT_EQ(HandleExchangeError(q, peer.session(), 0, -1, 7, true), 0);
    EXPECT_EQ(q.ErrorCount(), 0);
}

TEST(ExchangeError, ServerRecordFetchedWithTheServerId) {
    if (!vrex_test::kLittleHost)
        GTEST_SKIP();
    PeerSession peer;
    DiagQueue q;
    peer.send(vrex_test::reply_frame(
        hex("00 00  05 00 32 35 30 30 30  0e 04  04 00 62 75 73 79  02 00 78 2e  09 00")));
    EXPECT_EQ(HandleExchangeError(q, peer.session(), 12, -1, FK_REPLY, true), -1);
    // The call itself ran message 9 on the session, with statement id 12 as its four-byte body.
    EXPECT_EQ(vrex_test::to_hex(peer.received()),
              vrex_test::to_hex(vrex_test::request_frame(9, hex("0c 00 00 00"))));
    auto r = q.TakeNewest();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->source, 2);
    EXPECT_STREQ(r->sqlstate.Text(), "25000");
    EXPECT_EQ(r->native, 1038);
    EXPECT_STREQ(r->text.Text(), "busy");
    EXPECT_STREQ(r->file.Text(), "x.");
    EXPECT_EQ(r->line, 9);
}

TEST(ExchangeError, NoBlankRecords) {
    {
        // The diagnostic exchange itself fails on the wire.
        PeerSession peer;
        DiagQueue q;
        // Only the peer's sending side ends, so the diagnostic request can still go out and it is
        // the read of its reply that fails.
        peer.close_peer();
        EXPECT_EQ(HandleExchangeError(q, peer.session(), 0, -1, FK_REPLY, true), -1);
        EXPECT_EQ(newest(q).state, "08S01");
    }
    {
        // The server has no pending error: its empty record, or only the return code.
        for (const char* reply : {"64 00  00 00 00 00 00 00 00 00 00 00", "64 00"}) {
            PeerSession peer;
            DiagQueue q;
            peer.send(vrex_test::reply_frame(hex(reply)));
            EXPECT_EQ(HandleExchangeError(q, peer.session(), 0, 1, FK_REPLY, true), 1);
            const Record r = newest(q);
            EXPECT_EQ(r.state, "HY000") << reply;
            EXPECT_EQ(r.native, 3028) << reply;
        }
    }
}

TEST(ExchangeError, NoDataFetchesNothingForAStatement) {
    PeerSession peer;
    DiagQueue q;
    // Code 100 with false as the last argument comes back as it is, with no message 9 sent,
    // although the kind is FK_REPLY.
    EXPECT_EQ(HandleExchangeError(q, peer.session(), 3, 100, FK_REPLY, false), 100);
    EXPECT_EQ(q.ErrorCount(), 0);
    EXPECT_TRUE(peer.received().empty());
}

TEST(ExchangeError, ConnectionFetchesTheSessionRecordOnItsOwnSession) {
    if (!vrex_test::kLittleHost)
        GTEST_SKIP();
    Connection c(nullptr);
    PeerSession peer;
    // The connection's session talks to the test's peer.
    c.session.socketDescriptor = peer.session().socketDescriptor;
    c.session.state = ClibConnection::So_Started;
    // The descriptor now belongs to the connection's session alone, so two sessions never hold the
    // same socket.
    peer.session().socketDescriptor = ClibConnection::kInvalidSocket;
    peer.send(
        vrex_test::reply_frame(hex("00 00  05 00 32 38 30 30 30  10 00  03 00 62 61 64  00 00  00 00")));
    EXPECT_EQ(c.HandleMessageError(-1, FK_REPLY), -1);
    // The connection asks with id 0, where the statement test above sent its own id 12.
    EXPECT_EQ(vrex_test::to_hex(peer.received()),
              vrex_test::to_hex(vrex_test::request_frame(9, hex("00 00 00 00"))));
    auto r = c.TakeNewest();
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->sqlstate.Text(), "28000");
    EXPECT_EQ(r->native, 16);
    EXPECT_STREQ(r->text.Text(), "bad");
    EXPECT_EQ(c.HandleMessageError(0, FK_REPLY), 0);
    EXPECT_EQ(c.HandleMessageError(-1, FK_SHORT_REPLY), -1);
    EXPECT_STREQ(c.TakeNewest()->sqlstate.Text(), "HY000");
    // Reset before c is destroyed, as PeerSession does for its own session, because this test set
    // the state by hand.
    c.session.state = ClibConnection::So_None;
}

} // namespace
