// Request and reply frames of every message class in both byte orders: each request is written out
// field by field (length, id, elements) and each reply frame compared whole where its bytes are
// fixed (the return code and the data elements), or taken apart field by field where the engine
// describes a result.
#include <gtest/gtest.h>

#include <string>

#include "server/wire/wire_calls.h"
#include "server/wire/wire_host.h"

namespace wire_test {
namespace {

class WireFrames : public WireHost, public ::testing::WithParamInterface<char> {
  protected:
    ByteWriter W() const { return ByteWriter(order_of()); }
    ByteOrder order_of() const { return GetParam() == 'L' ? ByteOrder::Little : ByteOrder::Big; }

    // Sends the frame n, id, body and returns the reply payload; the reply's length field must
    // match what arrived.
    Bytes Exchange(uint16_t id, const Bytes& body) {
        ByteWriter f = W();
        f.i32(static_cast<int32_t>(body.size())).u16(id).raw(body);
        EXPECT_TRUE(conn_.send(f.bytes()));
        Bytes head, payload;
        if (conn_.recv(4, head) != Got::Ok) {
            ADD_FAILURE() << "no reply to message " << id;
            return {};
        }
        const uint32_t n = vrex_test::load32(head, 0, order_of());
        EXPECT_GE(n, 2u);
        EXPECT_EQ(conn_.recv(n, payload), Got::Ok);
        return payload;
    }
    // The request must answer exactly the payload.
    void Expect(const char* name, uint16_t id, const ByteWriter& body, const ByteWriter& reply) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Exchange(id, body.bytes()), reply.bytes());
    }
    ByteWriter Rc(int16_t rc) const { return std::move(W().i16(rc)); }
    ByteWriter Stmt(uint32_t id) const { return std::move(W().u32(id)); }
    ByteWriter Str(ByteWriter w, std::string_view s) const { return std::move(put_str(w, s)); }
    // The return code of a reply whose data is a ResultSetDescription, which must fill it exactly.
    std::vector<ColumnDesc> Described(const char* name, uint16_t id, const Bytes& body, int16_t rc = 0,
                                      std::size_t trailing = 0) {
        SCOPED_TRACE(name);
        Bytes payload = Exchange(id, body);
        PayloadReader in(payload, order_of());
        EXPECT_EQ(in.i16(), rc);
        std::vector<ColumnDesc> cols = read_description(in);
        EXPECT_FALSE(in.failed());
        EXPECT_EQ(in.left(), trailing);
        tail_ = in.raw(in.left());
        return cols;
    }

    WireConn conn_;
    Bytes tail_; // what followed the last description
};

TEST_P(WireFrames, EveryMessageClass) {
    ASSERT_TRUE(StartHost());
    ClientSession s(conn_, GetParam());
    ASSERT_TRUE(Open(conn_, s));

    // Connect: version and the thirteen native lengths.
    ByteWriter native = Rc(0);
    put_str(native, "A.04.20");
    for (int16_t v : {8, 1, 6, 10, 8, 8, 4, 10, 4, 2, 6, 16, 1})
        native.i16(v);
    ByteWriter login = W();
    put_str(put_str(put_str(login, "Sales"), "fred"), "fredpw");
    Expect("connect", kConnect, login, native);

    // AllocStmt: an empty body, the new id behind the return code.
    Bytes alloc = Exchange(kAllocStmt, {});
    ASSERT_EQ(alloc.size(), 6u);
    EXPECT_EQ(vrex_test::load16(alloc, 0, order_of()), 0);
    const uint32_t st = vrex_test::load32(alloc, 2, order_of());
    ASSERT_NE(st, 0u);

    // Session setters: the one element in the header.
    Expect("setAccessMode", kSetAccessMode, W().i16(1), Rc(0));
    Expect("setAutocommit", kSetAutocommit, W().i16(1), Rc(0));
    Expect("setTransactionIsolation", kSetTransactionIsolation, W().i16(8), Rc(0));
    // Statement options: statement id, then the value (16 or 32 bits by element family).
    Expect("setCursorConcurrency", kSetCursorConcurrency, Stmt(st).i16(1), Rc(0));
    Expect("setCursorType", kSetCursorType, Stmt(st).i16(0), Rc(0));
    Expect("setMaxLength", kSetMaxLength, Stmt(st).u32(0), Rc(0));
    Expect("setMaxRows", kSetMaxRows, Stmt(st).u32(0), Rc(0));
    Expect("setNoscanOption", kSetNoscanOption, Stmt(st).i16(0), Rc(0));
    Expect("setRetrieveData", kSetRetrieveData, Stmt(st).i16(1), Rc(0));
    Expect("setRowsetSize", kSetRowsetSize, Stmt(st).u32(1), Rc(0));
    Expect("setUseBookmarks", kSetUseBookmarks, Stmt(st).i16(0), Rc(0));
    // Cursor names: a generated one first in this session's process.
    Expect("getCursorName", kGetCursorName, Stmt(st), Str(Rc(0), "SQL_CUR_1"));
    const uint32_t st2 = alloc_stmt(s);
    ASSERT_NE(st2, 0u);
    Expect("setCursorName", kSetCursorName, Str(Stmt(st2), "C1"), Rc(0));
    Expect("getCursorName C1", kGetCursorName, Stmt(st2), Str(Rc(0), "C1"));

    // Prepare with one parameter: the description, then the parameter count.
    ByteWriter prep = Stmt(st2);
    put_str(prep, "SELECT ID, NAME FROM ITEMS WHERE ID > ?");
    std::vector<ColumnDesc> cols = Described("prepare", kPrepare, prep.bytes(), 0, 2);
    ASSERT_EQ(cols.size(), 2u);
    EXPECT_EQ(cols[0].name, "ID");
    EXPECT_EQ(cols[0].type, 4);
    EXPECT_EQ(cols[1].name, "NAME");
    EXPECT_EQ(cols[1].type, 12);
    EXPECT_EQ(cols[1].length, 8u);
    EXPECT_EQ(cols[1].table, "ITEMS");
    EXPECT_EQ(tail_, W().i16(1).bytes()); // one parameter
    // Execute with ID > 1: ParameterDataSet of one INTEGER parameter; no reply data.
    ByteWriter exec = Stmt(st2);
    exec.u16(1).u16(1).i16(4).u8(0).u32(4).i32(1);
    Expect("execute", kExecute, exec, Rc(0));
    // Fetch with columns 2 and 1: two FetchData in vector order.
    ByteWriter fetch = Stmt(st2);
    fetch.u16(2).i16(2).i16(1);
    ByteWriter row = Rc(0);
    row.u16(2).u16(2).u8(0).u32(5).text("beta").u8(0).u16(1).u8(0).u32(4).i32(2); // text and its zero
    Expect("fetch", kFetch, fetch, row);
    Expect("getRowNumber", kGetRowNumber, Stmt(st2), Rc(0).u32(1));
    // GetData of column 1 of the current row.
    Expect("getData", kGetData, Stmt(st2).i16(1), Rc(0).u16(1).u8(0).u32(4).i32(2));
    // BulkFetch: the one row left, then the result set has ended.
    ByteWriter bulk = Rc(0);
    bulk.u16(100).u16(1).u16(2).u16(1).u8(0).u32(4).i32(3).u16(2).u8(0).u32(5).text("caf\xE9").u8(0);
    Expect("bulkFetch", kBulkFetch, Stmt(st2), bulk);
    // After the end: 100, a continuation status that says the result ended, and no rows.
    Expect("bulkFetch after the end", kBulkFetch, Stmt(st2), Rc(100).u16(100).u16(0));
    Bytes count = Exchange(kRowCount, Stmt(st2).bytes());
    ASSERT_EQ(count.size(), 6u);
    EXPECT_EQ(vrex_test::load16(count, 0, order_of()), 0);
    Expect("freeStmt close", kFreeStmt, Stmt(st2).i16(0), Rc(0));

    // ExecDirect without parameters.
    ByteWriter direct = Stmt(st);
    put_str(direct, "SELECT NAME FROM ITEMS WHERE ID = 1").u16(0);
    ASSERT_EQ(Described("execDirect", kExecDirect, direct.bytes()).size(), 1u);
    Expect("fetch no columns", kFetch, Stmt(st).u16(0), Rc(0).u16(0));

    // Catalog messages: request element lists in wire order, a described result.
    ByteWriter tables = Stmt(st);
    put_str(put_str(put_str(put_str(tables, ""), ""), "ITEMS"), "");
    EXPECT_FALSE(Described("tables", kTables, tables.bytes()).empty());
    ByteWriter columns = Stmt(st);
    put_str(put_str(put_str(put_str(columns, ""), ""), "ITEMS"), "");
    EXPECT_FALSE(Described("columns", kColumns, columns.bytes()).empty());
    ByteWriter stats = Stmt(st);
    put_str(put_str(put_str(stats, ""), ""), "ITEMS").i16(1).i16(0);
    EXPECT_FALSE(Described("statistics", kStatistics, stats.bytes()).empty());
    ByteWriter pk = Stmt(st);
    put_str(put_str(put_str(pk, ""), ""), "ITEMS");
    EXPECT_FALSE(Described("primaryKeys", kPrimaryKeys, pk.bytes()).empty());
    ByteWriter fk = Stmt(st);
    put_str(put_str(put_str(put_str(put_str(put_str(fk, ""), ""), "ITEMS"), ""), ""), "");
    EXPECT_FALSE(Described("foreignKeys", kForeignKeys, fk.bytes()).empty());
    ByteWriter special = Stmt(st);
    put_str(put_str(put_str(special.i16(1), ""), ""), "ITEMS").i16(0).i16(1);
    EXPECT_FALSE(Described("specialColumns", kSpecialColumns, special.bytes()).empty());
    ByteWriter privs = Stmt(st);
    put_str(put_str(put_str(privs, ""), ""), "ITEMS");
    EXPECT_FALSE(Described("tablePrivileges", kTablePrivileges, privs.bytes()).empty());
    EXPECT_FALSE(Described("getTypeInfo", kGetTypeInfo, Stmt(st).i16(4).bytes()).empty());

    // Properties: statements have none ("01000"); a session property name that is unknown fails.
    ByteWriter getprop = Stmt(st);
    put_str(getprop, "NoSuchProperty");
    Expect("getProp statement", kGetProp, getprop, Str(Rc(-1), ""));
    ByteWriter setprop = Stmt(st);
    put_str(put_str(setprop, "NoSuchProperty"), "v");
    Expect("setProp statement", kSetProp, setprop, Rc(-1));
    for (int i = 0; i < 2; ++i) {
        ErrorReply e = error(s, st);
        EXPECT_EQ(e.rc, 0);
        EXPECT_EQ(e.state, "01000");
        EXPECT_EQ(e.code, 3048);
        EXPECT_EQ(e.text, "property name unknown");
    }

    // Error with nothing queued.
    // Error with nothing queued: 100, and the data elements with their initial values.
    ByteWriter none = Rc(100);
    put_str(put_str(put_str(none, "").i16(0), ""), "").i16(0);
    Expect("errorFunction empty", kError, Stmt(st), none);

    Expect("freeStmt drop", kFreeStmt, Stmt(st).i16(1), Rc(0));
    Expect("transact commit", kTransact, W().i16(0), Rc(0));
    Expect("disconnect", kDisconnect, W(), Rc(0));
    EXPECT_TRUE(conn_.wait_closed());
}

TEST_P(WireFrames, RefusedIdsEndTheSession) {
    ASSERT_TRUE(StartHost());
    for (uint16_t id : {1, 2, 3, 6, 7, 12, 20, 21, 22, 34, 37, 48, 0xFFFF}) {
        SCOPED_TRACE(id);
        WireConn conn;
        ClientSession s(conn, GetParam());
        ASSERT_TRUE(Open(conn, s));
        ByteWriter f = W();
        f.i32(0).u16(id);
        ASSERT_TRUE(conn.send(f.bytes()));
        Bytes rest;
        EXPECT_TRUE(conn.wait_closed(&rest));
        EXPECT_TRUE(rest.empty());
    }
    EXPECT_NE(HostLog().find("SqlAbstractMessage::CreateObject(): unknown message id (0x0c)"),
              std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Orders, WireFrames, ::testing::Values('L', 'H'),
                         [](const ::testing::TestParamInfo<char>& info) {
                             return std::string(info.param == 'L' ? "LowFirst" : "HighFirst");
                         });

} // namespace
} // namespace wire_test
