// Statements against the scripted peer: the exact requests of allocation, the free options,
// preparation, execution with its parameter set and data at execution, and what the driver makes
// of the server's answers.
#include <gtest/gtest.h>

#include <sqlext.h>

#include <cstring>
#include <limits>

#include "common/alloc_seam.h"
#include "driver/connect/connect_entry.h"
#include "driver/connect/login_bytes.h"
#include "driver/handles/entry.h"
#include "driver/stmt/stmt_entry.h"
#include "driver/stmt/stmt_peer.h"
#include "driver/support/trace_file.h"

namespace {

using namespace vrexdrv;
using namespace vrex_test::script;

// Drives the statement entry points of the driver through a fixture whose peer answers from a
// script. A test first queues the login, the statement allocation and the requests it expects with
// their replies, then Go() starts the peer and logs in, and the driver calls that follow must
// produce those requests in that order. Done() logs out and checks the script, so a step that must
// stay inside the driver is tested by leaving it out of the script. Failures are read back from
// the statement's or connection's diagnostic queue as "SQLSTATE native text".
constexpr uint16_t kFree = 15, kPrepare = 23, kExecDirect = 10, kExecute = 11, kRowCount = 25, kError = 9;

// The 16-bit option follows the statement id in a free request, so callers wrap this in WithId().
Bytes Option(uint16_t option) {
    return ByteWriter().u16(option).bytes();
}

Bytes Int32(int32_t v) {
    return ByteWriter().i32(v).bytes();
}

// Character parameters travel with a closing NUL that counts as part of the value: "ab" becomes
// the three bytes 61 62 00. Statement text takes another form and goes through Str() instead.
Bytes Text0(const std::string& text) {
    Bytes b(text.begin(), text.end());
    b.push_back(0);
    return b;
}

// An empty result description, then the given rest.
Bytes NoColumns(const Bytes& rest = {}) {
    // A 16-bit column count of zero stands first; a prepare reply may add its parameter count
    // behind it, so NoColumns(i16(2)) gives four bytes.
    return ByteWriter().u16(0).raw(rest).bytes();
}

// An ExecDirect body: id, text, then the counted parameter values.
Bytes DirectBody(uint32_t id, const std::string& text, std::initializer_list<Bytes> values) {
    ByteWriter w;
    // The count is taken from the list, so a test must list just the values that are sent: an
    // ignored parameter is left out, while a NULL one is listed and counted.
    w.u32(id).raw(Str(text)).u16(static_cast<uint16_t>(values.size()));
    for (const Bytes& v : values)
        w.raw(v);
    return w.bytes();
}

SQLRETURN Exec(SQLHSTMT stmt, const char* text) {
    return ApiExecDirect(stmt, reinterpret_cast<const SQLCHAR*>(text), SQL_NTS);
}

SQLRETURN Bind(SQLHSTMT stmt, SQLUSMALLINT n, SQLSMALLINT c_type, SQLSMALLINT sql_type, void* value,
               SQLLEN* indicator, SQLLEN buffer_length = 0) {
    // Column size 10 and zero decimal digits are fixed here. A test that cares about the size
    // calls ApiBindParameter itself.
    return ApiBindParameter(stmt, n, SQL_PARAM_INPUT, c_type, sql_type, 10, 0, value, buffer_length,
                            indicator);
}

// Adds one parameter with data at execution, for tests that begin where the application already
// owes the driver its value.
class Statements : public vrex_test::StmtPeer {
  protected:
    // Allocates a statement, binds parameter 1 as text given at execution, executes text and names
    // the parameter.
    SQLHSTMT NamedDataAtExec(const char* text) {
        SQLHSTMT stmt = Alloc();
        EXPECT_EQ(Bind(stmt, 1, SQL_C_CHAR, SQL_VARCHAR, slot_, &at_exec_), SQL_SUCCESS);
        // SQL_NEED_DATA comes back before any request is sent; the execute request leaves once the
        // last value has been supplied.
        EXPECT_EQ(Exec(stmt, text), SQL_NEED_DATA);
        EXPECT_EQ(ApiParamData(stmt, &token_), SQL_NEED_DATA);
        // The driver hands back the pointer given at bind time, which is how an application tells
        // which parameter is wanted.
        EXPECT_EQ(token_, slot_);
        return stmt;
    }

    // Binding stores addresses, and the indicator is read at execution, so the slot and indicator
    // live in the fixture rather than in the helper, whose locals would be gone when the test goes
    // on.
    char slot_[4] = {};
    SQLLEN at_exec_ = SQL_DATA_AT_EXEC;
    SQLPOINTER token_ = nullptr;
};

// Separates the options the driver settles alone from those it forwards. The script holds three
// free requests for five successful ApiFreeStmt calls, so a message sent for unbind or parameter
// reset would upset the script.
TEST_F(Statements, FreeOptionsAndTheMessagesTheySend) {
    ScriptLogin();
    ScriptAlloc(7);
    // Unbind (2) and reset parameters (3) stay in the driver; close, an unknown option and the
    // drop reach the server.
    peer_.Expect(PlainRequest(kFree, WithId(7, Option(SQL_CLOSE))), "close")
        .Reply(PlainReply(0))
        .Expect(PlainRequest(kFree, WithId(7, Option(9))), "unknown option passed on")
        .Reply(PlainReply(0))
        .Expect(PlainRequest(kFree, WithId(7, Option(SQL_DROP))), "drop")
        .Reply(PlainReply(0));
    Go();
    SQLHSTMT stmt = Alloc();
    ASSERT_NE(stmt, nullptr);
    // The driver takes its id from the allocation reply and puts it in front of later requests for
    // this statement.
    EXPECT_EQ(Of(stmt).server_id, 7u);
    SQLINTEGER value = 1;
    ASSERT_EQ(Bind(stmt, 1, SQL_C_LONG, SQL_INTEGER, &value, nullptr), SQL_SUCCESS);
    EXPECT_EQ(ApiFreeStmt(stmt, SQL_UNBIND), SQL_SUCCESS);
    // SQL_UNBIND concerns result columns, so the bound parameter is still there; the reset that
    // follows brings the count from 1 to 0.
    EXPECT_EQ(Of(stmt).parameters.Count(), 1);
    EXPECT_EQ(ApiFreeStmt(stmt, SQL_RESET_PARAMS), SQL_SUCCESS);
    EXPECT_EQ(Of(stmt).parameters.Count(), 0);
    EXPECT_EQ(ApiFreeStmt(stmt, SQL_CLOSE), SQL_SUCCESS);
    EXPECT_EQ(ApiFreeStmt(stmt, 9), SQL_SUCCESS);
    EXPECT_EQ(ApiFreeStmt(stmt, SQL_DROP), SQL_SUCCESS);
    EXPECT_EQ(conn().statements.Count(), 0);
    // After the drop, stmt is just a value to look up and must not go through Of(). The two entry
    // points answer an unknown handle differently: SQL_ERROR from ApiFreeStmt, SQL_INVALID_HANDLE
    // from ApiNumParams.
    EXPECT_EQ(ApiFreeStmt(stmt, SQL_CLOSE), SQL_ERROR) << "a dropped handle is unknown";
    SQLSMALLINT n = 0;
    EXPECT_EQ(ApiNumParams(stmt, &n), SQL_INVALID_HANDLE);
    Done();
}

TEST_F(Statements, RefusedAllocationLeavesItsDiagnosticOnTheConnection) {
    ScriptLogin();
    // No statement id exists yet when the server refuses, so the diagnostic is requested with id 0
    // and lands in the connection's queue.
    peer_.Expect(PlainRequest(0, {}), "allocation")
        .Reply(PlainReply(-1))
        .Expect(PlainRequest(kError, WithId(0)), "diagnostic request")
        .Reply(PlainReply(0, ServerDiag("HY000", 77, "no statement left")));
    Go();
    // A non-null start value makes the null check below prove that the driver cleared the output
    // handle on failure.
    SQLHANDLE stmt = reinterpret_cast<SQLHANDLE>(1);
    EXPECT_EQ(ApiAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt), SQL_ERROR);
    EXPECT_EQ(stmt, nullptr);
    EXPECT_EQ(conn().statements.Count(), 0);
    EXPECT_EQ(Newest(conn()), "HY000 77 no statement left");
    Done();
}

TEST_F(Statements, StatementObjectThatCannotBeAllocated) {
    ScriptLogin();
    Go();
    SQLHANDLE stmt = reinterpret_cast<SQLHANDLE>(1);
    // Armed after Go(), so that the login's own allocations do not use up the failure. The script
    // has no allocation request: the driver must fail before it asks the server for a statement,
    // or an id would be left open there.
    alloc_seam_fail_nth(1);
    EXPECT_EQ(ApiAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt), SQL_ERROR);
    EXPECT_EQ(stmt, nullptr);
    EXPECT_EQ(Newest(conn()), "HY001 3008 memory allocation failed");
    EXPECT_EQ(conn().statements.Count(), 0);
    Done();
}

TEST_F(Statements, DisconnectedConnection) {
    ScriptLogin();
    ScriptAlloc(4);
    Go();
    SQLHSTMT stmt = Alloc();
    // Logs out early and checks the script while the statement handle still exists; the calls
    // below run with no peer to answer them.
    Done();
    SQLHANDLE another = reinterpret_cast<SQLHANDLE>(1);
    EXPECT_EQ(ApiAllocHandle(SQL_HANDLE_STMT, dbc_, &another), SQL_ERROR);
    EXPECT_EQ(another, nullptr);
    EXPECT_EQ(Newest(conn()), "08003 1054 connection not open");
    // The statement left from the session finds no server behind it.
    EXPECT_EQ(Exec(stmt, "INS"), SQL_ERROR);
    EXPECT_EQ(Newest(Of(stmt)), "08S01 3047 communication failure");
    // Freeing has to work without a session, otherwise a statement that outlives its connection
    // could not be released.
    EXPECT_EQ(ApiFreeHandle(SQL_HANDLE_STMT, stmt), SQL_SUCCESS);
}

// A statement the server declines to drop must stay usable: its handle, diagnostics and place in
// the driver remain, and a second drop sends the same request again.
TEST_F(Statements, RefusedDropKeepsTheStatement) {
    ScriptLogin();
    ScriptAlloc(3);
    peer_.Expect(PlainRequest(kFree, WithId(3, Option(SQL_DROP))), "drop")
        .Reply(PlainReply(-1))
        .Expect(PlainRequest(kError, WithId(3)), "diagnostic request")
        .Reply(PlainReply(0, ServerDiag("24000", 12, "cursor busy")))
        .Expect(PlainRequest(kFree, WithId(3, Option(SQL_DROP))), "second drop")
        .Reply(PlainReply(0));
    Go();
    SQLHSTMT stmt = Alloc();
    EXPECT_EQ(ApiFreeHandle(SQL_HANDLE_STMT, stmt), SQL_ERROR);
    EXPECT_EQ(Newest(Of(stmt)), "24000 12 cursor busy");
    // The mark has to return to 0 after the refusal, because the same handle is freed once more
    // below.
    EXPECT_EQ(Of(stmt).freeing_mark.load(), 0);
    EXPECT_EQ(ApiFreeHandle(SQL_HANDLE_STMT, stmt), SQL_SUCCESS);
    Done();
}

TEST_F(Statements, DropOnALostSessionFreesTheStatement) {
    ScriptLogin();
    ScriptAlloc(3);
    // A reply cut before its count, then the session ends.
    peer_.Expect(PlainRequest(kRowCount, WithId(3)), "row count")
        .Reply(PlainReply(0))
        .Expect(PlainRequest(kRowCount, WithId(3)), "row count")
        .Close();
    // The peer ends the session itself, so no logout is scripted.
    Go(false);
    SQLHSTMT stmt = Alloc();
    // The value 5 shows that neither failing call writes to the output.
    SQLLEN rows = 5;
    EXPECT_EQ(ApiRowCount(stmt, &rows), SQL_ERROR);
    // The first reply reports success but lacks the four-byte count. That is reported as an
    // internal error, not as a lost connection, and the next request is still sent.
    EXPECT_EQ(Newest(Of(stmt)), "HY000 3028 internal error");
    EXPECT_EQ(ApiRowCount(stmt, &rows), SQL_ERROR);
    EXPECT_EQ(Newest(Of(stmt)), "08S01 3047 communication failure");
    EXPECT_EQ(rows, 5);
    // With the session gone no drop request can reach the server, yet the driver releases its own
    // object and reports success.
    EXPECT_EQ(ApiFreeHandle(SQL_HANDLE_STMT, stmt), SQL_SUCCESS);
    EXPECT_EQ(conn().statements.Count(), 0);
    // Disconnecting from a lost session succeeds with information. The script is then checked
    // directly through the peer.
    EXPECT_EQ(ApiDisconnect(dbc_), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(peer_.Finish(), "");
}

TEST_F(Statements, PreparedCountAndParameterDescriptions) {
    const std::string text = "INSERT INTO T VALUES (?, ?)";
    ScriptLogin();
    ScriptAlloc(4);
    // The reply carries no result columns and then the parameter count 2, which ApiNumParams must
    // return later without a further request.
    peer_.Expect(PlainRequest(kPrepare, WithId(4, Str(text))), "prepare")
        .Reply(PlainReply(0, NoColumns(ByteWriter().i16(2).bytes())));
    Go();
    SQLHSTMT stmt = Alloc();
    {
        // The trace covers the prepare alone and ends with this block; its line shows that the
        // driver took this server version as one that sends a parameter count.
        vrex_test::DriverTrace trace("A2");
        ASSERT_EQ(ApiPrepare(stmt, reinterpret_cast<const SQLCHAR*>(text.c_str()), SQL_NTS), SQL_SUCCESS);
        EXPECT_TRUE(trace.has_body("A2: Statement::Prepare - ServerHasNumParam()")) << trace.text();
    }
    SQLSMALLINT count = 0;
    EXPECT_EQ(ApiNumParams(stmt, &count), SQL_SUCCESS);
    EXPECT_EQ(count, 2);
    // The digits and nullable results expected below are both 0, so they start at 9 to show that
    // they were really written.
    SQLSMALLINT type = 0, digits = 9, nullable = 9;
    SQLULEN size = 0;
    EXPECT_EQ(ApiDescribeParam(stmt, 2, &type, &size, &digits, &nullable), SQL_SUCCESS);
    // Parameter 2 is not bound yet, so the description is the driver's default: CHAR of 254 that
    // takes no nulls.
    EXPECT_EQ(type, SQL_CHAR);
    EXPECT_EQ(size, 254u);
    EXPECT_EQ(digits, 0);
    EXPECT_EQ(nullable, SQL_NO_NULLS);
    type = 99;
    // Index 3 lies past the server's count of 2 and is not bound, so it is refused and the outputs
    // stay as they were.
    EXPECT_EQ(ApiDescribeParam(stmt, 3, &type, &size, &digits, &nullable), SQL_ERROR);
    EXPECT_EQ(type, 99) << "nothing written";
    EXPECT_EQ(Newest(Of(stmt)), "07009 1070 invalid parameter index");

    // Bound out of order, kept in order; a second bind of 2 changes it in place.
    double d = 0;
    SQLINTEGER i = 0;
    // Binding number 3 is accepted although the server counted two parameters; the binding list is
    // independent of the prepared count.
    ASSERT_EQ(Bind(stmt, 3, SQL_C_LONG, SQL_INTEGER, &i, nullptr), SQL_SUCCESS);
    ASSERT_EQ(Bind(stmt, 1, SQL_C_LONG, SQL_INTEGER, &i, nullptr), SQL_SUCCESS);
    ASSERT_EQ(Bind(stmt, 2, SQL_C_DOUBLE, SQL_DECIMAL, &d, nullptr), SQL_SUCCESS);
    EXPECT_EQ(ApiDescribeParam(stmt, 2, &type, &size, &digits, &nullable), SQL_SUCCESS);
    // A bound parameter is described from its binding instead of the default: one declared DECIMAL
    // is reported as DOUBLE, with unknown nullability.
    EXPECT_EQ(type, SQL_DOUBLE);
    EXPECT_EQ(nullable, SQL_NULLABLE_UNKNOWN);
    // ItemAt() counts from zero, so this is parameter 2. Its address is kept to show that the next
    // bind reuses the object rather than replacing it.
    Parameter* second = Of(stmt).parameters.ItemAt(1);
    ASSERT_EQ(Bind(stmt, 2, SQL_C_LONG, SQL_SMALLINT, &i, nullptr), SQL_SUCCESS);
    ASSERT_EQ(Of(stmt).parameters.Count(), 3);
    EXPECT_EQ(Of(stmt).parameters.ItemAt(1), second) << "rebound in place";
    uint16_t order[3];
    for (int16_t n = 0; n < 3; ++n)
        order[n] = Of(stmt).parameters.ItemAt(n)->number;
    EXPECT_EQ(order[0], 1);
    EXPECT_EQ(order[1], 2);
    EXPECT_EQ(order[2], 3);
    // Null output pointers are allowed and skipped, so a caller may ask for the type alone.
    EXPECT_EQ(ApiDescribeParam(stmt, 2, &type, nullptr, nullptr, nullptr), SQL_SUCCESS);
    EXPECT_EQ(type, SQL_SMALLINT);
    EXPECT_EQ(ApiNumParams(stmt, &count), SQL_SUCCESS);
    EXPECT_EQ(count, 2) << "the server's count, not the bound parameters";

    // The first bind fails on its SQL type, the second on its C type. Both give the same
    // diagnostic, and the list keeps its three entries, so no half-made parameter 4 remains.
    EXPECT_EQ(Bind(stmt, 4, SQL_C_LONG, SQL_BINARY, &i, nullptr), SQL_ERROR);
    EXPECT_EQ(Newest(Of(stmt)), "HYC00 1027 data type not supported");
    EXPECT_EQ(Bind(stmt, 4, SQL_C_NUMERIC, SQL_INTEGER, &i, nullptr), SQL_ERROR);
    EXPECT_EQ(Newest(Of(stmt)), "HYC00 1027 data type not supported");
    EXPECT_EQ(Of(stmt).parameters.Count(), 3);
    Done();
}

TEST_F(Statements, OlderServerCountsTheBoundParameters) {
    // This version's prepare reply ends after the column count. The driver must not look for a
    // parameter count there and uses the number of bound parameters, here 1, instead.
    ScriptLogin("A.02.11");
    ScriptAlloc(4);
    peer_.Expect(PlainRequest(kPrepare, WithId(4, Str("X ?"))), "prepare without a count")
        .Reply(PlainReply(0, NoColumns()));
    Go();
    SQLHSTMT stmt = Alloc();
    SQLINTEGER i = 0;
    ASSERT_EQ(Bind(stmt, 1, SQL_C_LONG, SQL_INTEGER, &i, nullptr), SQL_SUCCESS);
    ASSERT_EQ(ApiPrepare(stmt, reinterpret_cast<const SQLCHAR*>("X ?"), SQL_NTS), SQL_SUCCESS);
    SQLSMALLINT count = 0;
    EXPECT_EQ(ApiNumParams(stmt, &count), SQL_SUCCESS);
    EXPECT_EQ(count, 1);
    // Without a server count the bound parameters set the limit: with one bound, number 2 is out
    // of range.
    EXPECT_EQ(ApiDescribeParam(stmt, 2, nullptr, nullptr, nullptr, nullptr), SQL_ERROR);

    // Sizes and lengths beyond 32 bits are clamped (the extremes of a 32-bit build are the limits).
    ASSERT_EQ(ApiBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                               std::numeric_limits<SQLULEN>::max(), 0, &i, std::numeric_limits<SQLLEN>::min(),
                               nullptr),
              SQL_SUCCESS);
    SQLULEN size = 0;
    EXPECT_EQ(ApiDescribeParam(stmt, 1, nullptr, &size, nullptr, nullptr), SQL_SUCCESS);
    EXPECT_EQ(size, 4294967295u);
    // Rebinding parameter 1 changed the entry at the head of the list. On a 64-bit build the
    // smallest SQLLEN is raised to INT32_MIN, just as the largest size was lowered to 4294967295.
    EXPECT_EQ(Of(stmt).parameters.First()->buffer_length, INT32_MIN);
    Done();
}

TEST_F(Statements, ParameterSetInAscendingOrderWithoutIgnoredAndWithNulls) {
    ScriptLogin();
    ScriptAlloc(5);
    // The parameters are bound as 4, 3, 2, 1 but must leave as 1, 3, 4: sorted by number, with the
    // ignored 2 left out of both the values and the count, and the null 4 sent as a null entry.
    peer_
        .Expect(PlainRequest(kExecDirect,
                             DirectBody(5, "INS",
                                        {ParamValue(1, SQL_VARCHAR, Text0("ab")),
                                         ParamValue(3, SQL_INTEGER, Int32(30)), NullParam(4, SQL_INTEGER)})),
                "exec direct")
        .Reply(PlainReply(0, NoColumns()))
        .Expect(PlainRequest(kRowCount, WithId(5)), "row count")
        .Reply(PlainReply(0, Int32(-1)))
        .Expect(PlainRequest(kPrepare, WithId(5, Str("UPD"))), "prepare")
        .Reply(PlainReply(0, NoColumns(ByteWriter().i16(4).bytes())))
        .Expect(PlainRequest(kExecute, WithId(5, ByteWriter()
                                                     .u16(3)
                                                     .raw(ParamValue(1, SQL_VARCHAR, Text0("ab")))
                                                     .raw(ParamValue(3, SQL_INTEGER, Int32(31)))
                                                     .raw(NullParam(4, SQL_INTEGER))
                                                     .bytes())),
                "execute")
        .Reply(PlainReply(0))
        .Expect(PlainRequest(kRowCount, WithId(5)), "row count without a place for it")
        .Reply(PlainReply(0, Int32(2)));
    Go();
    SQLHSTMT stmt = Alloc();
    char text[] = "ab";
    SQLINTEGER thirty = 30, ignored = 5, unused = 6;
    SQLLEN nts = SQL_NTS, ignore = SQL_IGNORE, null = SQL_NULL_DATA;
    ASSERT_EQ(Bind(stmt, 4, SQL_C_LONG, SQL_INTEGER, &unused, &null), SQL_SUCCESS);
    ASSERT_EQ(Bind(stmt, 3, SQL_C_LONG, SQL_INTEGER, &thirty, nullptr), SQL_SUCCESS);
    ASSERT_EQ(Bind(stmt, 2, SQL_C_LONG, SQL_INTEGER, &ignored, &ignore), SQL_SUCCESS);
    ASSERT_EQ(Bind(stmt, 1, SQL_C_CHAR, SQL_VARCHAR, text, &nts, sizeof text), SQL_SUCCESS);
    EXPECT_EQ(Exec(stmt, "INS"), SQL_SUCCESS);
    SQLLEN rows = 0;
    EXPECT_EQ(ApiRowCount(stmt, &rows), SQL_SUCCESS);
    // The server's 32-bit -1 must keep its sign when widened to SQLLEN; it must not turn into
    // 4294967295.
    EXPECT_EQ(rows, -1);
    ASSERT_EQ(ApiPrepare(stmt, reinterpret_cast<const SQLCHAR*>("UPD"), SQL_NTS), SQL_SUCCESS);
    thirty = 31; // the buffer is read at execution
    EXPECT_EQ(ApiExecute(stmt), SQL_SUCCESS);
    // The script expects a row count request for this call too, so the null pointer is reported
    // after the exchange and not before it.
    EXPECT_EQ(ApiRowCount(stmt, nullptr), SQL_ERROR);
    EXPECT_EQ(Newest(Of(stmt)), "HY000 1072 NULL pointer in argument pcrow");
    Done();
}

TEST_F(Statements, DataAtExecutionInPiecesFixedCopiesAndNoData) {
    ScriptLogin();
    ScriptAlloc(6);
    peer_
        .Expect(PlainRequest(kExecDirect,
                             DirectBody(6, "PUT",
                                        {ParamValue(1, SQL_INTEGER, Int32(1)),
                                         ParamValue(2, SQL_VARCHAR, Text0("abcd")),
                                         ParamValue(3, SQL_INTEGER, Int32(77)), NullParam(4, SQL_CHAR)})),
                "exec direct after the data")
        .Reply(PlainReply(0, NoColumns()));
    Go();
    SQLHSTMT stmt = Alloc();
    SQLINTEGER one = 1, fixed = 0;
    char token2[4] = {}, token4[8] = {};
    // SQL_LEN_DATA_AT_EXEC(3) is -103: indicators of -100 and below mean data at execution, and
    // the distance from -100 is the announced length.
    SQLLEN at_exec = SQL_DATA_AT_EXEC, at_exec3 = SQL_LEN_DATA_AT_EXEC(3), at_exec_long = SQL_DATA_AT_EXEC;
    ASSERT_EQ(Bind(stmt, 1, SQL_C_LONG, SQL_INTEGER, &one, nullptr), SQL_SUCCESS);
    ASSERT_EQ(Bind(stmt, 2, SQL_C_CHAR, SQL_VARCHAR, token2, &at_exec, 0), SQL_SUCCESS);
    ASSERT_EQ(Bind(stmt, 3, SQL_C_LONG, SQL_INTEGER, &fixed, &at_exec_long), SQL_SUCCESS);
    ASSERT_EQ(Bind(stmt, 4, SQL_C_CHAR, SQL_CHAR, token4, &at_exec3, 0), SQL_SUCCESS);

    EXPECT_EQ(Exec(stmt, "PUT"), SQL_NEED_DATA);
    // Execution waits for data, but no parameter has been named yet; ApiParamData must come before
    // the first piece.
    EXPECT_EQ(ApiPutData(stmt, const_cast<char*>("zz"), 2), SQL_ERROR);
    EXPECT_EQ(Newest(Of(stmt)), "HY010 1064 SQLPutData called in wrong context");
    SQLPOINTER token = nullptr;
    EXPECT_EQ(ApiParamData(stmt, &token), SQL_NEED_DATA);
    EXPECT_EQ(token, token2);
    EXPECT_EQ(ApiPutData(stmt, const_cast<char*>("ab"), 2), SQL_SUCCESS);
    // The length decides, not the NUL: two bytes of "cdef" are added to "ab", which gives the
    // "abcd" in the script.
    EXPECT_EQ(ApiPutData(stmt, const_cast<char*>("cdef"), 2), SQL_SUCCESS);
    EXPECT_EQ(ApiPutData(stmt, const_cast<char*>("x"), SQL_DEFAULT_PARAM), SQL_ERROR);
    EXPECT_EQ(Newest(Of(stmt)), "HYC00 1071 SQL procedures are not available");
    // A negative length has to be one of the defined markers, and -7 is not. Neither this refusal
    // nor the one before it disturbs the pieces collected so far or ends the execution.
    EXPECT_EQ(ApiPutData(stmt, const_cast<char*>("x"), -7), SQL_ERROR);
    EXPECT_EQ(Newest(Of(stmt)), "HY024 1072 function called with invalid argument value");
    EXPECT_EQ(ApiParamData(stmt, &token), SQL_NEED_DATA);
    EXPECT_EQ(token, &fixed);
    SQLINTEGER supplied = 77;
    // For a fixed-size C type the length argument does not count: 0 is passed and the whole
    // integer is still taken.
    EXPECT_EQ(ApiPutData(stmt, &supplied, 0), SQL_SUCCESS);
    supplied = 99; // the driver copied the value
    EXPECT_EQ(ApiParamData(stmt, &token), SQL_NEED_DATA);
    EXPECT_EQ(token, token4);
    // Parameter 4 gets no data: it is sent as NULL.
    EXPECT_EQ(ApiParamData(stmt, &token), SQL_SUCCESS);
    // Sending the request ends the data phase, so one more ApiParamData is a sequence error.
    EXPECT_EQ(Of(stmt).data_at_exec_state, Statement::kNoExecution);
    EXPECT_EQ(ApiParamData(stmt, &token), SQL_ERROR);
    EXPECT_EQ(Newest(Of(stmt)), "HY010 1064 function sequence error");
    Done();
}

TEST_F(Statements, BinaryDataAtExecutionInPieces) {
    ScriptLogin();
    ScriptAlloc(6);
    peer_
        .Expect(PlainRequest(kExecDirect, DirectBody(6, "BIN",
                                                     {ParamValue(1, SQL_LONGVARCHAR, {1, 0, 2, 0xff, 0}),
                                                      ParamValue(2, SQL_INTEGER, Int32(0x01020304))})),
                "bytes in order, a NUL after the text")
        .Reply(PlainReply(0, NoColumns()));
    Go();
    SQLHSTMT stmt = Alloc();
    char slot1[1], slot2[1];
    SQLLEN at_exec = SQL_DATA_AT_EXEC;
    ASSERT_EQ(Bind(stmt, 1, SQL_C_BINARY, SQL_LONGVARCHAR, slot1, &at_exec), SQL_SUCCESS);
    ASSERT_EQ(Bind(stmt, 2, SQL_C_BINARY, SQL_INTEGER, slot2, &at_exec), SQL_SUCCESS);
    EXPECT_EQ(Exec(stmt, "BIN"), SQL_NEED_DATA);
    SQLPOINTER token = nullptr;
    EXPECT_EQ(ApiParamData(stmt, &token), SQL_NEED_DATA);
    uint8_t first[] = {1, 0, 2}, second[] = {0xff};
    EXPECT_EQ(ApiPutData(stmt, first, sizeof first), SQL_SUCCESS);
    EXPECT_EQ(ApiPutData(stmt, second, sizeof second), SQL_SUCCESS);
    EXPECT_EQ(ApiParamData(stmt, &token), SQL_NEED_DATA);
    EXPECT_EQ(token, slot2);
    const int32_t value = 0x01020304;
    // Binary data for an INTEGER is the value as it lies in memory, so the bytes come from a real
    // integer, not from literals that would fix one byte order. Split as 1 + 3, they must add up
    // to the four bytes of the integer.
    const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
    EXPECT_EQ(ApiPutData(stmt, const_cast<uint8_t*>(bytes), 1), SQL_SUCCESS);
    EXPECT_EQ(ApiPutData(stmt, const_cast<uint8_t*>(bytes + 1), 3), SQL_SUCCESS);
    EXPECT_EQ(ApiParamData(stmt, &token), SQL_SUCCESS) << Newest(Of(stmt));
    Done();
}

// A long parameter sent more bytes than its SQL_LEN_DATA_AT_EXEC(n) announced: the piece past n
// fails with 22001 and ends the execution in the driver itself, so nothing goes out and the next
// SQLParamData is out of sequence; the next execution starts afresh.
TEST_F(Statements, LongDataPastItsAnnouncedLengthEndsTheExecution) {
    ScriptLogin();
    ScriptAlloc(6);
    peer_
        .Expect(
            PlainRequest(kExecDirect, DirectBody(6, "LONG", {ParamValue(1, SQL_LONGVARCHAR, Text0("abc"))})),
            "only the execution whose data fits")
        .Reply(PlainReply(0, NoColumns()));
    Go();
    SQLHSTMT stmt = Alloc();
    char slot[1];
    SQLLEN announced = SQL_LEN_DATA_AT_EXEC(3);
    ASSERT_EQ(Bind(stmt, 1, SQL_C_CHAR, SQL_LONGVARCHAR, slot, &announced), SQL_SUCCESS);
    SQLPOINTER token = nullptr;
    EXPECT_EQ(Exec(stmt, "LONG"), SQL_NEED_DATA);
    EXPECT_EQ(ApiParamData(stmt, &token), SQL_NEED_DATA);
    EXPECT_EQ(ApiPutData(stmt, const_cast<char*>("ab"), 2), SQL_SUCCESS);
    // Two of the three announced bytes are in, so two more would make four. The piece is refused
    // whole and the execution dropped, unlike a bad length argument, which leaves it waiting.
    EXPECT_EQ(ApiPutData(stmt, const_cast<char*>("cd"), 2), SQL_ERROR);
    EXPECT_EQ(Newest(Of(stmt)), "22001 1041 string data right truncated");
    EXPECT_EQ(Of(stmt).data_at_exec_state, Statement::kNoExecution);
    EXPECT_EQ(ApiParamData(stmt, &token), SQL_ERROR);
    EXPECT_EQ(Newest(Of(stmt)), "HY010 1064 function sequence error");

    EXPECT_EQ(Exec(stmt, "LONG"), SQL_NEED_DATA);
    EXPECT_EQ(ApiParamData(stmt, &token), SQL_NEED_DATA);
    // SQL_NTS measures "abc" as 3, exactly the announced length, so the limit itself is allowed
    // and nothing from the failed attempt is counted.
    EXPECT_EQ(ApiPutData(stmt, const_cast<char*>("abc"), SQL_NTS), SQL_SUCCESS);
    EXPECT_EQ(ApiParamData(stmt, &token), SQL_SUCCESS);
    Done();
}

// A later parameter that fails to convert leaves the execution waiting; once mended, every value
// goes out exactly once.
TEST_F(Statements, FailedConversionAfterDataCanBeMended) {
    ScriptLogin();
    ScriptAlloc(6);
    peer_
        .Expect(PlainRequest(kExecDirect, DirectBody(6, "MEND",
                                                     {ParamValue(1, SQL_VARCHAR, Text0("a")),
                                                      ParamValue(2, SQL_INTEGER, Int32(12))})),
                "each parameter once")
        .Reply(PlainReply(0, NoColumns()));
    Go();
    SQLHSTMT stmt = Alloc();
    char slot[1];
    char number[] = "12x";
    SQLLEN at_exec = SQL_DATA_AT_EXEC, nts = SQL_NTS;
    ASSERT_EQ(Bind(stmt, 1, SQL_C_CHAR, SQL_VARCHAR, slot, &at_exec), SQL_SUCCESS);
    ASSERT_EQ(Bind(stmt, 2, SQL_C_CHAR, SQL_INTEGER, number, &nts), SQL_SUCCESS);
    // The bad text in parameter 2 goes unnoticed here, because the driver stops at parameter 1 to
    // wait for its data. It is converted when ApiParamData moves on.
    EXPECT_EQ(Exec(stmt, "MEND"), SQL_NEED_DATA);
    SQLPOINTER token = nullptr;
    EXPECT_EQ(ApiParamData(stmt, &token), SQL_NEED_DATA);
    EXPECT_EQ(ApiPutData(stmt, const_cast<char*>("a"), SQL_NTS), SQL_SUCCESS);
    EXPECT_EQ(ApiParamData(stmt, &token), SQL_ERROR);
    EXPECT_EQ(Newest(Of(stmt)), "22018 1027 character data is non-numeric");
    // Cutting the bound buffer to "12" is the mending: the driver reads it again on the next
    // ApiParamData. Parameter 1 was already queued and must not be added a second time.
    number[2] = '\0';
    EXPECT_EQ(ApiParamData(stmt, &token), SQL_SUCCESS) << Newest(Of(stmt));
    Done();
}

TEST_F(Statements, ValueThatCannotBeQueuedLeavesTheExecutionWaiting) {
    ScriptLogin();
    ScriptAlloc(6);
    peer_
        .Expect(PlainRequest(kExecDirect, DirectBody(6, "NUL", {NullParam(1, SQL_VARCHAR)})),
                "sent once queued")
        .Reply(PlainReply(0, NoColumns()));
    Go();
    SQLHSTMT stmt = NamedDataAtExec("NUL");
    // Armed after the helper, so the failure strikes while parameter 1, which was given no data
    // and so counts as NULL, is being queued. The repeated call must queue it once and send the
    // request.
    alloc_seam_fail_nth(1);
    EXPECT_EQ(ApiParamData(stmt, &token_), SQL_ERROR);
    EXPECT_EQ(Newest(Of(stmt)), "HY001 3008 memory allocation failed");
    EXPECT_EQ(ApiParamData(stmt, &token_), SQL_SUCCESS) << Newest(Of(stmt));
    Done();
}

TEST_F(Statements, CancelDropsThePendingExecution) {
    ScriptLogin();
    ScriptAlloc(8);
    // The script has a close but no execute request: cancelling gives up the values collected so
    // far, then closes the statement on the server.
    peer_.Expect(PlainRequest(kFree, WithId(8, Option(SQL_CLOSE))), "cancel closes").Reply(PlainReply(0));
    Go();
    SQLHSTMT stmt = NamedDataAtExec("PUT");
    // A piece of length 0 is valid data. The next piece fails for lack of memory, which leaves the
    // cancel with a partly filled parameter to clean up.
    EXPECT_EQ(ApiPutData(stmt, slot_, 0), SQL_SUCCESS);
    alloc_seam_fail_nth(1);
    EXPECT_EQ(ApiPutData(stmt, const_cast<char*>("more"), SQL_NTS), SQL_ERROR);
    EXPECT_EQ(Newest(Of(stmt)), "HY001 3008 memory allocation failed");
    EXPECT_EQ(ApiCancel(stmt), SQL_SUCCESS);
    // The half-built request must be gone, or the next execution could find its values. With
    // nothing pending, both ApiParamData and ApiPutData are refused.
    EXPECT_EQ(Of(stmt).pending_message, nullptr);
    EXPECT_EQ(ApiParamData(stmt, &token_), SQL_ERROR);
    EXPECT_EQ(Newest(Of(stmt)), "HY010 1064 function sequence error");
    EXPECT_EQ(ApiPutData(stmt, slot_, 0), SQL_ERROR);
    Done();
}

TEST_F(Statements, ServerAnswersAndRefusedConversions) {
    ScriptLogin();
    ScriptAlloc(9);
    // Covers how the reply status is turned into a return code: 100 gives SQL_NO_DATA with no
    // diagnostic request, while 1 and -1 make the driver fetch the diagnostic before it returns.
    peer_.Expect(PlainRequest(kExecDirect, DirectBody(9, "DEL", {})), "no rows")
        .Reply(PlainReply(100, NoColumns()))
        .Expect(PlainRequest(kExecDirect, DirectBody(9, "SEL", {})), "success with information")
        .Reply(PlainReply(1, OneIntegerColumn("A")))
        .Expect(PlainRequest(kError, WithId(9)), "its diagnostic")
        .Reply(PlainReply(0, ServerDiag("01S07", 5, "fraction cut")))
        .Expect(PlainRequest(kExecDirect, DirectBody(9, "BAD", {})), "refused")
        .Reply(PlainReply(-1))
        .Expect(PlainRequest(kError, WithId(9)), "its diagnostic")
        .Reply(PlainReply(100));
    Go();
    SQLHSTMT stmt = Alloc();
    EXPECT_EQ(Exec(stmt, "DEL"), SQL_NO_DATA);
    EXPECT_EQ(Of(stmt).ErrorCount(), 0);
    EXPECT_EQ(Exec(stmt, "SEL"), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(Newest(Of(stmt)), "01S07 5 fraction cut");
    EXPECT_EQ(Of(stmt).result_columns.Count(), 1);
    EXPECT_EQ(Exec(stmt, "BAD"), SQL_ERROR);
    // The diagnostic request was itself answered with 100, so there is nothing to pass on and the
    // driver supplies an error of its own; a failed call is not left without a diagnostic.
    EXPECT_EQ(Newest(Of(stmt)), "HY000 3028 internal error") << "a server with nothing pending";
    // The column described by "SEL" must not survive the failed execution that follows it.
    EXPECT_EQ(Of(stmt).result_columns.Count(), 0);

    // A text that is not a number, bound as INTEGER: nothing is sent.
    char digits[] = "12x";
    SQLLEN nts = SQL_NTS;
    ASSERT_EQ(Bind(stmt, 1, SQL_C_CHAR, SQL_INTEGER, digits, &nts), SQL_SUCCESS);
    EXPECT_EQ(Exec(stmt, "INS"), SQL_ERROR);
    EXPECT_EQ(Newest(Of(stmt)), "22018 1027 character data is non-numeric");
    Done();
}

TEST_F(Statements, CursorNamesAndFunctionsNotOffered) {
    const std::string name = "SQL_CUR_0123456789"; // 18 characters
    ScriptLogin();
    ScriptAlloc(2);
    // The three reads below make three requests, as the driver asks the server each time rather
    // than keeping the name.
    for (int i = 0; i < 3; ++i)
        peer_.Expect(PlainRequest(16, WithId(2)), "get cursor name").Reply(PlainReply(0, Str(name)));
    peer_.Expect(PlainRequest(29, WithId(2, Str("MINE"))), "set cursor name")
        .Reply(PlainReply(0))
        .Expect(PlainRequest(29, WithId(2, Str(""))), "null name")
        .Reply(PlainReply(0));
    Go();
    SQLHSTMT stmt = Alloc();
    // One byte short of the name with its NUL: 17 characters and the terminator fit, while the
    // length output still gives the full 18.
    char buf[18];
    SQLSMALLINT length = 0;
    EXPECT_EQ(ApiGetCursorName(stmt, reinterpret_cast<SQLCHAR*>(buf), sizeof buf, &length),
              SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(length, 18);
    EXPECT_STREQ(buf, name.substr(0, 17).c_str());
    EXPECT_EQ(Newest(Of(stmt)), "01004 1041 data truncated");
    // A null buffer asks for the length alone and is a plain success. A real buffer of size 0
    // counts as truncation and must not be touched, not even for a terminator.
    EXPECT_EQ(ApiGetCursorName(stmt, nullptr, 0, &length), SQL_SUCCESS);
    EXPECT_EQ(length, 18);
    buf[0] = 'z';
    EXPECT_EQ(ApiGetCursorName(stmt, reinterpret_cast<SQLCHAR*>(buf), 0, &length), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(buf[0], 'z') << "nothing fits in no room";
    // Trailing blanks are removed before sending, so the script expects "MINE". With SQL_NULL_DATA
    // as the length, the "X" is disregarded and an empty name goes out.
    EXPECT_EQ(ApiSetCursorName(stmt, reinterpret_cast<const SQLCHAR*>("MINE  "), SQL_NTS), SQL_SUCCESS);
    EXPECT_EQ(ApiSetCursorName(stmt, reinterpret_cast<const SQLCHAR*>("X"), SQL_NULL_DATA), SQL_SUCCESS);

    // These three functions fail inside the driver without a request. The first two leave their
    // diagnostic on the statement, ApiNativeSql on the connection it was given.
    EXPECT_EQ(ApiParamOptions(stmt), SQL_ERROR);
    EXPECT_EQ(Newest(Of(stmt)), "HYC00 3028 SQLParamOptions not available");
    EXPECT_EQ(ApiSetScrollOptions(stmt), SQL_ERROR);
    EXPECT_EQ(Newest(Of(stmt)), "HYC00 3028 SQLSetScrollOptions not available");
    EXPECT_EQ(ApiNativeSql(dbc_, reinterpret_cast<const SQLCHAR*>("SELECT 1"), SQL_NTS), SQL_ERROR);
    EXPECT_EQ(Newest(conn()), "HYC00 3028 SQLNativeSql not available");
    Done();
}

} // namespace
