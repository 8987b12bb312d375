// Batches of rows against the scripted peer: the end-of-data mark that saves a request, a session
// lost in the middle of a result, and a batch whose rows do not match the result's columns. A
// result cut short always ends in an error, never in an end of data.
#include <gtest/gtest.h>
#include <sqlext.h>

#include "driver/connect/login_bytes.h"
#include "driver/stmt/stmt_entry.h"
#include "driver/stmt/stmt_peer.h"

namespace {

using namespace vrexdrv;
using vrex_test::Bytes;
using vrex_test::ByteWriter;
using vrex_test::PlainReply;
using vrex_test::PlainRequest;
using vrex_test::Str;
using vrex_test::WithId;

constexpr uint16_t kExecDirect = 10, kBulkFetch = 47;
constexpr uint32_t kId = 5;

// An ExecDirect of text without parameters.
Bytes Direct(const std::string& text) {
    return ByteWriter().u32(kId).raw(Str(text)).u16(0).bytes();
}

// The description of one INTEGER column K.
Bytes OneIntegerColumn() {
    return ByteWriter()
        .u16(1)
        .raw(Str("K"))
        .u32(4)
        .i16(1)
        .raw(Str("OWN"))
        .u32(10)
        .i16(0)
        .raw(Str("T"))
        .i16(SQL_INTEGER)
        .i16(0)
        .bytes();
}

// A batch: its continuation status, then rows of 4-byte values (each row's values numbered from 1).
Bytes Batch(int16_t status, std::initializer_list<std::initializer_list<int32_t>> rows) {
    ByteWriter w;
    w.i16(status).u16(static_cast<uint16_t>(rows.size()));
    for (const auto& row : rows) {
        w.u16(static_cast<uint16_t>(row.size()));
        uint16_t number = 1;
        for (int32_t v : row)
            w.u16(number++).u8(0).u32(4).i32(v);
    }
    return w.bytes();
}

class BulkPeer : public vrex_test::StmtPeer {
  protected:
    // Logs in to a server that offers batches, allocates, runs SEL with K bound.
    SQLHSTMT Select() {
        SQLHSTMT stmt = Alloc();
        EXPECT_EQ(ApiBindCol(stmt, 1, SQL_C_SLONG, &k_, 0, &ind_), SQL_SUCCESS);
        EXPECT_EQ(ApiExecDirect(stmt, reinterpret_cast<const SQLCHAR*>("SEL"), SQL_NTS), SQL_SUCCESS);
        return stmt;
    }
    void ScriptSelect() {
        ScriptLogin("A.02.60");
        ScriptAlloc(kId);
        peer_.Expect(PlainRequest(kExecDirect, Direct("SEL")), "select")
            .Reply(PlainReply(0, OneIntegerColumn()));
    }

    SQLINTEGER k_ = 0;
    SQLLEN ind_ = 0;
};

TEST_F(BulkPeer, EndMarkEndsTheResultWithoutAnotherRequest) {
    ScriptSelect();
    peer_.Expect(PlainRequest(kBulkFetch, WithId(kId)), "the only batch")
        .Reply(PlainReply(0, Batch(1, {{7}, {8}})));
    Go();
    SQLHSTMT stmt = Select();
    EXPECT_EQ(ApiFetch(stmt), SQL_SUCCESS) << Newest(Of(stmt));
    EXPECT_EQ(k_, 7);
    EXPECT_EQ(ind_, 4);
    EXPECT_EQ(ApiFetch(stmt), SQL_SUCCESS) << Newest(Of(stmt));
    EXPECT_EQ(k_, 8);
    // The bound column's value stays readable on the current row.
    SQLINTEGER again = 0;
    SQLLEN ind = 0;
    EXPECT_EQ(ApiGetData(stmt, 1, SQL_C_SLONG, &again, 0, &ind), SQL_SUCCESS) << Newest(Of(stmt));
    EXPECT_EQ(again, 8);
    EXPECT_EQ(ApiFetch(stmt), SQL_NO_DATA);
    EXPECT_EQ(ApiFetch(stmt), SQL_NO_DATA);
    EXPECT_EQ(ApiGetData(stmt, 1, SQL_C_SLONG, &again, 0, &ind), SQL_ERROR);
    EXPECT_EQ(Newest(Of(stmt)), "24000 1006 no current row");
    Done();
}

TEST_F(BulkPeer, SessionLostMidResultIsAnErrorThatStays) {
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

TEST_F(BulkPeer, RowsNotMatchingTheColumnsFailTheFetch) {
    ScriptSelect();
    peer_.Expect(PlainRequest(kBulkFetch, WithId(kId)), "two values for one column")
        .Reply(PlainReply(0, Batch(1, {{1, 2}})))
        .Expect(PlainRequest(kExecDirect, Direct("SEL")), "again")
        .Reply(PlainReply(0, OneIntegerColumn()))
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

} // namespace
