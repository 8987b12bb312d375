// The message handlers against the engine and the stand-in database server: statement ids and
// their traces, the option messages with id 0, diagnostics newest first, statement and catalog
// requests, connect and disconnect, transactions, access mode and properties.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "common/alloc_seam.h"
#include "server/message/fake_session.h"
#include "server/proto/message_catalog.h"
#include "server/proto/message_frame.h"
#include "server/proto/message_options.h"
#include "server/proto/message_session.h"
#include "server/proto/message_statement.h"
#include "server/session/sql_server.h"
#include "server/session/statement.h"
#include "server/statement/session_fixture.h"
#include "support/trace_capture.h"

namespace {

using vrex_test::TraceCapture;

class Handlers : public vrex_test::ServerSession {
  protected:
    void TearDown() override {
        server_.statements.Clear();
        ServerSession::TearDown();
    }

    // Runs the message's handler, which never ends the session by its result.
    template <class M> int16_t Run(M& m) {
        EXPECT_TRUE(m.ServerExecute(server_));
        return m.ReturnCode();
    }
    uint32_t Alloc() {
        AllocStmtMessage m;
        EXPECT_EQ(Run(m), 0);
        EXPECT_NE(m.statementId->value, 0u);
        return m.statementId->value;
    }
    std::unique_ptr<ExecDirectMessage> ExecDirect(uint32_t id, const char* sql) {
        auto m = std::make_unique<ExecDirectMessage>();
        m->statementId->value = id;
        m->statement->value = sql;
        Run(*m);
        return m;
    }
    // The newest diagnostic of the statement (0: the session), removed by the request.
    std::unique_ptr<ErrorMessage> Error(uint32_t id) {
        auto m = std::make_unique<ErrorMessage>();
        m->statementId->value = id;
        Run(*m);
        return m;
    }
    Statement* Find(uint32_t id) { return server_.statements.Find(id); }
    bool NothingQueued() {
        for (Statement* s = server_.statements.First(); s; s = server_.statements.Next())
            if (s->Errors().ListSize() != 0)
                return false;
        return server_.errors.ListSize() == 0;
    }

    SqlServer server_;
};

TEST_F(Handlers, OptionsWithIdZeroSetTheDefaultAndEveryStatement) {
    const uint32_t a = Alloc();
    const uint32_t b = Alloc();
    EXPECT_NE(a, b);
    SetMaxRowsMessage all;
    all.statementId->value = 0;
    all.value->value = 5;
    EXPECT_EQ(Run(all), 0);
    EXPECT_EQ(server_.maxRowsDefault, 5u);
    EXPECT_EQ(Find(a)->maxRows, 5u);
    EXPECT_EQ(Find(b)->maxRows, 5u);

    SetMaxRowsMessage one;
    one.statementId->value = b;
    one.value->value = 9;
    EXPECT_EQ(Run(one), 0);
    EXPECT_EQ(Find(a)->maxRows, 5u);
    EXPECT_EQ(Find(b)->maxRows, 9u);
    EXPECT_EQ(server_.maxRowsDefault, 5u);

    // Every default reaches a new statement, except bookmark use, which starts off.
    SetCursorTypeMessage type;
    type.value->value = 3;
    SetRowsetSizeMessage rowset;
    rowset.value->value = 7;
    SetUseBookmarksMessage bookmarks;
    bookmarks.value->value = 1;
    SetCursorConcurrencyMessage concurrency;
    concurrency.value->value = 2;
    EXPECT_EQ(Run(type) + Run(rowset) + Run(bookmarks) + Run(concurrency), 0);
    EXPECT_EQ(Find(a)->bookmarkUse, 1);
    Statement* c = Find(Alloc());
    EXPECT_EQ(c->maxRows, 5u);
    EXPECT_EQ(c->cursorType, 3);
    EXPECT_EQ(c->rowsetSize, 7u);
    EXPECT_EQ(c->concurrency, 2);
    EXPECT_EQ(c->bookmarkUse, 0);

    TraceCapture trace("P0");
    SetNoscanOptionMessage unknown;
    unknown.statementId->value = b + 1000;
    unknown.value->value = 1;
    EXPECT_EQ(Run(unknown), -1);
    EXPECT_TRUE(trace.contains("SetNoscanOptionMessage::ServerExecute() failed: invalid statement handle"));
    EXPECT_TRUE(NothingQueued());
}

TEST_F(Handlers, MissingStatementsAnswerMinusOneWithATraceAndNoDiagnostic) {
    const uint32_t id = Alloc();
    TraceCapture trace("P0");
    FetchMessage zero;
    EXPECT_EQ(Run(zero), -1);
    EXPECT_TRUE(trace.contains("FetchMessage::ServerExecute() failed: zero statement handle"));

    FreeStmtMessage drop;
    drop.statementId->value = id;
    drop.option->value = 1;
    EXPECT_EQ(Run(drop), 0);
    EXPECT_EQ(Find(id), nullptr);
    auto again = ExecDirect(id, "SELECT ID FROM ITEMS");
    EXPECT_EQ(again->ReturnCode(), -1);
    EXPECT_TRUE(trace.contains("ExecDirectMessage::ServerExecute() failed: invalid statement handle"));
    EXPECT_EQ(Error(id)->ReturnCode(), -1);
    EXPECT_TRUE(NothingQueued());
}

TEST_F(Handlers, FailuresComeBackNewestFirstWithAnEmptyDescription) {
    const uint32_t id = Alloc();
    auto bad = ExecDirect(id, "SELECT FROM");
    EXPECT_EQ(bad->ReturnCode(), -1);
    ASSERT_TRUE(bad->result->List() == nullptr || bad->result->List()->ListSize() == 0);
    EXPECT_EQ(bad->result->ElementSize(), 2u);
    PrepareMessage prepare;
    prepare.statementId->value = id;
    prepare.statement->value = "SELECT NOPE FROM ITEMS";
    EXPECT_EQ(Run(prepare), -1);
    EXPECT_EQ(prepare.numParams->value, 0);

    ASSERT_EQ(Find(id)->Errors().ListSize(), 2u);
    const std::string second(Find(id)->Errors().Last()->Text().Data());
    const std::string first(Find(id)->Errors().First()->Text().Data());
    auto e1 = Error(id);
    EXPECT_EQ(e1->ReturnCode(), 0);
    EXPECT_EQ(std::string(e1->errorText->value.Data()), second);
    EXPECT_EQ(e1->sqlstate->value.Length(), 5u);
    EXPECT_NE(e1->errorCode->value, 0);
    auto e2 = Error(id);
    EXPECT_EQ(e2->ReturnCode(), 0);
    EXPECT_EQ(std::string(e2->errorText->value.Data()), first);
    EXPECT_EQ(Error(id)->ReturnCode(), 100);
    EXPECT_EQ(Error(0)->ReturnCode(), 100);
}

TEST_F(Handlers, StatementFileNamesAreCutAfterTheSourceFolder) {
    const uint32_t id = Alloc();
    struct Case {
        uint32_t list;
        const char* file;
        const char* sent;
    };
    const Case cases[] = {
        {id, "/home/b/src/x/src/server/session/statement.cpp", "server/session/statement.cpp"},
        {id, "/opt/build/cursor.cpp", "/opt/build/cursor.cpp"},
        {id, "relative/src/a.cpp", "relative/src/a.cpp"},
        {0, "/home/b/src/server/session/handlers.cpp", "/home/b/src/server/session/handlers.cpp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ErrorDataList& list = c.list ? Find(id)->Errors() : server_.errors;
        auto record = std::make_unique<ErrorData>();
        record->Set(1, "S1000", "t", c.file, 70000);
        list.Append(std::move(record));
        auto e = Error(c.list);
        EXPECT_EQ(e->ReturnCode(), 0);
        EXPECT_STREQ(e->fileName->value.Data(), c.sent);
        EXPECT_EQ(e->lineNumber->value, static_cast<int16_t>(70000)); // sent as 16 bits
    }
}

TEST_F(Handlers, FetchEndsWithNoDataAndNoStaleDiagnostic) {
    const uint32_t id = Alloc();
    auto exec = ExecDirect(id, "SELECT N FROM NUMS WHERE N <= 2");
    ASSERT_EQ(exec->ReturnCode(), 0);
    ASSERT_NE(exec->result->List(), nullptr);
    EXPECT_EQ(exec->result->List()->ListSize(), 1u);
    EXPECT_EQ(Find(id)->Result(), nullptr); // the reply took it over
    for (int32_t want : {1, 2}) {
        auto fetch = std::make_unique<FetchMessage>();
        fetch->statementId->value = id;
        const int16_t one = 1;
        ASSERT_TRUE(fetch->columns->Set(&one, 1));
        ASSERT_EQ(Run(*fetch), 0);
        ASSERT_EQ(fetch->replyData.ListSize(), 1u);
        auto* row = dynamic_cast<FetchDataSet*>(fetch->replyData.First());
        ASSERT_NE(row, nullptr);
        ASSERT_EQ(row->ValidData(), 1u);
        int32_t v = 0;
        std::memcpy(&v, row->DataList()->First()->Data(), 4);
        EXPECT_EQ(v, want);
    } // each message forgets the statement's row; the statement fills it again
    FetchMessage end;
    end.statementId->value = id;
    EXPECT_EQ(Run(end), 100);
    EXPECT_EQ(Error(id)->ReturnCode(), 100);
}

TEST_F(Handlers, BulkFetchHandsOutTheStatementsBlock) {
    const uint32_t id = Alloc();
    ASSERT_EQ(ExecDirect(id, "SELECT N FROM NUMS")->ReturnCode(), 0);
    uint32_t rows = 0;
    int16_t rc = 0;
    for (int i = 0; i < 5 && rc == 0; ++i) {
        BulkFetchMessage bulk;
        bulk.statementId->value = id;
        rc = Run(bulk);
        if (rc == 0) {
            ASSERT_EQ(bulk.replyData.ListSize(), 1u);
            rows += dynamic_cast<FetchDataBulk&>(*bulk.replyData.First()).ValidDataSet();
        }
    }
    EXPECT_EQ(rows, 41u);
    EXPECT_EQ(rc, 100);
    EXPECT_TRUE(NothingQueued());
}

TEST_F(Handlers, PrepareExecuteAndTheStatementQueries) {
    const uint32_t id = Alloc();
    PrepareMessage prepare;
    prepare.statementId->value = id;
    prepare.statement->value = "SELECT ID, NAME FROM ITEMS WHERE ID >= ?";
    ASSERT_EQ(Run(prepare), 0);
    EXPECT_EQ(prepare.numParams->value, 1);
    EXPECT_EQ(prepare.result->List()->ListSize(), 2u);

    ExecuteMessage execute;
    execute.statementId->value = id;
    auto list = std::make_unique<ParameterDataList>();
    auto p = std::make_unique<ParameterData>();
    const int32_t two = 2;
    ASSERT_TRUE(p->Set(1, 4, false, &two, 4));
    list->Append(std::move(p));
    execute.parameters->SetList(std::move(list));
    ASSERT_EQ(Run(execute), 0);

    FetchMessage fetch;
    fetch.statementId->value = id;
    ASSERT_EQ(Run(fetch), 0);
    GetDataMessage get;
    get.statementId->value = id;
    get.column->value = 2;
    ASSERT_EQ(Run(get), 0);
    ASSERT_GE(get.data->Length(), 4u); // character data comes with its terminator
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(get.data->Data()), 4), "beta");
    GetRowNumberMessage rowNumber;
    rowNumber.statementId->value = id;
    EXPECT_EQ(Run(rowNumber), 0);
    EXPECT_EQ(rowNumber.rowNumber->value, 1u);

    SetCursorNameMessage setName;
    setName.statementId->value = id;
    setName.cursorName->value = "C1";
    EXPECT_EQ(Run(setName), 0);
    GetCursorNameMessage getName;
    getName.statementId->value = id;
    EXPECT_EQ(Run(getName), 0);
    EXPECT_TRUE(getName.cursorName->value == "C1");

    const uint32_t upd = Alloc();
    ASSERT_EQ(ExecDirect(upd, "UPDATE ITEMS SET NAME = 'x' WHERE ID >= 2")->ReturnCode(), 0);
    RowCountMessage count;
    count.statementId->value = upd;
    EXPECT_EQ(Run(count), 0);
    EXPECT_EQ(count.numRows->value, 2);

    // GetData on a statement without rows fails onto its list and keeps the reply's initial value.
    GetDataMessage none;
    none.statementId->value = upd;
    none.column->value = 1;
    EXPECT_EQ(Run(none), -1);
    EXPECT_EQ(Find(upd)->Errors().ListSize(), 1u);
}

TEST_F(Handlers, CatalogRequestsDescribeTheirResults) {
    const uint32_t id = Alloc();
    auto check = [&](SqlAbstractMessage& m, ResultSetDescription& result, const char* name) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Run(m), 0);
        ASSERT_NE(result.List(), nullptr);
        EXPECT_GT(result.List()->ListSize(), 2u);
        EXPECT_EQ(Find(id)->Result(), nullptr);
        FreeStmtMessage close;
        close.statementId->value = id;
        close.option->value = 0;
        EXPECT_EQ(Run(close), 0);
    };
    TablesMessage tables;
    tables.statementId->value = id;
    check(tables, *tables.result, "tables");
    ODBCColumnsMessage columns;
    columns.statementId->value = id;
    columns.table->value = "ITEMS";
    check(columns, *columns.result, "columns");
    StatisticsMessage statistics;
    statistics.statementId->value = id;
    statistics.table->value = "ITEMS";
    check(statistics, *statistics.result, "statistics");
    PrimaryKeysMessage primaryKeys;
    primaryKeys.statementId->value = id;
    primaryKeys.table->value = "ITEMS";
    check(primaryKeys, *primaryKeys.result, "primaryKeys");
    ForeignKeysMessage foreignKeys;
    foreignKeys.statementId->value = id;
    foreignKeys.pkTable->value = "ITEMS";
    check(foreignKeys, *foreignKeys.result, "foreignKeys");
    TablePrivilegesMessage privileges;
    privileges.statementId->value = id;
    check(privileges, *privileges.result, "tablePrivileges");
    GetTypeInfoMessage types;
    types.statementId->value = id;
    check(types, *types.result, "getTypeInfo");
    SpecialColumnsMessage special;
    special.statementId->value = id;
    special.columnType->value = 1;
    special.table->value = "ITEMS";
    check(special, *special.result, "specialColumns");

    SpecialColumnsMessage refused;
    refused.statementId->value = id;
    refused.columnType->value = 3;
    EXPECT_EQ(Run(refused), -1);
    EXPECT_EQ(refused.result->ElementSize(), 2u);
    EXPECT_EQ(Find(id)->Errors().ListSize(), 1u);
}

TEST_F(Handlers, ConnectOutcomesAndTheirDiagnostics) {
    DisconnectMessage bye;
    ASSERT_EQ(Run(bye), 0);
    EXPECT_TRUE(server_.HasFlag(SqlServer::FLAG_END_OF_SESSION));
    server_.flags &= ~SqlServer::FLAG_END_OF_SESSION;

    ConnectMessage wrong;
    wrong.dataSource->value = "Cur";
    wrong.userName->value = "fred";
    wrong.password->value = "nope";
    EXPECT_EQ(Run(wrong), -1);
    EXPECT_EQ(wrong.version->value.Length(), 0u);
    auto diag = Error(0);
    EXPECT_EQ(diag->ReturnCode(), 0);
    EXPECT_EQ(diag->sqlstate->value.Length(), 5u);
    EXPECT_EQ(Error(0)->ReturnCode(), 100);

    // An A03 session leaves the data source and login in the audit text.
    server_.flags |= SqlServer::FLAG_A03;
    vrex_clear_audit();
    ConnectMessage right;
    right.dataSource->value = "Cur";
    right.userName->value = "fred";
    right.password->value = "fredpw";
    ASSERT_EQ(Run(right), 0);
    EXPECT_TRUE(right.version->value == "A.04.20");
    const int16_t lengths[] = {8, 1, 6, 10, 8, 8, 4, 10, 4, 2, 6, 16, 1};
    EXPECT_EQ(0, std::memcmp(right.nativeLengths->values, lengths, sizeof lengths));
    char* audit = vrex_get_audit("");
    ASSERT_NE(audit, nullptr);
    const std::string text(audit);
    std::free(audit);
    EXPECT_LT(text.find("dsn{Cur}"), text.find("login{fred}")) << text;
    EXPECT_NE(text.find("login{fred}"), std::string::npos) << text;
    vrex_clear_audit();
}

TEST_F(Handlers, DisconnectWithAPendingTransactionKeepsTheSession) {
    SetAutocommitMessage off;
    off.autocommitMode->value = 0;
    ASSERT_EQ(Run(off), 0);
    EXPECT_FALSE(server_.HasFlag(SqlServer::FLAG_AUTOCOMMIT));
    const uint32_t id = Alloc();
    ASSERT_EQ(ExecDirect(id, "UPDATE ITEMS SET NAME = 'y' WHERE ID = 1")->ReturnCode(), 0);

    DisconnectMessage early;
    EXPECT_EQ(Run(early), -1);
    EXPECT_FALSE(server_.HasFlag(SqlServer::FLAG_END_OF_SESSION));
    auto diag = Error(0);
    EXPECT_TRUE(diag->sqlstate->value == "25000");
    EXPECT_TRUE(diag->errorText->value == "disconnect called with pending transaction");
    EXPECT_EQ(diag->errorCode->value, 1038);

    TransactMessage commit;
    commit.transactionType->value = 0;
    EXPECT_EQ(Run(commit), 0);
    DisconnectMessage bye;
    EXPECT_EQ(Run(bye), 0);
    EXPECT_TRUE(server_.HasFlag(SqlServer::FLAG_END_OF_SESSION));
}

TEST_F(Handlers, SessionRefusalsQueueTheirOwnDiagnostics) {
    struct Case {
        const char* name;
        std::unique_ptr<SqlAbstractMessage> message;
        int32_t code;
        const char* state;
        const char* text;
    };
    auto access = std::make_unique<SetAccessModeMessage>();
    access->accessMode->value = 0;
    auto transact = std::make_unique<TransactMessage>();
    transact->transactionType->value = 2;
    auto getProp = std::make_unique<GetPropMessage>();
    getProp->propName->value = "Anything";
    Case cases[] = {
        {"access mode", std::move(access), 1067, "S1C00", "Vrex does not operate in read/write mode"},
        {"transact", std::move(transact), 1068, "S1C00", "Transaction type not supported"},
        {"session property", std::move(getProp), 3048, "01000", "property name unknown"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Run(*c.message), -1);
        auto diag = Error(0);
        EXPECT_EQ(diag->errorCode->value, c.code);
        EXPECT_TRUE(diag->sqlstate->value == c.state);
        EXPECT_TRUE(diag->errorText->value == c.text);
        EXPECT_EQ(Error(0)->ReturnCode(), 100);
    }
    SetAccessModeMessage readOnly;
    readOnly.accessMode->value = 1;
    EXPECT_EQ(Run(readOnly), 0);
    SetTransactionIsolationMessage isolation;
    isolation.level->value = 2;
    EXPECT_EQ(Run(isolation), 0);
    EXPECT_EQ(server_.isolationLevel, 2);
    TransactMessage rollback;
    rollback.transactionType->value = 1;
    EXPECT_EQ(Run(rollback), 0);
    EXPECT_TRUE(NothingQueued());
}

TEST_F(Handlers, StatementPropertiesFailOntoTheStatementsList) {
    const uint32_t id = Alloc();
    SetPropMessage set;
    set.statementId->value = id;
    set.propName->value = "X";
    set.propValue->value = "secret";
    EXPECT_EQ(Run(set), -1);
    GetPropMessage get;
    get.statementId->value = id;
    get.propName->value = "X";
    EXPECT_EQ(Run(get), -1);
    EXPECT_EQ(Find(id)->Errors().ListSize(), 2u);
    EXPECT_TRUE(Error(id)->sqlstate->value == "01000");
    EXPECT_EQ(server_.errors.ListSize(), 0u);
    GetPropMessage missing;
    missing.statementId->value = id + 77;
    EXPECT_EQ(Run(missing), -1);
}

TEST_F(Handlers, AllocStmtOutOfMemoryQueuesOnTheSession) {
    AllocStmtMessage m;
    alloc_seam_fail_nth(1);
    EXPECT_EQ(Run(m), -1);
    alloc_seam_fail_nth(0);
    EXPECT_EQ(server_.statements.ListSize(), 0u);
    auto diag = Error(0);
    EXPECT_EQ(diag->errorCode->value, 3008);
    EXPECT_TRUE(diag->sqlstate->value == "S1001");
    EXPECT_TRUE(diag->errorText->value == "memory allocation failure");
}

} // namespace

namespace {

TEST_F(Handlers, NoPasswordReachesATraceAtTheHighestLevels) {
    TraceCapture trace("*9");
    DisconnectMessage bye;
    ASSERT_EQ(Run(bye), 0);
    // The login request as it arrives, decoded, then executed.
    vrex_test::ByteWriter body(vrex_test::ByteOrder::Big);
    body.u16(3).text("Cur").u16(4).text("fred").u16(6).text("fredpw");
    vrex_test::ByteWriter frame(vrex_test::ByteOrder::Big);
    frame.u32(static_cast<uint32_t>(body.size())).u16(5).raw(body.bytes());
    server_test::FakeSession s;
    s.input = frame.bytes();
    std::unique_ptr<SqlAbstractMessage> connect;
    ASSERT_EQ(ReadRequestFrame(s, ClientCodec{'H'}, false, connect), SqlAbstractMessage::READ_OK);
    EXPECT_EQ(Run(*connect), 0);

    SetPropMessage tmp;
    tmp.propName->value = "TmpDsn_New";
    tmp.propValue->value = "[srv/db1][u][Sekr3tPw][a]";
    EXPECT_EQ(Run(tmp), 0);
    ASSERT_TRUE(trace.contains("connect")) << "nothing traced";
    EXPECT_FALSE(trace.contains("fredpw"));
    EXPECT_FALSE(trace.contains("Sekr3tPw"));
}

} // namespace
