// The message handlers for the catalog requests and the session: connect and disconnect,
// transactions, access mode and properties, failed allocations, and what the traces never show.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "common/alloc_seam.h"
#include "server/message/handlers_fixture.h"
#include "support/trace_capture.h"

namespace {

using vrex_test::Handlers;
using vrex_test::TraceCapture;

// One statement serves the eight requests in turn. The check lambda runs a request, looks at the
// description in its reply, and closes the statement with option 0, which leaves the id usable for
// the next request; option 1 would drop it.
TEST_F(Handlers, CatalogRequestsDescribeTheirResults) {
    const uint32_t id = Alloc();
    auto check = [&](SqlAbstractMessage& m, ResultSetDescription& result, const char* name) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Run(m), 0);
        // The ASSERT returns from the lambda, not from the test: a reply without a description
        // skips the dereference below and the close, and the test goes on with the next request.
        ASSERT_NE(result.List(), nullptr);
        EXPECT_GT(result.List()->ListSize(), 2u);
        // The description now belongs to the reply, so the statement holds no result of its own
        // even though the request succeeded.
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

    // Column type 1 was accepted above and 3 is refused. The reply still carries a description, 2
    // bytes long as for a failed ExecDirect, and the diagnostic lands on the statement because the
    // request names its id.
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
    // Disconnect marked the session as ended. The flag is taken off by hand so that the connect
    // requests below start from a session without that mark.
    server_.flags &= ~SqlServer::FLAG_END_OF_SESSION;

    ConnectMessage wrong;
    wrong.dataSource->value = "Cur";
    wrong.userName->value = "fred";
    wrong.password->value = "nope";
    EXPECT_EQ(Run(wrong), -1);
    // A refused login sends no server version, so the field stays empty until a connect succeeds.
    EXPECT_EQ(wrong.version->value.Length(), 0u);
    auto diag = Error(0);
    EXPECT_EQ(diag->ReturnCode(), 0);
    EXPECT_EQ(diag->sqlstate->value.Length(), 5u);
    // Error removes the record it returns. The first request got the login failure, and 100 (no
    // data) from the second proves that the refusal queued a single record.
    EXPECT_EQ(Error(0)->ReturnCode(), 100);

    // An A03 session leaves the data source and login in the audit text.
    server_.flags |= SqlServer::FLAG_A03;
    // Emptied before the login so that the text read back below comes from this connect and not
    // from earlier work in the process.
    vrex_clear_audit();
    ConnectMessage right;
    right.dataSource->value = "Cur";
    right.userName->value = "fred";
    right.password->value = "fredpw";
    ASSERT_EQ(Run(right), 0);
    EXPECT_TRUE(right.version->value == "A.04.20");
    const int16_t lengths[] = {8, 1, 6, 10, 8, 8, 4, 10, 4, 2, 6, 16, 1};
    // Compares the 13 lengths as one block of 26 bytes, so both order and values must match;
    // values beyond the thirteenth would not be noticed.
    EXPECT_EQ(0, std::memcmp(right.nativeLengths->values, lengths, sizeof lengths));
    char* audit = vrex_get_audit("");
    ASSERT_NE(audit, nullptr);
    // The text is copied into a string before the buffer goes back to free, since the searches and
    // the failure messages below still need it.
    const std::string text(audit);
    std::free(audit);
    // A missing dsn gives npos, the largest position, and fails this comparison. A missing login
    // would also give npos and let it pass, which is why the next line checks for the login
    // separately.
    EXPECT_LT(text.find("dsn{Cur}"), text.find("login{fred}")) << text;
    EXPECT_NE(text.find("login{fred}"), std::string::npos) << text;
    vrex_clear_audit();
}

// With autocommit off, the update leaves a transaction open, and disconnect must refuse rather
// than drop the work. The refusal leaves the session running, so the same client can commit and
// then disconnect successfully.
TEST_F(Handlers, DisconnectWithAPendingTransactionKeepsTheSession) {
    SetAutocommitMessage off;
    off.autocommitMode->value = 0;
    ASSERT_EQ(Run(off), 0);
    EXPECT_FALSE(server_.HasFlag(SqlServer::FLAG_AUTOCOMMIT));
    const uint32_t id = Alloc();
    ASSERT_EQ(ExecDirect(id, "UPDATE ITEMS SET NAME = 'y' WHERE ID = 1")->ReturnCode(), 0);

    DisconnectMessage early;
    EXPECT_EQ(Run(early), -1);
    // The end flag must stay clear after the refusal, or the session would be over before the
    // client could commit.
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

// Autocommit switched on from off commits the open transaction, every level of it, so that a
// rollback afterwards has nothing to undo. Switched on while it is on, it leaves a transaction the
// application began with BEGIN WORK open.
TEST_F(Handlers, AutocommitSwitchedOnCommitsTheOpenTransaction) {
    SetAutocommitMessage off;
    off.autocommitMode->value = 0;
    ASSERT_EQ(Run(off), 0);
    const uint32_t id = Alloc();
    ASSERT_EQ(ExecDirect(id, "UPDATE ITEMS SET NAME = 'y' WHERE ID = 1")->ReturnCode(), 0);
    ASSERT_EQ(ExecDirect(id, "BEGIN WORK")->ReturnCode(), 0);
    // Level 1 is the transaction the update left open with autocommit off, level 2 is the BEGIN
    // WORK inside it. Switching autocommit on has to bring the count from 2 to 0, not just to 1.
    ASSERT_EQ(vrex_tx_active(), 2);
    SetAutocommitMessage on;
    on.autocommitMode->value = 1;
    EXPECT_EQ(Run(on), 0);
    EXPECT_TRUE(server_.HasFlag(SqlServer::FLAG_AUTOCOMMIT));
    EXPECT_EQ(vrex_tx_active(), 0);
    EXPECT_TRUE(NothingQueued());

    ASSERT_EQ(ExecDirect(id, "BEGIN WORK")->ReturnCode(), 0);
    // The flag is already set here, so the request must not commit: the level from BEGIN WORK
    // stays at 1 until the rollback below ends it.
    SetAutocommitMessage again;
    again.autocommitMode->value = 1;
    EXPECT_EQ(Run(again), 0);
    EXPECT_EQ(vrex_tx_active(), 1);
    TransactMessage rollback;
    rollback.transactionType->value = 1;
    EXPECT_EQ(Run(rollback), 0);
    EXPECT_EQ(vrex_tx_active(), 0);
}

// A commit or a rollback ends the whole transaction, every level BEGIN WORK opened in it, in
// either autocommit mode: nothing is left for a later rollback to undo or a disconnect to refuse.
TEST_F(Handlers, TransactEndsEveryLevel) {
    const uint32_t id = Alloc();
    // Runs the four combinations of autocommit mode and end type (0 commits, 1 rolls back). Each
    // pass ends with no open level, so the next starts from zero.
    for (int32_t autocommit : {1, 0}) {
        SetAutocommitMessage mode;
        mode.autocommitMode->value = autocommit;
        ASSERT_EQ(Run(mode), 0);
        for (int32_t type : {0, 1}) {
            SCOPED_TRACE("autocommit " + std::to_string(autocommit) + ", type " + std::to_string(type));
            ASSERT_EQ(ExecDirect(id, "BEGIN WORK")->ReturnCode(), 0);
            ASSERT_EQ(ExecDirect(id, "BEGIN WORK")->ReturnCode(), 0);
            ASSERT_EQ(ExecDirect(id, "UPDATE ITEMS SET NAME = 'y' WHERE ID = 1")->ReturnCode(), 0);
            // The two BEGIN WORKs account for 2. The bound is a minimum, which leaves room for a
            // further level when autocommit is off.
            ASSERT_GE(vrex_tx_active(), 2);
            TransactMessage end;
            end.transactionType->value = type;
            EXPECT_EQ(Run(end), 0);
            EXPECT_EQ(vrex_tx_active(), 0);
            EXPECT_TRUE(NothingQueued());
        }
    }
}

TEST_F(Handlers, SessionRefusalsQueueTheirOwnDiagnostics) {
    struct Case {
        const char* name;
        // Held through the base class so that one loop can run three different message types. The
        // fields are therefore filled in before the move into the array, where the base pointer no
        // longer reaches them.
        std::unique_ptr<SqlAbstractMessage> message;
        int32_t code;
        const char* state;
        const char* text;
    };
    auto access = std::make_unique<SetAccessModeMessage>();
    access->accessMode->value = 0;
    auto transact = std::make_unique<TransactMessage>();
    transact->transactionType->value = 2;
    // The statement id is left unset, which addresses the property request to the session, so its
    // diagnostic is read with Error(0).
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
        // No data on the second request shows that the refusal queued one record, and leaves the
        // session's list empty for the next case.
        EXPECT_EQ(Error(0)->ReturnCode(), 100);
    }
    // The accepted counterparts of the refusals: access mode 1 where 0 failed, and transaction
    // type 1 where 2 failed. The rollback succeeds although this test opened no transaction.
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
    // One record from the set and one from the get. The session's list stays empty, as a
    // diagnostic follows the id in the request.
    EXPECT_EQ(Find(id)->Errors().ListSize(), 2u);
    EXPECT_TRUE(Error(id)->sqlstate->value == "01000");
    EXPECT_EQ(server_.errors.ListSize(), 0u);
    GetPropMessage missing;
    // This test allocated a single statement, so the id names none and the request can do no more
    // than answer -1.
    missing.statementId->value = id + 77;
    EXPECT_EQ(Run(missing), -1);
}

TEST_F(Handlers, AllocStmtOutOfMemoryQueuesOnTheSession) {
    AllocStmtMessage m;
    // Armed after the message is built, so that the failing allocation is one made while the
    // request runs. Setting it back to 0 afterwards lets the Error request below allocate
    // normally.
    alloc_seam_fail_nth(1);
    EXPECT_EQ(Run(m), -1);
    alloc_seam_fail_nth(0);
    // The failed request must not leave a half-made statement in the table. With no statement to
    // carry the diagnostic, it goes to the session's list.
    EXPECT_EQ(server_.statements.ListSize(), 0u);
    auto diag = Error(0);
    EXPECT_EQ(diag->errorCode->value, 3008);
    EXPECT_TRUE(diag->sqlstate->value == "S1001");
    EXPECT_TRUE(diag->errorText->value == "memory allocation failure");
}

TEST_F(Handlers, NoPasswordReachesATraceAtTheHighestLevels) {
    TraceCapture trace("*9");
    DisconnectMessage bye;
    ASSERT_EQ(Run(bye), 0);
    // The login request as it arrives, decoded, then executed.
    vrex_test::ByteWriter body(vrex_test::ByteOrder::Big);
    // Three strings, each after its 16-bit length: 2+3, 2+4 and 2+6 bytes make a body of 19. The
    // frame's leading 32-bit size counts this body alone, not the size field or the 16-bit number
    // after it.
    body.u16(3).text("Cur").u16(4).text("fred").u16(6).text("fredpw");
    vrex_test::ByteWriter frame(vrex_test::ByteOrder::Big);
    frame.u32(static_cast<uint32_t>(body.size())).u16(5).raw(body.bytes());
    server_test::FakeSession s;
    s.input = frame.bytes();
    std::unique_ptr<SqlAbstractMessage> connect;
    // Going through the frame reader instead of filling in the fields puts the decoding under the
    // trace as well, where the password's bytes pass for the first time.
    ASSERT_EQ(ReadRequestFrame(s, ClientCodec{'H'}, false, connect), SqlAbstractMessage::READ_OK);
    EXPECT_EQ(Run(*connect), 0);

    // Here the password sits inside a property value, as the third bracketed part, so hiding the
    // connect message's password field alone would not be enough.
    SetPropMessage tmp;
    tmp.propName->value = "TmpDsn_New";
    tmp.propValue->value = "[srv/db1][u][Sekr3tPw][a]";
    EXPECT_EQ(Run(tmp), 0);
    // Checked first because an empty capture would let the two absence checks below pass without
    // proving anything.
    ASSERT_TRUE(trace.contains("connect")) << "nothing traced";
    EXPECT_FALSE(trace.contains("fredpw"));
    EXPECT_FALSE(trace.contains("Sekr3tPw"));
}

} // namespace
