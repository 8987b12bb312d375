// Fetching against the scripted peer. Batches: the end-of-data mark that saves a request, a session
// lost in the middle of a result, and a batch whose rows do not match the result's columns (a
// result cut short always ends in an error, never in an end of data). Single rows: the columns each
// request asks for, and NULL values through SQLGetData.
#include <gtest/gtest.h>
#include <sqlext.h>

#include "driver/fetch/fetch_peer.h"

namespace {

using namespace vrexdrv;
using namespace vrex_test::script;
using vrex_test::Batch;
using vrex_test::Direct;
using vrex_test::FetchPeer;
using vrex_test::kBulkFetch;
using vrex_test::kExecDirect;
using vrex_test::kFetch;
using vrex_test::kGetData;
using vrex_test::kId;

// A row by request: the column numbers asked for.
Bytes Wanted(std::initializer_list<int16_t> columns) {
    ByteWriter w;
    w.u32(kId).u16(static_cast<uint16_t>(columns.size()));
    for (int16_t c : columns)
        w.i16(c);
    return w.bytes();
}

// One value: 4 bytes, or NULL.
Bytes Value(uint16_t column, const int32_t* v) {
    return v ? ByteWriter().u16(column).u8(0).u32(4).i32(*v).bytes()
             : ByteWriter().u16(column).u8(1).u32(0).bytes();
}

TEST_F(FetchPeer, EndMarkEndsTheResultWithoutAnotherRequest) {
    ScriptBulkLogin();
    ScriptSelect();
    peer_.Expect(PlainRequest(kBulkFetch, WithId(kId)), "the only batch")
        .Reply(PlainReply(0, Batch(1, {{7}, {8}})));
    Go();
    SQLHSTMT stmt = Select();
    EXPECT_EQ(ApiFetch(stmt), SQL_SUCCESS) << Newest(Of(stmt));
    EXPECT_EQ(k_, 7);
    EXPECT_EQ(ind_, 4);
    // SQLExtendedFetch fetches one row whatever the rowset size; the other entries hold no row.
    Of(stmt).options.rowset_size = 3;
    SQLULEN count = 9;
    SQLUSMALLINT status[4] = {9, 9, 9, 9};
    EXPECT_EQ(ApiExtendedFetch(stmt, SQL_FETCH_NEXT, &count, status), SQL_SUCCESS) << Newest(Of(stmt));
    EXPECT_EQ(k_, 8);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(status[0], SQL_ROW_SUCCESS);
    EXPECT_EQ(status[1], SQL_ROW_NOROW);
    EXPECT_EQ(status[2], SQL_ROW_NOROW);
    EXPECT_EQ(status[3], 9) << "nothing past the rowset size";
    EXPECT_EQ(ApiExtendedFetch(stmt, SQL_FETCH_PRIOR, &count, status), SQL_ERROR);
    EXPECT_EQ(Newest(Of(stmt)), "HYC00 3028 SQLExtendedFetch option not available");
    EXPECT_EQ(ApiSetPos(stmt), SQL_ERROR);
    EXPECT_EQ(Newest(Of(stmt)), "HYC00 3028 SQLSetPos not available");
    // The bound column's value stays readable on the current row.
    SQLINTEGER again = 0;
    SQLLEN ind = 0;
    EXPECT_EQ(ApiGetData(stmt, 1, SQL_C_SLONG, &again, 0, &ind), SQL_SUCCESS) << Newest(Of(stmt));
    EXPECT_EQ(again, 8);
    EXPECT_EQ(ApiFetch(stmt), SQL_NO_DATA);
    EXPECT_EQ(ApiExtendedFetch(stmt, SQL_FETCH_NEXT, &count, status), SQL_NO_DATA);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(status[0], SQL_ROW_NOROW);
    EXPECT_EQ(ApiGetData(stmt, 1, SQL_C_SLONG, &again, 0, &ind), SQL_ERROR);
    EXPECT_EQ(Newest(Of(stmt)), "24000 1006 no current row");
    Done();
}

TEST_F(FetchPeer, SessionLostMidResultIsAnErrorThatStays) {
    ScriptBulkLogin();
    ScriptSelect();
    peer_.Expect(PlainRequest(kBulkFetch, WithId(kId)), "first batch")
        .Reply(PlainReply(0, Batch(0, {{1}})))
        .Expect(PlainRequest(kBulkFetch, WithId(kId)), "second batch")
        .Close();
    Go(false);
    SQLHSTMT stmt = Select();
    EXPECT_EQ(ApiFetch(stmt), SQL_SUCCESS) << Newest(Of(stmt));
    EXPECT_EQ(k_, 1);
    EXPECT_EQ(ApiFetch(stmt), SQL_ERROR);
    EXPECT_EQ(Newest(Of(stmt)), "08S01 3047 communication failure");
    EXPECT_EQ(ApiFetch(stmt), SQL_ERROR);
    EXPECT_EQ(Newest(Of(stmt)), "HY000 3028 result incomplete: an earlier fetch failed");
    EXPECT_EQ(peer_.Finish(), "");
}

TEST_F(FetchPeer, RowsNotMatchingTheColumnsFailTheFetch) {
    ScriptBulkLogin();
    ScriptSelect();
    peer_.Expect(PlainRequest(kBulkFetch, WithId(kId)), "two values for one column")
        .Reply(PlainReply(0, Batch(1, {{1, 2}})))
        .Expect(PlainRequest(kExecDirect, Direct("SEL")), "again")
        .Reply(PlainReply(0, OneIntegerColumn("K")))
        .Expect(PlainRequest(kBulkFetch, WithId(kId)), "a successful batch without rows")
        .Reply(PlainReply(0, Batch(1, {})));
    Go();
    SQLHSTMT stmt = Select();
    EXPECT_EQ(ApiFetch(stmt), SQL_ERROR);
    EXPECT_EQ(Newest(Of(stmt)), "08S01 3047 protocol failure");
    EXPECT_EQ(ApiFetch(stmt), SQL_ERROR);
    EXPECT_EQ(Newest(Of(stmt)), "HY000 3028 result incomplete: an earlier fetch failed");
    // A new execution starts a result of its own.
    EXPECT_EQ(ApiExecDirect(stmt, reinterpret_cast<const SQLCHAR*>("SEL"), SQL_NTS), SQL_SUCCESS);
    EXPECT_EQ(ApiFetch(stmt), SQL_ERROR);
    EXPECT_EQ(Newest(Of(stmt)), "08S01 3047 protocol failure");
    Done();
}

// Without batches and without bindings a fetch asks for no column; SQLGetData asks for its column,
// and the next fetch brings that column along, so SQLGetData needs no request of its own.
TEST_F(FetchPeer, SingleRowsAskForTheColumnsRead) {
    ScriptLogin("A.02.50");
    ScriptAlloc(kId);
    const int32_t seven = 7, eight = 8;
    peer_.Expect(PlainRequest(kExecDirect, Direct("SEL")), "select")
        .Reply(PlainReply(0, OneIntegerColumn("K")))
        .Expect(PlainRequest(kFetch, Wanted({})), "no column wanted")
        .Reply(PlainReply(0, ByteWriter().u16(0).bytes()))
        .Expect(PlainRequest(kGetData, ByteWriter().u32(kId).i16(1).bytes()), "column 1 alone")
        .Reply(PlainReply(0, Value(1, &seven)))
        .Expect(PlainRequest(kFetch, Wanted({1})), "column 1 with the row")
        .Reply(PlainReply(0, ByteWriter().u16(1).raw(Value(1, &eight)).bytes()))
        .Expect(PlainRequest(kFetch, Wanted({1})), "still wanted")
        .Reply(PlainReply(0, ByteWriter().u16(1).raw(Value(1, nullptr)).bytes()))
        .Expect(PlainRequest(kFetch, Wanted({1})), "the end")
        .Reply(PlainReply(100, ByteWriter().u16(0).bytes()));
    Go();
    SQLHSTMT stmt = Alloc();
    EXPECT_EQ(ApiExecDirect(stmt, reinterpret_cast<const SQLCHAR*>("SEL"), SQL_NTS), SQL_SUCCESS);
    SQLINTEGER k = 0;
    SQLLEN ind = 0;
    EXPECT_EQ(ApiFetch(stmt), SQL_SUCCESS) << Newest(Of(stmt));
    EXPECT_EQ(ApiGetData(stmt, 1, SQL_C_SLONG, &k, 0, &ind), SQL_SUCCESS) << Newest(Of(stmt));
    EXPECT_EQ(k, 7);
    EXPECT_EQ(ApiGetData(stmt, 1, SQL_C_SLONG, &k, 0, &ind), SQL_NO_DATA);
    EXPECT_EQ(ApiFetch(stmt), SQL_SUCCESS) << Newest(Of(stmt));
    EXPECT_EQ(ApiGetData(stmt, 1, SQL_C_SLONG, &k, 0, &ind), SQL_SUCCESS) << Newest(Of(stmt));
    EXPECT_EQ(k, 8);
    // A NULL: reported through the indicator once; without an indicator it is an error.
    EXPECT_EQ(ApiFetch(stmt), SQL_SUCCESS) << Newest(Of(stmt));
    EXPECT_EQ(ApiGetData(stmt, 1, SQL_C_SLONG, &k, 0, nullptr), SQL_ERROR);
    EXPECT_EQ(Newest(Of(stmt)), "22002 1027 indicator variable required but not supplied");
    EXPECT_EQ(ApiGetData(stmt, 1, SQL_C_SLONG, &k, 0, &ind), SQL_SUCCESS) << Newest(Of(stmt));
    EXPECT_EQ(ind, SQL_NULL_DATA);
    EXPECT_EQ(k, 8) << "nothing written for a NULL";
    EXPECT_EQ(ApiGetData(stmt, 1, SQL_C_SLONG, &k, 0, &ind), SQL_NO_DATA);
    EXPECT_EQ(ApiFetch(stmt), SQL_NO_DATA);
    Done();
}

} // namespace
