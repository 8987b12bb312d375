// The message handlers against the engine and the stand-in database server: statement ids and
// their traces, the option messages with id 0, diagnostics newest first, fetches and the
// statement requests.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "server/message/handlers_fixture.h"
#include "support/trace_capture.h"

namespace {

using vrex_test::Handlers;
using vrex_test::TraceCapture;

// Id 0 in an option message means the session: it changes the default for later statements and the
// value in the existing ones. A real id changes that statement alone, so after 5 for id 0 and 9
// for b, a and the default still hold 5.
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
    // The four messages here keep their statement id at its initial value, which acts as id 0, so
    // they too set the defaults and the existing statements.
    type.value->value = 3;
    SetRowsetSizeMessage rowset;
    rowset.value->value = 7;
    SetUseBookmarksMessage bookmarks;
    bookmarks.value->value = 1;
    SetCursorConcurrencyMessage concurrency;
    concurrency.value->value = 2;
    // The operands of + may be evaluated in any order, which does no harm because the four options
    // are independent of one another.
    EXPECT_EQ(Run(type) + Run(rowset) + Run(bookmarks) + Run(concurrency), 0);
    EXPECT_EQ(Find(a)->bookmarkUse, 1);
    // Allocated after the options were set, so its values can come from the defaults alone.
    // Statement a took bookmark use 1 from the same request, while the new statement starts with
    // 0.
    Statement* c = Find(Alloc());
    EXPECT_EQ(c->maxRows, 5u);
    EXPECT_EQ(c->cursorType, 3);
    EXPECT_EQ(c->rowsetSize, 7u);
    EXPECT_EQ(c->concurrency, 2);
    EXPECT_EQ(c->bookmarkUse, 0);

    TraceCapture trace("P0");
    SetNoscanOptionMessage unknown;
    // No statement has this id. The failure shows up in the trace and in the return code, and no
    // list receives a diagnostic, because there is no statement to own it.
    unknown.statementId->value = b + 1000;
    unknown.value->value = 1;
    EXPECT_EQ(Run(unknown), -1);
    EXPECT_TRUE(trace.contains("SetNoscanOptionMessage::ServerExecute() failed: invalid statement handle"));
    EXPECT_TRUE(NothingQueued());
}

TEST_F(Handlers, MissingStatementsAnswerMinusOneWithATraceAndNoDiagnostic) {
    const uint32_t id = Alloc();
    TraceCapture trace("P0");
    // The id keeps its initial value of 0, which an option message accepts and a fetch refuses.
    // The trace tells this case (zero handle) from an unknown id (invalid handle).
    FetchMessage zero;
    EXPECT_EQ(Run(zero), -1);
    EXPECT_TRUE(trace.contains("FetchMessage::ServerExecute() failed: zero statement handle"));

    FreeStmtMessage drop;
    drop.statementId->value = id;
    // Option 1 removes the statement from the table, so the id is dead from here on and Find
    // returns null for it.
    drop.option->value = 1;
    EXPECT_EQ(Run(drop), 0);
    EXPECT_EQ(Find(id), nullptr);
    auto again = ExecDirect(id, "SELECT ID FROM ITEMS");
    EXPECT_EQ(again->ReturnCode(), -1);
    EXPECT_TRUE(trace.contains("ExecDirectMessage::ServerExecute() failed: invalid statement handle"));
    // An Error request for a dead id answers -1. The answer 100 is kept for an existing list that
    // has no records left.
    EXPECT_EQ(Error(id)->ReturnCode(), -1);
    EXPECT_TRUE(NothingQueued());
}

TEST_F(Handlers, FailuresComeBackNewestFirstWithAnEmptyDescription) {
    const uint32_t id = Alloc();
    auto bad = ExecDirect(id, "SELECT FROM");
    EXPECT_EQ(bad->ReturnCode(), -1);
    // A null list and an empty one both count as no description; the null test comes first so that
    // ListSize is not called through a null pointer.
    ASSERT_TRUE(bad->result->List() == nullptr || bad->result->List()->ListSize() == 0);
    EXPECT_EQ(bad->result->ElementSize(), 2u);
    PrepareMessage prepare;
    prepare.statementId->value = id;
    prepare.statement->value = "SELECT NOPE FROM ITEMS";
    EXPECT_EQ(Run(prepare), -1);
    EXPECT_EQ(prepare.numParams->value, 0);

    // The failed prepare did not clear the record of the failed ExecDirect before it, so both are
    // on the list, the oldest at First and the newest at Last.
    ASSERT_EQ(Find(id)->Errors().ListSize(), 2u);
    // The texts are copied into strings now because the Error requests below remove the records.
    // They must come back in the opposite order, second and then first.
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
    // The session's list is empty as well: failures of a statement are not repeated there.
    EXPECT_EQ(Error(0)->ReturnCode(), 100);
}

TEST_F(Handlers, StatementFileNamesAreCutAfterTheSourceFolder) {
    const uint32_t id = Alloc();
    struct Case {
        // Selects the list the record is appended to: a statement id for that statement's list, 0
        // for the session's.
        uint32_t list;
        const char* file;
        const char* sent;
    };
    // The first path contains /src/ twice and is cut after the last one. A path without that
    // folder and a relative path go out whole, and so does a record on the session's list, even
    // though its path contains /src/.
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
        // The list takes ownership of the record. The Error request that follows removes it again,
        // so the cases that share the statement's list do not see one another's records.
        list.Append(std::move(record));
        auto e = Error(c.list);
        EXPECT_EQ(e->ReturnCode(), 0);
        EXPECT_STREQ(e->fileName->value.Data(), c.sent);
        // 70000 does not fit in 16 bits: 70000 - 65536 leaves 4464 as the line number the client
        // receives.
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
        // Names column 1 as the data wanted in the reply, which is why the row below holds one
        // valid value.
        ASSERT_TRUE(fetch->columns->Set(&one, 1));
        ASSERT_EQ(Run(*fetch), 0);
        ASSERT_EQ(fetch->replyData.ListSize(), 1u);
        auto* row = dynamic_cast<FetchDataSet*>(fetch->replyData.First());
        ASSERT_NE(row, nullptr);
        ASSERT_EQ(row->ValidData(), 1u);
        int32_t v = 0;
        // Copied byte by byte into an int32_t, since the data buffer promises no alignment for a
        // direct read.
        std::memcpy(&v, row->DataList()->First()->Data(), 4);
        EXPECT_EQ(v, want);
    } // each message forgets the statement's row; the statement fills it again
    FetchMessage end;
    end.statementId->value = id;
    // The filter leaves two rows, so the third fetch runs past the end. It answers 100 without
    // queueing anything, as the end of a result is not an error.
    EXPECT_EQ(Run(end), 100);
    EXPECT_EQ(Error(id)->ReturnCode(), 100);
}

TEST_F(Handlers, BulkFetchHandsOutTheStatementsBlock) {
    const uint32_t id = Alloc();
    ASSERT_EQ(ExecDirect(id, "SELECT N FROM NUMS")->ReturnCode(), 0);
    uint32_t rows = 0;
    int16_t rc = 0;
    // The limit of five keeps a fetch that never ends from hanging the test. At 20 rows a bulk, as
    // the next test expects, the 41 rows come as 20, 20 and 1, and the fourth request answers 100.
    for (int i = 0; i < 5 && rc == 0; ++i) {
        BulkFetchMessage bulk;
        bulk.statementId->value = id;
        rc = Run(bulk);
        if (rc == 0) {
            ASSERT_EQ(bulk.replyData.ListSize(), 1u);
            // A cast to a reference throws on a wrong reply type, so no null check is needed here.
            rows += dynamic_cast<FetchDataBulk&>(*bulk.replyData.First()).ValidDataSet();
        }
    }
    EXPECT_EQ(rows, 41u);
    EXPECT_EQ(rc, 100);
    EXPECT_TRUE(NothingQueued());
}

// A client reading ahead has sent the bulks after a failed one before it reads the failure: they
// answer the end of the result without reading on or queueing anything, so the failure's record is
// the one the client's Error request gets. The next execution reads (and fails) again.
TEST_F(Handlers, BulksAfterAFailedOneAnswerNoDataAndQueueNothing) {
    const uint32_t id = Alloc();
    // The expected answer to one bulk. The first delivers rows 1 to 20; the second starts at 21
    // and fails at 30, so rows 21 to 29 are not delivered either, and the bulks after it answer
    // 100 with no rows.
    struct Step {
        int16_t rc;
        uint16_t rows;
    };
    // Row 30 divides by zero: the second bulk fails.
    const Step steps[] = {{0, 20}, {-1, 0}, {100, 0}, {100, 0}, {100, 0}};
    // The second round executes on the same statement without closing it, and must deliver the
    // first 20 rows again instead of staying at the end of the result.
    for (int execution = 1; execution <= 2; ++execution) {
        SCOPED_TRACE(execution);
        ASSERT_EQ(ExecDirect(id, "SELECT N, 10 / (N - 30) FROM NUMS")->ReturnCode(), 0);
        for (const Step& step : steps) {
            BulkFetchMessage bulk;
            bulk.statementId->value = id;
            ASSERT_EQ(Run(bulk), step.rc);
            // The reply of the failed bulk is not examined, so the row count in that step goes
            // unused.
            if (step.rc == -1)
                continue;
            ASSERT_EQ(bulk.replyData.ListSize(), 1u);
            auto& rows = dynamic_cast<FetchDataBulk&>(*bulk.replyData.First());
            EXPECT_EQ(rows.ValidDataSet(), step.rows);
            EXPECT_EQ(rows.contStatus, step.rc == 0 ? 0 : 100);
        }
        // Read after the three late bulks, as a client reading ahead would. Had one of them queued
        // a record, it would be newer and come back here instead of the division failure.
        auto record = Error(id);
        ASSERT_EQ(record->ReturnCode(), 0);
        EXPECT_NE(std::string(record->errorText->value.Data()).find("zero"), std::string::npos)
            << record->errorText->value.Data();
        EXPECT_TRUE(NothingQueued()) << "one record, the failure's";
    }
}

TEST_F(Handlers, PrepareExecuteAndTheStatementQueries) {
    const uint32_t id = Alloc();
    PrepareMessage prepare;
    prepare.statementId->value = id;
    prepare.statement->value = "SELECT ID, NAME FROM ITEMS WHERE ID >= ?";
    ASSERT_EQ(Run(prepare), 0);
    EXPECT_EQ(prepare.numParams->value, 1);
    // The two columns, ID and NAME, are described at prepare time, before the parameter has a
    // value.
    EXPECT_EQ(prepare.result->List()->ListSize(), 2u);

    ExecuteMessage execute;
    execute.statementId->value = id;
    auto list = std::make_unique<ParameterDataList>();
    auto p = std::make_unique<ParameterData>();
    const int32_t two = 2;
    ASSERT_TRUE(p->Set(1, 4, false, &two, 4));
    list->Append(std::move(p));
    // The message takes over the list, and the list already owns the parameter, so neither may be
    // used through these local pointers afterwards. The value 2 turns the condition into ID >= 2.
    execute.parameters->SetList(std::move(list));
    ASSERT_EQ(Run(execute), 0);

    FetchMessage fetch;
    fetch.statementId->value = id;
    ASSERT_EQ(Run(fetch), 0);
    // GetData reads from the row the statement is positioned on, so it must follow the fetch.
    // Column 2 is NAME, and its first four bytes spell the name of the first matching row.
    GetDataMessage get;
    get.statementId->value = id;
    get.column->value = 2;
    ASSERT_EQ(Run(get), 0);
    ASSERT_GE(get.data->Length(), 4u); // character data comes with its terminator
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(get.data->Data()), 4), "beta");
    GetRowNumberMessage rowNumber;
    rowNumber.statementId->value = id;
    EXPECT_EQ(Run(rowNumber), 0);
    // The row number is the position within the result, 1 after the first fetch, even though the
    // condition starts at ID 2.
    EXPECT_EQ(rowNumber.rowNumber->value, 1u);

    SetCursorNameMessage setName;
    setName.statementId->value = id;
    setName.cursorName->value = "C1";
    EXPECT_EQ(Run(setName), 0);
    GetCursorNameMessage getName;
    getName.statementId->value = id;
    EXPECT_EQ(Run(getName), 0);
    EXPECT_TRUE(getName.cursorName->value == "C1");

    // A second statement runs the update, so the open result of the first is left alone.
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

} // namespace
