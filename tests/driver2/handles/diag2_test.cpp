// ODBC 2 diagnostics raised: each swapped or rewritten row once on a logged-in statement of the
// scripted peer (memory failures through the allocation seam), the set-up trace, and the whole
// source path that a record keeps.
#include <gtest/gtest.h>

#include <sqlext.h>

#include <algorithm>
#include <functional>
#include <string>

#include "common/alloc_seam.h"
#include "driver/catalog/catalog_entry.h"
#include "driver/handles/level2_entry.h"
#include "driver/handles/sql_error.h"
#include "driver/info/connection_handles.h"
#include "driver/info/info_entry.h"
#include "driver/stmt/param.h"
#include "driver/stmt/param_fixture.h"
#include "driver/stmt/stmt_entry.h"
#include "driver/stmt/stmt_peer.h"
#include "driver/support/trace_file.h"

namespace {

using namespace vrexdrv;

// Provokes ODBC 2 diagnostics through the driver's Api functions and compares the newest record
// with a line of state, native code and text. Most tests script the peer first, start it with Go,
// allocate a statement, run a table of failing calls and end with Done. Records are read from the
// queue of the handle that the call was made on, or from the parent handle when the new one could
// not be created. Parameter conversion is tested on bare Parameter objects without a connection,
// and memory failures are forced by arming the allocation seam around a single call. The last test
// compares the trace lines instead.
const SQLCHAR* Text(const char* s) {
    return reinterpret_cast<const SQLCHAR*>(s);
}

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class Odbc2Diagnostics : public vrex_test::StmtPeer {};

// Each call fails before anything reaches the server, so one statement serves them all.
TEST_F(Odbc2Diagnostics, RaisedOnceEach) {
    ScriptLogin("A.02.20"); // a server without primary or foreign keys
    ScriptAlloc(3);
    Go();
    SQLHSTMT stmt = Alloc();
    ASSERT_NE(stmt, nullptr);
    char slot[4] = {};
    SQLULEN rows = 0;
    SQLUSMALLINT status[1] = {};
    SQLPOINTER token = nullptr;
    const struct {
        const char* name;
        // The lambdas capture by reference, so the statement and the buffers they use must be
        // declared before the table and outlive the loop.
        std::function<SQLRETURN()> call;
        // True for the calls that take dbc_, SQLNativeSql and SQLGetInfo, whose record lands on
        // the connection and not on the statement.
        bool on_connection;
        const char* newest;
    } cases[] = {
        {"SQLProcedures", [&] { return ApiProcedures(stmt, nullptr, 0, nullptr, 0, nullptr, 0); }, false,
         "S1C00 3028 SQLProcedures not implemented"},
        {"SQLProcedureColumns",
         [&] { return ApiProcedureColumns(stmt, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0); }, false,
         "S1C00 3028 SQLProcedureColumns not implemented"},
        {"SQLColumnPrivileges",
         [&] { return ApiColumnPrivileges(stmt, nullptr, 0, nullptr, 0, Text("T"), SQL_NTS, nullptr, 0); },
         false, "S1C00 3028 SQLColumnPrivileges not implemented"},
        {"SQLForeignKeys",
         [&] {
             return ApiForeignKeys(stmt, nullptr, 0, nullptr, 0, Text("T"), SQL_NTS, nullptr, 0, nullptr, 0,
                                   nullptr, 0);
         },
         false, "S1C00 3028 SQLForeignKeys not implemented"},
        {"SQLPrimaryKeys", [&] { return ApiPrimaryKeys(stmt, nullptr, 0, nullptr, 0, Text("T"), SQL_NTS); },
         false, "S1C00 3028 SQLPrimaryKeys not implemented by server"},
        {"SQLParamOptions", [&] { return ApiParamOptions(stmt); }, false,
         "S1C00 3028 SQLParamOptions not implemented"},
        {"SQLSetScrollOptions", [&] { return ApiSetScrollOptions(stmt); }, false,
         "S1C00 3028 SQLSetScrollOptions not implemented"},
        {"SQLSetPos", [&] { return ApiSetPos(stmt); }, false, "S1C00 3028 SQLSetPos not implemented"},
        {"SQLNativeSql", [&] { return ApiNativeSql(dbc_, Text("SELECT 1"), SQL_NTS); }, true,
         "S1C00 3028 SQLNativeSql not implemented"},
        {"SQLNumResultCols", [&] { return ApiNumResultCols(stmt, nullptr); }, false,
         "S1000 1072 NULL pointer in argument pccol"},
        {"SQLPutData", [&] { return ApiPutData(stmt, slot, 1); }, false,
         "S1010 1064 SQLPutData called in wrong context"},
        {"SQLBindCol", [&] { return ApiBindCol(stmt, 0, SQL_C_CHAR, slot, sizeof slot, nullptr); }, false,
         "S1C00 1061 bookmarks not supported yet"},
        {"SQLExtendedFetch", [&] { return ApiExtendedFetch(stmt, SQL_FETCH_LAST, &rows, status); }, false,
         "S1C00 3028 SQLExtendedFetch not implemented"},
        {"SQLDescribeParam", [&] { return ApiDescribeParam(stmt, 3, nullptr, nullptr, nullptr, nullptr); },
         false, "S1093 1070 invalid parameter number for SQLDescribeParam"},
        {"SQLParamData", [&] { return ApiParamData(stmt, &token); }, false,
         "S1010 1064 function sequence error"},
        {"SQLGetInfo", [&] { return ApiGetInfo(dbc_, 116, slot, sizeof slot, nullptr); }, true,
         "S1C00 1075 Info request is not supported"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.call(), SQL_ERROR) << c.name;
        // The cast gives both arms of the conditional the queue type, so Newest reads whichever
        // handle the call was made on.
        EXPECT_EQ(Newest(c.on_connection ? static_cast<DiagQueue&>(conn()) : Of(stmt)), c.newest) << c.name;
    }
    // The script holds nothing beyond the login and the allocation, so the peer has no answer
    // ready for any of the calls above.
    Done();
}

// A description of one column: column numbers outside it and an attribute the driver does not know.
TEST_F(Odbc2Diagnostics, RaisedOnAResult) {
    using namespace vrex_test::script;
    // The same id goes into the scripted allocation and into both requests below, which must carry
    // it for the peer to match them.
    constexpr uint32_t kId = 5;
    ScriptLogin("A.02.60");
    ScriptAlloc(kId);
    // One execute costs two exchanges in this order: the select, answered with a description of
    // the single integer column K, and then the row count, answered with 1.
    peer_.Expect(PlainRequest(10, ByteWriter().u32(kId).raw(Str("SEL")).u16(0).bytes()), "select")
        .Reply(PlainReply(0, OneIntegerColumn("K")))
        .Expect(PlainRequest(25, WithId(kId)), "row count")
        .Reply(PlainReply(0, ByteWriter().i32(1).bytes()));
    Go();
    SQLHSTMT stmt = Alloc();
    ASSERT_NE(stmt, nullptr);
    // Must succeed, because the cases below need the column description it leaves on the
    // statement.
    ASSERT_EQ(ApiExecDirect(stmt, Text("SEL"), SQL_NTS), SQL_SUCCESS) << Newest(Of(stmt));
    // Serves as the output buffer for column names, attributes and data alike; its content is not
    // checked.
    SQLCHAR name[16];
    SQLLEN number = 0;
    const struct {
        const char* name;
        std::function<SQLRETURN()> call;
        const char* newest;
    } cases[] = {
        {"SQLDescribeCol 0",
         [&] {
             // Column 0 is plainly out of range here, while SQLGetData below takes the same number
             // as a request for a bookmark and answers S1C00.
             return ApiDescribeCol(stmt, 0, name, sizeof name, nullptr, nullptr, nullptr, nullptr, nullptr);
         },
         "S1002 1044 column number out of range"},
        {"SQLDescribeCol 2",
         [&] {
             // The result has one column, so 2 is the first number past its end.
             return ApiDescribeCol(stmt, 2, name, sizeof name, nullptr, nullptr, nullptr, nullptr, nullptr);
         },
         "S1002 1044 column number out of range"},
        {"SQLColAttributes 2",
         [&] { return ApiColAttributes(stmt, 2, SQL_COLUMN_TYPE, name, sizeof name, nullptr, &number); },
         "S1002 1044 column number out of range"},
        {"SQLColAttributes 999",
         [&] { return ApiColAttributes(stmt, 1, 999, name, sizeof name, nullptr, &number); },
         "S1C00 3028 SQLColAttributes option not implemented"},
        {"SQLRowCount", [&] { return ApiRowCount(stmt, nullptr); },
         "S1000 1072 NULL pointer in argument pcrow"},
        {"SQLGetData 0", [&] { return ApiGetData(stmt, 0, SQL_C_CHAR, name, sizeof name, &number); },
         "S1C00 1061 bookmarks not supported yet"},
        {"SQLGetData 2", [&] { return ApiGetData(stmt, 2, SQL_C_CHAR, name, sizeof name, &number); },
         "S1002 1044 column number out of range"},
        {"SQLGetData as a date", [&] { return ApiGetData(stmt, 1, SQL_C_DATE, name, sizeof name, &number); },
         "22005 1027 invalid conversion requested"},
        {"SQLGetData of an unknown C type",
         [&] { return ApiGetData(stmt, 1, 9999, name, sizeof name, &number); },
         "S1C00 1027 data type not supported"},
    };
    // No row is fetched beforehand, so the SQLGetData cases show that a bad column number or C
    // type is reported even without a current row.
    for (const auto& c : cases) {
        EXPECT_EQ(c.call(), SQL_ERROR) << c.name;
        EXPECT_EQ(Newest(Of(stmt)), c.newest) << c.name;
    }
    Done();
}

// The lengths SQLPutData refuses for a parameter given at execution; nothing is sent.
TEST_F(Odbc2Diagnostics, RefusedPutDataLengths) {
    ScriptLogin();
    ScriptAlloc(6);
    Go();
    SQLHSTMT stmt = Alloc();
    ASSERT_NE(stmt, nullptr);
    char slot[4] = {};
    // SQLBindParameter keeps the address of this indicator and the value is read at execution, so
    // the variable must live until then.
    SQLLEN at_exec = SQL_DATA_AT_EXEC;
    ASSERT_EQ(ApiBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, 0, slot, 0, &at_exec),
              SQL_SUCCESS);
    // The parameter's value is still owed, so execution stops here and asks for it.
    ASSERT_EQ(ApiExecDirect(stmt, Text("PUT"), SQL_NTS), SQL_NEED_DATA);
    SQLPOINTER token = nullptr;
    // Selects the parameter that the data is for. Without this step SQLPutData would be out of
    // context and the lengths would not be what it refuses.
    ASSERT_EQ(ApiParamData(stmt, &token), SQL_NEED_DATA);
    const struct {
        // SQL_DEFAULT_PARAM is a known special length with a refusal of its own; -7 is negative
        // and stands for none of the special lengths.
        SQLLEN length;
        const char* newest;
    } cases[] = {{SQL_DEFAULT_PARAM, "S1C00 1071 SQL procedures are not supported"},
                 {-7, "S1009 1072 function called with invalid argument value"}};
    // The second case relies on the first refusal leaving the statement still waiting for data, as
    // a reset statement would report a wrong context instead.
    for (const auto& c : cases) {
        EXPECT_EQ(ApiPutData(stmt, slot, c.length), SQL_ERROR) << c.length;
        EXPECT_EQ(Newest(Of(stmt)), c.newest) << c.length;
    }
    Done();
}

// Parameter values the conversion refuses: the ODBC 2 classes and texts.
TEST_F(Odbc2Diagnostics, RefusedParameterValues) {
    const struct {
        const char* name;
        int32_t c_type;
        int32_t sql_type;
        // Each number is just too big for its target: 40000 is above 32767, and 3000000000 is
        // above 2147483647. The text case 0x636261 lies in memory as the bytes 61 62 63 00 on a
        // little-endian machine, which is the terminated string "abc".
        uint64_t value; // its low bytes hold the C value
        // Plays a part in the last three cases: SQL_NTS marks terminated text, and the other two
        // values are themselves the reason for the refusal.
        SQLLEN indicator;
        // The target type matters as well as the value: 3000000000 as an unsigned long is "data
        // out of range" for an integer but "whole digits lost" for a smallint.
        const char* newest;
    } cases[] = {
        {"utinyint into tinyint", SQL_C_UTINYINT, SQL_TINYINT, 200, 0, "22003 1027 data out of range"},
        {"ushort into smallint", SQL_C_USHORT, SQL_SMALLINT, 40000, 0, "22003 1027 data out of range"},
        {"ubigint into integer", SQL_C_UBIGINT, SQL_INTEGER, 3000000000u, 0, "22003 1027 data out of range"},
        {"ulong into integer", SQL_C_ULONG, SQL_INTEGER, 3000000000u, 0, "22003 1027 data out of range"},
        {"ulong into smallint", SQL_C_ULONG, SQL_SMALLINT, 3000000000u, 0, "22003 1027 whole digits lost"},
        {"text into integer", SQL_C_CHAR, SQL_INTEGER, 0x636261u, SQL_NTS,
         "22005 1027 character data is non-numeric"},
        {"default parameter", SQL_C_SLONG, SQL_INTEGER, 1, SQL_DEFAULT_PARAM,
         "S1C00 1071 SQL procedures are not supported"},
        {"negative indicator", SQL_C_SLONG, SQL_INTEGER, 1, -7,
         "S1009 1072 function called with invalid argument value"},
    };
    for (const auto& c : cases) {
        // The table is const and Parameter is given addresses, so value and indicator are copied
        // into locals that outlive it.
        uint64_t value = c.value;
        SQLLEN indicator = c.indicator;
        Parameter p(c.c_type, &value, &indicator, 1, 0, SQL_PARAM_INPUT, 0, c.sql_type, sizeof value);
        // A new queue for each case, so a record left by an earlier one cannot satisfy the check.
        DiagQueue diag;
        EXPECT_EQ(p.Convert(diag, param_test::kServerNative), SQL_ERROR) << c.name;
        EXPECT_EQ(Newest(diag), c.newest) << c.name;
    }
}

// A memory failure at each place with a text of its own: the seam fails one allocation after
// another until the place's own; the ones before it give the general text.
TEST_F(Odbc2Diagnostics, MemoryFailuresByPlace) {
    ScriptLogin();
    ScriptAlloc(4);
    Go();
    SQLHSTMT stmt = Alloc();
    ASSERT_NE(stmt, nullptr);
    const struct {
        const char* name;
        std::function<SQLRETURN()> call;
        const char* newest;
    } cases[] = {
        {"SQLTables",
         [&] {
             // All the names are given so that each has to be copied; the special text belongs to
             // the copy of the table type, the last argument.
             return ApiTables(stmt, Text("Q"), SQL_NTS, Text("O"), SQL_NTS, Text("T"), SQL_NTS, Text("TABLE"),
                              SQL_NTS);
         },
         "S1001 3008 memory allocationn failure"},
        {"SQLColumns",
         [&] {
             return ApiColumns(stmt, Text("Q"), SQL_NTS, Text("O"), SQL_NTS, Text("T"), SQL_NTS, Text("C"),
                               SQL_NTS);
         },
         "S1001 3008 memory allcoation failure"},
        {"SQLColumnPrivileges",
         [&] {
             // With a qualifier given, the failing copy is reported before the "not implemented"
             // answer that RaisedOnceEach gets from the same function.
             return ApiColumnPrivileges(stmt, Text("Q"), SQL_NTS, Text("O"), SQL_NTS, Text("T"), SQL_NTS,
                                        Text("C"), SQL_NTS);
         },
         "S1001 3008 memory allcoation failure"},
        {"SQLSetCursorName", [&] { return ApiSetCursorName(stmt, Text("C1"), SQL_NTS); },
         "S1001 3008 memory allocation failiure"},
    };
    for (const auto& c : cases) {
        bool reached = false;
        // Finds the place by search, so the test does not depend on how many allocations come
        // first. If the special text belongs to the third one, n = 1 and n = 2 must give the
        // general text and n = 3 ends the loop. The bound of 30 stops a search that never gets
        // there.
        for (uint32_t n = 1; n <= 30 && !reached; ++n) {
            alloc_seam_fail_nth(n);
            // An armed failure must make the call fail. A success would mean that the call made
            // fewer than n allocations or ignored the failed one.
            EXPECT_EQ(c.call(), SQL_ERROR) << c.name << " " << n;
            // Disarms the seam before the record is read, so that a failure not yet used up cannot
            // strike later code.
            alloc_seam_fail_nth(0);
            const std::string newest = Newest(Of(stmt));
            reached = newest == c.newest;
            if (!reached) {
                // Before the special place is reached, the general memory text is the one answer
                // accepted, so an unrelated error also fails the test.
                EXPECT_EQ(newest, "S1001 3008 memory allocation failure") << c.name << " " << n;
            }
        }
        EXPECT_TRUE(reached) << c.name;
    }
    Done();
}

// The statement and connection objects that cannot be allocated.
TEST_F(Odbc2Diagnostics, HandleObjectsThatCannotBeAllocated) {
    // No statement allocation is scripted, because the client must fail before it asks the server
    // for one.
    ScriptLogin();
    Go();
    // A non-null start value, so the later check proves that the failing call itself writes null
    // to the output handle.
    SQLHSTMT stmt = reinterpret_cast<SQLHSTMT>(1);
    alloc_seam_fail_nth(1);
    EXPECT_EQ(ApiAllocStmt(dbc_, &stmt), SQL_ERROR);
    alloc_seam_fail_nth(0);
    EXPECT_EQ(stmt, nullptr);
    // There is no statement to hold the record, so it goes to the connection.
    EXPECT_EQ(Newest(conn()), "S1000 3008 HSTMT: Allocation failed");
    SQLHDBC other = reinterpret_cast<SQLHDBC>(1);
    alloc_seam_fail_nth(1);
    EXPECT_EQ(ApiAllocConnect(env_, &other), SQL_ERROR);
    alloc_seam_fail_nth(0);
    EXPECT_EQ(other, nullptr);
    // ErrorLine gives the text with its bracketed prefix, which the lines from Newest do not have.
    EXPECT_EQ(ErrorLine(nullptr), "S1000 3008 [Brannholt][Vrex ODBC Client]HDBC: Allocation failed");
    Done();
}

// A driver record keeps the raising file's path from the project root and traces it in the
// level's form; a server record's set-up traces in the same form.
class Odbc2DiagTrace : public vrex_test::ConnectionHandles {};

TEST_F(Odbc2DiagTrace, SetupLinesAndTheWholePath) {
    // Must exist before the first failing call, so that the set-up lines of both records are
    // captured. Its name, P2, is the prefix expected on every line.
    vrex_test::DriverTrace trace("P2");
    SQLUINTEGER value = 0;
    ASSERT_EQ(ApiGetInfo(dbc_, 116, &value, sizeof value, nullptr), SQL_ERROR);
    auto posted = conn().TakeNewest();
    ASSERT_NE(posted, nullptr);
    EXPECT_STREQ(posted->file.Text(), "src/driver/info/get_info.cpp")
        << "the path as compiled, from the project root";
    // Taken from the record and not written as a number, so edits that move lines in get_info.cpp
    // do not break the test.
    const int32_t line = posted->line;
    String state, text, file;
    ASSERT_TRUE(state.SetString("42000") && text.SetString("syntax error") && file.SetString("sql.c"));
    ErrorData from_server;
    // Fills a record the way a server message does, from String objects. The trace shows it as
    // Source=2, while the driver's own record above shows Source=1.
    ASSERT_EQ(from_server.Setup(ErrorData::FROM_SERVER, 7, state, text, file, 12), 1);

    const auto bodies = trace.bodies();
    const std::string expected[] = {
        "P2: ErrorData::Setup (pNC): ",
        "P2:      Source=1, Codes=1075, State=S1C00, Text=Info request is not supported, "
        "File=src/driver/info/get_info.cpp, Line=" +
            std::to_string(line),
        "P2: ErrorData::Setup (String): ",
        "P2:      Source=2, Codes=7, State=42000, Text=syntax error, File=sql.c, Line=12",
    };
    // Lines traced before the first set-up are skipped; the four expected ones must then follow
    // each other without a gap.
    auto first = std::find(bodies.begin(), bodies.end(), expected[0]);
    // When the first line is not found the distance is 0, so the test stops here and does not
    // index past the end.
    ASSERT_GE(bodies.end() - first, 4) << trace.text();
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(first[static_cast<long>(i)], expected[i]) << i;
}

} // namespace
