// The batches read ahead against the scripted peer: the next batch is asked for before the first
// row of the one before is handed out, one request ahead while a result is short (three requests
// for 45 rows, two for 20, none for the fetch after the last) and more as it grows long (one more
// per batch, up to the depth, then bursts), the requests past its end answered with no data and
// dropped unseen; every row of a result in order;
// the replies in flight read by another statement's request and their rows kept for their own
// statement; a close or a drop that reads the replies and drops their rows; a failed batch,
// reported with the server's own record by the fetch that needs it whoever read the reply, with the
// requests behind it answered and dropped first; a server that goes away with requests in flight;
// and the close of an ended result, whose reply the next request reads.
#include <gtest/gtest.h>
#include <sqlext.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <string>

#include "common/alloc_seam.h"
#include "driver/fetch/fetch_peer.h"
#include "driver/stmt/read_ahead.h"

namespace {

using namespace vrexdrv;
using namespace vrex_test;
using namespace vrex_test::script;

constexpr uint32_t kOther = 6;
constexpr int kBatch = 20;
constexpr int kDepth = static_cast<int>(ReadAhead::kDepth);
constexpr int kBurst = static_cast<int>(ReadAhead::kBurst);
// The request counts of the results below are those of this depth and burst.
static_assert(kDepth == 96 && kBurst == 16);
constexpr int kRamp = static_cast<int>(ReadAhead::kRampBatches);

Bytes Option(uint16_t option) {
    return ByteWriter().u16(option).bytes();
}

// The server's answer to a batch request past the end of the result.
Bytes NoData() {
    return PlainReply(100, ByteWriter().i16(100).u16(0).bytes());
}

// The server's reply to the n-th batch request (from 1) of a result of rows rows numbered from
// first: a batch while rows remain, the end of data after. A full batch says that more may come,
// also when it holds the last row, as the server's does.
Bytes BatchReply(int rows, int n, int32_t first = 1) {
    const int before = (n - 1) * kBatch;
    if (before >= rows)
        return NoData();
    const int count = std::min(kBatch, rows - before);
    return PlainReply(0, Rows(count == kBatch ? 0 : 1, first + before, count));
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
    // The batch requests from..to of the statement id's result of rows rows, each answered.
    void ScriptRequests(int rows, int from, int to, uint32_t id = kId) {
        for (int n = from; n <= to; ++n)
            peer_.Expect(BulkRequest(id), "batch request " + std::to_string(n)).Reply(BatchReply(rows, n));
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

// Once a result's first batch is in, the batches after it are asked for (several at a time),
// received and handed out without an allocation through the driver's allocation helpers: a second
// one would fail a fetch, and the probe at the end would find the seam spent by a first one.
TEST_F(ReadAheadPeer, LaterBatchesAllocateNothing) {
    ScriptBulkLogin();
    ScriptSelect();
    // Ten full batches, then ten requests in flight: the last ten past the end.
    ScriptRequests(203, 1, 20);
    Go();
    SQLHSTMT stmt = Select();
    FetchRun(stmt, 1, 1);
    alloc_seam_fail_nth(2);
    FetchRun(stmt, 2, 203);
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

// Every row of a result, in order, with the requests of the script and no more: one ahead while
// the result is short, as a fetch in lock step would send them; once it has delivered kRamp batches
// with more to come, one more in flight for each such batch, those past the end answered with no
// data and dropped without a word to the application.
struct ResultCase {
    int rows;
    int requests;
};

class ResultOfRows : public ReadAheadPeer, public ::testing::WithParamInterface<ResultCase> {};

TEST_P(ResultOfRows, ArrivesWholeWithItsRequests) {
    const ResultCase c = GetParam();
    // The requests past the end never outnumber the batches delivered.
    ASSERT_LE(c.requests, 2 * (c.rows / kBatch + 1));
    ScriptBulkLogin();
    ScriptSelect();
    ScriptRequests(c.rows, 1, c.requests);
    // The logout follows: one request more would fail the script, one less would meet the logout.
    Go();
    SQLHSTMT stmt = Select();
    FetchRun(stmt, 1, c.rows);
    EXPECT_EQ(ApiFetch(stmt), SQL_NO_DATA);
    EXPECT_EQ(Newest(Of(stmt)), "") << "the end of data and the surplus replies are no diagnostic";
    EXPECT_EQ(ApiFetch(stmt), SQL_NO_DATA);
    EXPECT_EQ(Newest(Of(stmt)), "");
    Done();
}

INSTANTIATE_TEST_SUITE_P(Rows, ResultOfRows,
                         ::testing::Values(ResultCase{0, 1}, ResultCase{1, 1}, ResultCase{20, 2},
                                           ResultCase{45, 3}, ResultCase{59, 3},
                                           // kRamp full batches, then three in flight: the end of
                                           // data (or the last row) and the surplus.
                                           ResultCase{60, 6}, ResultCase{61, 6},
                                           // Ten full batches, then ten in flight.
                                           ResultCase{200, 20}, ResultCase{205, 20}),
                         [](const auto& info) { return std::to_string(info.param.rows); });

// A long result whose fifth batch fails on the server, with the requests behind it in flight: the
// rows before it are handed out, the replies behind it (no data, as the server answers after a
// failed batch) are read before the failure's record is asked for, and the fetch that needs the
// batch reports that record, whether it read the reply or another statement's request did.
class FailedLaterBatch : public ReadAheadPeer, public ::testing::WithParamInterface<bool> {};

TEST_P(FailedLaterBatch, ReachesTheFetchThatNeedsItWithItsOwnRecord) {
    const bool other_reads_it = GetParam();
    ScriptBulkLogin();
    ScriptSelect();
    ScriptAlloc(kOther);
    ScriptRequests(200, 1, 4);
    peer_.Expect(BulkRequest(), "the failing batch").Reply(PlainReply(-1));
    // The third batch asked for batches 4 to 6, the fourth for 7 and 8.
    for (int n = 6; n <= 8; ++n)
        peer_.Expect(BulkRequest(), "behind the failure " + std::to_string(n)).Reply(NoData());
    peer_.Expect(PlainRequest(kError, WithId(kId)), "the failure's record")
        .Reply(PlainReply(0, ServerDiag("22012", 27900, "division by zero")));
    if (other_reads_it)
        ScriptSelect(kOther);
    Go();
    SQLHSTMT stmt = Select();
    SQLHSTMT other = Alloc();
    FetchRun(stmt, 1, 70);
    if (other_reads_it) {
        EXPECT_EQ(ApiExecDirect(other, reinterpret_cast<const SQLCHAR*>("SEL"), SQL_NTS), SQL_SUCCESS);
        EXPECT_EQ(Newest(Of(other)), "") << "the failure is not the other statement's";
    }
    FetchRun(stmt, 71, 80);
    EXPECT_EQ(Newest(Of(stmt)), "");
    EXPECT_EQ(ApiFetch(stmt), SQL_ERROR);
    EXPECT_EQ(Newest(Of(stmt)), "22012 27900 division by zero");
    EXPECT_EQ(ApiFetch(stmt), SQL_ERROR);
    EXPECT_EQ(Newest(Of(stmt)), "HY000 3028 result incomplete: an earlier fetch failed");
    Done();
}

INSTANTIATE_TEST_SUITE_P(ReadBy, FailedLaterBatch, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "AnotherStatement" : "TheFetch");
});

// Another statement's execution while a long result has requests in flight: the replies are read
// first and their rows kept, and the long result goes on where it stood, its window growing by one
// request per batch up to kDepth (2k requests after the k-th batch, 190 after the 95th), then
// kBurst at a time once kBurst have been taken: after the 110th and the 126th batch.
TEST_F(ReadAheadPeer, AnotherStatementBetweenSeveralRepliesOwed) {
    constexpr int kFull = kDepth + 2 * kBurst + 4;
    constexpr int kLong = kFull * kBatch;
    ScriptBulkLogin();
    ScriptSelect(kId);
    ScriptAlloc(kOther);
    ScriptRequests(kLong, 1, 6);
    ScriptSelect(kOther);
    peer_.Expect(BulkRequest(kOther), "the other statement's batch").Reply(PlainReply(0, Rows(1, 101, 2)));
    ScriptRequests(kLong, 7, 222);
    Go();
    SQLHSTMT stmt = Select();
    SQLHSTMT other = Alloc();
    SQLINTEGER other_k = 0;
    SQLLEN other_ind = 0;
    ASSERT_EQ(ApiBindCol(other, 1, SQL_C_SLONG, &other_k, 0, &other_ind), SQL_SUCCESS);
    // The fetch that takes the kRamp-th batch sends three requests.
    FetchRun(stmt, 1, (kRamp - 1) * kBatch + 1);
    ASSERT_EQ(ApiExecDirect(other, reinterpret_cast<const SQLCHAR*>("SEL"), SQL_NTS), SQL_SUCCESS);
    for (int32_t want : {101, 102}) {
        ASSERT_EQ(ApiFetch(other), SQL_SUCCESS) << Newest(Of(other));
        EXPECT_EQ(other_k, want);
    }
    EXPECT_EQ(ApiFetch(other), SQL_NO_DATA);
    FetchRun(stmt, (kRamp - 1) * kBatch + 2, kLong);
    EXPECT_EQ(ApiFetch(stmt), SQL_NO_DATA);
    EXPECT_EQ(Newest(Of(stmt)), "");
    EXPECT_EQ(other_k, 102) << "the other statement's buffer is its own";
    Done();
}

// A close after a partial read with several requests in flight reads their replies and drops their
// rows; the next execution reads its whole result from the first row.
TEST_F(ReadAheadPeer, CloseWithSeveralInFlightThenTheWholeResultAgain) {
    ScriptBulkLogin();
    ScriptSelect();
    ScriptRequests(200, 1, 6);
    peer_.Expect(PlainRequest(kFree, WithId(kId, Option(SQL_CLOSE))), "close").Reply(PlainReply(0));
    ScriptSelect();
    ScriptRequests(200, 1, 20);
    Go();
    SQLHSTMT stmt = Select();
    FetchRun(stmt, 1, 45);
    ASSERT_EQ(ApiFreeStmt(stmt, SQL_CLOSE), SQL_SUCCESS) << Newest(Of(stmt));
    ASSERT_EQ(ApiExecDirect(stmt, reinterpret_cast<const SQLCHAR*>("SEL"), SQL_NTS), SQL_SUCCESS);
    FetchRun(stmt, 1, 200);
    EXPECT_EQ(ApiFetch(stmt), SQL_NO_DATA);
    Done();
}

// The server goes away after reading every request in flight: the rows already received are handed
// out, then the fetch that needs the next batch fails, and the fetches after it say so.
TEST_F(ReadAheadPeer, ServerGoneWithSeveralRequestsInFlight) {
    ScriptBulkLogin();
    ScriptSelect();
    ScriptRequests(200, 1, kRamp);
    for (int n = kRamp + 1; n <= 2 * kRamp; ++n)
        peer_.Expect(BulkRequest(), "in flight " + std::to_string(n));
    peer_.Close();
    Go(false);
    SQLHSTMT stmt = Select();
    FetchRun(stmt, 1, kRamp * kBatch);
    EXPECT_EQ(ApiFetch(stmt), SQL_ERROR);
    EXPECT_EQ(Newest(Of(stmt)), "08S01 3047 communication failure");
    EXPECT_EQ(ApiFetch(stmt), SQL_ERROR);
    EXPECT_EQ(Newest(Of(stmt)), "HY000 3028 result incomplete: an earlier fetch failed");
    EXPECT_EQ(peer_.Finish(), "");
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
