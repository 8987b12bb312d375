// The batch read ahead against the scripted peer: the next batch is asked for before the first row
// of the one before is handed out, with the requests of a fetch in lock step (three for 45 rows,
// none for the fetch after the last); the reply in flight read by another statement's request and
// its rows kept for their own statement; a close or a drop that reads the reply and drops its rows;
// a failed second batch, reported by the fetch that needs it whoever read the reply; a server
// that goes away with a request in flight; and the close of an ended result, whose reply the next
// request reads.
#include <gtest/gtest.h>
#include <sqlext.h>

#include <chrono>
#include <future>
#include <string>

#include "common/alloc_seam.h"
#include "driver/fetch/fetch_peer.h"

namespace {

using namespace vrexdrv;
using namespace vrex_test;
using namespace vrex_test::script;

constexpr uint32_t kOther = 6;

Bytes Option(uint16_t option) {
    return ByteWriter().u16(option).bytes();
}

class ReadAheadPeer : public FetchPeer {
  protected:
    // Fetches rows first..last into k_, each checked.
    void FetchRun(SQLHSTMT stmt, int32_t first, int32_t last) {
        for (int32_t row = first; row <= last; ++row) {
            ASSERT_EQ(ApiFetch(stmt), SQL_SUCCESS) << "row " << row << ": " << Newest(Of(stmt));
            ASSERT_EQ(k_, row);
        }
    }
    // The login, SEL and its result in batches of these sizes, rows numbered from 1, the last batch
    // ending the result; at_second (when given) runs once the second request has arrived.
    void ScriptBatches(std::initializer_list<int> sizes, StubPeer::Custom at_second = nullptr) {
        ScriptBulkLogin();
        ScriptSelect();
        int32_t first = 1;
        size_t n = 0;
        for (const int size : sizes) {
            peer_.Expect(BulkRequest(), "batch " + std::to_string(++n));
            if (n == 2 && at_second)
                peer_.Run(at_second);
            peer_.Reply(PlainReply(0, Rows(n == sizes.size() ? 1 : 0, first, size)));
            first += size;
        }
    }
};

TEST_F(ReadAheadPeer, NextBatchAskedForBeforeTheFirstRowIsHandedOut) {
    std::promise<void> second_asked;
    ScriptBatches({20, 20, 5}, [&](int) -> std::string {
        second_asked.set_value();
        return "";
    });
    // The logout follows: a fourth batch request would fail the script.
    Go();
    SQLHSTMT stmt = Select();
    ASSERT_EQ(ApiFetch(stmt), SQL_SUCCESS) << Newest(Of(stmt));
    EXPECT_EQ(k_, 1);
    // The application has not asked for row 2, and the server already has the next request.
    EXPECT_EQ(second_asked.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
    FetchRun(stmt, 2, 45);
    EXPECT_EQ(ApiFetch(stmt), SQL_NO_DATA);
    EXPECT_EQ(ApiFetch(stmt), SQL_NO_DATA);
    Done();
}

// Once a result's first batch is in, the batches after it are asked for, received and handed out
// without an allocation through the driver's allocation helpers: a second one would fail a fetch,
// and the probe at the end would find the seam spent by a first one.
TEST_F(ReadAheadPeer, LaterBatchesAllocateNothing) {
    ScriptBatches({20, 20, 20, 3});
    Go();
    SQLHSTMT stmt = Select();
    FetchRun(stmt, 1, 1);
    alloc_seam_fail_nth(2);
    FetchRun(stmt, 2, 63);
    EXPECT_EQ(ApiFetch(stmt), SQL_NO_DATA);
    EXPECT_FALSE(alloc_seam_fails()) << "a later batch allocated";
    alloc_seam_fail_nth(0);
    Done();
}

// A result of exactly two batches: the third request, asked ahead, is answered with the end of data.
TEST_F(ReadAheadPeer, EndOfDataAnswerToTheRequestAskedAhead) {
    ScriptBulkLogin();
    ScriptSelect();
    peer_.Expect(BulkRequest(), "first batch")
        .Reply(PlainReply(0, Rows(0, 1, 20)))
        .Expect(BulkRequest(), "second batch")
        .Reply(PlainReply(0, Rows(0, 21, 20)))
        .Expect(BulkRequest(), "no third batch")
        .Reply(PlainReply(100, ByteWriter().i16(0).u16(0).bytes()));
    Go();
    SQLHSTMT stmt = Select();
    FetchRun(stmt, 1, 40);
    EXPECT_EQ(ApiFetch(stmt), SQL_NO_DATA);
    EXPECT_EQ(Newest(Of(stmt)), "") << "the end of data is no diagnostic";
    EXPECT_EQ(ApiFetch(stmt), SQL_NO_DATA);
    Done();
}

// Two results read in turns on one connection: each statement's request reads the other's reply
// in flight, and the rows stay with the statement that asked for them.
TEST_F(ReadAheadPeer, TwoStatementsInTurnsKeepTheirOwnRows) {
    ScriptBulkLogin();
    ScriptSelect(kId);
    ScriptAlloc(kOther);
    ScriptSelect(kOther);
    peer_.Expect(BulkRequest(kId), "first statement, first batch")
        .Reply(PlainReply(0, Rows(0, 1, 20)))
        .Expect(BulkRequest(kId), "first statement, asked ahead")
        .Reply(PlainReply(0, Rows(1, 21, 2)))
        .Expect(BulkRequest(kOther), "second statement, first batch")
        .Reply(PlainReply(0, Rows(0, 101, 20)))
        .Expect(BulkRequest(kOther), "second statement, asked ahead")
        .Reply(PlainReply(0, Rows(1, 121, 1)));
    Go();
    SQLHSTMT first = Select();
    SQLINTEGER other_k = 0;
    SQLLEN other_ind = 0;
    SQLHSTMT second = Select(&other_k, &other_ind);
    ASSERT_EQ(ApiFetch(first), SQL_SUCCESS) << Newest(Of(first));
    EXPECT_EQ(k_, 1);
    ASSERT_EQ(ApiFetch(second), SQL_SUCCESS) << Newest(Of(second));
    EXPECT_EQ(other_k, 101);
    for (int32_t row = 2; row <= 21; ++row) {
        ASSERT_EQ(ApiFetch(first), SQL_SUCCESS) << Newest(Of(first));
        EXPECT_EQ(k_, row);
        ASSERT_EQ(ApiFetch(second), SQL_SUCCESS) << Newest(Of(second));
        EXPECT_EQ(other_k, 100 + row);
    }
    ASSERT_EQ(ApiFetch(first), SQL_SUCCESS) << Newest(Of(first));
    EXPECT_EQ(k_, 22);
    EXPECT_EQ(ApiFetch(second), SQL_NO_DATA);
    EXPECT_EQ(ApiFetch(first), SQL_NO_DATA);
    EXPECT_EQ(other_k, 121) << "the second statement's buffer is its own";
    Done();
}

// A close after a partial read reads the reply in flight before its own request and drops its
// rows; the next execution starts a result of its own. A drop does the same.
TEST_F(ReadAheadPeer, CloseAndDropReadTheReplyInFlightAndDropItsRows) {
    ScriptBulkLogin();
    ScriptSelect();
    peer_.Expect(BulkRequest(), "first batch")
        .Reply(PlainReply(0, Rows(0, 1, 20)))
        .Expect(BulkRequest(), "asked ahead")
        .Reply(PlainReply(0, Rows(0, 21, 20)))
        .Expect(PlainRequest(kFree, WithId(kId, Option(SQL_CLOSE))), "close")
        .Reply(PlainReply(0));
    ScriptSelect();
    peer_.Expect(BulkRequest(), "the new result")
        .Reply(PlainReply(0, Rows(0, 7, 1)))
        .Expect(BulkRequest(), "asked ahead again")
        .Reply(PlainReply(0, Rows(0, 8, 20)))
        .Expect(PlainRequest(kFree, WithId(kId, Option(SQL_DROP))), "drop")
        .Reply(PlainReply(0));
    Go();
    SQLHSTMT stmt = Select();
    FetchRun(stmt, 1, 2);
    ASSERT_EQ(ApiFreeStmt(stmt, SQL_CLOSE), SQL_SUCCESS) << Newest(Of(stmt));
    ASSERT_EQ(ApiExecDirect(stmt, reinterpret_cast<const SQLCHAR*>("SEL"), SQL_NTS), SQL_SUCCESS);
    FetchRun(stmt, 7, 7);
    ASSERT_EQ(ApiFreeStmt(stmt, SQL_DROP), SQL_SUCCESS);
    Done();
}

// The second batch fails on the server: the rows before it are handed out, and the fetch that
// needs the batch reports the server's record, whether that fetch read the reply or another
// statement's request read it first (the record is asked for then, before that request).
class FailedSecondBatch : public ReadAheadPeer, public ::testing::WithParamInterface<bool> {};

TEST_P(FailedSecondBatch, ReachesTheFetchThatNeedsIt) {
    const bool other_reads_it = GetParam();
    ScriptBulkLogin();
    ScriptSelect();
    ScriptAlloc(kOther);
    peer_.Expect(BulkRequest(), "first batch")
        .Reply(PlainReply(0, Rows(0, 1, 2)))
        .Expect(BulkRequest(), "asked ahead")
        .Reply(PlainReply(-1))
        .Expect(PlainRequest(kError, WithId(kId)), "the failure's record")
        .Reply(PlainReply(0, ServerDiag("HY000", 42, "disk gone")));
    if (other_reads_it)
        ScriptSelect(kOther);
    Go();
    SQLHSTMT stmt = Select();
    SQLHSTMT other = Alloc();
    ASSERT_EQ(ApiFetch(stmt), SQL_SUCCESS) << Newest(Of(stmt));
    if (other_reads_it) {
        EXPECT_EQ(ApiExecDirect(other, reinterpret_cast<const SQLCHAR*>("SEL"), SQL_NTS), SQL_SUCCESS);
        EXPECT_EQ(Newest(Of(other)), "") << "the failure is not the other statement's";
    }
    ASSERT_EQ(ApiFetch(stmt), SQL_SUCCESS) << Newest(Of(stmt));
    EXPECT_EQ(k_, 2);
    EXPECT_EQ(Newest(Of(stmt)), "");
    EXPECT_EQ(ApiFetch(stmt), SQL_ERROR);
    EXPECT_EQ(Newest(Of(stmt)), "HY000 42 disk gone");
    EXPECT_EQ(ApiFetch(stmt), SQL_ERROR);
    EXPECT_EQ(Newest(Of(stmt)), "HY000 3028 result incomplete: an earlier fetch failed");
    Done();
}

INSTANTIATE_TEST_SUITE_P(ReadBy, FailedSecondBatch, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "AnotherStatement" : "TheFetch");
});

// The server goes away after reading the request asked ahead: the next request on the connection
// fails, and so does the fetch that needs the batch.
TEST_F(ReadAheadPeer, ServerGoneWithARequestInFlight) {
    ScriptBulkLogin();
    ScriptSelect();
    ScriptAlloc(kOther);
    peer_.Expect(BulkRequest(), "first batch")
        .Reply(PlainReply(0, Rows(0, 1, 1)))
        .Expect(BulkRequest(), "asked ahead")
        .Close();
    Go(false);
    SQLHSTMT stmt = Select();
    SQLHSTMT other = Alloc();
    ASSERT_EQ(ApiFetch(stmt), SQL_SUCCESS) << Newest(Of(stmt));
    EXPECT_EQ(k_, 1);
    EXPECT_EQ(ApiExecDirect(other, reinterpret_cast<const SQLCHAR*>("SEL"), SQL_NTS), SQL_ERROR);
    EXPECT_EQ(Newest(Of(other)), "08S01 3047 communication failure");
    EXPECT_EQ(ApiFetch(stmt), SQL_ERROR);
    EXPECT_EQ(Newest(Of(stmt)), "08S01 3047 communication failure");
    EXPECT_EQ(ApiFetch(stmt), SQL_ERROR);
    EXPECT_EQ(Newest(Of(stmt)), "HY000 3028 result incomplete: an earlier fetch failed");
    EXPECT_EQ(peer_.Finish(), "");
}

// The close of a result whose end the server has told goes out without waiting: the peer answers
// it only once SQLFreeStmt has returned, and the next execution reads that answer first. A refused
// close has its record fetched and dropped, so the next statement call starts clean.
class CloseOfAnEndedResult : public ReadAheadPeer, public ::testing::WithParamInterface<bool> {};

TEST_P(CloseOfAnEndedResult, IsNotWaitedFor) {
    const bool refused = GetParam();
    ScriptBulkLogin();
    ScriptSelect();
    std::promise<void> close_returned;
    auto returned = close_returned.get_future();
    peer_.Expect(BulkRequest(), "the only batch")
        .Reply(PlainReply(0, Rows(1, 1, 1)))
        .Expect(PlainRequest(kFree, WithId(kId, Option(SQL_CLOSE))), "close")
        .Run([&returned](int) -> std::string {
            return returned.wait_for(std::chrono::seconds(60)) == std::future_status::ready
                       ? ""
                       : "the driver waited for the close's reply";
        })
        .Reply(PlainReply(refused ? -1 : 0));
    if (refused)
        peer_.Expect(PlainRequest(kError, WithId(kId)), "the refusal's record")
            .Reply(PlainReply(0, ServerDiag("24000", 9, "cursor not open")));
    ScriptSelect();
    peer_.Expect(BulkRequest(), "the next lookup").Reply(PlainReply(100, ByteWriter().i16(1).u16(0).bytes()));
    Go();
    SQLHSTMT stmt = Select();
    FetchRun(stmt, 1, 1);
    EXPECT_EQ(ApiFetch(stmt), SQL_NO_DATA);
    EXPECT_EQ(ApiFreeStmt(stmt, SQL_CLOSE), SQL_SUCCESS) << Newest(Of(stmt));
    close_returned.set_value();
    EXPECT_EQ(ApiExecDirect(stmt, reinterpret_cast<const SQLCHAR*>("SEL"), SQL_NTS), SQL_SUCCESS);
    EXPECT_EQ(Newest(Of(stmt)), "");
    EXPECT_EQ(ApiFetch(stmt), SQL_NO_DATA);
    EXPECT_EQ(Newest(Of(stmt)), "");
    Done();
}

INSTANTIATE_TEST_SUITE_P(Answer, CloseOfAnEndedResult, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Refused" : "Accepted"); });

} // namespace
