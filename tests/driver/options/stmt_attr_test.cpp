// Statement attributes against the scripted peer: the defaults a statement takes from its
// connection at allocation (and not afterwards), the option messages sent with the statement's
// own id, clamping and cutting, refusals, the row number asked of the server, and the descriptor
// placeholders.
#include <gtest/gtest.h>

#include <sqlext.h>

#include <set>
#include <string>
#include <vector>

#include "driver/handles/entry.h"
#include "driver/options/option_bytes.h"
#include "driver/options/options_entry.h"
#include "driver/stmt/stmt_peer.h"

namespace {

using vrexdrv::ApiGetStmtAttr;
using vrexdrv::ApiSetStmtAttr;

// ODBC passes integer attributes in the pointer argument itself, so the number is cast and never
// used as an address.
SQLPOINTER V(SQLULEN value) {
    return reinterpret_cast<SQLPOINTER>(value);
}

constexpr uint32_t kUntouched = 0xA5A5A5A5;
// The low half equals kUntouched, so a wide variable nobody wrote to still compares equal to
// kUntouched once Read has narrowed it.
constexpr SQLULEN kUntouchedWide = sizeof(SQLULEN) > 4 ? static_cast<SQLULEN>(0xA5A5A5A5A5A5A5A5ull)
                                                       : kUntouched;
using vrex_test::kAbove32;
// Bit 32 plus 2: cutting to the low 32 bits gives 2, whereas clamping would give 0xFFFFFFFF, so
// the value tells the two treatments apart.
const SQLULEN kHighAndTwo = sizeof(SQLULEN) > 4 ? static_cast<SQLULEN>(0x100000002ull) : 2u;

// The tests script the login, the allocations and the option messages first, then call Go, and
// only then Alloc. The number given to ScriptAlloc is the id that the statement's later messages
// must carry.
class StmtAttr : public vrex_test::StmtPeer {
  protected:
    // Reads into a SQLULEN whose every byte was set first: a read must fill all of it.
    uint32_t Read(SQLHSTMT stmt, SQLINTEGER attribute, SQLRETURN expected = SQL_SUCCESS) {
        SQLULEN v = kUntouchedWide;
        EXPECT_EQ(ApiGetStmtAttr(stmt, attribute, &v, 0, nullptr), expected) << attribute;
        // A refused read is meant to leave the pattern in place, so the upper half is checked only
        // after success. There, a driver writing just four bytes would leave 0xA5A5A5A5 beside its
        // answer and exceed the limit.
        if (expected == SQL_SUCCESS || expected == SQL_SUCCESS_WITH_INFO) {
            EXPECT_LE(v, SQLULEN{0xFFFFFFFFu}) << "upper bytes left untouched, attribute " << attribute;
        }
        return static_cast<uint32_t>(v);
    }
};

struct Value {
    SQLINTEGER attribute;
    uint32_t value;
};

// What a statement reads before anything is set.
const std::vector<Value> kStatementDefaults = {
    {SQL_ATTR_QUERY_TIMEOUT, 0},
    {SQL_ATTR_MAX_ROWS, 0},
    {SQL_ATTR_NOSCAN, SQL_NOSCAN_OFF},
    {SQL_ATTR_MAX_LENGTH, 0},
    {SQL_ATTR_ASYNC_ENABLE, 0},
    {SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_FORWARD_ONLY},
    {SQL_ATTR_CONCURRENCY, SQL_CONCUR_READ_ONLY},
    {SQL_ROWSET_SIZE, 1},
    {SQL_ATTR_RETRIEVE_DATA, SQL_RD_ON},
    {SQL_ATTR_USE_BOOKMARKS, SQL_UB_OFF},
    {SQL_ATTR_PARAMSET_SIZE, 1},
};

// Defaults set on the connection reach the statements allocated afterwards, not the earlier ones.
TEST_F(StmtAttr, ConnectionDefaultsReachLaterStatementsOnly) {
    ScriptLogin();
    ScriptAlloc(5);
    // Id 0 marks a default of the connection. Both messages stand between the two allocations
    // because the script has to follow the order of the calls below.
    peer_.Expect(vrex_test::StatementOption(32, 0, 100, true), "session max rows")
        .Reply(vrex_test::PlainReply(0));
    peer_.Expect(vrex_test::StatementOption(35, 0, SQL_RD_OFF, false), "session retrieve data")
        .Reply(vrex_test::PlainReply(0));
    ScriptAlloc(6);
    Go();
    SQLHSTMT earlier = Alloc();
    for (const Value& d : kStatementDefaults)
        EXPECT_EQ(Read(earlier, d.attribute), d.value) << d.attribute;
    ASSERT_EQ(vrexdrv::ApiSetConnectAttr(dbc_, SQL_ATTR_MAX_ROWS, V(100), 0), SQL_SUCCESS);
    ASSERT_EQ(vrexdrv::ApiSetConnectAttr(dbc_, SQL_ATTR_RETRIEVE_DATA, V(SQL_RD_OFF), 0), SQL_SUCCESS);
    // No step is scripted for the timeout, as the driver keeps it without telling the server; a
    // message here would meet the step for statement 6 instead.
    ASSERT_EQ(vrexdrv::ApiSetConnectAttr(dbc_, SQL_ATTR_QUERY_TIMEOUT, V(30), 0), SQL_SUCCESS);
    SQLHSTMT later = Alloc();
    EXPECT_EQ(Read(later, SQL_ATTR_MAX_ROWS), 100u);
    EXPECT_EQ(Read(later, SQL_ATTR_RETRIEVE_DATA), static_cast<uint32_t>(SQL_RD_OFF));
    EXPECT_EQ(Read(later, SQL_ATTR_QUERY_TIMEOUT), 30u);
    // The rowset size was not set on the connection, so the later statement still starts with 1.
    EXPECT_EQ(Read(later, SQL_ROWSET_SIZE), 1u);
    // The earlier statement holds its own copy of the defaults, so its row limit stays 0 although
    // the connection now has 100.
    EXPECT_EQ(Read(earlier, SQL_ATTR_MAX_ROWS), 0u);
    EXPECT_EQ(Read(earlier, SQL_ATTR_RETRIEVE_DATA), static_cast<uint32_t>(SQL_RD_ON));
    EXPECT_EQ(Read(earlier, SQL_ATTR_QUERY_TIMEOUT), 0u);
    Done();
}

// Each row gives the attribute, the value set, the message number, whether the element is 32 bits
// wide, and the value kept. With a 64-bit SQLULEN the oversized row limit is clamped to
// 0xFFFFFFFF, while the oversized noscan code is cut to 2. The timeout has message 0, so it is
// clamped but not sent.
const std::vector<vrex_test::OptionCase> kSetCases = {
    {SQL_ATTR_MAX_ROWS, kAbove32, 32, true, 0xFFFFFFFFu},
    {SQL_ATTR_NOSCAN, kHighAndTwo, 33, false, 2},
    {SQL_ATTR_MAX_LENGTH, 255, 31, true, 255},
    {SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_KEYSET_DRIVEN, 30, false, SQL_CURSOR_KEYSET_DRIVEN},
    {SQL_ATTR_CONCURRENCY, SQL_CONCUR_ROWVER, 28, false, SQL_CONCUR_ROWVER},
    {SQL_ROWSET_SIZE, kAbove32, 36, true, 0xFFFFFFFFu},
    {SQL_ATTR_RETRIEVE_DATA, SQL_RD_OFF, 35, false, SQL_RD_OFF},
    {SQL_ATTR_USE_BOOKMARKS, SQL_UB_VARIABLE, 39, false, SQL_UB_VARIABLE},
    {SQL_ATTR_QUERY_TIMEOUT, kAbove32, 0, false, 0xFFFFFFFFu},
};

// Each attribute set on a statement goes with the statement's id and reads back as kept; a value
// the server refuses is not kept.
TEST_F(StmtAttr, SetOnAStatementSendsItsOwnId) {
    ScriptLogin();
    ScriptAlloc(9);
    // The script and the calls below walk the same table, which keeps messages and calls in step
    // when a row is added or moved.
    for (const vrex_test::OptionCase& c : kSetCases)
        vrex_test::ExpectOptionAccepted(peer_, c, 9);
    peer_.Expect(vrex_test::StatementOption(32, 9, 10, true), "max rows refused");
    // The diagnostic request must carry id 9 too, since the record belongs to the statement and
    // not to the connection.
    vrex_test::RefuseWith(peer_, 9, "S1000", 40, "no more rows");
    Go();
    SQLHSTMT stmt = Alloc();
    for (const vrex_test::OptionCase& c : kSetCases) {
        EXPECT_EQ(ApiSetStmtAttr(stmt, c.attribute, V(c.value), 0), SQL_SUCCESS)
            << c.attribute << Newest(Of(stmt));
        // No step is scripted for these reads, so the driver has to answer them from what it kept.
        EXPECT_EQ(Read(stmt, c.attribute), c.kept) << c.attribute;
    }
    // Accepted and ignored.
    for (SQLINTEGER attribute : {SQL_ATTR_ASYNC_ENABLE, SQL_ATTR_ROW_BIND_TYPE})
        EXPECT_EQ(ApiSetStmtAttr(stmt, attribute, V(1), 0), SQL_SUCCESS) << attribute;
    // The 1 set just above was accepted but not stored, so the attribute still reads as off.
    EXPECT_EQ(Read(stmt, SQL_ATTR_ASYNC_ENABLE), 0u);
    EXPECT_EQ(ApiSetStmtAttr(stmt, SQL_ATTR_MAX_ROWS, V(10), 0), SQL_ERROR);
    EXPECT_EQ(Newest(Of(stmt)), "S1000 40 no more rows");
    // The refused 10 leaves the value from the first row of kSetCases, which was clamped from
    // kAbove32.
    EXPECT_EQ(Read(stmt, SQL_ATTR_MAX_ROWS), 0xFFFFFFFFu);
    Done();
}

// Refusals without an exchange, when set and when read.
TEST_F(StmtAttr, Refusals) {
    // Only the login and the allocation are scripted, so an attribute that reached the server
    // would find no step waiting for it.
    ScriptLogin();
    ScriptAlloc(3);
    Go();
    SQLHSTMT stmt = Alloc();
    // Both tables share this type; value matters only when setting, and the table of reads leaves
    // it 0.
    struct Refusal {
        SQLINTEGER attribute;
        SQLULEN value;
        const char* diag;
    };
    // Unknown attributes give the same text when set and when read, but with different native
    // numbers: 3028 here and 1054 below.
    const char* kSetUnknown = "HYC00 3028 statement option not supported";
    for (const Refusal& r : std::vector<Refusal>{
             {SQL_ATTR_KEYSET_SIZE, 1, "HYC00 1059 keyset-driven cursors not supported"},
             {SQL_ATTR_SIMULATE_CURSOR, 1, "HYC00 1060 simulated cursors not used"},
             {SQL_ATTR_PARAMSET_SIZE, 2, "HY024 1072 Invalid attribute value"},
             {SQL_ATTR_PARAMSET_SIZE, 0, "HY024 1072 Invalid attribute value"},
             {SQL_ATTR_ROWS_FETCHED_PTR, 8, "HY024 1072 Invalid attribute value"},
             {SQL_GET_BOOKMARK, 1, kSetUnknown},
             {SQL_ATTR_ROW_NUMBER, 1, kSetUnknown},
             {SQL_ATTR_PARAM_BIND_TYPE, 0, kSetUnknown},
             {SQL_ATTR_APP_ROW_DESC, 0, kSetUnknown},
             {-1, 0, kSetUnknown},
         }) {
        EXPECT_EQ(ApiSetStmtAttr(stmt, r.attribute, V(r.value), 0), SQL_ERROR) << r.attribute;
        EXPECT_EQ(Newest(Of(stmt)), r.diag) << r.attribute;
    }
    // Refusal can depend on the value and not just on the attribute: a parameter set size of 1
    // passes where 0 and 2 failed, and a null rows-fetched pointer passes where 8 failed.
    EXPECT_EQ(ApiSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, V(1), 0), SQL_SUCCESS);
    EXPECT_EQ(ApiSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0), SQL_SUCCESS);
    const char* kReadUnknown = "HYC00 1054 statement option not supported";
    // Setting and reading are judged apart. The row bind type is accepted and ignored when set but
    // refused here, and the bookmark has a record of its own when read.
    for (const Refusal& r : std::vector<Refusal>{
             {SQL_ATTR_ROW_BIND_TYPE, 0, "HYC00 1062 extended fetch not supported"},
             {SQL_ATTR_KEYSET_SIZE, 0, "HYC00 1059 keyset-driven cursors not supported"},
             {SQL_ATTR_SIMULATE_CURSOR, 0, "HYC00 1060 simulated cursors not used"},
             {SQL_GET_BOOKMARK, 0, "HYC00 1061 bookmarks not supported"},
             {SQL_ATTR_ROWS_FETCHED_PTR, 0, kReadUnknown},
             {SQL_ATTR_PARAM_BIND_TYPE, 0, kReadUnknown},
             {SQL_ATTR_METADATA_ID, 0, kReadUnknown},
         }) {
        // A refused read must leave the caller's variable as it was, which the surviving pattern
        // shows.
        EXPECT_EQ(Read(stmt, r.attribute, SQL_ERROR), kUntouched) << r.attribute;
        EXPECT_EQ(Newest(Of(stmt)), r.diag) << r.attribute;
    }
    // A connection handle is valid but of the wrong kind, so both calls must reject it before they
    // look at the attribute or the value pointer.
    EXPECT_EQ(ApiSetStmtAttr(dbc_, SQL_ATTR_MAX_ROWS, V(1), 0), SQL_INVALID_HANDLE);
    EXPECT_EQ(ApiGetStmtAttr(dbc_, SQL_ATTR_MAX_ROWS, nullptr, 0, nullptr), SQL_INVALID_HANDLE);
    Done();
}

// The row number is the server's answer for this statement; a refusal brings its record.
TEST_F(StmtAttr, RowNumberIsAskedOfTheServer) {
    ScriptLogin();
    ScriptAlloc(12);
    // Each read is an exchange of its own, so two reads need two steps; an answer remembered from
    // the first would leave the second step unused.
    peer_.Expect(vrex_test::PlainRequest(18, vrex_test::WithId(12)), "row number")
        .Reply(vrex_test::PlainReply(0, vrex_test::ByteWriter().u32(42).bytes()))
        .Expect(vrex_test::PlainRequest(18, vrex_test::WithId(12)), "row number refused");
    vrex_test::RefuseWith(peer_, 12, "24000", 30, "invalid cursor state");
    Go();
    SQLHSTMT stmt = Alloc();
    EXPECT_EQ(Read(stmt, SQL_ATTR_ROW_NUMBER), 42u);
    // The earlier 42 is not handed out again: after the refusal nothing is written.
    EXPECT_EQ(Read(stmt, SQL_ATTR_ROW_NUMBER, SQL_ERROR), kUntouched);
    EXPECT_EQ(Newest(Of(stmt)), "24000 30 invalid cursor state");
    Done();
}

// Four fixed, distinct, non-null handles, the same for every statement.
TEST_F(StmtAttr, DescriptorPlaceholders) {
    ScriptLogin();
    ScriptAlloc(1);
    ScriptAlloc(2);
    Go();
    SQLHSTMT first = Alloc();
    SQLHSTMT second = Alloc();
    std::set<SQLHDESC> seen;
    for (SQLINTEGER attribute :
         {SQL_ATTR_APP_ROW_DESC, SQL_ATTR_APP_PARAM_DESC, SQL_ATTR_IMP_ROW_DESC, SQL_ATTR_IMP_PARAM_DESC}) {
        // Both start as null, so the check against null also proves that the call wrote a handle.
        SQLHDESC a = nullptr;
        SQLHDESC b = nullptr;
        EXPECT_EQ(ApiGetStmtAttr(first, attribute, &a, 0, nullptr), SQL_SUCCESS);
        EXPECT_EQ(ApiGetStmtAttr(second, attribute, &b, 0, nullptr), SQL_SUCCESS);
        EXPECT_NE(a, nullptr) << attribute;
        EXPECT_EQ(a, b) << attribute;
        // Only the first statement's handle is collected, as the second's was just compared with
        // it; four entries at the end then mean that no two attributes share a handle.
        seen.insert(a);
    }
    EXPECT_EQ(seen.size(), 4u);
    Done();
}

} // namespace
