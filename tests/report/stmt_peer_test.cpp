// Statements against the driver tests' scripted peer: warnings the server answers to an execution
// and a fetch, and a description the driver answers with a warning, all taken as success (traced,
// nothing recorded); a failed fetch recorded, and stopping a report; a release the driver refuses,
// catalog requests answered with warnings, and the disconnect ending the current statement.

#include <gtest/gtest.h>
#include <sqlext.h>

#include <memory>
#include <string>

#include "report/mgmt/engine_state.h"
#include "report/odbc/session.h"
#include "report/odbc/stmt.h"
#include "report/support/text_format.h"
#include "rpt_trace.h"
#include "stmt_peer.h"
#include "support/temp_dir.h"

namespace vrex_test {
// The ODBC 3 level's own options, as test_driver's logins send them.
const char* const kLevelLoginOptions = "O3DT,O3SC";
} // namespace vrex_test

namespace {

using namespace rpt_test;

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
