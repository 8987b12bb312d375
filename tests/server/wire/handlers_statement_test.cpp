// Statement handlers over the wire: statement ids (zero, unknown, dropped), option messages for the
// session (id 0) and for one statement, statement diagnostics newest first with shortened file
// names, a refused statement's empty description, and the statement operations in sequence.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/wire/wire_calls.h"
#include "server/wire/wire_host.h"

namespace wire_test {
namespace {

class WireStatementHandlers : public WireHost {
  protected:
    // Rows one BulkFetch returns after an ExecDirect of every ID.
    int BulkRowsOf(ClientSession& s, uint32_t st) {
        if (exec_direct(s, st, "SELECT ID FROM ITEMS").rc != 0)
            return -1;
        BulkRows rows;
        Reply r = request(s, kBulkFetch, stmt_body(s, st));
        return parse_bulk(s, r.data, rows) ? static_cast<int>(rows.rows.size()) : -1;
    }
};

TEST_F(WireStatementHandlers, StatementIds) {
    ASSERT_TRUE(StartHost());
    WireConn conn;
    ClientSession s(conn, 'L');
    ASSERT_TRUE(Login(conn, s));
    const uint32_t a = alloc_stmt(s), b = alloc_stmt(s);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    EXPECT_NE(a, b);
    // Id 0 and an unknown id: -1, nothing queued anywhere.
    EXPECT_EQ(request(s, kFetch, stmt_body(s, 0, s.writer().u16(0).bytes())).rc, -1);
    EXPECT_EQ(request(s, kRowCount, stmt_body(s, a + b + 1000)).rc, -1);
    EXPECT_EQ(error(s, 0).rc, 100);
    EXPECT_EQ(error(s, a + b + 1000).rc, -1);
    // Dropped: the id is gone, the other statement stays.
    EXPECT_EQ(stmt16(s, kFreeStmt, a, 1).rc, 0);
    EXPECT_EQ(request(s, kGetCursorName, stmt_body(s, a)).rc, -1);
    EXPECT_EQ(request(s, kGetCursorName, stmt_body(s, b)).rc, 0);
    const std::string log = HostLog();
    EXPECT_NE(log.find("FetchMessage::ServerExecute() failed: zero statement handle"), std::string::npos);
    EXPECT_NE(log.find("RowCountMessage::ServerExecute() failed: invalid statement handle"),
              std::string::npos);
}

TEST_F(WireStatementHandlers, OptionMessagesForTheSessionAndOneStatement) {
    ASSERT_TRUE(StartHost());
    WireConn conn;
    ClientSession s(conn, 'H');
    ASSERT_TRUE(Login(conn, s));
    const uint32_t before = alloc_stmt(s);
    EXPECT_EQ(stmt32(s, kSetMaxRows, 0, 1).rc, 0); // session default and every statement
    const uint32_t after = alloc_stmt(s);
    EXPECT_EQ(BulkRowsOf(s, before), 1);
    EXPECT_EQ(BulkRowsOf(s, after), 1);
    EXPECT_EQ(stmt32(s, kSetMaxRows, before, 0).rc, 0); // this statement only
    EXPECT_EQ(BulkRowsOf(s, before), 3);
    EXPECT_EQ(BulkRowsOf(s, after), 1);
    EXPECT_EQ(stmt32(s, kSetMaxRows, after + before + 99, 0).rc, -1);
    // Every option message answers 0 for id 0 and for a statement; values are not checked.
    for (uint16_t id :
         {kSetCursorConcurrency, kSetCursorType, kSetNoscanOption, kSetRetrieveData, kSetUseBookmarks}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(stmt16(s, id, 0, 77).rc, 0);
        EXPECT_EQ(stmt16(s, id, after, 1).rc, 0);
    }
    for (uint16_t id : {kSetMaxLength, kSetRowsetSize}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(stmt32(s, id, 0, 5).rc, 0);
        EXPECT_EQ(stmt32(s, id, after, 1).rc, 0);
    }
}

TEST_F(WireStatementHandlers, DiagnosticsNewestFirstAndEmptyDescriptions) {
    ASSERT_TRUE(StartHost());
    WireConn conn;
    ClientSession s(conn, 'L');
    ASSERT_TRUE(Login(conn, s));
    const uint32_t st = alloc_stmt(s);
    Reply bad = exec_direct(s, st, "SELEC ID FROM ITEMS");
    EXPECT_EQ(bad.rc, -1);
    EXPECT_EQ(bad.data, (Bytes{0, 0})); // an empty description
    EXPECT_EQ(exec_direct(s, st, "SELECT ID FROM NOSUCH").rc, -1);
    ErrorReply second = error(s, st), first = error(s, st);
    EXPECT_EQ(second.rc, 0);
    EXPECT_EQ(first.rc, 0);
    EXPECT_NE(second.text, first.text);
    EXPECT_NE(first.state, "");
    for (const ErrorReply* e : {&first, &second}) {
        EXPECT_NE(e->file, "");
        EXPECT_NE(e->file[0], '/');
        EXPECT_EQ(e->file.find("/src/"), std::string::npos);
    }
    EXPECT_EQ(error(s, st).rc, 100);
    EXPECT_EQ(error(s, 0).rc, 100); // the session's list is another one
    // Cursor names: a second statement cannot take a name in use by an open cursor.
    EXPECT_EQ(exec_direct(s, st, "SELECT ID FROM ITEMS").rc, 0);
    ByteWriter name = s.writer();
    put_str(name.u32(st), "C9");
    EXPECT_EQ(request(s, kSetCursorName, name.bytes()).rc, 0);
    EXPECT_EQ(request(s, kSetCursorName, name.bytes()).rc, -1); // already named
    // Fetch and GetData without a result: "24000".
    const uint32_t idle = alloc_stmt(s);
    EXPECT_EQ(request(s, kFetch, stmt_body(s, idle, s.writer().u16(0).bytes())).rc, -1);
    ErrorReply state = error(s, idle);
    EXPECT_EQ(state.state, "24000");
    EXPECT_EQ(state.text, "cursor state is wrong for requested operation");
    // SpecialColumns type 3 is an internal error.
    ByteWriter special = s.writer();
    put_str(put_str(put_str(special.u32(idle).i16(3), ""), ""), "ITEMS").i16(0).i16(1);
    EXPECT_EQ(request(s, kSpecialColumns, special.bytes()).rc, -1);
    EXPECT_EQ(error(s, idle).state, "S1000");
}

TEST_F(WireStatementHandlers, FetchToTheEndAndReexecute) {
    ASSERT_TRUE(StartHost());
    WireConn conn;
    ClientSession s(conn, 'H');
    ASSERT_TRUE(Login(conn, s));
    const uint32_t st = alloc_stmt(s);
    ASSERT_EQ(prepare(s, st, "SELECT ID FROM ITEMS").rc, 0);
    EXPECT_EQ(request(s, kExecute, stmt_body(s, st, s.writer().u16(0).bytes())).rc, 0);
    const Bytes one_column = s.writer().u16(1).i16(1).bytes();
    for (int32_t id = 1; id <= 3; ++id) {
        Reply row = request(s, kFetch, stmt_body(s, st, one_column));
        EXPECT_EQ(row.rc, 0);
        ByteWriter expected = s.writer();
        expected.u16(1).u16(1).u8(0).u32(4).i32(id);
        EXPECT_EQ(row.data, expected.bytes());
    }
    Reply end = request(s, kFetch, stmt_body(s, st, one_column));
    EXPECT_EQ(end.rc, 100);
    EXPECT_EQ(end.data, (Bytes{0, 0})); // count 0
    EXPECT_EQ(error(s, st).rc, 100);    // nothing stale queued by the end
    Reply rownum = request(s, kGetRowNumber, stmt_body(s, st));
    EXPECT_EQ(rownum.rc, 0);
    EXPECT_EQ(rownum.data, s.writer().u32(3).bytes());
    // Close, execute again: the same rows from the first.
    EXPECT_EQ(stmt16(s, kFreeStmt, st, 0).rc, 0);
    EXPECT_EQ(request(s, kExecute, stmt_body(s, st, s.writer().u16(0).bytes())).rc, 0);
    Reply again = request(s, kFetch, stmt_body(s, st, one_column));
    EXPECT_EQ(again.rc, 0);
    EXPECT_EQ(again.data, s.writer().u16(1).u16(1).u8(0).u32(4).i32(1).bytes());
    EXPECT_EQ(stmt16(s, kFreeStmt, st, 3).rc, 0); // reset parameters
    EXPECT_EQ(stmt16(s, kFreeStmt, st, 9).rc, -1);
}

TEST_F(WireStatementHandlers, EachFetchRequestIsAnsweredFromItsOwnBody) {
    ASSERT_TRUE(StartHost());
    WireConn conn;
    ClientSession s(conn, 'L');
    ASSERT_TRUE(Login(conn, s));
    const uint32_t st = alloc_stmt(s);
    ASSERT_EQ(exec_direct(s, st, "SELECT ID FROM ITEMS").rc, 0);
    // Column vectors of one, two and again one number: each row has the columns its request asked.
    const std::vector<uint16_t> vectors[] = {{1}, {1, 1}, {1}};
    int32_t id = 0;
    for (const std::vector<uint16_t>& columns : vectors) {
        ByteWriter body = s.writer();
        body.u16(static_cast<uint16_t>(columns.size()));
        ByteWriter expected = s.writer();
        expected.u16(static_cast<uint16_t>(columns.size()));
        ++id;
        for (uint16_t c : columns) {
            body.i16(static_cast<int16_t>(c));
            expected.u16(c).u8(0).u32(4).i32(id);
        }
        Reply row = request(s, kFetch, stmt_body(s, st, body.bytes()));
        EXPECT_EQ(row.rc, 0);
        EXPECT_EQ(row.data, expected.bytes());
    }
    // Requests without a body name no statement, whatever the request before them named.
    EXPECT_EQ(request(s, kFetch).rc, -1);
    EXPECT_EQ(request(s, kBulkFetch, stmt_body(s, st)).rc, 100);
    EXPECT_EQ(request(s, kBulkFetch).rc, -1);
    EXPECT_EQ(request(s, kBulkFetch, stmt_body(s, st)).rc, 100);
}

} // namespace
} // namespace wire_test
