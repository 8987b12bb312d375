// Statements against the driver tests' scripted peer: warnings the server answers to an execution
// and a fetch, and a description the driver answers with a warning, all taken as success (traced,
// nothing recorded); a failed fetch recorded, and stopping a report; and the SQL types the live server does
// not send, set up and bound or refused.

#include <gtest/gtest.h>
#include <sqlext.h>

#include <memory>
#include <string>

#include "driver/connect/login_bytes.h"
#include "driver/support/odbc_setup.h"
#include "driver/support/stub_peer.h"
#include "err_items.h"
#include "report/format/format_core.h"
#include "report/mgmt/engine_state.h"
#include "report/odbc/session.h"
#include "report/odbc/stmt.h"
#include "report/odbc/value.h"
#include "report/support/text_format.h"
#include "rpt_trace.h"
#include "scanned_columns.h"
#include "support/bytes.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace vrex_test {
// The ODBC 3 level's own options, as test_driver's logins send them.
const char* const kLevelLoginOptions = "O3DT,O3SC";
} // namespace vrex_test

namespace {

using rpt::DbSession;
using rpt::DbStmt;
using vrex_test::Bytes;
using vrex_test::ByteWriter;
using vrex_test::PlainReply;
using vrex_test::PlainRequest;
using vrex_test::Str;

constexpr uint16_t kColumns = 4, kStatistics = 41, kTablePrivileges = 42, kTables = 43, kAlloc = 0,
                   kError = 9, kExecDirect = 10, kFetch = 13, kFree = 15, kLogout = 8, kLogin = 5;
constexpr uint32_t kId = 7;

using rpt_test::items_of;

// One column of a result description: name, length, nullability, owner, precision, scale, table,
// SQL type, updatable.
struct PeerColumn {
    std::string name;
    int16_t sql_type;
    uint32_t size; // the length of a character type, else the precision
    int16_t scale = 0;
};

Bytes Description(std::initializer_list<PeerColumn> columns) {
    ByteWriter w;
    w.u16(static_cast<uint16_t>(columns.size()));
    for (const PeerColumn& c : columns)
        w.raw(Str(c.name))
            .u32(c.size)
            .i16(1)
            .raw(Str("OWN"))
            .u32(c.size)
            .i16(c.scale)
            .raw(Str("T"))
            .i16(c.sql_type)
            .i16(0);
    return w.bytes();
}

Bytes WithId(const Bytes& rest = {}) {
    return ByteWriter().u32(kId).raw(rest).bytes();
}

const Bytes kDrop = WithId(ByteWriter().u16(SQL_DROP).bytes());

Bytes Direct(const std::string& text) {
    return WithId(ByteWriter().raw(Str(text)).u16(0).bytes());
}

// A fetch of the given bound columns, and a row of 4-byte integers.
Bytes FetchColumns(int16_t count) {
    ByteWriter w;
    w.u32(kId).u16(static_cast<uint16_t>(count));
    for (int16_t c = 1; c <= count; ++c)
        w.i16(c);
    return w.bytes();
}

Bytes IntRow(std::initializer_list<int32_t> values) {
    ByteWriter w;
    w.u16(static_cast<uint16_t>(values.size()));
    uint16_t number = 1;
    for (int32_t v : values)
        w.u16(number++).u8(0).u32(4).i32(v);
    return w.bytes();
}

Bytes Strs(std::initializer_list<std::string> texts) {
    ByteWriter w;
    for (const std::string& t : texts)
        w.raw(Str(t));
    return w.bytes();
}

Bytes Diag(const std::string& sqlstate, int16_t native, const std::string& text) {
    return ByteWriter().raw(Str(sqlstate)).i16(native).raw(Str(text)).raw(Str("")).i16(0).bytes();
}

class StmtPeer : public ::testing::Test {
  protected:
    void SetUp() override {
        env_.set("VREX_SERVER", nullptr);
        rpt::autocommit_mode = -1;
        rpt_test::forget_scanned_columns();
        dsn_ = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        setup_.add_dsn(dsn_, "Server = 127.0.0.1\nService = " + peer_.port() + "\n");
        vrex_test::BlockItems items;
        items.dsn = dsn_;
        items.options = std::string(vrex_test::kLevelLoginOptions) + ",O2"; // and the engine's "Options=O2"
        // BIGINT BIT DATE DECIMAL DOUBLE FLOAT INTEGER NUMERIC REAL SMALLINT TIME TIMESTAMP TINYINT
        ByteWriter rest;
        rest.raw(Str("A.02.50"));
        for (uint16_t n : {8, 1, 6, 8, 8, 8, 4, 8, 4, 2, 6, 16, 1})
            rest.u16(n);
        peer_.Expect(vrex_test::A03Block(items), "login block")
            .Reply({0, 0})
            .Reply(vrex_test::OptionsEnd())
            .Expect(PlainRequest(kLogin, vrex_test::LoginBody(dsn_, "joe", "pw")), "login")
            .Reply(PlainReply(0, rest.bytes()))
            .Expect(PlainRequest(kAlloc, {}), "allocation")
            .Reply(PlainReply(0, WithId()));
    }
    void TearDown() override {
        rpt::qstmt.reset();
        session_.reset();
        EXPECT_EQ(peer_.Finish(), "");
    }

    // Adds the statement's release and the logout, starts the peer, connects and allocates (the
    // statement has no handle when that failed: callers check Valid).
    DbStmt& Go(bool free_answered = true) {
        if (free_answered)
            peer_.Expect(PlainRequest(kFree, kDrop), "statement dropped").Reply(PlainReply(0));
        peer_.Expect(PlainRequest(kLogout, {}), "logout").Reply(PlainReply(0)).ExpectEnd();
        peer_.Start();
        session_ = std::make_unique<DbSession>();
        const std::string spec = "DSN=" + dsn_ + ";UID=joe;PWD=pw";
        EXPECT_EQ(session_->DriverConnect(spec.c_str()), 0) << items_of(*session_);
        rpt::qstmt = std::make_unique<DbStmt>(session_.get());
        return *rpt::qstmt;
    }
    DbSession& s() { return *session_; }

    vrex_test::EnvGuard env_;
    vrex_test::OdbcSetup setup_{"[Debug]\n"};
    vrex_test::StubPeer peer_;
    std::string dsn_;
    std::unique_ptr<DbSession> session_;
};

TEST_F(StmtPeer, WarningsOfExecutionDescriptionAndFetchLetTheStatementGoOn) {
    // A column name longer than the description's buffer: the driver cuts it and warns.
    const std::string long_name(1100, 'N');
    peer_.Expect(PlainRequest(kExecDirect, Direct("SEL")), "execution")
        .Reply(PlainReply(SQL_SUCCESS_WITH_INFO,
                          Description({{"K", SQL_INTEGER, 10}, {long_name, SQL_INTEGER, 10}})))
        .Expect(PlainRequest(kError, WithId()), "the execution's warning")
        .Reply(PlainReply(0, Diag("01S07", 5, "fraction cut")))
        .Expect(PlainRequest(kFetch, FetchColumns(2)), "first row")
        .Reply(PlainReply(SQL_SUCCESS_WITH_INFO, IntRow({7, 8})))
        .Expect(PlainRequest(kError, WithId()), "the fetch's warning")
        .Reply(PlainReply(0, Diag("01004", 6, "row cut")))
        .Expect(PlainRequest(kFetch, FetchColumns(2)), "end of data")
        .Reply(PlainReply(SQL_NO_DATA, ByteWriter().u16(0).bytes()));
    DbStmt& stmt = Go();
    ASSERT_TRUE(stmt.Valid()) << items_of(s());
    rpt_test::RptTrace trace("O3");
    ASSERT_EQ(stmt.Exec("SEL"), 0) << items_of(s());
    EXPECT_EQ(rpt::q_status, 0);
    EXPECT_EQ(s().Err().ErrCode(), 0) << items_of(s());
    ASSERT_EQ(stmt.ColCount(), 2);
    EXPECT_EQ(std::string(stmt.Column(1).Ident()), long_name.substr(0, 1023)) << "the cut name is used";
    ASSERT_EQ(stmt.Fetch(), 0) << items_of(s());
    EXPECT_EQ(s().Err().ErrCode(), 0) << items_of(s());
    int k = 0;
    ASSERT_EQ(stmt.Column(0).GetLong(&k), 0);
    EXPECT_EQ(k, 7);
    EXPECT_EQ(stmt.Fetch(), 1);
    EXPECT_EQ(rpt::q_status, 0);
    // Each warning went to the trace at level 1; the execution's text and column count too.
    const std::string text = trace.text();
    EXPECT_NE(text.find("DbStmt::Exec result: 2 columns"), std::string::npos) << text;
    EXPECT_NE(text.find("|SEL"), std::string::npos) << "the dump of the text";
    EXPECT_NE(text.find("SQLExecDirect: [01S07] 5 "), std::string::npos) << text;
    EXPECT_NE(text.find("SQLDescribeCol: [01004]"), std::string::npos) << text;
    EXPECT_NE(text.find("SQLFetch: [01004] 6 "), std::string::npos) << text;
    EXPECT_EQ(text.find("Failure #"), std::string::npos) << text;
}

class StmtPeerFetchFails : public StmtPeer {
  protected:
    // An executed one-column statement whose fetch fails after the rows given (one value each).
    DbStmt& ExecThenFail(std::initializer_list<int32_t> rows) {
        peer_.Expect(PlainRequest(kExecDirect, Direct("SEL")), "execution")
            .Reply(PlainReply(0, Description({{"K", SQL_INTEGER, 10}})));
        for (int32_t v : rows)
            peer_.Expect(PlainRequest(kFetch, FetchColumns(1)), "a row").Reply(PlainReply(0, IntRow({v})));
        peer_.Expect(PlainRequest(kFetch, FetchColumns(1)), "the failing fetch")
            .Reply(PlainReply(SQL_ERROR))
            .Expect(PlainRequest(kError, WithId()), "the fetch's reason")
            .Reply(PlainReply(0, Diag("S1000", 42, "disk on fire")));
        DbStmt& stmt = Go();
        EXPECT_TRUE(stmt.Valid()) << items_of(s());
        EXPECT_EQ(stmt.Exec("SEL"), 0) << items_of(s());
        return stmt;
    }
    void ExpectReason() {
        ASSERT_GE(s().Err().ItemCount(), 1);
        EXPECT_STREQ(s().Err().SqlState(0), "S1000");
        EXPECT_EQ(s().Err().SqlCode(0), 42);
        s().Err().Clear();
    }
};

TEST_F(StmtPeerFetchFails, FailureIsRecorded) {
    DbStmt& stmt = ExecThenFail({});
    EXPECT_EQ(stmt.Fetch(), -1);
    EXPECT_EQ(rpt::q_status, 97);
    ExpectReason();
}

// The report loop stops at a failed fetch with its result; the lines before it stay written.
TEST_F(StmtPeerFetchFails, FailureStopsTheReport) {
    DbStmt& stmt = ExecThenFail({7});
    vrex_test::TempDir dir;
    const std::string path = dir.file("report.txt");
    std::FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    rpt_test::TextFormat dev(session_.get(), rpt_test::TextOptions{.frame = true});
    EXPECT_EQ(dev.Exec(stmt, f), -1);
    std::fclose(f);
    EXPECT_EQ(vrex_test::read_file(path), "header\n7\n") << "no trailer after the failure";
    ExpectReason();
}

// SQL types the live server does not send: their binding type, buffer size and display width.
struct TypeCase {
    int16_t sql_type;
    uint32_t size;
    int val_type;
    int val_size;
};

TEST_F(StmtPeer, EachDescribedTypeIsBoundByItsValueType) {
    const TypeCase cases[] = {
        {SQL_CHAR, 5, SQL_C_CHAR, 6},
        {SQL_VARCHAR, 20, SQL_C_CHAR, 21},
        {SQL_LONGVARCHAR, 30, SQL_C_CHAR, 31},
        {SQL_NUMERIC, 12, SQL_C_DOUBLE, 8},
        {SQL_FLOAT, 15, SQL_C_DOUBLE, 8},
        {SQL_REAL, 7, SQL_C_DOUBLE, 8},
        {SQL_DOUBLE, 15, SQL_C_DOUBLE, 8},
        {SQL_INTEGER, 10, SQL_C_LONG, 4},
        {SQL_SMALLINT, 5, SQL_C_LONG, 4},
        {SQL_TINYINT, 3, SQL_C_LONG, 4},
        {SQL_DATE, 10, SQL_C_DATE, 6},
        {SQL_TIME, 8, SQL_C_TIME, 6},
        {SQL_TIMESTAMP, 19, SQL_C_TIMESTAMP, 16},
    };
    int n = 0;
    // One description of every case's column.
    ByteWriter w;
    w.u16(static_cast<uint16_t>(std::size(cases)));
    for (const TypeCase& c : cases) {
        Bytes one = Description({{"C" + std::to_string(n++), c.sql_type, c.size}});
        w.raw(Bytes(one.begin() + 2, one.end()));
    }
    peer_.Expect(PlainRequest(kExecDirect, Direct("SEL")), "execution").Reply(PlainReply(0, w.bytes()));
    DbStmt& stmt = Go();
    ASSERT_TRUE(stmt.Valid()) << items_of(s());
    ASSERT_EQ(stmt.Exec("SEL"), 0) << items_of(s());
    ASSERT_EQ(stmt.ColCount(), static_cast<int>(std::size(cases)));
    for (int i = 0; i < stmt.ColCount(); ++i) {
        const TypeCase& c = cases[i];
        rpt::DbColumn& col = stmt.Column(i);
        SCOPED_TRACE("SQL type " + std::to_string(c.sql_type));
        EXPECT_EQ(col.SqlType(), c.sql_type);
        EXPECT_EQ(col.ValType(), c.val_type);
        EXPECT_EQ(col.ValSize(), c.val_size);
        EXPECT_EQ(col.Precision(), static_cast<int>(c.size));
        ASSERT_NE(col.Fmt(), nullptr);
        EXPECT_GE(col.Fmt()->width, 0);
    }
}

// The driver refuses a DECIMAL result itself; a BIGINT column reaches the column set-up, which
// refuses it, and the statement fails with the columns set up before it left until the next
// result.
TEST_F(StmtPeer, DecimalAndBigintAreRefused) {
    peer_.Expect(PlainRequest(kExecDirect, Direct("SEL")), "execution")
        .Reply(PlainReply(0, Description({{"A", SQL_INTEGER, 10}, {"B", SQL_DECIMAL, 12}})))
        .Expect(PlainRequest(kExecDirect, Direct("SEL")), "again")
        .Reply(PlainReply(0, Description({{"A", SQL_INTEGER, 10}, {"B", SQL_BIGINT, 19}})));
    DbStmt& stmt = Go();
    ASSERT_TRUE(stmt.Valid()) << items_of(s());
    rpt::Format& field = s().Formats().Add(); // a FIELD format of the first column
    field.SetName("A");
    EXPECT_EQ(stmt.Exec("SEL"), -1);
    EXPECT_EQ(rpt::q_status, 97);
    ASSERT_EQ(s().Err().ItemCount(), 1) << items_of(s());
    EXPECT_STREQ(s().Err().SqlState(0), "HYC00");
    EXPECT_EQ(stmt.ColCount(), 0);
    s().Err().Clear();

    EXPECT_EQ(stmt.Exec("SEL"), -1);
    EXPECT_EQ(rpt::q_status, 97);
    ASSERT_EQ(s().Err().ItemCount(), 1) << items_of(s());
    EXPECT_STREQ(s().Err().SqlState(0), "S1C00");
    EXPECT_STREQ(s().Err().Msg(0), "invalid data type");
    ASSERT_EQ(stmt.ColCount(), 1) << "the refused column is not counted";
    EXPECT_EQ(stmt.Column(0).Fmt(), &field) << "the first column was set up";
    EXPECT_EQ(field.ColIdx(), -1) << "the session's format is released after a failed description too";
    s().Err().Clear();
}

// A statement the driver cannot free: the failure is recorded when nothing else is, else only traced
// (the failure being reported stays); the statement leaves the session's list either way.
TEST_F(StmtPeer, FreeRefusedNeverReplacesARecordedFailure) {
    peer_.Expect(PlainRequest(kExecDirect, Direct("BAD")), "refused statement")
        .Reply(PlainReply(SQL_ERROR))
        .Expect(PlainRequest(kError, WithId()), "its reason")
        .Reply(PlainReply(0, Diag("42000", 1, "syntax")))
        .Expect(PlainRequest(kFree, kDrop), "free refused")
        .Reply(PlainReply(SQL_ERROR))
        .Expect(PlainRequest(kError, WithId()), "its reason")
        .Reply(PlainReply(0, Diag("S1000", 2, "busy")))
        .Expect(PlainRequest(kAlloc, {}), "second statement")
        .Reply(PlainReply(0, WithId()))
        .Expect(PlainRequest(kFree, kDrop), "free refused again")
        .Reply(PlainReply(SQL_ERROR))
        .Expect(PlainRequest(kError, WithId()), "its reason")
        .Reply(PlainReply(0, Diag("S1000", 3, "still busy")));
    DbStmt& stmt = Go(false);
    ASSERT_TRUE(stmt.Valid()) << items_of(s());
    EXPECT_EQ(stmt.Exec("BAD"), -1);
    ASSERT_EQ(s().Err().ItemCount(), 1) << items_of(s());
    {
        rpt_test::RptTrace trace("O0");
        rpt::qstmt.reset();
        EXPECT_EQ(rpt::q_status, 97);
        ASSERT_EQ(s().Err().ItemCount(), 1) << items_of(s());
        EXPECT_STREQ(s().Err().SqlState(0), "42000") << "the statement's failure stays";
        EXPECT_NE(trace.text().find("busy"), std::string::npos) << trace.text();
    }
    EXPECT_EQ(s().NewestStmt(), nullptr);
    s().Err().Clear();

    rpt::qstmt = std::make_unique<DbStmt>(session_.get());
    ASSERT_TRUE(rpt::qstmt->Valid()) << items_of(s());
    rpt::qstmt.reset();
    EXPECT_EQ(rpt::q_status, 97) << "with nothing recorded the refusal is";
    ASSERT_EQ(s().Err().ItemCount(), 1) << items_of(s());
    EXPECT_STREQ(s().Err().SqlState(0), "S1000");
    EXPECT_EQ(s().NewestStmt(), nullptr);
    s().Err().Clear();
}

// Each catalog request answered with a warning: the request goes on (SQLStatistics asks for every
// index, 1, and the statistics as they stand, 0), the result keeps the driver's column names, and
// nothing is recorded.
TEST_F(StmtPeer, CatalogWarningsLetTheRequestGoOn) {
    const Bytes described = Description({{"TABLE_NAME", SQL_VARCHAR, 32}, {"REMARKS", SQL_VARCHAR, 40}});
    struct CatalogCase {
        uint16_t message;
        Bytes body;
        const char* call;
    };
    const CatalogCase cases[] = {
        {kTables, Strs({"Q", "O", "ITEMS", "TABLE"}), "SQLTables"},
        {kColumns, Strs({"", "", "ITEMS", "K"}), "SQLColumns"},
        {kTablePrivileges, Strs({"", "OWN", "ITEMS"}), "SQLTablePrivileges"},
        {kStatistics, ByteWriter().raw(Strs({"", "", "ITEMS"})).i16(1).i16(0).bytes(), "SQLStatistics"},
    };
    int native = 1;
    for (const CatalogCase& c : cases) {
        peer_.Expect(PlainRequest(c.message, WithId(c.body)), c.call)
            .Reply(PlainReply(SQL_SUCCESS_WITH_INFO, described))
            .Expect(PlainRequest(kError, WithId()), "its warning")
            .Reply(PlainReply(0, Diag("01000", static_cast<int16_t>(native++), "note")));
    }
    peer_.Expect(PlainRequest(kTables, WithId(Strs({"", "", "", ""}))), "answered plainly")
        .Reply(PlainReply(0, described));
    DbStmt& stmt = Go();
    ASSERT_TRUE(stmt.Valid()) << items_of(s());
    rpt_test::RptTrace trace("O2");
    EXPECT_EQ(stmt.Tables("Q", "O", "ITEMS", "TABLE"), 0) << items_of(s());
    EXPECT_EQ(stmt.Columns("", "", "ITEMS", "K"), 0) << items_of(s());
    EXPECT_EQ(stmt.TablePrivileges("", "OWN", "ITEMS"), 0) << items_of(s());
    EXPECT_EQ(stmt.Statistics("", "", "ITEMS"), 0) << items_of(s());
    EXPECT_EQ(rpt::q_status, 0);
    EXPECT_EQ(s().Err().ErrCode(), 0) << items_of(s());
    // The driver keeps no description of a catalog answer with a warning; a plain one is described.
    EXPECT_EQ(stmt.ColCount(), 0);
    ASSERT_EQ(stmt.Tables("", "", "", ""), 0) << items_of(s());
    ASSERT_EQ(stmt.ColCount(), 2);
    EXPECT_STREQ(stmt.Column(0).Ident(), "TABLE_NAME");
    EXPECT_EQ(stmt.Column(0).Fmt(), s().Formats().Lookup(nullptr, "TABLE_NAME"));
    const std::string text = trace.text();
    for (const char* line :
         {"DbStmt::Tables ('Q' 'O' 'ITEMS' 'TABLE')", "DbStmt::Columns ('' '' 'ITEMS' 'K')",
          "DbStmt::TablePrivileges ('' 'OWN' 'ITEMS')", "DbStmt::Statistics ('' '' 'ITEMS')",
          "SQLTables: [01000] 1 ", "SQLColumns: [01000] 2 ", "SQLTablePrivileges: [01000] 3 ",
          "SQLStatistics: [01000] 4 "})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

// The session's disconnect ends the current statement (freeing its handle) and clears the engine's
// reference to it.
TEST_F(StmtPeer, DisconnectEndsTheCurrentStatement) {
    DbStmt& stmt = Go();
    ASSERT_TRUE(stmt.Valid()) << items_of(s());
    EXPECT_EQ(s().NewestStmt(), &stmt);
    EXPECT_EQ(s().Disconnect(), 0) << items_of(s());
    EXPECT_EQ(rpt::qstmt, nullptr);
    EXPECT_EQ(s().NewestStmt(), nullptr);
}

} // namespace
