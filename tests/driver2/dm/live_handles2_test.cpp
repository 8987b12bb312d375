// The ODBC 2 library against the live stack (session host, SQL engine, stand-in database server):
// an ODBC 2 application's whole sequence through the driver manager, and through the library
// loaded directly SQLFetchScroll per orientation, SQLColAttributes of a date column and
// SQLExtendedFetch, which the driver manager hides because the library reports it unsupported.
#include <gtest/gtest.h>
#include <sqlext.h>

#include <cstring>
#include <string>

#include "driver/support/live_stack.h"
#include "driver/support/odbc_fixture.h"

namespace {

// The tests expect DAY to be described as a date and K as a four-byte integer.
constexpr const char* kSchema = "item K I2\n"
                                "item DAY I2 date\n"
                                "set VALS detail\n"
                                "  items K DAY\n";

// The ODBC prototypes take input text as non-const SQLCHAR*, so the const is cast away; use it for
// arguments the call reads, never for an output buffer.
SQLCHAR* Sql(const char* text) {
    return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text));
}

// The newest record of a handle as "SQLSTATE native text", read through the given SQLError.
template <class ErrorFn> std::string Error(ErrorFn error, SQLHENV env, SQLHDBC dbc, SQLHSTMT stmt) {
    // Six bytes hold the five characters of an SQLSTATE and its terminator.
    SQLCHAR state[6] = {}, text[512] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    // Any answer but SQL_SUCCESS gives an empty string, so no record and a text cut to fit the
    // buffer look the same to the caller.
    if (error(env, dbc, stmt, state, &native, text, sizeof text, &length) != SQL_SUCCESS)
        return "";
    return std::string(reinterpret_cast<char*>(state)) + " " + std::to_string(native) + " " +
           reinterpret_cast<char*>(text);
}

// Each test starts its own live stack in SetUp; the handles are opened by the test, through the
// manager here or through the loaded library in the derived fixture.
class LiveHandles2 : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(live_.Start("H2o", kSchema, "EnableWrite = full\n")); }

    // An ODBC 2 application's handles through the driver manager: environment, connection logged
    // in to the live stack, and one statement; closed again in the reverse order.
    void OpenThroughManager(SQLHENV& env, SQLHDBC& dbc, SQLHSTMT& stmt) {
        // A failed ASSERT returns from this helper only, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop before they use handles that were never set.
        ASSERT_EQ(SQLAllocEnv(&env), SQL_SUCCESS);
        ASSERT_EQ(SQLAllocConnect(env, &dbc), SQL_SUCCESS);
        ASSERT_EQ(live_.Connect(dbc), SQL_SUCCESS) << Error(SQLError, env, dbc, SQL_NULL_HSTMT);
        ASSERT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS) << Error(SQLError, env, dbc, SQL_NULL_HSTMT);
    }
    // Each handle goes before the one it was allocated from, because the manager refuses to free a
    // connection still connected or an environment that still has connections. SQL_DROP releases
    // the statement handle itself, where SQL_CLOSE would just end its cursor.
    static void CloseThroughManager(SQLHENV env, SQLHDBC dbc, SQLHSTMT stmt) {
        EXPECT_EQ(SQLFreeStmt(stmt, SQL_DROP), SQL_SUCCESS);
        EXPECT_EQ(SQLDisconnect(dbc), SQL_SUCCESS);
        EXPECT_EQ(SQLFreeConnect(dbc), SQL_SUCCESS);
        EXPECT_EQ(SQLFreeEnv(env), SQL_SUCCESS);
    }

    vrex_test::LiveStack live_{"handles2"};
};

// An ODBC 2 application: allocate, connect, execute with parameters, fetch, free the statement,
// disconnect, free; the results are those the ODBC 3 library gives for the same work.
TEST_F(LiveHandles2, Odbc2SequenceThroughTheManager) {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    ASSERT_NO_FATAL_FAILURE(OpenThroughManager(env, dbc, stmt));

    ASSERT_EQ(SQLPrepare(stmt, Sql("INSERT INTO VALS (K, DAY) VALUES (?, {d '2024-03-15'})"), SQL_NTS),
              SQL_SUCCESS)
        << Error(SQLError, env, dbc, stmt);
    // The parameter is bound by address and read at each SQLExecute, so the loop counter below is
    // itself the value inserted: 1, 2, then 3.
    SQLINTEGER k = 0;
    ASSERT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &k, 0, nullptr),
              SQL_SUCCESS);
    for (k = 1; k <= 3; ++k) {
        ASSERT_EQ(SQLExecute(stmt), SQL_SUCCESS) << Error(SQLError, env, dbc, stmt);
        // Starting from -1 makes a call that succeeds without writing the count fail the check.
        SQLLEN count = -1;
        EXPECT_EQ(SQLRowCount(stmt, &count), SQL_SUCCESS);
        EXPECT_EQ(count, 1);
    }
    // With a connection handle given, SQLTransact completes the work of that connection and does
    // not walk the environment.
    EXPECT_EQ(SQLTransact(env, dbc, SQL_COMMIT), SQL_SUCCESS) << Error(SQLError, env, dbc, SQL_NULL_HSTMT);
    // Drops the binding to k, so the statement can be reused for a query that has no parameter
    // markers.
    ASSERT_EQ(SQLFreeStmt(stmt, SQL_RESET_PARAMS), SQL_SUCCESS);

    ASSERT_EQ(SQLExecDirect(stmt, Sql("SELECT K, DAY FROM VALS WHERE K >= 2 ORDER BY K"), SQL_NTS),
              SQL_SUCCESS)
        << Error(SQLError, env, dbc, stmt);
    SQLINTEGER key = 0;
    SQLLEN key_length = 0;
    // Just column 1 is bound. DAY is left for SQLGetData, which by the ODBC rules need only serve
    // columns after the last bound one.
    ASSERT_EQ(SQLBindCol(stmt, 1, SQL_C_SLONG, &key, 0, &key_length), SQL_SUCCESS);
    for (SQLINTEGER want : {2, 3}) {
        ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << Error(SQLError, env, dbc, stmt);
        EXPECT_EQ(key, want);
        // The date's text takes ten characters and a terminator; the length reported below counts
        // the ten alone.
        char day[16] = {};
        SQLLEN day_length = 0;
        ASSERT_EQ(SQLGetData(stmt, 2, SQL_C_CHAR, day, sizeof day, &day_length), SQL_SUCCESS);
        EXPECT_STREQ(day, "2024-03-15");
        EXPECT_EQ(day_length, 10);
    }
    EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA);
    CloseThroughManager(env, dbc, stmt);
}

// The library loaded directly (a copy, so its state is its own), logged in, with a statement.
class Direct2 : public LiveHandles2 {
  protected:
    using ErrorFn = SQLRETURN(SQLHENV, SQLHDBC, SQLHSTMT, SQLCHAR*, SQLINTEGER*, SQLCHAR*, SQLSMALLINT,
                              SQLSMALLINT*);
    // The base SetUp comes first because the login needs the running stack and its data source
    // name.
    void SetUp() override {
        LiveHandles2::SetUp();
        ASSERT_TRUE(lib_.loaded());
        // Fetched before any handle is made, since the failure messages from the login onwards
        // read their record through it.
        error_ = lib_.fn<ErrorFn>("SQLError");
        ASSERT_EQ(lib_.fn<SQLRETURN(SQLHENV*)>("SQLAllocEnv")(&env_), SQL_SUCCESS);
        ASSERT_EQ(lib_.fn<SQLRETURN(SQLHENV, SQLHDBC*)>("SQLAllocConnect")(env_, &dbc_), SQL_SUCCESS);
        // Kept in a local so that the pointer handed to SQLConnect stays valid for the whole call.
        const std::string dsn = live_.dsn();
        ASSERT_EQ(
            lib_.fn<SQLRETURN(SQLHDBC, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT)>(
                "SQLConnect")(dbc_, Sql(dsn.c_str()), SQL_NTS, Sql("fred"), SQL_NTS, Sql("fredpw"), SQL_NTS),
            SQL_SUCCESS)
            << Error(error_, env_, dbc_, SQL_NULL_HSTMT);
        ASSERT_EQ(lib_.fn<SQLRETURN(SQLHDBC, SQLHSTMT*)>("SQLAllocStmt")(dbc_, &stmt_), SQL_SUCCESS);
        // The tests rely on exactly these two rows: the scroll test, for one, reads K 1, then 2,
        // then expects the end.
        for (const char* insert : {"INSERT INTO VALS (K, DAY) VALUES (1, {d '2024-03-15'})",
                                   "INSERT INTO VALS (K, DAY) VALUES (2, {d '2024-03-16'})"})
            ASSERT_EQ(Exec(insert), SQL_SUCCESS) << insert << ": " << Diag();
    }
    // Runs even when SetUp stopped early, hence the null checks. The statement is not freed here
    // because SQLDisconnect drops the statements of its connection.
    void TearDown() override {
        if (dbc_ != SQL_NULL_HDBC) {
            lib_.fn<SQLRETURN(SQLHDBC)>("SQLDisconnect")(dbc_);
            lib_.fn<SQLRETURN(SQLHDBC)>("SQLFreeConnect")(dbc_);
        }
        if (env_ != SQL_NULL_HENV)
            lib_.fn<SQLRETURN(SQLHENV)>("SQLFreeEnv")(env_);
    }
    // The cursor of the previous query must be closed first, or the execution would be refused for
    // an open cursor. SQL_CLOSE does nothing when none is open, so the first call and the inserts
    // can pass through here too.
    SQLRETURN Exec(const char* text) {
        lib_.fn<SQLRETURN(SQLHSTMT, SQLUSMALLINT)>("SQLFreeStmt")(stmt_, SQL_CLOSE);
        return lib_.fn<SQLRETURN(SQLHSTMT, SQLCHAR*, SQLINTEGER)>("SQLExecDirect")(stmt_, Sql(text), SQL_NTS);
    }
    std::string Diag() { return Error(error_, env_, dbc_, stmt_); }
    SQLRETURN FetchScroll(SQLSMALLINT orientation, SQLLEN offset = 0) {
        return lib_.fn<SQLRETURN(SQLHSTMT, SQLSMALLINT, SQLLEN)>("SQLFetchScroll")(stmt_, orientation,
                                                                                   offset);
    }
    // Reads column 1 of the current row without binding it, which shows where the cursor stands.
    // If the call fails, the answer is 0, a key no row has.
    SQLINTEGER Key() {
        SQLINTEGER key = 0;
        EXPECT_EQ(lib_.fn<SQLRETURN(SQLHSTMT, SQLUSMALLINT, SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN*)>(
                      "SQLGetData")(stmt_, 1, SQL_C_SLONG, &key, 0, nullptr),
                  SQL_SUCCESS);
        return key;
    }

    // Must stay declared before lib_, which is loaded from the copy made in this directory;
    // members are destroyed in reverse order, so the library goes before the directory does.
    vrex_test::TempDir copy_dir_{"vrexo2copy"};
    vrex_test::DriverLibrary lib_{vrex_test::copy_driver_library(copy_dir_)};
    ErrorFn* error_ = nullptr;
    SQLHENV env_ = SQL_NULL_HENV;
    SQLHDBC dbc_ = SQL_NULL_HDBC;
    SQLHSTMT stmt_ = SQL_NULL_HSTMT;
};

TEST_F(Direct2, FetchScrollFetchesNextAndRefusesEveryOtherOrientation) {
    ASSERT_EQ(Exec("SELECT K FROM VALS ORDER BY K"), SQL_SUCCESS) << Diag();
    // The offset 5 has no meaning for SQL_FETCH_NEXT: the first row must come, not one further on.
    ASSERT_EQ(FetchScroll(SQL_FETCH_NEXT, 5), SQL_SUCCESS) << Diag();
    EXPECT_EQ(Key(), 1);
    // Orientations that ODBC defines but the library does not offer bring 1073, numbers that name
    // no orientation 1074. The latter include 7, the gap between SQL_FETCH_RELATIVE (6) and
    // SQL_FETCH_BOOKMARK (8), and both outer sides, 0 and 9.
    const struct {
        SQLSMALLINT orientation;
        const char* record;
    } refused[] = {{SQL_FETCH_FIRST, "HY106 1073"},
                   {SQL_FETCH_LAST, "HY106 1073"},
                   {SQL_FETCH_PRIOR, "HY106 1073"},
                   {SQL_FETCH_ABSOLUTE, "HY106 1073"},
                   {SQL_FETCH_RELATIVE, "HY106 1073"},
                   {SQL_FETCH_BOOKMARK, "HY106 1073"},
                   {0, "HY106 1074"},
                   {7, "HY106 1074"},
                   {9, "HY106 1074"},
                   {-1, "HY106 1074"}};
    for (const auto& r : refused) {
        EXPECT_EQ(FetchScroll(r.orientation, 1), SQL_ERROR) << r.orientation;
        // Read once and kept for both checks, because SQLError removes a record as it hands it
        // out.
        const std::string record = Diag();
        // Ten characters cover the five of the state, a space and the four digits of the native
        // code, as in "HY106 1073".
        EXPECT_EQ(record.substr(0, 10), r.record) << r.orientation;
        const char* text =
            std::strcmp(r.record, "HY106 1073") == 0 ? "fetch type not supported" : "fetch type out of range";
        EXPECT_NE(record.find(text), std::string::npos) << record;
    }
    // The refusals moved nothing: next is the second row, then the end.
    ASSERT_EQ(FetchScroll(SQL_FETCH_NEXT), SQL_SUCCESS) << Diag();
    EXPECT_EQ(Key(), 2);
    EXPECT_EQ(FetchScroll(SQL_FETCH_NEXT), SQL_NO_DATA);
}

// Attribute 1002 reports the type as the description holds it (DATE 9, like attribute 2).
TEST_F(Direct2, ColAttributesOfADateColumn) {
    // DAY is selected first, so column 1 is the date and column 2 the integer, the reverse of the
    // set's order.
    ASSERT_EQ(Exec("SELECT DAY, K FROM VALS"), SQL_SUCCESS) << Diag();
    auto attributes = lib_.fn<SQLRETURN(SQLHSTMT, SQLUSMALLINT, SQLUSMALLINT, SQLPOINTER, SQLSMALLINT,
                                        SQLSMALLINT*, SQLLEN*)>("SQLColAttributes");
    // These are attributes 1002 and 2. For an ODBC 3 application the second would give 91
    // (SQL_TYPE_DATE) for a date, while here both must give 9.
    for (SQLUSMALLINT field : {SQL_DESC_TYPE, SQL_COLUMN_TYPE}) {
        SQLLEN number = -1;
        ASSERT_EQ(attributes(stmt_, 1, field, nullptr, 0, nullptr, &number), SQL_SUCCESS) << Diag();
        EXPECT_EQ(number, SQL_DATE) << field;
        ASSERT_EQ(attributes(stmt_, 2, field, nullptr, 0, nullptr, &number), SQL_SUCCESS) << Diag();
        EXPECT_EQ(number, SQL_INTEGER) << field;
    }
}

// The date and time types are described with the size of the structure their default C type
// (SQL_C_DATE, SQL_C_TIME, SQL_C_TIMESTAMP) writes.
TEST_F(Direct2, ColumnLengthOfDatesAndTimesIsTheirStructure) {
    ASSERT_EQ(Exec("SELECT DAY, {t '10:20:30'}, {ts '2024-02-29 10:20:30'}, K FROM VALS"), SQL_SUCCESS)
        << Diag();
    auto attributes = lib_.fn<SQLRETURN(SQLHSTMT, SQLUSMALLINT, SQLUSMALLINT, SQLPOINTER, SQLSMALLINT,
                                        SQLSMALLINT*, SQLLEN*)>("SQLColAttributes");
    // The structures take 6, 6 and 16 bytes, which differ from the 10, 8 and 19 characters of the
    // same values as text, so a display length reported by mistake would show.
    const SQLLEN sizes[] = {sizeof(DATE_STRUCT), sizeof(TIME_STRUCT), sizeof(TIMESTAMP_STRUCT), 4};
    for (SQLUSMALLINT n = 1; n <= 4; ++n) {
        SQLLEN number = -1;
        ASSERT_EQ(attributes(stmt_, n, SQL_COLUMN_LENGTH, nullptr, 0, nullptr, &number), SQL_SUCCESS)
            << Diag();
        // Columns count from 1 and the array from 0.
        EXPECT_EQ(number, sizes[n - 1]) << n;
    }
}

// A text that names no date is refused with the ODBC 2 state of an impossible date, 22008.
TEST_F(Direct2, TextThatNamesNoDate) {
    auto get_data =
        lib_.fn<SQLRETURN(SQLHSTMT, SQLUSMALLINT, SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN*)>("SQLGetData");
    auto fetch = lib_.fn<SQLRETURN(SQLHSTMT)>("SQLFetch");
    // 2024 is a leap year, so the first text is a real day and the second is not. Both have the
    // form of a date, which leaves the calendar as the reason for the refusal.
    for (const char* text : {"2024-02-29", "2024-02-30"}) {
        SCOPED_TRACE(text);
        // The literal is a character column, so execution and fetch succeed for both texts and the
        // conversion to a date happens in SQLGetData.
        ASSERT_EQ(Exec((std::string("SELECT '") + text + "' FROM VALS WHERE K = 1").c_str()), SQL_SUCCESS)
            << Diag();
        ASSERT_EQ(fetch(stmt_), SQL_SUCCESS) << Diag();
        DATE_STRUCT date{};
        SQLLEN ind = 0;
        const SQLRETURN rc = get_data(stmt_, 1, SQL_C_DATE, &date, sizeof date, &ind);
        if (std::strcmp(text, "2024-02-29") == 0) {
            ASSERT_EQ(rc, SQL_SUCCESS) << Diag();
            EXPECT_EQ(date.day, 29);
        } else {
            EXPECT_EQ(rc, SQL_ERROR);
            // The whole record is compared, with the prefix the driver puts before its message.
            EXPECT_EQ(Diag(), "22008 1027 [Brannholt][Vrex ODBC Client]invalid datetime format");
        }
    }
}

// Loaded directly the library fetches through SQLExtendedFetch; the driver manager, told by
// SQLGetFunctions that it is not supported, refuses the call itself.
TEST_F(Direct2, ExtendedFetchDirectlyButNotThroughTheManager) {
    ASSERT_EQ(Exec("SELECT K FROM VALS ORDER BY K"), SQL_SUCCESS) << Diag();
    auto extended =
        lib_.fn<SQLRETURN(SQLHSTMT, SQLUSMALLINT, SQLLEN, SQLULEN*, SQLUSMALLINT*)>("SQLExtendedFetch");
    SQLULEN rows = 0;
    // 99 is no row status, so SQL_ROW_SUCCESS below proves that the library wrote the element. One
    // element is enough because the rowset size is left at its default of one row.
    SQLUSMALLINT status[1] = {99};
    ASSERT_EQ(extended(stmt_, SQL_FETCH_NEXT, 0, &rows, status), SQL_SUCCESS) << Diag();
    EXPECT_EQ(rows, 1u);
    EXPECT_EQ(status[0], SQL_ROW_SUCCESS);
    EXPECT_EQ(Key(), 1);

    // A second set of handles, opened through the manager while the direct connection is still
    // logged in to the same stack.
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    ASSERT_NO_FATAL_FAILURE(OpenThroughManager(env, dbc, stmt));
    ASSERT_EQ(SQLExecDirect(stmt, Sql("SELECT K FROM VALS"), SQL_NTS), SQL_SUCCESS)
        << Error(SQLError, env, dbc, stmt);
    // Preset to the opposite of the expected answer, so an untouched variable fails the check.
    SQLUSMALLINT supported = SQL_TRUE;
    EXPECT_EQ(SQLGetFunctions(dbc, SQL_API_SQLEXTENDEDFETCH, &supported), SQL_SUCCESS);
    EXPECT_EQ(supported, SQL_FALSE);
    rows = 0;
    // The statement has an open result, so the refusal cannot be put down to a call out of
    // sequence; IM001 is the manager's state for a function the driver does not support.
    EXPECT_EQ(SQLExtendedFetch(stmt, SQL_FETCH_NEXT, 0, &rows, status), SQL_ERROR);
    EXPECT_EQ(Error(SQLError, env, dbc, stmt).substr(0, 5), "IM001") << Error(SQLError, env, dbc, stmt);
    // Closes the manager's handles; the direct ones are left to TearDown.
    CloseThroughManager(env, dbc, stmt);
}

} // namespace
