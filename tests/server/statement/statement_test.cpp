// Statements against the engine and the stand-in database server: prepare and execute with
// parameters, column vectors, GetData, the row limit, bulk boundaries, cursor names, FreeStmt,
// properties, and statements that stay usable after each failure.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "server/proto/codec.h"
#include "server/proto/element_types.h"
#include "server/session/sql_server.h"
#include "server/session/statement.h"
#include "server/statement/session_fixture.h"
#include "support/bytes.h"
#include "support/trace_capture.h"

namespace {

using vrex_test::TraceCapture;

// Runs Statement objects against the ITEMS and NUMS tables and checks what a caller reads back.
// The fixture puts a statement on a session's list; tests prepare or execute text with it and read
// rows through Fetch, FetchBulk or GetData, with FetchAll and IntOf turning them into plain
// integers. Return codes steer the flow: 1 is success, 0 is failure with a pending CqlError, and
// 100 is the end of the rows. ExpectError clears the pending code, so that later checks can demand
// 0.
int32_t IntOf(const FetchData& d) {
    int32_t v = 0;
    EXPECT_EQ(d.Length(), 4u);
    if (d.Length() == 4)
        std::memcpy(&v, d.Data(), 4);
    return v;
}

// The session's list owns the statement and stmt_ only borrows it, so stmt_ is valid as long as
// session_ keeps that entry.
class StatementTest : public vrex_test::ServerSession {
  protected:
    void SetUp() override {
        ServerSession::SetUp();
        auto st = std::make_unique<Statement>();
        // The raw pointer has to be taken before the move, which leaves st null.
        stmt_ = st.get();
        session_.statements.Append(std::move(st));
    }
    // Expects failure with this code pending, and clears it.
    static void ExpectError(int rc, int32_t code, const char* state) {
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(CqlError::Pending().Code(), code);
        EXPECT_STREQ(CqlError::Pending().State().Data(), state);
        CqlError::Pending().ClearCode();
    }
    // The N values of the NUMS rows up to limit, read with Fetch.
    std::vector<int32_t> FetchAll() {
        std::vector<int32_t> out;
        FetchDataSet* set = nullptr;
        int rc;
        // Reads column 1 of whatever result is open. IntOf copies the value out at once, because
        // the next Fetch fills the same reply again. The loop stops on anything but 1, so the
        // check after it tells the end of the rows (100) from a failure (0).
        while ((rc = stmt_->Fetch(set, {1})) == 1)
            out.push_back(IntOf(*set->DataList()->First()));
        EXPECT_EQ(rc, 100);
        EXPECT_EQ(CqlError::Pending().Code(), 0);
        return out;
    }
    // A parameter set of one value.
    static std::unique_ptr<ParameterDataSet> Params(int32_t sqlType, const void* data, uint32_t size,
                                                    bool isNull = false) {
        // Ownership nests by move, parameter into list and list into set, so the caller has one
        // object to keep alive while it passes get() to an execution.
        auto set = std::make_unique<ParameterDataSet>();
        auto list = std::make_unique<ParameterDataList>();
        auto p = std::make_unique<ParameterData>();
        EXPECT_TRUE(p->Set(1, sqlType, isNull, data, size));
        list->Append(std::move(p));
        set->SetList(std::move(list));
        return set;
    }

    SqlServer session_;
    Statement* stmt_ = nullptr;
};

TEST_F(StatementTest, PrepareDescribesTheResultAndExecuteRunsIt) {
    int32_t count = -1;
    ASSERT_EQ(stmt_->Prepare("SELECT ID, NAME FROM ITEMS WHERE ID >= ?", count), 1);
    // The count is the number of parameter markers in the text: one here, and 0 for a query
    // without a question mark.
    EXPECT_EQ(count, 1);
    ResultElementDescriptorList* result = stmt_->Result();
    ASSERT_NE(result, nullptr);
    ASSERT_EQ(result->ListSize(), 2u);
    EXPECT_TRUE(result->First()->columnName == "ID");
    EXPECT_EQ(result->First()->sqlType, 4);
    EXPECT_TRUE(result->Last()->columnName == "NAME");
    EXPECT_EQ(result->Last()->sqlType, 12);
    EXPECT_TRUE(result->Last()->updatable); // the data source allows writing

    int32_t two = 2;
    auto params = Params(4, &two, 4);
    ASSERT_EQ(stmt_->Execute(params.get()), 1);
    // Taking the description away here gives the null check after the second execution its
    // meaning: a Result() that is still null shows that executing again built no new one.
    stmt_->TakeResult();
    EXPECT_EQ(FetchAll(), (std::vector<int32_t>{2, 3}));

    // Close, then execute again with another value: no new description.
    ASSERT_EQ(stmt_->FreeStmt(0), 1);
    int32_t three = 3;
    params = Params(4, &three, 4);
    ASSERT_EQ(stmt_->Execute(params.get()), 1);
    EXPECT_EQ(stmt_->Result(), nullptr);
    EXPECT_EQ(FetchAll(), (std::vector<int32_t>{3}));
}

TEST_F(StatementTest, NoColumnIsUpdatableOnAReadOnlySession) {
    // The writable connection is replaced before Prepare, because the updatable marks are read
    // from the description that Prepare builds.
    ASSERT_EQ(Vrex::Disconnect(), 1);
    ASSERT_EQ(Vrex::Connect("CurRO", "fred", "fredpw", false), 1);
    int32_t count = -1;
    ASSERT_EQ(stmt_->Prepare("SELECT ID, NAME FROM ITEMS", count), 1);
    EXPECT_EQ(count, 0);
    ASSERT_EQ(stmt_->Result()->ListSize(), 2u);
    EXPECT_FALSE(stmt_->Result()->First()->updatable);
    EXPECT_FALSE(stmt_->Result()->Last()->updatable);
    // Prepared only: nothing to read before Execute (the engine must never be asked).
    FetchDataSet* set = nullptr;
    ExpectError(stmt_->Fetch(set, {1}), 1006, "24000");
    FetchDataBulk* bulk = nullptr;
    ExpectError(stmt_->FetchBulk(bulk), 1006, "24000");
    FetchData one;
    ExpectError(stmt_->GetData(one, 1), 1006, "24000");
    // The three refusals must not have harmed the prepared statement: it still executes and
    // delivers every row from the first.
    ASSERT_EQ(stmt_->Execute(nullptr), 1);
    EXPECT_EQ(FetchAll(), (std::vector<int32_t>{1, 2, 3}));
    // Closed: no rows until executed again.
    ASSERT_EQ(stmt_->FreeStmt(0), 1);
    ExpectError(stmt_->Fetch(set, {1}), 1006, "24000");
}

TEST_F(StatementTest, ColumnVectorsInAnyOrderWithRepeatsAndGetDataWithoutMoving) {
    ASSERT_EQ(stmt_->ExecDirect("SELECT ID, NAME, PRICE FROM ITEMS", nullptr), 1);
    FetchDataSet* set = nullptr;
    // The reply follows the order of the request, repeats included: {3, 1, 1, 2} gives four
    // entries, with ID in the second and third.
    ASSERT_EQ(stmt_->Fetch(set, {3, 1, 1, 2}), 1);
    ASSERT_EQ(set->ValidData(), 4);
    FetchData* d = set->DataList()->First();
    EXPECT_EQ(d->Column(), 3);
    EXPECT_EQ(d->SqlType(), 8);
    d = set->DataList()->Next();
    EXPECT_EQ(d->Column(), 1);
    EXPECT_EQ(IntOf(*d), 1);
    d = set->DataList()->Next();
    EXPECT_EQ(IntOf(*d), 1);
    d = set->DataList()->Next();
    // The expected text is six bytes long, the five letters and the literal's closing zero byte,
    // because the column's length counts that byte. A string made from the plain literal would
    // have five bytes and not match.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(d->Data()), d->Length()), std::string("alpha", 6));

    // A shorter vector reuses the same reply.
    FetchDataSet* again = nullptr;
    ASSERT_EQ(stmt_->Fetch(again, {1}), 1);
    // Both pointers name one object that the statement fills again, so anything needed from an
    // earlier row must be copied before the next Fetch.
    EXPECT_EQ(again, set);
    // ValidData falls from 4 to 1 on the same object, so it is ValidData that tells how many
    // entries belong to this row.
    EXPECT_EQ(again->ValidData(), 1);
    EXPECT_EQ(IntOf(*again->DataList()->First()), 2);
    // An empty vector moves without columns.
    ASSERT_EQ(stmt_->Fetch(again, {}), 1);
    EXPECT_EQ(again->ValidData(), 0);

    FetchData one;
    // Three Fetch calls have been made, and the one with the empty vector counts, so the current
    // row is the third, with ID 3.
    ASSERT_EQ(stmt_->GetData(one, 1), 1);
    EXPECT_EQ(IntOf(one), 3);
    ASSERT_EQ(stmt_->GetData(one, 1), 1);
    EXPECT_EQ(IntOf(one), 3); // GetData does not move
    uint32_t row = 0;
    ASSERT_EQ(stmt_->GetRowNumber(row), 1);
    EXPECT_EQ(row, 3u);
    // The result has three columns, which makes 4 the first number out of range.
    ExpectError(stmt_->GetData(one, 4), 3028, "S1000");
    // A column number out of range in a vector fails and leaves the statement usable.
    ASSERT_EQ(stmt_->ExecDirect("SELECT ID, NAME, PRICE FROM ITEMS", nullptr), 1);
    ExpectError(stmt_->Fetch(set, {1, 9}), 3028, "S1000");
    ASSERT_EQ(stmt_->Fetch(set, {1}), 1);
    // The refused Fetch had already moved to the first row, so this one returns ID 2. Repeating a
    // call after a bad column number does not bring the skipped row back.
    EXPECT_EQ(IntOf(*set->DataList()->First()), 2);
    EXPECT_EQ(CqlError::Pending().Code(), 0);
}

TEST_F(StatementTest, ChangesReportRowsAndHaveNoResultToRead) {
    ASSERT_EQ(stmt_->ExecDirect("UPDATE ITEMS SET PRICE = 7 WHERE ID > 1", nullptr), 1);
    int32_t n = 0;
    ASSERT_EQ(stmt_->RowCount(n), 1);
    // IDs 2 and 3 satisfy ID > 1 among the rows 1, 2 and 3.
    EXPECT_EQ(n, 2);
    // A change leaves a description with no columns, not a null pointer. Reading it is an error
    // with state 24000, which differs from the 100 of a query without rows.
    EXPECT_EQ(stmt_->Result()->ListSize(), 0u);
    FetchDataSet* set = nullptr;
    ExpectError(stmt_->Fetch(set, {1}), 1006, "24000");
    FetchDataBulk* bulk = nullptr;
    ExpectError(stmt_->FetchBulk(bulk), 1006, "24000");
    uint32_t row = 0;
    ExpectError(stmt_->GetRowNumber(row), 1006, "24000");

    int32_t id = 3;
    auto params = Params(4, &id, 4);
    ASSERT_EQ(stmt_->ExecDirect("DELETE FROM ITEMS WHERE ID = ?", params.get()), 1);
    ASSERT_EQ(stmt_->RowCount(n), 1);
    EXPECT_EQ(n, 1);
    ASSERT_EQ(stmt_->ExecDirect("INSERT INTO ITEMS (ID, NAME) VALUES (9, 'nine')", nullptr), 1);
    ASSERT_EQ(stmt_->RowCount(n), 1);
    EXPECT_EQ(n, 1);
    // Row 2 alone is left with the price 7: row 3 got it from the update but has been deleted, and
    // row 9 was inserted without a price.
    ASSERT_EQ(stmt_->ExecDirect("SELECT ID FROM ITEMS WHERE PRICE = 7", nullptr), 1);
    EXPECT_EQ(FetchAll(), (std::vector<int32_t>{2}));
}

TEST_F(StatementTest, FailuresLeaveTheStatementUsable) {
    // This statement has never been prepared and is on no session's list, so there is neither a
    // cursor to execute nor a row count to report.
    Statement fresh;
    ExpectError(fresh.Execute(nullptr), 1006, "24000");
    int32_t n = 0;
    ExpectError(fresh.RowCount(n), 1006, "24000");

    int32_t count = 0;
    EXPECT_EQ(stmt_->Prepare("SELEKT nothing", count), 0);
    // The code comes from the parse failure, and the test asks only that there is one.
    EXPECT_NE(CqlError::Pending().Code(), 0);
    CqlError::Pending().ClearCode();
    EXPECT_EQ(stmt_->CurrentCursor(), nullptr);

    // A parameter type without a conversion, and a value the decoder refused.
    const char digits[] = "12";
    auto params = Params(2, digits, 2);
    ExpectError(stmt_->ExecDirect("SELECT ID FROM ITEMS WHERE ID = ?", params.get()), 1072, "S1000");
    // A DATE of four bytes, as a client sent it: the decoder marks it refused.
    vrex_test::Bytes wire = vrex_test::ByteWriter().u16(1).u16(9).u8(0).u32(4).u32(7).bytes();
    auto refused = std::make_unique<ParameterData>();
    uint8_t* cur = wire.data();
    ClientCodec codec{'L'};
    // Decoding reports success and merely marks the value. The refusal surfaces later, as error
    // 1072, when a statement is executed with it.
    ASSERT_TRUE(refused->GetElement(cur, wire.data() + wire.size(), codec));
    ASSERT_TRUE(refused->Refused());
    auto list = std::make_unique<ParameterDataList>();
    list->Append(std::move(refused));
    ParameterDataSet set;
    set.SetList(std::move(list));
    ExpectError(stmt_->ExecDirect("SELECT ID FROM ITEMS WHERE ID = ?", &set), 1072, "S1000");
    // Prepare sees no parameter values and so succeeds. The refused value must be caught by
    // Execute as well as by ExecDirect.
    ASSERT_EQ(stmt_->Prepare("SELECT ID FROM ITEMS WHERE ID = ?", count), 1);
    ExpectError(stmt_->Execute(&set), 1072, "S1000");

    ASSERT_EQ(stmt_->ExecDirect("SELECT ID FROM ITEMS WHERE ID = 1", nullptr), 1);
    EXPECT_EQ(FetchAll(), (std::vector<int32_t>{1}));
}

TEST_F(StatementTest, RowLimitStopsFetchAndBulkOnQueries) {
    // The limit is set before the execution and then holds for both executions below.
    stmt_->maxRows = 3;
    ASSERT_EQ(stmt_->ExecDirect("SELECT N FROM NUMS", nullptr), 1);
    TraceCapture trace("*9");
    // The fourth Fetch returns 100 without a pending error, just as a real end would. The trace
    // line is what shows that the limit stopped it.
    EXPECT_EQ(FetchAll(), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_TRUE(trace.has_line("T2: Statement::Fetch(), maxRows reached (3)"));

    // Executing again starts the count afresh; otherwise the limit already reached would leave
    // this bulk empty.
    ASSERT_EQ(stmt_->ExecDirect("SELECT N FROM NUMS", nullptr), 1);
    FetchDataBulk* bulk = nullptr;
    ASSERT_EQ(stmt_->FetchBulk(bulk), 1);
    EXPECT_EQ(bulk->ValidDataSet(), 3);
    // The end is announced together with the last rows: the call returns 1 for the three rows it
    // brings, while the continuation status already says 100.
    EXPECT_EQ(bulk->contStatus, 100);
    EXPECT_EQ(stmt_->FetchBulk(bulk), 100);
    EXPECT_EQ(bulk->ValidDataSet(), 0);
    EXPECT_EQ(bulk->contStatus, 100);
    EXPECT_TRUE(trace.has_line("T2: Statement::FetchBulk(), maxRows reached (3)"));
}

TEST_F(StatementTest, BulksHoldTwentyRowsAndSayWhenTheResultEnded) {
    struct Case {
        int rows;
        std::vector<std::pair<int, int>> bulks; // rows, continuation status; then 100
    };
    // A bulk that stops before 20 rows has met the end and says 100, while a full one says 0 even
    // if nothing is left. So 20 rows give one bulk with 0, and 41 give 20, 20 and 1, with 100 on
    // the last.
    const Case cases[] = {
        {0, {}},
        {1, {{1, 100}}},
        {2, {{2, 100}}},
        {19, {{19, 100}}},
        {20, {{20, 0}}},
        {21, {{20, 0}, {1, 100}}},
        {41, {{20, 0}, {20, 0}, {1, 100}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        // Selecting N twice gives two columns with equal values, which the column numbers 1 and 2
        // must still tell apart.
        std::string text = "SELECT N, N FROM NUMS WHERE N <= " + std::to_string(c.rows);
        ASSERT_EQ(stmt_->ExecDirect(text.c_str(), nullptr), 1);
        int32_t expected = 1;
        FetchDataBulk* bulk = nullptr;
        // With 0 rows this loop does not run, and the first FetchBulk is the one expected to
        // return 100.
        for (auto [rows, cont] : c.bulks) {
            ASSERT_EQ(stmt_->FetchBulk(bulk), 1);
            ASSERT_EQ(bulk->ValidDataSet(), rows);
            EXPECT_EQ(bulk->contStatus, cont);
            FetchDataSet* set = bulk->DataSetList()->First();
            // First and Next move a position kept inside the list, so nothing else may walk the
            // same list during the loop. The values of a row are in a separate list with its own
            // position.
            for (int r = 0; r < rows; ++r, set = bulk->DataSetList()->Next(), ++expected) {
                ASSERT_EQ(set->ValidData(), 2);
                FetchData* first = set->DataList()->First();
                EXPECT_EQ(first->Column(), 1);
                EXPECT_EQ(IntOf(*first), expected);
                FetchData* second = set->DataList()->Next();
                EXPECT_EQ(second->Column(), 2);
                EXPECT_TRUE(second->OwnsData()); // copies: the next row does not change them
            }
        }
        // After the end (also after a full bulk that still said 0): 100, no row, nothing follows.
        EXPECT_EQ(stmt_->FetchBulk(bulk), 100);
        // Even a result without rows hands back a bulk object, so a caller can read its status
        // after 100.
        ASSERT_NE(bulk, nullptr);
        EXPECT_EQ(bulk->ValidDataSet(), 0);
        EXPECT_EQ(bulk->contStatus, 100);
        // The expected value runs on across bulks, so a lost or repeated row at a boundary shows
        // up: 41 rows end at 42.
        EXPECT_EQ(expected, c.rows + 1);
        EXPECT_EQ(CqlError::Pending().Code(), 0);
    }
}

TEST_F(StatementTest, CursorNamesAcrossStatements) {
    auto second = std::make_unique<Statement>();
    Statement* other = second.get();
    session_.statements.Append(std::move(second));
    String name;
    ASSERT_EQ(stmt_->GetCursorName(session_, name), 1);
    ASSERT_EQ(std::string(name.Data()).rfind("SQL_CUR_", 0), 0u);
    // A generated name is the eight-character prefix followed by a hexadecimal number. The
    // numbering runs on from statement to statement, so the test compares the two numbers and
    // assumes no starting value.
    unsigned first = std::stoul(name.Data() + 8, nullptr, 16);
    ASSERT_EQ(other->GetCursorName(session_, name), 1);
    EXPECT_EQ(std::stoul(name.Data() + 8, nullptr, 16), first + 1);
    ASSERT_EQ(stmt_->GetCursorName(session_, name), 1); // kept
    EXPECT_EQ(std::stoul(name.Data() + 8, nullptr, 16), first);
    // A generated name cannot be replaced.
    ExpectError(stmt_->SetCursorName(session_, "MINE"), 1047, "99999");
    EXPECT_TRUE(CqlError::Pending().Message() == "error not recognized");

    Statement* third = nullptr;
    Statement* fourth = nullptr;
    for (Statement** s : {&third, &fourth}) {
        auto st = std::make_unique<Statement>();
        *s = st.get();
        session_.statements.Append(std::move(st));
    }
    ASSERT_EQ(third->SetCursorName(session_, "C1"), 1);
    // Naming another like one without a result is allowed; like one with a result, refused.
    ASSERT_EQ(third->ExecDirect("SELECT ID FROM ITEMS", nullptr), 1);
    ExpectError(fourth->SetCursorName(session_, "C1"), 1048, "99999");
    ASSERT_EQ(fourth->SetCursorName(session_, "c1"), 1); // byte for byte
}

TEST_F(StatementTest, FreeStmtOptions) {
    ASSERT_EQ(stmt_->ExecDirect("SELECT N FROM NUMS WHERE N <= 2", nullptr), 1);
    FetchDataSet* set = nullptr;
    ASSERT_EQ(stmt_->Fetch(set, {1}), 1);
    TraceCapture trace("*9");
    // Options 2 and 3 are accepted and traced but need no bindings to be present.
    EXPECT_EQ(stmt_->FreeStmt(2), 1);
    EXPECT_TRUE(trace.has_line("S2: Statement::FreeStmt(UNBIND)"));
    EXPECT_EQ(stmt_->FreeStmt(3), 1);
    EXPECT_TRUE(trace.has_line("S2: Statement::FreeStmt(RESET_PARAMS)"));
    EXPECT_EQ(CqlError::Pending().Code(), 0);
    // The options run from 0 to 3, so 4 and -1 are the nearest values outside on each side.
    ExpectError(stmt_->FreeStmt(4), 1072, "S1000");
    ExpectError(stmt_->FreeStmt(-1), 1072, "S1000");
    // Close keeps the prepared statement for another execution.
    EXPECT_EQ(stmt_->FreeStmt(0), 1);
    ASSERT_NE(stmt_->CurrentCursor(), nullptr);
    ASSERT_EQ(stmt_->Execute(nullptr), 1);
    // One row had been fetched before the close, yet the new execution starts from the first row
    // again.
    EXPECT_EQ(FetchAll(), (std::vector<int32_t>{1, 2}));
    // Drop removes the cursor.
    EXPECT_EQ(stmt_->FreeStmt(1), 1);
    EXPECT_EQ(stmt_->CurrentCursor(), nullptr);
    // After a drop no prepared text remains, so Execute fails as on a new statement until
    // something is prepared again.
    ExpectError(stmt_->Execute(nullptr), 1006, "24000");
}

TEST_F(StatementTest, StatementsHaveNoProperties) {
    TraceCapture trace("*9");
    PropName name;
    PropValue value;
    name.value = "Anything";
    value.value = "secret-pw";
    ExpectError(stmt_->SetProp(name, value), 3048, "01000");
    ExpectError(stmt_->GetProp(name, value), 3048, "01000");
    // The refused call is still traced, and its value is masked as in any other.
    EXPECT_TRUE(trace.has_line("S3: Statement::SetProp(propName=Anything, propValue=********)"));
    EXPECT_TRUE(trace.has_line("S3: Statement::GetProp(propName=Anything)"));
    EXPECT_FALSE(trace.contains("secret-pw"));
}

} // namespace

// The statement keeps its bulk reply between results, so one shaped for two columns must be
// reshaped for a catalog result of 19. The test stands outside the unnamed namespace, but names
// from there stay visible to the end of this source file.
TEST_F(StatementTest, BulksOfACatalogResultAfterAQueryHoldItsOwnColumns) {
    // Of 25 rows the first bulk takes 20, so the catalog call arrives with five rows unread and a
    // reply full of two-column rows.
    ASSERT_EQ(stmt_->ExecDirect("SELECT N, N FROM NUMS WHERE N <= 25", nullptr), 1);
    FetchDataBulk* bulk = nullptr;
    ASSERT_EQ(stmt_->FetchBulk(bulk), 1);
    ASSERT_EQ(bulk->ValidDataSet(), 20);

    // The same rows read one by one with every column, then in bulks.
    using Value = std::pair<bool, std::string>; // NULL, bytes
    std::vector<std::vector<Value>> byFetch;
    ASSERT_EQ(stmt_->GetTypeInfo(0), 1);
    const auto columns = static_cast<uint16_t>(stmt_->Result()->ListSize());
    ASSERT_EQ(columns, 19);
    std::vector<uint16_t> all;
    // Column numbers start at 1, so the vector runs from 1 to 19.
    for (uint16_t c = 1; c <= columns; ++c)
        all.push_back(c);
    FetchDataSet* set = nullptr;
    while (stmt_->Fetch(set, all) == 1) {
        byFetch.emplace_back();
        // The bytes are copied because the next Fetch refills the set. The NULL flag is kept
        // beside them so that a NULL and an empty value do not compare equal.
        for (FetchData* d = set->DataList()->First(); d; d = set->DataList()->Next())
            byFetch.back().emplace_back(d->IsNull(),
                                        std::string(reinterpret_cast<const char*>(d->Data()), d->Length()));
    }
    // Without any rows the comparison below would pass without having compared anything.
    ASSERT_FALSE(byFetch.empty());

    // The first pass has used up the result, so the catalog is asked again.
    ASSERT_EQ(stmt_->GetTypeInfo(0), 1);
    size_t row = 0;
    int rc;
    while ((rc = stmt_->FetchBulk(bulk)) == 1) {
        set = bulk->DataSetList()->First();
        for (int r = 0; r < bulk->ValidDataSet(); ++r, ++row, set = bulk->DataSetList()->Next()) {
            ASSERT_LT(row, byFetch.size());
            ASSERT_EQ(set->ValidData(), columns);
            size_t c = 0;
            // The loop counts columns and does not wait for a null pointer, since ValidData and
            // not the list's end marks what belongs to the row.
            for (FetchData* d = set->DataList()->First(); c < columns; d = set->DataList()->Next(), ++c) {
                EXPECT_EQ(d->Column(), c + 1);
                EXPECT_EQ(
                    Value(d->IsNull(), std::string(reinterpret_cast<const char*>(d->Data()), d->Length())),
                    byFetch[row][c])
                    << "row " << row << " column " << c + 1;
            }
        }
    }
    EXPECT_EQ(rc, 100);
    // The ASSERT in the loop catches surplus rows; this catches missing ones.
    EXPECT_EQ(row, byFetch.size());
    EXPECT_EQ(CqlError::Pending().Code(), 0);
}
