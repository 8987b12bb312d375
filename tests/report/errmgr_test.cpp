// The failure record: start, clear, items in order, line access, canned failures, their traces.

#include <gtest/gtest.h>
#include <string>

#include "report/mgmt/engine_state.h"
#include "report/odbc/errmgr.h"
#include "report/rpt_trace.h"

namespace {

using rpt::CannedFailure;
using rpt::DbErrMgr;

// SetFailure also copies the status to the global q_status, and Clear resets both. The file name
// is cut to what follows the last separator, for slashes as well as backslashes.
TEST(RptErrMgr, FailureWithoutItemsSetsStatus) {
    DbErrMgr err;
    err.SetFailure(-9, "src/report/odbc/stmt.cpp", 17);
    EXPECT_EQ(err.ErrCode(), -9);
    EXPECT_STREQ(err.ErrFile(), "stmt.cpp");
    EXPECT_EQ(err.ErrLine(), 17);
    EXPECT_EQ(err.ItemCount(), 0);
    EXPECT_EQ(rpt::q_status, -9);
    err.SetFailure(12, "C:\\src\\win.cpp", 3);
    EXPECT_STREQ(err.ErrFile(), "win.cpp");
    err.Clear();
    EXPECT_EQ(rpt::q_status, 0);
    EXPECT_EQ(err.ErrCode(), 0);
    EXPECT_EQ(err.ErrFile(), nullptr);
}

// The failure comes first and its items are added after it, because SetFailure empties the list.
// Without an SQLSTATE an item returns null from SqlState, so callers should ask HasSqlState before
// using the text. A code may be present without a state, as in the third item.
TEST(RptErrMgr, ItemsKeepOrderAndKind) {
    DbErrMgr err;
    err.SetFailure(97, "x.cpp", 1);
    err.Add(3047, "08S01", "link down");
    err.Add("second");
    err.AddItem(5, nullptr, "");
    ASSERT_EQ(err.ItemCount(), 3);
    EXPECT_TRUE(err.HasSqlState(0));
    EXPECT_STREQ(err.SqlState(0), "08S01");
    EXPECT_EQ(err.SqlCode(0), 3047);
    EXPECT_STREQ(err.Msg(0), "link down");
    EXPECT_FALSE(err.HasSqlState(1));
    EXPECT_EQ(err.SqlState(1), nullptr);
    EXPECT_EQ(err.SqlCode(1), 0);
    EXPECT_EQ(err.SqlCode(2), 5);
    EXPECT_EQ(err.LineCount(2), 0);
    // A new failure drops the earlier items.
    err.SetFailure(54, "x.cpp", 2);
    EXPECT_EQ(err.ItemCount(), 0);
    // q_status is global and outlives this record, so it is put back for the tests that follow.
    rpt::q_status = 0;
}

TEST(RptErrMgr, LinesOfAMessage) {
    DbErrMgr err;
    err.SetFailure(12, "x.cpp", 1);
    err.Add("first\nsixsix\n");
    err.Add("one line");
    // The newline at the end opens one more, empty line, which makes three. An empty message, by
    // contrast, counts as having no lines.
    EXPECT_EQ(err.LineCount(0), 3);
    EXPECT_EQ(err.LineCount(1), 1);
    char buf[16];
    // The last two arguments are the item and the line within it. A line past the end gives null,
    // while an existing empty line gives "", so a reader can loop until null.
    EXPECT_STREQ(err.GetLine(buf, sizeof buf, 0, 0), "first");
    EXPECT_STREQ(err.GetLine(buf, sizeof buf, 0, 2), "");
    EXPECT_EQ(err.GetLine(buf, sizeof buf, 0, 3), nullptr);
    // The size includes the terminator: 4 leaves room for "six", 1 for an empty text only, and 0
    // for nothing at all, which returns null.
    EXPECT_STREQ(err.GetLine(buf, 4, 0, 1), "six");
    EXPECT_STREQ(err.GetLine(buf, 1, 0, 1), "");
    EXPECT_EQ(err.GetLine(buf, 0, 0, 1), nullptr);
    EXPECT_STREQ(err.GetLine(buf, sizeof buf, 1, 0), "one line");
    rpt::q_status = 0;
}

struct CannedCase {
    // A pointer to the member function that raises the failure, so one loop can run them all with
    // the same file and line.
    void (DbErrMgr::*raise)(const char*, int);
    int status;
    int code;
    const char* state;
    const char* msg;
};

// Status 97 comes with a code and an SQLSTATE in this table; the other statuses have code 0 and no
// state. The record is not cleared between cases, so finding exactly one item also proves that
// each call drops the item of the previous one.
TEST(RptErrMgr, CannedFailures) {
    const CannedCase cases[] = {
        {&DbErrMgr::ErrInvalidCalcType, 48, 0, nullptr, "invalid data type in calculate expression"},
        {&DbErrMgr::ErrOdbcTypeUnsupported, 97, 1027, "S1C00", "ODBC data type not supported"},
        {&DbErrMgr::ErrFormFile, 38, 0, nullptr, "unable to open form file"},
        {&DbErrMgr::ErrConnIncomplete, 97, 99, "08001", "connection argument is incomplete"},
        {&DbErrMgr::ErrInvalidDataType, 97, 1027, "S1C00", "invalid data type"},
        {&DbErrMgr::ErrValuesCharRequired, 70, 0, nullptr, "VALUES ARE: character format required"},
        {&DbErrMgr::ErrPageLength, 83, 0, nullptr, "page length is insufficient"},
        {&DbErrMgr::ErrColumnNotFound, 76, 0, nullptr, "column not found"},
        {&DbErrMgr::ErrParamRange, 77, 0, nullptr, "parameter reference out of range"},
        {&DbErrMgr::ErrValuesIncompatible, 70, 0, nullptr, "VALUES ARE: incompatible ODBC data type"},
        {&DbErrMgr::ErrWriteOutput, 12, 0, nullptr, "failed to write output file"},
    };
    DbErrMgr err;
    for (const CannedCase& c : cases) {
        (err.*c.raise)("/src/fmt.cpp", 9);
        EXPECT_EQ(err.ErrCode(), c.status) << c.msg;
        EXPECT_EQ(rpt::q_status, c.status);
        ASSERT_EQ(err.ItemCount(), 1) << c.msg;
        EXPECT_EQ(err.SqlCode(0), c.code) << c.msg;
        if (c.state != nullptr)
            EXPECT_STREQ(err.SqlState(0), c.state);
        else
            EXPECT_FALSE(err.HasSqlState(0));
        EXPECT_STREQ(err.Msg(0), c.msg);
    }
    err.Clear();
}

TEST(RptErrMgr, TraceLines) {
    // The trace has to exist before the first failure is raised, since each line is written at the
    // moment of the call.
    rpt_test::RptTrace trace("O1");
    DbErrMgr err;
    err.ErrConnIncomplete("/a/session.cpp", 70);
    err.ErrPageLength("fmt.cpp", 8);
    // With no state and an empty message only the code is traced. The newline right after the 7 in
    // the expected text makes sure that no state follows it.
    err.AddItem(7, nullptr, "");
    std::string text = trace.text();
    for (const char* line : {"O1: Failure #97 [session.cpp:70]\n", "O1:  sql_code=99, sql_state=08001\n",
                             "O1:  [connection argument is incomplete]\n", "O1: Failure #83 [fmt.cpp:8]\n",
                             "O1:  [page length is insufficient]\n", "O1:  sql_code=7\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    err.Clear();
}

TEST(RptErrMgr, ReturnCodeNames) {
    EXPECT_STREQ(rpt::odbc_return_name(0), "SQL_SUCCESS");
    EXPECT_STREQ(rpt::odbc_return_name(1), "SQL_SUCCESS_WITH_INFO");
    EXPECT_STREQ(rpt::odbc_return_name(99), "SQL_NEED_DATA");
    EXPECT_STREQ(rpt::odbc_return_name(100), "SQL_NO_DATA_FOUND");
    EXPECT_STREQ(rpt::odbc_return_name(-2), "SQL_INVALID_HANDLE");
    EXPECT_STREQ(rpt::odbc_return_name(-1), "SQL_ERROR");
    // An unknown code gives null, not a placeholder text, so a caller must check before printing
    // the name.
    EXPECT_EQ(rpt::odbc_return_name(2), nullptr);
}

// Status 0 means success and may not be set as a failure. Index 0 is refused because the record
// has no items. Each call ends its own child process, so the record here stays as it was.
TEST(RptErrMgrDeathTest, BrokenCallsPanic) {
    DbErrMgr err;
    EXPECT_DEATH(err.SetFailure(0, "x.cpp", 1), "panic: err_code != 0");
    EXPECT_DEATH(err.SqlCode(0), "panic: idx >= 0");
}

} // namespace
