// Session-level handlers over the wire against the engine and the stand-in database server:
// connect outcomes and their diagnostics, Error order, the session setters, properties and the
// temporary data source, disconnect with and without a pending transaction, and transact, including
// a commit the database refuses (the session process ends with the panic line, the next session is
// served and nothing uncommitted is left).
#include <gtest/gtest.h>

#include <string>

#include "server/wire/wire_calls.h"
#include "server/wire/wire_host.h"

namespace wire_test {
namespace {

class WireHandlers : public WireHost {
  protected:
    void ExpectError(ClientSession& s, uint32_t stmt, const char* state, int32_t code,
                     const std::string& text) {
        ErrorReply e = error(s, stmt);
        EXPECT_EQ(e.rc, 0);
        EXPECT_EQ(e.state, state);
        if (code != 0) {
            EXPECT_EQ(e.code, code);
        }
        EXPECT_EQ(e.text, text);
    }
    void ExpectNoError(ClientSession& s, uint32_t stmt) { EXPECT_EQ(error(s, stmt).rc, 100); }
    Reply SetProp(ClientSession& s, uint32_t stmt, const std::string& name, const std::string& value) {
        ByteWriter w = s.writer();
        w.u32(stmt);
        put_str(put_str(w, name), value);
        return request(s, kSetProp, w.bytes());
    }
    // The number of rows of ITEMS that a fresh session sees.
    int CountItems() {
        WireConn conn;
        ClientSession s(conn, 'L');
        if (!Login(conn, s))
            return -1;
        const uint32_t st = alloc_stmt(s);
        if (exec_direct(s, st, "SELECT ID FROM ITEMS").rc != 0)
            return -1;
        BulkRows rows;
        Reply r = request(s, kBulkFetch, stmt_body(s, st));
        return parse_bulk(s, r.data, rows) ? static_cast<int>(rows.rows.size()) : -1;
    }
    std::string Insert(int id) {
        return "INSERT INTO ITEMS (ID, NAME, QTY) VALUES (" + std::to_string(id) + ", 'new', 1)";
    }
};

TEST_F(WireHandlers, ConnectOutcomesAndTheirDiagnostics) {
    ASSERT_TRUE(StartHost());
    WireConn conn;
    ClientSession s(conn, 'H');
    ASSERT_TRUE(Open(conn, s));
    // A failed connect still sends its data elements with their initial values.
    ByteWriter failed = s.writer();
    put_str(failed, "");
    for (int i = 0; i < 13; ++i)
        failed.i16(0);
    struct Case {
        const char* dsn;
        const char* user;
        const char* password;
        const char* state;
        const char* text;
    };
    const Case cases[] = {
        {"Sales", "fred", "wrong", "28000", "Invalid login"},
        {"Nowhere", "fred", "fredpw", "08001", "Invalid DSN"},
        {"Secure", "fred", "fredpw", "08001", "Secure connection required"},
        {"~$", "fred", "fredpw", "08001", "Invalid DSN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dsn);
        Reply r = connect(s, c.dsn, c.user, c.password);
        EXPECT_EQ(r.rc, -1);
        EXPECT_EQ(r.data, failed.bytes());
        ExpectError(s, 0, c.state, 0, c.text);
        ExpectNoError(s, 0);
    }
    // Two failures queue two diagnostics; a connect empties the list first.
    EXPECT_EQ(connect(s, "Sales", "fred", "wrong").rc, -1);
    EXPECT_EQ(set16(s, kSetAccessMode, 0).rc, -1);
    EXPECT_EQ(connect(s, "Sales", "fred", "fredpw").rc, 0);
    ExpectNoError(s, 0);
}

TEST_F(WireHandlers, ErrorsNewestFirstAndSessionSetters) {
    ASSERT_TRUE(StartHost());
    WireConn conn;
    ClientSession s(conn, 'L');
    ASSERT_TRUE(Login(conn, s));
    EXPECT_EQ(set16(s, kSetAccessMode, 0).rc, -1);
    EXPECT_EQ(set16(s, kTransact, 2).rc, -1);
    EXPECT_EQ(set16(s, kSetAccessMode, 1).rc, 0);
    EXPECT_EQ(set16(s, kSetTransactionIsolation, 2).rc, 0);
    ErrorReply newest = error(s, 0);
    EXPECT_EQ(newest.rc, 0);
    EXPECT_EQ(newest.state, "S1C00");
    EXPECT_EQ(newest.code, 1068);
    EXPECT_EQ(newest.text, "Transaction type not supported");
    EXPECT_FALSE(newest.file.empty());
    EXPECT_GT(newest.line, 0);
    ExpectError(s, 0, "S1C00", 1067, "Vrex does not operate in read/write mode");
    ExpectNoError(s, 0);
}

TEST_F(WireHandlers, PropertiesAndTheTemporaryDataSource) {
    ASSERT_TRUE(StartHost());
    WireConn conn;
    ClientSession s(conn, 'H');
    ASSERT_TRUE(Open(conn, s));
    ByteWriter get = s.writer();
    put_str(get.u32(0), "TmpDsn_New");
    Reply r = request(s, kGetProp, get.bytes());
    EXPECT_EQ(r.rc, -1);
    EXPECT_EQ(r.data, (Bytes{0, 0})); // the empty PropValue
    ExpectError(s, 0, "01000", 3048, "property name unknown");
    EXPECT_EQ(SetProp(s, 0, "NoSuch", "x").rc, -1);
    ExpectError(s, 0, "01000", 3048, "property name unknown");
    EXPECT_EQ(SetProp(s, 0, "TmpDsn_New", "[" + db_.address() + "/SALES][dbuser]").rc, -1);
    ExpectError(s, 0, "08004", 0, "Incomplete database specification");
    EXPECT_EQ(SetProp(s, 0, "tmpdsn_new", "[" + db_.address() + "/SALES][dbuser][dbpass][]").rc, 0);
    EXPECT_EQ(connect(s, "~$", "", "").rc, 0);
    const uint32_t st = alloc_stmt(s);
    EXPECT_EQ(exec_direct(s, st, "SELECT ID FROM ITEMS").rc, 0);
}

TEST_F(WireHandlers, DisconnectWithAndWithoutAPendingTransaction) {
    ASSERT_TRUE(StartHost());
    {
        WireConn conn;
        ClientSession s(conn, 'L');
        ASSERT_TRUE(Login(conn, s));
        EXPECT_EQ(set16(s, kSetAutocommit, 0).rc, 0);
        const uint32_t st = alloc_stmt(s);
        ASSERT_EQ(exec_direct(s, st, Insert(7)).rc, 0);
        EXPECT_EQ(request(s, kDisconnect).rc, -1);
        ExpectError(s, 0, "25000", 1038, "disconnect called with pending transaction");
        // The session goes on; a rollback ends the transaction and the disconnect the session.
        EXPECT_EQ(set16(s, kTransact, 1).rc, 0);
        EXPECT_EQ(request(s, kDisconnect).rc, 0);
        EXPECT_TRUE(conn.wait_closed());
    }
    EXPECT_EQ(CountItems(), 3);
    {
        WireConn conn;
        ClientSession s(conn, 'H');
        ASSERT_TRUE(Login(conn, s));
        EXPECT_EQ(set16(s, kSetAutocommit, 0).rc, 0);
        const uint32_t st = alloc_stmt(s);
        ASSERT_EQ(exec_direct(s, st, Insert(8)).rc, 0);
        EXPECT_EQ(set16(s, kTransact, 0).rc, 0);
        EXPECT_EQ(request(s, kDisconnect).rc, 0);
        EXPECT_TRUE(conn.wait_closed());
    }
    EXPECT_EQ(CountItems(), 4);
}

TEST_F(WireHandlers, CommitRefusedByTheDatabaseEndsTheSession) {
    HostOptions options;
    // The insert commits its inner level first; the second commit request is the Transact.
    options.database = {"--fault", "3/17=cond:-1@2", "--fault", "3/18=cond:-1@2"};
    ASSERT_TRUE(StartHost(options));
    {
        WireConn conn;
        ClientSession s(conn, 'L');
        ASSERT_TRUE(Login(conn, s));
        EXPECT_EQ(set16(s, kSetAutocommit, 0).rc, 0);
        const uint32_t st = alloc_stmt(s);
        ASSERT_EQ(exec_direct(s, st, Insert(9)).rc, 0);
        ASSERT_TRUE(conn.send(s.frame(kTransact, s.writer().i16(0).bytes())));
        Bytes rest;
        EXPECT_TRUE(conn.wait_closed(&rest));
        EXPECT_TRUE(rest.empty());
    }
    EXPECT_NE(HostLog().find("panic: "), std::string::npos);
    EXPECT_TRUE(DatabaseAlive());
    EXPECT_EQ(CountItems(), 3); // the next session is served and sees nothing of the insert
}

} // namespace
} // namespace wire_test
