// Reading results through the driver manager against the live stack (session host, SQL engine,
// stand-in database server), with batches of rows and with one row per request: results around the
// batch size and under a row limit, every item type as text and as its own C type, bound columns and
// SQLGetData (long texts in pieces, no current row, refusals), bindings kept across executions,
// replaced and removed, the description and column attributes (the octet lengths of dates and
// times those of their structures), texts read as dates and times; isql -b.
#include <gtest/gtest.h>
#include <sqlext.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "driver/support/live_stack.h"
#include "driver/support/odbc_fixture.h"

namespace {

// Runs every test twice against a freshly started stack, once with batches of rows and once with
// one row per request, and expects the same results unless a test branches on GetParam(). SetUp
// starts the stack from this schema, connects, allocates the one statement and fills VALS; TYPES
// stays empty until a test inserts into it. Tests send their queries mostly through Run, which
// closes the previous result but keeps column bindings, so a test that reuses the statement for
// another shape of result has to unbind first. Failures are read back through Diag or State.
constexpr const char* kSchema = "item K I2\n"
                                "item NAME X12\n"
                                "item QTY I1\n"
                                "item PRICE E4\n"
                                "item NOTE X80\n"
                                "set VALS detail\n"
                                "  items K NAME QTY PRICE NOTE\n"
                                "item S I1\n"
                                "item L4 I4\n"
                                "item U K1\n"
                                "item F E2\n"
                                "item PK P8 scale 2\n"
                                "item ZN Z6 scale 1\n"
                                "item DAY I2 date\n"
                                "item CH X6\n"
                                "set TYPES detail\n"
                                "  items S K L4 U F PRICE PK ZN DAY CH\n";
// Two full batches of 20 and one row more, so reading the whole set needs a third batch.
constexpr int kRows = 41;

// ODBC declares statement text as a non-const pointer although it only reads it. Use this for
// input arguments only: the result points at a string literal, which must not be written.
SQLCHAR* Sql(const char* text) {
    return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text));
}

// Gives 5 characters up to row 9 and 6 from row 10 on, so a length check on it tells a real length
// from a constant.
std::string Name(int k) {
    return "name" + std::to_string(k);
}

// 80 characters that tell their row and position apart.
std::string Note(int k) {
    // Row 6 starts with 'g' and wraps to 'a' at index 20. Read in pieces of 30, its pieces start
    // with 'g', 'k' and 'o', so a lost or repeated piece changes the joined text.
    std::string note;
    for (int i = 0; note.size() < 80; ++i)
        note += static_cast<char>('a' + (k + i) % 26);
    return note;
}

// The parameter: whether the data source keeps bulk fetch on.
class LiveFetch : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        // The test parameter becomes a line of the data source: true gives "Bulkfetch = 1", false
        // "Bulkfetch = 0".
        ASSERT_TRUE(live_.Start("Fetch", kSchema, "EnableWrite = full\n",
                                std::string("Bulkfetch = ") + (GetParam() ? "1" : "0") + "\n"));
        ASSERT_TRUE(handles_.Open());
        ASSERT_TRUE(vrex_test::connected(handles_.dbc, live_.Connect(handles_.dbc)));
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, handles_.dbc, &stmt_), SQL_SUCCESS);
        // Keep this last. A fatal failure inside Fill returns only from Fill, not from SetUp;
        // googletest then still skips the test body, but any step placed after it would run.
        Fill();
    }
    // Runs even when SetUp stopped half way, hence the check of the handle. stmt_ is not freed on
    // its own, since SQLDisconnect frees the statements of its connection.
    void TearDown() override {
        if (handles_.dbc != SQL_NULL_HDBC)
            SQLDisconnect(handles_.dbc);
    }
    // Rows 1 to kRows; every seventh has no QTY.
    void Fill() {
        // Prepared once and executed for each row: SQLBindParameter stores addresses, and
        // SQLExecute reads what the variables hold at that moment, so the loop only has to change
        // them.
        ASSERT_EQ(SQLPrepare(stmt_,
                             Sql("INSERT INTO VALS (K, NAME, QTY, PRICE, NOTE) VALUES (?, ?, ?, ?, ?)"),
                             SQL_NTS),
                  SQL_SUCCESS)
            << Diag();
        SQLINTEGER k = 0;
        char name[16] = {}, note[96] = {};
        SQLSMALLINT qty = 0;
        double price = 0;
        // nts serves both text parameters and marks them as null-terminated. qty_ind is separate
        // because it changes from row to row.
        SQLLEN qty_ind = 0, nts = SQL_NTS;
        SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &k, 0, nullptr);
        SQLBindParameter(stmt_, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 12, 0, name, sizeof name, &nts);
        SQLBindParameter(stmt_, 3, SQL_PARAM_INPUT, SQL_C_SSHORT, SQL_SMALLINT, 0, 0, &qty, 0, &qty_ind);
        SQLBindParameter(stmt_, 4, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &price, 0, nullptr);
        SQLBindParameter(stmt_, 5, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 80, 0, note, sizeof note, &nts);
        for (k = 1; k <= kRows; ++k) {
            std::strcpy(name, Name(k).c_str());
            std::strcpy(note, Note(k).c_str());
            qty = static_cast<SQLSMALLINT>(k * 10);
            // Rows 7, 14, 21, 28 and 35 get a NULL. For a fixed-size C type such as SQL_C_SSHORT
            // the 0 only says that a value is present; it is not taken as a length.
            qty_ind = k % 7 == 0 ? SQL_NULL_DATA : 0;
            // Halves have an exact binary form, so tests can compare PRICE with ==, as with 6.5
            // for row 6.
            price = k + 0.5;
            ASSERT_EQ(SQLExecute(stmt_), SQL_SUCCESS) << Diag();
        }
        // The statement still holds the addresses of this function's local variables. Dropping
        // them here keeps a later execution from reading variables that no longer exist.
        ASSERT_EQ(SQLFreeStmt(stmt_, SQL_RESET_PARAMS), SQL_SUCCESS);
    }
    // SQLSTATE, native code and text without the driver's bracketed origin.
    std::string Diag() {
        // Cuts after the last ']', so "[A][B]data truncated" with state 01004 and native code 1041
        // becomes "01004 1041 data truncated". A message text that itself held a ']' would lose
        // its beginning.
        const auto d = vrex_test::first_diag(SQL_HANDLE_STMT, stmt_);
        const size_t origin = d.message.rfind(']');
        return d.sqlstate + " " + std::to_string(d.native) + " " +
               (origin == std::string::npos ? d.message : d.message.substr(origin + 1));
    }
    // For checks where the driver manager may answer in the driver's place: the state is the same
    // then, while the text and native code can differ.
    std::string State() { return vrex_test::first_diag(SQL_HANDLE_STMT, stmt_).sqlstate; }
    SQLRETURN Run(const std::string& text) {
        // A statement with an open result refuses a new execution, so the old one is closed first;
        // with nothing open the call has no effect. SQL_CLOSE leaves bound columns and parameters
        // as they are, which lets tests bind before calling Run.
        SQLFreeStmt(stmt_, SQL_CLOSE);
        return SQLExecDirect(stmt_, Sql(text.c_str()), SQL_NTS);
    }

    // Members are destroyed in reverse order, so the handles go before the stack they were
    // connected to. Keep live_ declared ahead of handles_.
    vrex_test::LiveStack live_{"fetchdb"};
    vrex_test::DmHandles handles_;
    SQLHSTMT stmt_ = SQL_NULL_HSTMT;
};

TEST_P(LiveFetch, ResultsAroundTheBatchSizeIntoBoundColumns) {
    SQLINTEGER k = 0;
    char name[16] = {};
    SQLLEN k_ind = 0, name_ind = 0;
    // Bound before the first execution; the bindings serve every later one.
    ASSERT_EQ(SQLBindCol(stmt_, 1, SQL_C_SLONG, &k, 0, &k_ind), SQL_SUCCESS);
    ASSERT_EQ(SQLBindCol(stmt_, 2, SQL_C_CHAR, name, sizeof name, &name_ind), SQL_SUCCESS);
    // 0 must end at the very first fetch without an error; 19, 20 and 21 lie just below, at and
    // just above one batch; 41 takes two full batches and a single row.
    for (int n : {0, 1, 19, 20, 21, 41}) {
        SCOPED_TRACE(n);
        ASSERT_EQ(Run("SELECT K, NAME FROM VALS WHERE K <= " + std::to_string(n) + " ORDER BY K"),
                  SQL_SUCCESS)
            << Diag();
        int rows = 0;
        SQLRETURN rc;
        while ((rc = SQLFetch(stmt_)) == SQL_SUCCESS) {
            ++rows;
            EXPECT_EQ(k, rows);
            // The size of the SQLINTEGER delivered, not that of the item on the server.
            EXPECT_EQ(k_ind, 4);
            EXPECT_EQ(std::string(name), Name(rows));
            // The length leaves out the terminating null: 5 for "name9", 6 for "name10".
            EXPECT_EQ(name_ind, static_cast<SQLLEN>(Name(rows).size()));
        }
        // The loop stops at any code but SQL_SUCCESS, so this check is what separates a proper end
        // from a failed fetch or one with a warning.
        EXPECT_EQ(rc, SQL_NO_DATA) << Diag();
        EXPECT_EQ(rows, n);
        EXPECT_EQ(SQLFetch(stmt_), SQL_NO_DATA) << "the end stays the end";
    }
}

// A long result whose 150th row divides by zero. With batches, the driver has asked for several
// beyond the failing one before it reads the failure: the rows of the whole batches before it
// arrive, then the failure with the server's own record, and the statement runs its next result in
// full.
TEST_P(LiveFetch, DivisionByZeroInALaterRowOfALongResult) {
    constexpr int kLong = 200, kZero = 150;
    ASSERT_EQ(SQLPrepare(stmt_, Sql("INSERT INTO VALS (K) VALUES (?)"), SQL_NTS), SQL_SUCCESS) << Diag();
    SQLINTEGER k = 0;
    ASSERT_EQ(SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &k, 0, nullptr),
              SQL_SUCCESS);
    // Fill has already written rows 1 to 41; this adds 42 to 200, giving only K a value.
    for (k = kRows + 1; k <= kLong; ++k)
        ASSERT_EQ(SQLExecute(stmt_), SQL_SUCCESS) << Diag();
    ASSERT_EQ(SQLFreeStmt(stmt_, SQL_RESET_PARAMS), SQL_SUCCESS);
    SQLINTEGER quotient = 0;
    ASSERT_EQ(SQLBindCol(stmt_, 1, SQL_C_SLONG, &k, 0, nullptr), SQL_SUCCESS);
    ASSERT_EQ(SQLBindCol(stmt_, 2, SQL_C_SLONG, &quotient, 0, nullptr), SQL_SUCCESS);
    // There is no ORDER BY, so the test counts on rows coming back in the order they were
    // inserted; the check of k against rows depends on it.
    ASSERT_EQ(Run("SELECT K, 1000 / (K - " + std::to_string(kZero) + ") FROM VALS"), SQL_SUCCESS) << Diag();
    int rows = 0;
    SQLRETURN rc;
    while ((rc = SQLFetch(stmt_)) == SQL_SUCCESS) {
        ++rows;
        ASSERT_EQ(k, rows);
        // Integer division that drops the fraction toward zero, as in C++: row 1 gives 1000 / -149
        // = -6 and row 149 gives 1000 / -1 = -1000.
        ASSERT_EQ(quotient, 1000 / (rows - kZero));
    }
    EXPECT_EQ(rc, SQL_ERROR);
    // With batches, 149 / 20 * 20 = 140: rows 141 to 149 share the batch of the failing row and
    // are not delivered. With single rows all 149 before it arrive.
    EXPECT_EQ(rows, GetParam() ? (kZero - 1) / 20 * 20 : kZero - 1);
    // The engine's record, the same with and without batches.
    const std::string record = Diag();
    // Only the first line of the message is compared. Without a line break find returns npos and
    // substr takes the whole text.
    EXPECT_EQ(record.substr(0, record.find('\n')), "42000 -1 37000 - divide by zero (#79)") << record;
    if (GetParam()) {
        EXPECT_EQ(SQLFetch(stmt_), SQL_ERROR);
        EXPECT_EQ(Diag(), "HY000 3028 result incomplete: an earlier fetch failed");
    }
    // The next query has one column, while quotient is still bound to column 2; all bindings are
    // dropped before column 1 is bound again.
    ASSERT_EQ(SQLFreeStmt(stmt_, SQL_UNBIND), SQL_SUCCESS);
    ASSERT_EQ(SQLBindCol(stmt_, 1, SQL_C_SLONG, &k, 0, nullptr), SQL_SUCCESS);
    ASSERT_EQ(Run("SELECT K FROM VALS"), SQL_SUCCESS) << Diag();
    rows = 0;
    // k has to start again at 1 and run without a gap, so a row left over from the failed result
    // would show at once.
    while ((rc = SQLFetch(stmt_)) == SQL_SUCCESS)
        EXPECT_EQ(k, ++rows);
    EXPECT_EQ(rc, SQL_NO_DATA) << Diag();
    EXPECT_EQ(rows, kLong);
}

// One prepared statement whose select item combines QTY (10 in row 1) with a parameter, executed
// again and again with the parameter bound as other types than the INTEGER the item was described
// with: a whole result within the integer range comes as that integer, any other is refused with
// 22003, and the statement serves its next execution.
TEST_P(LiveFetch, PreparedIntegerItemExecutedWithParametersOfOtherTypes) {
    // A marker in the tables below, chosen apart from every value that a form really delivers.
    constexpr int kRefused = -999999;
    struct Form {
        const char* text;
        int expected[4]; // for 2.0, 2.05 (doubles), 3 (an integer), 3000000000 (a BIGINT)
    };
    // Traces with QTY = 10: 10 * 2.05 = 20.5 is not whole and 10 * 3000000000 is above 2147483647,
    // so both are refused. In "? / 2" the integer 3 gives 1 by integer division, 2.05 gives 1.025
    // and is refused, and 3000000000 gives 1500000000, which fits although the parameter itself
    // does not.
    const Form forms[] = {
        {"SELECT QTY * ? FROM VALS WHERE K = 1", {20, kRefused, 30, kRefused}},
        {"SELECT ? + 0 FROM VALS WHERE K = 1", {2, kRefused, 3, kRefused}},
        {"SELECT QTY + ? FROM VALS WHERE K = 1", {12, kRefused, 13, kRefused}},
        {"SELECT ? - QTY FROM VALS WHERE K = 1", {-8, kRefused, -7, kRefused}},
        {"SELECT ? / 2 FROM VALS WHERE K = 1", {1, kRefused, 1, 1500000000}},
        {"SELECT IF(QTY > 0, ?, 1) FROM VALS WHERE K = 1", {2, kRefused, 3, kRefused}},
        {"SELECT MAX(QTY * ?) FROM VALS WHERE K <= 1", {20, kRefused, 30, kRefused}},
    };
    for (const Form& f : forms) {
        SCOPED_TRACE(f.text);
        // The previous form may have left its result open, and a statement with an open cursor
        // cannot be prepared again.
        ASSERT_EQ(SQLFreeStmt(stmt_, SQL_CLOSE), SQL_SUCCESS);
        ASSERT_EQ(SQLPrepare(stmt_, Sql(f.text), SQL_NTS), SQL_SUCCESS) << Diag();
        SQLSMALLINT type = 0;
        ASSERT_EQ(SQLDescribeCol(stmt_, 1, nullptr, 0, nullptr, &type, nullptr, nullptr, nullptr),
                  SQL_SUCCESS);
        // The type is fixed when the statement is prepared, before this form binds a parameter of
        // its own. The runs below must deliver that type or fail, whatever is bound.
        EXPECT_EQ(type, SQL_INTEGER);
        SQLINTEGER got = 0;
        SQLLEN got_ind = 0;
        ASSERT_EQ(SQLBindCol(stmt_, 1, SQL_C_SLONG, &got, 0, &got_ind), SQL_SUCCESS);
        // Declared outside the branches that bind them: the driver keeps the address and reads the
        // value at SQLExecute, after those branches have ended.
        double d = 0;
        SQLINTEGER i = 0;
        SQLBIGINT big = 0;
        for (int run = 0; run < 4; ++run) {
            SCOPED_TRACE(run);
            ASSERT_EQ(SQLFreeStmt(stmt_, SQL_CLOSE), SQL_SUCCESS);
            ASSERT_EQ(SQLFreeStmt(stmt_, SQL_RESET_PARAMS), SQL_SUCCESS);
            SQLRETURN bound;
            if (run < 2) {
                d = run == 0 ? 2.0 : 2.05;
                bound = SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &d, 0,
                                         nullptr);
            } else if (run == 2) {
                i = 3;
                bound = SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &i, 0,
                                         nullptr);
            } else {
                big = 3000000000;
                bound = SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &big, 0,
                                         nullptr);
            }
            ASSERT_EQ(bound, SQL_SUCCESS) << Diag();
            // No form expects -1, so a fetch that reports success without writing, or a value left
            // from the run before, cannot pass.
            got = -1;
            // The refusal may come from the execution or from the fetch. rc keeps whichever failed
            // first, and the check below accepts either.
            SQLRETURN rc = SQLExecute(stmt_);
            if (SQL_SUCCEEDED(rc))
                rc = SQLFetch(stmt_);
            if (f.expected[run] == kRefused) {
                EXPECT_EQ(rc, SQL_ERROR) << "delivered " << got;
                EXPECT_EQ(State(), "22003") << Diag();
            } else {
                EXPECT_EQ(rc, SQL_SUCCESS) << Diag();
                EXPECT_EQ(got, f.expected[run]);
                EXPECT_EQ(got_ind, 4);
            }
        }
        // got and got_ind end with this pass of the loop, so their binding has to go before the
        // next form runs.
        ASSERT_EQ(SQLFreeStmt(stmt_, SQL_UNBIND), SQL_SUCCESS);
    }
}

TEST_P(LiveFetch, RowLimitEndsTheResult) {
    SQLINTEGER k = 0;
    ASSERT_EQ(SQLBindCol(stmt_, 1, SQL_C_SLONG, &k, 0, nullptr), SQL_SUCCESS);
    // Limits below, at and above the batch size, one above the result, and 0 for no limit.
    for (auto [limit, expected] :
         {std::pair{1, 1}, {19, 19}, {20, 20}, {21, 21}, {40, 40}, {50, 41}, {0, 41}}) {
        SCOPED_TRACE(limit);
        // The limit travels in the pointer argument itself, not as the address of a variable. It
        // is set before Run, so it applies to the execution that follows.
        ASSERT_EQ(SQLSetStmtAttr(stmt_, SQL_ATTR_MAX_ROWS, reinterpret_cast<SQLPOINTER>(SQLULEN(limit)), 0),
                  SQL_SUCCESS)
            << Diag();
        ASSERT_EQ(Run("SELECT K FROM VALS ORDER BY K"), SQL_SUCCESS) << Diag();
        int rows = 0;
        SQLRETURN rc;
        while ((rc = SQLFetch(stmt_)) == SQL_SUCCESS)
            EXPECT_EQ(k, ++rows);
        // A result cut by the limit ends like a complete one, with no error or warning to tell the
        // two apart.
        EXPECT_EQ(rc, SQL_NO_DATA) << Diag();
        EXPECT_EQ(rows, expected);
        // 99 is none of the limits tried, so a call that succeeds without writing is noticed.
        SQLULEN kept = 99;
        EXPECT_EQ(SQLGetStmtAttr(stmt_, SQL_ATTR_MAX_ROWS, &kept, 0, nullptr), SQL_SUCCESS);
        EXPECT_EQ(kept, SQLULEN(limit));
    }
}

TEST_P(LiveFetch, EveryItemTypeAsTextAndItsOwnType) {
    ASSERT_EQ(
        Run("INSERT INTO TYPES (S, K, L4, U, F, PRICE, PK, ZN, DAY, CH) VALUES (-12, 70000, 5000000000, 650, "
            "1.5, -2.25, 12345, -123, {d '2024-03-15'}, 'abc')"),
        SQL_SUCCESS)
        << Diag();
    // Each item type as the server describes it, its text, and its value in the C type that suits it.
    struct Column {
        const char* name;
        SQLSMALLINT sql_type;
        const char* text;
        SQLSMALLINT c_type;
        // Compared only for SQL_C_SLONG and SQL_C_DOUBLE; DAY and CH carry a 0 that nothing reads.
        double number;
    };
    // 5000000000 does not fit a 32-bit SQL_C_SLONG, so L4 is read as a double, which holds it
    // exactly. The other numbers also have exact binary forms, so the checks can use plain
    // equality.
    const Column columns[] = {{"S", SQL_INTEGER, "-12", SQL_C_SLONG, -12},
                              {"K", SQL_INTEGER, "70000", SQL_C_SLONG, 70000},
                              {"L4", SQL_DOUBLE, "5000000000", SQL_C_DOUBLE, 5e9},
                              {"U", SQL_INTEGER, "650", SQL_C_SLONG, 650},
                              {"F", SQL_DOUBLE, "1.5", SQL_C_DOUBLE, 1.5},
                              {"PRICE", SQL_DOUBLE, "-2.25", SQL_C_DOUBLE, -2.25},
                              {"PK", SQL_DOUBLE, "12345", SQL_C_DOUBLE, 12345},
                              {"ZN", SQL_DOUBLE, "-123", SQL_C_DOUBLE, -123},
                              {"DAY", SQL_TYPE_DATE, "2024-03-15", SQL_C_TYPE_DATE, 0},
                              {"CH", SQL_VARCHAR, "abc", SQL_C_CHAR, 0}};
    constexpr SQLUSMALLINT kColumns = std::size(columns);
    // One buffer per column that takes any of the C types. The type asked for decides which member
    // may be read afterwards, and check follows the same choice.
    union Buffer {
        char text[32];
        SQLINTEGER integer;
        double number;
        SQL_DATE_STRUCT date;
    };
    Buffer buffers[kColumns] = {};
    SQLLEN indicators[kColumns] = {};
    // n counts from 1 as ODBC does, the arrays from 0. CH is checked as text in both passes
    // because its own C type is SQL_C_CHAR.
    const auto check = [&](SQLUSMALLINT n, bool as_text) {
        const Column& c = columns[n - 1];
        const Buffer& b = buffers[n - 1];
        SCOPED_TRACE(c.name);
        if (as_text || c.c_type == SQL_C_CHAR) {
            EXPECT_EQ(std::string(b.text), c.text);
            EXPECT_EQ(indicators[n - 1], static_cast<SQLLEN>(std::strlen(c.text)));
        } else if (c.c_type == SQL_C_SLONG) {
            EXPECT_EQ(b.integer, c.number);
            EXPECT_EQ(indicators[n - 1], 4);
        } else if (c.c_type == SQL_C_DOUBLE) {
            EXPECT_EQ(b.number, c.number);
            EXPECT_EQ(indicators[n - 1], 8);
        } else {
            EXPECT_EQ(b.date.year, 2024);
            EXPECT_EQ(b.date.month, 3);
            EXPECT_EQ(b.date.day, 15);
            EXPECT_EQ(indicators[n - 1], static_cast<SQLLEN>(sizeof(SQL_DATE_STRUCT)));
        }
    };
    const std::string select = "SELECT S, K, L4, U, F, PRICE, PK, ZN, DAY, CH FROM TYPES";
    // This execution serves only the descriptions. No row is fetched from it, and the next Run
    // closes it.
    ASSERT_EQ(Run(select), SQL_SUCCESS) << Diag();
    for (SQLUSMALLINT n = 1; n <= kColumns; ++n) {
        SQLSMALLINT type = 0;
        EXPECT_EQ(SQLDescribeCol(stmt_, n, nullptr, 0, nullptr, &type, nullptr, nullptr, nullptr),
                  SQL_SUCCESS);
        EXPECT_EQ(type, columns[n - 1].sql_type) << columns[n - 1].name;
    }
    for (bool as_text : {true, false}) {
        SCOPED_TRACE(as_text ? "text" : "own type");
        // Through SQLGetData, one execution per C type.
        ASSERT_EQ(Run(select), SQL_SUCCESS) << Diag();
        ASSERT_EQ(SQLFetch(stmt_), SQL_SUCCESS) << Diag();
        for (SQLUSMALLINT n = 1; n <= kColumns; ++n) {
            const SQLSMALLINT c_type = as_text ? SQL_C_CHAR : columns[n - 1].c_type;
            EXPECT_EQ(SQLGetData(stmt_, n, c_type, &buffers[n - 1], sizeof(Buffer), &indicators[n - 1]),
                      SQL_SUCCESS)
                << Diag();
            check(n, as_text);
        }
        EXPECT_EQ(SQLFetch(stmt_), SQL_NO_DATA) << Diag();
        // Through bound columns.
        std::memset(buffers, 0, sizeof buffers);
        // The buffers have just been cleared, so a value that matches below was written by the
        // bound fetch and did not stay behind from SQLGetData.
        for (SQLUSMALLINT n = 1; n <= kColumns; ++n)
            ASSERT_EQ(SQLBindCol(stmt_, n, as_text ? SQL_C_CHAR : columns[n - 1].c_type, &buffers[n - 1],
                                 sizeof(Buffer), &indicators[n - 1]),
                      SQL_SUCCESS);
        ASSERT_EQ(Run(select), SQL_SUCCESS) << Diag();
        ASSERT_EQ(SQLFetch(stmt_), SQL_SUCCESS) << Diag();
        for (SQLUSMALLINT n = 1; n <= kColumns; ++n)
            check(n, as_text);
        EXPECT_EQ(SQLFetch(stmt_), SQL_NO_DATA) << Diag();
        // Otherwise the second pass would fetch with the text bindings still active, and they
        // would write into the same buffers that SQLGetData fills with each column's own type.
        ASSERT_EQ(SQLFreeStmt(stmt_, SQL_UNBIND), SQL_SUCCESS);
    }
}

TEST_P(LiveFetch, GetDataInPiecesAndOnBoundColumns) {
    SQLINTEGER k = 0;
    ASSERT_EQ(SQLBindCol(stmt_, 1, SQL_C_SLONG, &k, 0, nullptr), SQL_SUCCESS);
    ASSERT_EQ(Run("SELECT K, NOTE, QTY, PRICE FROM VALS WHERE K = 6"), SQL_SUCCESS) << Diag();
    // Room for 30 characters and the terminating null, which each piece gets.
    char piece[31] = {};
    SQLLEN ind = 0;
    // No current row before the first fetch (the driver manager may answer it first).
    EXPECT_EQ(SQLGetData(stmt_, 2, SQL_C_CHAR, piece, sizeof piece, &ind), SQL_ERROR);
    EXPECT_EQ(State(), "24000");

    ASSERT_EQ(SQLFetch(stmt_), SQL_SUCCESS) << Diag();
    EXPECT_EQ(k, 6);
    // A bound column's value stays readable.
    SQLINTEGER again = 0;
    EXPECT_EQ(SQLGetData(stmt_, 1, SQL_C_SLONG, &again, 0, &ind), SQL_SUCCESS) << Diag();
    EXPECT_EQ(again, 6);
    // 80 characters through a 31-byte buffer: 30, 30, then the last 20; each piece reports what
    // was still to come before it.
    std::string note;
    const SQLLEN expected_ind[] = {80, 50, 20};
    const SQLRETURN expected_rc[] = {SQL_SUCCESS_WITH_INFO, SQL_SUCCESS_WITH_INFO, SQL_SUCCESS};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(SQLGetData(stmt_, 2, SQL_C_CHAR, piece, sizeof piece, &ind), expected_rc[i]) << i;
        EXPECT_EQ(ind, expected_ind[i]) << i;
        // Appending works because each piece ends with a null; the indicator cannot serve as its
        // length, as it counts all that remained, such as 80 for the first 30 characters.
        note += piece;
    }
    EXPECT_EQ(note, Note(6));
    // A column read to its end answers SQL_NO_DATA, not another success with an empty text, so a
    // loop reading pieces can stop on it.
    EXPECT_EQ(SQLGetData(stmt_, 2, SQL_C_CHAR, piece, sizeof piece, &ind), SQL_NO_DATA);
    double price = 0;
    // Column 4 is read before column 3. ODBC lets a driver insist on ascending order, so this
    // shows that this one serves columns in any order.
    EXPECT_EQ(SQLGetData(stmt_, 4, SQL_C_DOUBLE, &price, 0, &ind), SQL_SUCCESS) << Diag();
    EXPECT_EQ(price, 6.5);
    SQLSMALLINT qty = 0;
    EXPECT_EQ(SQLGetData(stmt_, 3, SQL_C_SSHORT, &qty, 0, &ind), SQL_SUCCESS) << Diag();
    EXPECT_EQ(qty, 60);

    // The refusals of SQLGetData, then no current row after the last.
    struct Refusal {
        SQLUSMALLINT column;
        SQLSMALLINT c_type;
        const char* diag;
    };
    EXPECT_EQ(Run("SELECT K, NAME FROM VALS WHERE K = 1"), SQL_SUCCESS) << Diag();
    ASSERT_EQ(SQLFetch(stmt_), SQL_SUCCESS) << Diag();
    // All of these run on one fetched row: a column past the two selected, a C type the driver
    // does not take, and an integer asked for as a date.
    for (const Refusal& r : {Refusal{3, SQL_C_CHAR, "07009 1044 column number out of range"},
                             Refusal{1, SQL_C_WCHAR, "HYC00 1027 data type not supported"},
                             Refusal{1, SQL_C_TYPE_DATE, "22018 1027 invalid conversion requested"}}) {
        EXPECT_EQ(SQLGetData(stmt_, r.column, r.c_type, piece, sizeof piece, &ind), SQL_ERROR);
        EXPECT_EQ(Diag(), r.diag);
    }
    EXPECT_EQ(SQLFetch(stmt_), SQL_NO_DATA);
    EXPECT_EQ(SQLGetData(stmt_, 2, SQL_C_CHAR, piece, sizeof piece, &ind), SQL_ERROR);
    EXPECT_EQ(State(), "24000");
}

TEST_P(LiveFetch, BindingsReplacedAndRemoved) {
    SQLINTEGER first = 0, second = 0;
    char name[16] = "untouched";
    // Executed before anything is bound: a binding made while a result is open takes effect from
    // the next fetch.
    ASSERT_EQ(Run("SELECT K, NAME FROM VALS WHERE K <= 3 ORDER BY K"), SQL_SUCCESS) << Diag();
    ASSERT_EQ(SQLBindCol(stmt_, 1, SQL_C_SLONG, &first, 0, nullptr), SQL_SUCCESS);
    ASSERT_EQ(SQLFetch(stmt_), SQL_SUCCESS) << Diag();
    EXPECT_EQ(first, 1);
    // Bound again: only the new buffer receives values.
    ASSERT_EQ(SQLBindCol(stmt_, 1, SQL_C_SLONG, &second, 0, nullptr), SQL_SUCCESS);
    ASSERT_EQ(SQLFetch(stmt_), SQL_SUCCESS) << Diag();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    // Removed with a null buffer (also when there was none), then all bindings dropped.
    ASSERT_EQ(SQLBindCol(stmt_, 1, SQL_C_SLONG, nullptr, 0, nullptr), SQL_SUCCESS);
    ASSERT_EQ(SQLBindCol(stmt_, 2, SQL_C_CHAR, nullptr, 0, nullptr), SQL_SUCCESS);
    ASSERT_EQ(SQLFetch(stmt_), SQL_SUCCESS) << Diag();
    // Row 3 was fetched but not stored: with its binding removed, the variable keeps the value
    // from row 2.
    EXPECT_EQ(second, 2);
    ASSERT_EQ(SQLBindCol(stmt_, 2, SQL_C_CHAR, name, sizeof name, nullptr), SQL_SUCCESS);
    ASSERT_EQ(SQLFreeStmt(stmt_, SQL_UNBIND), SQL_SUCCESS);
    ASSERT_EQ(Run("SELECT K, NAME FROM VALS WHERE K = 9"), SQL_SUCCESS) << Diag();
    ASSERT_EQ(SQLFetch(stmt_), SQL_SUCCESS) << Diag();
    // name was bound after the last fetch and dropped by SQL_UNBIND before the next one, so
    // nothing has written to it.
    EXPECT_STREQ(name, "untouched");
    EXPECT_EQ(second, 2);
    // Refusals of the binding itself.
    EXPECT_EQ(SQLBindCol(stmt_, 0, SQL_C_SLONG, &first, 0, nullptr), SQL_ERROR);
    // Column 0 is the bookmark column in ODBC; data columns start at 1.
    EXPECT_EQ(Diag(), "HYC00 1061 bookmarks not supported");
    EXPECT_EQ(SQLBindCol(stmt_, 1, SQL_C_WCHAR, name, sizeof name, nullptr), SQL_ERROR);
    EXPECT_EQ(Diag(), "HYC00 1027 data type not supported");
    // A bound C type that does not suit the value fails at the fetch.
    SQL_DATE_STRUCT date{};
    ASSERT_EQ(SQLBindCol(stmt_, 1, SQL_C_TYPE_DATE, &date, 0, nullptr), SQL_SUCCESS);
    ASSERT_EQ(Run("SELECT K FROM VALS WHERE K = 9"), SQL_SUCCESS) << Diag();
    EXPECT_EQ(SQLFetch(stmt_), SQL_ERROR);
    // The bind itself succeeds, since no value is known yet. The same mismatch reads 22018 through
    // SQLGetData but 22003 here, so the two paths must be kept apart when their errors are
    // changed.
    EXPECT_EQ(Diag(), "22003 1045 loss of significance");
}

TEST_P(LiveFetch, DescriptionAndColumnAttributes) {
    // Starts at -1 so that the 0 expected before any execution has to be written by the call.
    SQLSMALLINT count = -1;
    EXPECT_EQ(SQLNumResultCols(stmt_, &count), SQL_SUCCESS);
    EXPECT_EQ(count, 0) << "no result yet";
    char text[64] = {};
    SQLSMALLINT length = 0;
    SQLLEN number = 0;
    EXPECT_EQ(SQLColAttribute(stmt_, 1, SQL_DESC_NAME, text, sizeof text, &length, &number), SQL_ERROR);
    EXPECT_EQ(Diag(), "24000 1006 result set does not exist");

    ASSERT_EQ(Run("SELECT K, NAME, QTY, PRICE FROM VALS"), SQL_SUCCESS) << Diag();
    EXPECT_EQ(SQLNumResultCols(stmt_, &count), SQL_SUCCESS);
    EXPECT_EQ(count, 4);
    // The server describes its items; the driver answers the attributes of each type alike.
    struct Column {
        const char* name;
        SQLSMALLINT type;
        // 11 is the width of "-2147483648" and 12 the length NAME has in the schema.
        SQLLEN display;
        // ODBC reports a column that is not numeric as unsigned, which is why VARCHAR has a 1
        // here.
        SQLLEN is_unsigned;
        const char* type_name;
    };
    const Column columns[] = {{"K", SQL_INTEGER, 11, 0, "INTEGER"},
                              {"NAME", SQL_VARCHAR, 12, 1, "VARCHAR"},
                              {"QTY", SQL_INTEGER, 11, 0, "INTEGER"},
                              {"PRICE", SQL_DOUBLE, 22, 0, "DOUBLE"}};
    SQLUSMALLINT n = 1;
    for (const Column& c : columns) {
        SCOPED_TRACE(c.name);
        SQLSMALLINT type = 0, digits = -1, nullable = -1;
        SQLULEN size = 0;
        ASSERT_EQ(SQLDescribeCol(stmt_, n, reinterpret_cast<SQLCHAR*>(text), sizeof text, &length, &type,
                                 &size, &digits, &nullable),
                  SQL_SUCCESS)
            << Diag();
        EXPECT_STREQ(text, c.name);
        EXPECT_EQ(length, static_cast<SQLSMALLINT>(std::strlen(c.name)));
        EXPECT_EQ(type, c.type);
        // Puts -99 into number before each call, so an attribute that reports success without
        // giving a value fails its comparison.
        const auto numeric = [&](SQLUSMALLINT field) {
            number = -99;
            EXPECT_EQ(SQLColAttribute(stmt_, n, field, nullptr, 0, nullptr, &number), SQL_SUCCESS) << field;
            return number;
        };
        EXPECT_EQ(numeric(SQL_DESC_TYPE), c.type);
        // Precision, scale and nullability are compared with what SQLDescribeCol returned for the
        // same column, not with fixed numbers: the two calls must agree.
        EXPECT_EQ(numeric(SQL_DESC_PRECISION), static_cast<SQLLEN>(size));
        EXPECT_EQ(numeric(SQL_DESC_SCALE), digits);
        EXPECT_EQ(numeric(SQL_DESC_NULLABLE), nullable);
        EXPECT_EQ(numeric(SQL_COLUMN_DISPLAY_SIZE), c.display);
        EXPECT_EQ(numeric(SQL_DESC_UNSIGNED), c.is_unsigned);
        EXPECT_EQ(numeric(SQL_DESC_CASE_SENSITIVE), c.type == SQL_VARCHAR ? 1 : 0);
        EXPECT_EQ(numeric(SQL_DESC_SEARCHABLE), SQL_SEARCHABLE);
        EXPECT_EQ(numeric(SQL_DESC_NUM_PREC_RADIX), 10);
        // The count of the whole result, the same whichever column is asked.
        EXPECT_EQ(numeric(SQL_DESC_COUNT), 4);
        EXPECT_EQ(SQLColAttribute(stmt_, n, SQL_DESC_TYPE_NAME, text, sizeof text, &length, nullptr),
                  SQL_SUCCESS);
        EXPECT_STREQ(text, c.type_name);
        EXPECT_EQ(SQLColAttribute(stmt_, n, SQL_DESC_BASE_TABLE_NAME, text, sizeof text, &length, nullptr),
                  SQL_SUCCESS);
        EXPECT_STREQ(text, "VALS");
        ++n;
    }
    // Names cut to the buffer.
    EXPECT_EQ(SQLColAttribute(stmt_, 2, SQL_DESC_NAME, text, 4, &length, nullptr), SQL_SUCCESS_WITH_INFO);
    EXPECT_STREQ(text, "NAM");
    // The length reported is that of the full name, not of the 3 characters that fit beside the
    // null, so a caller can tell how large a buffer to bring.
    EXPECT_EQ(length, 4);
    EXPECT_EQ(Diag(), "01004 1041 data truncated");
    // 5 bytes hold the 4 characters and the null exactly: the smallest buffer that gets no
    // warning.
    EXPECT_EQ(SQLColAttribute(stmt_, 2, SQL_DESC_NAME, text, 5, &length, nullptr), SQL_SUCCESS);
    EXPECT_STREQ(text, "NAME");
    // A null name buffer only asks for the length and does not count as truncation.
    EXPECT_EQ(SQLDescribeCol(stmt_, 2, nullptr, 0, &length, nullptr, nullptr, nullptr, nullptr), SQL_SUCCESS);
    EXPECT_EQ(length, 4);
    EXPECT_EQ(SQLDescribeCol(stmt_, 5, nullptr, 0, &length, nullptr, nullptr, nullptr, nullptr), SQL_ERROR);
    EXPECT_EQ(Diag(), "07009 1044 column number out of range");
    EXPECT_EQ(SQLColAttribute(stmt_, 1, 9999, nullptr, 0, nullptr, &number), SQL_ERROR);
    EXPECT_EQ(Diag(), "HYC00 3028 column attribute not supported");
}

// A date, time or timestamp column is described with the size of the structure its default C type
// writes, in the column attributes and in the catalog's BUFFER_LENGTH; a buffer of just that size,
// bound with SQL_C_DEFAULT, takes the whole value and nothing past it.
TEST_P(LiveFetch, DateAndTimeOctetLengthsAreTheirStructures) {
    ASSERT_EQ(
        Run("SELECT {d '2024-02-29'}, {t '10:20:30'}, {ts '2024-02-29 10:20:30'} FROM VALS WHERE K = 1"),
        SQL_SUCCESS)
        << Diag();
    // 6, 6 and 16 bytes: three 2-byte fields each for date and time; six of them and a 4-byte
    // fraction for the timestamp.
    const SQLLEN sizes[] = {sizeof(SQL_DATE_STRUCT), sizeof(SQL_TIME_STRUCT), sizeof(SQL_TIMESTAMP_STRUCT)};
    const SQLSMALLINT types[] = {SQL_TYPE_DATE, SQL_TYPE_TIME, SQL_TYPE_TIMESTAMP};
    // Each value's buffer, then guard bytes.
    unsigned char areas[3][32];
    // 0xEE fills the areas before they are bound, so after the fetch any changed byte beyond a
    // value's size gives away a write that went too far.
    std::memset(areas, 0xEE, sizeof areas);
    SQLLEN indicators[3] = {};
    for (SQLUSMALLINT n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        SQLSMALLINT type = 0;
        ASSERT_EQ(SQLDescribeCol(stmt_, n, nullptr, 0, nullptr, &type, nullptr, nullptr, nullptr),
                  SQL_SUCCESS);
        EXPECT_EQ(type, types[n - 1]);
        // The ODBC 3 field and its ODBC 2 counterpart have separate identifiers, and both must
        // give the structure's size.
        for (SQLUSMALLINT field : {SQL_DESC_OCTET_LENGTH, SQL_COLUMN_LENGTH}) {
            SQLLEN octets = -1;
            EXPECT_EQ(SQLColAttribute(stmt_, n, field, nullptr, 0, nullptr, &octets), SQL_SUCCESS) << Diag();
            EXPECT_EQ(octets, sizes[n - 1]) << field;
        }
        // SQL_C_DEFAULT leaves the choice of structure to the column's type, so the buffer is
        // sized from the description alone.
        ASSERT_EQ(SQLBindCol(stmt_, n, SQL_C_DEFAULT, areas[n - 1], sizes[n - 1], &indicators[n - 1]),
                  SQL_SUCCESS);
    }
    ASSERT_EQ(SQLFetch(stmt_), SQL_SUCCESS) << Diag();
    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE(n + 1);
        EXPECT_EQ(indicators[n], sizes[n]);
        for (size_t at = static_cast<size_t>(sizes[n]); at < sizeof areas[n]; ++at)
            ASSERT_EQ(areas[n][at], 0xEE) << "written past the described size at " << at;
    }
    SQL_TIMESTAMP_STRUCT ts{};
    // Copied out because a plain byte array need not be aligned for the structure.
    std::memcpy(&ts, areas[2], sizeof ts);
    EXPECT_EQ(ts.year, 2024);
    EXPECT_EQ(ts.day, 29);
    EXPECT_EQ(ts.second, 30);
    // The catalog result below comes from the same statement. With these bindings left in place,
    // its fetches would write its first three columns into areas.
    ASSERT_EQ(SQLFreeStmt(stmt_, SQL_UNBIND), SQL_SUCCESS);
    ASSERT_EQ(SQLFreeStmt(stmt_, SQL_CLOSE), SQL_SUCCESS);

    // The catalog's BUFFER_LENGTH of a date item, beside that of a number (a DOUBLE here).
    ASSERT_EQ(SQLColumns(stmt_, nullptr, 0, nullptr, 0, Sql("TYPES"), SQL_NTS, nullptr, 0), SQL_SUCCESS)
        << Diag();
    std::vector<std::string> lengths;
    while (SQLFetch(stmt_) == SQL_SUCCESS) {
        char name[32] = {};
        SQLINTEGER length = -1;
        SQLLEN ind = 0;
        ASSERT_EQ(SQLGetData(stmt_, 4, SQL_C_CHAR, name, sizeof name, &ind), SQL_SUCCESS) << Diag();
        // In the result of SQLColumns, column 4 is the item's name and column 8 its BUFFER_LENGTH.
        ASSERT_EQ(SQLGetData(stmt_, 8, SQL_C_SLONG, &length, 0, &ind), SQL_SUCCESS) << Diag();
        if (std::strcmp(name, "DAY") == 0 || std::strcmp(name, "L4") == 0)
            lengths.push_back(std::string(name) + " " + std::to_string(length));
    }
    // L4 comes first because the catalog lists items in the order of the set, where it stands
    // before DAY. 8 is the size of a double, 6 that of the date structure.
    EXPECT_EQ(lengths, (std::vector<std::string>{"L4 8", "DAY 6"}));
}

// A text read as a date, time or timestamp converts when it names one; a text that names no day
// of the calendar or no time of day is refused with 22007, never delivered as its fields.
TEST_P(LiveFetch, TextsReadAsDatesAndTimes) {
    struct Case {
        const char* text;
        SQLSMALLINT c_type;
        const char* state; // "" converted
        // Fields left out of a case are 0, which is also what a date read as a timestamp must give
        // for its time.
        int fields[6];     // year month day hour minute second, as the C type has them
    };
    // The leap-year rule is tried from both sides: 29 February exists in 2024 but not in 2023, nor
    // in 2100, which divides by 100 but not by 400.
    const Case cases[] = {
        {"2024-02-29", SQL_C_TYPE_DATE, "", {2024, 2, 29}},
        {"2024-12-31", SQL_C_TYPE_DATE, "", {2024, 12, 31}},
        {"2024-02-30", SQL_C_TYPE_DATE, "22007", {}},
        {"2023-02-29", SQL_C_TYPE_DATE, "22007", {}},
        {"2100-02-29", SQL_C_TYPE_DATE, "22007", {}},
        {"2024-04-31", SQL_C_TYPE_DATE, "22007", {}},
        {"2024-00-10", SQL_C_TYPE_DATE, "22007", {}},
        {"2024-13-01", SQL_C_TYPE_DATE, "22007", {}},
        {"12", SQL_C_TYPE_DATE, "22007", {}},
        {"to-day", SQL_C_TYPE_DATE, "22007", {}},
        {"23:59:59", SQL_C_TYPE_TIME, "", {0, 0, 0, 23, 59, 59}},
        {"25:00:00", SQL_C_TYPE_TIME, "22007", {}},
        {"10:60:00", SQL_C_TYPE_TIME, "22007", {}},
        {"2024-02-29 10:20:30", SQL_C_TYPE_TIMESTAMP, "", {2024, 2, 29, 10, 20, 30}},
        {"2024-02-30 00:00:00", SQL_C_TYPE_TIMESTAMP, "22007", {}},
        {"2024-02-29 25:00:00", SQL_C_TYPE_TIMESTAMP, "22007", {}},
        {"2024-02-29", SQL_C_TYPE_TIMESTAMP, "", {2024, 2, 29}},
        {"12", SQL_C_TYPE_TIMESTAMP, "22007", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " as " + std::to_string(c.c_type));
        // The text is placed between quotes as it stands, so a new case must not contain a quote
        // of its own.
        ASSERT_EQ(Run(std::string("SELECT '") + c.text + "' FROM VALS WHERE K = 1"), SQL_SUCCESS) << Diag();
        ASSERT_EQ(SQLFetch(stmt_), SQL_SUCCESS) << Diag();
        // The largest of the three structures serves as the buffer for all of them. Zeroed first,
        // so fields the driver does not write compare as 0.
        SQL_TIMESTAMP_STRUCT value{};
        SQLLEN ind = 0;
        const SQLRETURN rc = SQLGetData(stmt_, 1, c.c_type, &value, sizeof value, &ind);
        if (*c.state != '\0') {
            EXPECT_EQ(rc, SQL_ERROR);
            EXPECT_EQ(State(), c.state);
            continue;
        }
        ASSERT_EQ(rc, SQL_SUCCESS) << Diag();
        int got[6] = {};
        if (c.c_type == SQL_C_TYPE_TIME) {
            // A time structure starts with its hour where the timestamp has its year, so the bytes
            // are copied into the right type. A date needs no copy: its three fields lie just as
            // the first three of the timestamp do.
            SQL_TIME_STRUCT t{};
            std::memcpy(&t, &value, sizeof t);
            got[3] = t.hour, got[4] = t.minute, got[5] = t.second;
        } else {
            got[0] = value.year, got[1] = value.month, got[2] = value.day;
            if (c.c_type == SQL_C_TYPE_TIMESTAMP)
                got[3] = value.hour, got[4] = value.minute, got[5] = value.second;
        }
        EXPECT_EQ(std::vector<int>(got, got + 6), std::vector<int>(c.fields, c.fields + 6));
    }
}

TEST_P(LiveFetch, ScrollingAndPositioningRefused) {
    ASSERT_EQ(Run("SELECT K FROM VALS WHERE K <= 2 ORDER BY K"), SQL_SUCCESS) << Diag();
    // Refused before any row has been read. The refusal must not move the position, as the fetch
    // of row 1 below shows.
    EXPECT_EQ(SQLFetchScroll(stmt_, SQL_FETCH_FIRST, 0), SQL_ERROR);
    EXPECT_EQ(Diag(), "HYC00 3028 SQLFetchScroll option not available");
    SQLINTEGER k = 0;
    ASSERT_EQ(SQLBindCol(stmt_, 1, SQL_C_SLONG, &k, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(SQLFetchScroll(stmt_, SQL_FETCH_NEXT, 0), SQL_SUCCESS) << Diag();
    EXPECT_EQ(k, 1);
    // SQLFetch goes on where SQLFetchScroll stopped; both move through the same result.
    EXPECT_EQ(SQLFetch(stmt_), SQL_SUCCESS) << Diag();
    EXPECT_EQ(SQLFetch(stmt_), SQL_NO_DATA);
    EXPECT_EQ(SQLMoreResults(stmt_), SQL_NO_DATA);
}

// unixODBC's own query program prints a query's rows through the driver.
TEST_P(LiveFetch, IsqlBatchPrintsRows) {
    // isql opens a connection of its own, so this also needs the rows that Fill wrote to be
    // visible to another session.
    live_.root().write("query.sql", "SELECT K, NAME FROM VALS WHERE K <= 3\n");
    std::string command;
#if defined(__SANITIZE_ADDRESS__)
    // The instrumented driver needs its runtime loaded first in a program that is not instrumented.
    command = "LD_PRELOAD=\"$(gcc -print-file-name=libasan.so)\" ASAN_OPTIONS=detect_leaks=0 ";
#endif
    // Error output is joined to the normal output, so when a check fails the printed text also
    // holds what isql complained about.
    command += "isql -b " + live_.dsn() + " fred fredpw < " + live_.root().file("query.sql") + " 2>&1";
    // Holding the pipe with pclose as its deleter closes it should the test leave early.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char chunk[512];
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, pipe.get())) > 0;)
        out.append(chunk, n);
    // release hands the pipe over, so it is closed once, here, where the exit status can be
    // checked, and not again by the deleter.
    EXPECT_EQ(pclose(pipe.release()), 0) << out;
    for (int k = 1; k <= 3; ++k)
        EXPECT_NE(out.find("| " + std::to_string(k) + " "), std::string::npos) << out;
    EXPECT_NE(out.find("| name3 "), std::string::npos) << out;
    EXPECT_NE(out.find("3 rows fetched"), std::string::npos) << out;
    // Row 4 lies outside the WHERE clause, so its name must not be printed.
    EXPECT_EQ(out.find("name4"), std::string::npos) << out;
}

// Bool() runs each test with false and true, and the function names the runs, as in
// BulkAndSingle/LiveFetch.RowLimitEndsTheResult/Bulk. The names must differ from each other and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(BulkAndSingle, LiveFetch, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Bulk" : "SingleRow"; });

} // namespace
