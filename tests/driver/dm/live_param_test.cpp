// Parameter values written through the driver manager into the stand-in database: a table of C
// values with the column condition each stored row meets (checked by a DELETE with the literal and
// its row count), rows read back as stored bytes through the database client library, the
// refusals with nothing written, and NULL by the indicator.
#include <gtest/gtest.h>
#include <sqlext.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "driver/support/live_host.h"
#include "driver/support/odbc_fixture.h"
#include "driver/support/record_reader.h"
#include "support/temp_dir.h"
#include "support/zvdbsrv_process.h"

namespace {

// Binds C values as statement parameters, inserts them into the SAMPLES table and looks at what
// was stored. The fixture gives each test its own database, session host, data source and login,
// with one statement handle that is reused from row to row, so old bindings must be cleared on the
// way. Stored values are mostly checked by a DELETE that must hit exactly one row, and refused
// ones by their diagnostic and a DELETE that must find nothing. One test reads the raw records
// instead, so that rounding and column layout are seen without SQL in between.
const std::string kServer = VREX_SOURCE_DIR "/tests/fixtures/server/";
const std::string kParams = VREX_SOURCE_DIR "/tests/fixtures/params/";

class LiveParams : public ::testing::Test {
  protected:
    // The order follows the addresses: the database must run before its address can go into the
    // host's data source text, and the host must run before its port can go into the client's
    // section. Only then can the driver manager connect.
    void SetUp() override {
        ASSERT_TRUE(db_.start(ZVDBSRV_PATH, {"--root", kParams + "db", "--capabilities", "0x4018", "--users",
                                             kServer + "db.users"}));
        std::string dsn = vrex_test::read_file(kParams + "odbc.dsn");
        // Each pass searches from the start again, so the loop ends only because the address put
        // in does not contain @DB@ itself.
        for (size_t at; (at = dsn.find("@DB@")) != std::string::npos;)
            dsn.replace(at, 4, db_.address());
        // The installer caches sections per process: each case has a data source name of its own.
        static int count = 0;
        const std::string name = "Vals" + std::to_string(++count);
        // The host's section must carry the same name as the client's, since that is the name the
        // login asks for. The 6 is the length of [Vals]. If the fixture text lacked that header,
        // find would return npos and replace would throw.
        dsn.replace(dsn.find("[Vals]"), 6, "[" + name + "]");
        ASSERT_TRUE(host_.start({}, dsn, vrex_test::read_file(kServer + "odbc.user"))) << host_.stderr_text();
        setup_.add_dsn(name, "Server = 127.0.0.1\nService = " + std::to_string(host_.port()) + "\n");
        ASSERT_TRUE(dm_.Open());
        ASSERT_TRUE(SQL_SUCCEEDED(SQLConnect(dm_.dbc, (SQLCHAR*)name.c_str(), SQL_NTS, (SQLCHAR*)"fred",
                                             SQL_NTS, (SQLCHAR*)"fredpw", SQL_NTS)))
            << vrex_test::first_diag(SQL_HANDLE_DBC, dm_.dbc).message;
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dm_.dbc, &stmt_), SQL_SUCCESS);
    }
    // googletest calls this even when SetUp stopped at a failed assertion, so either handle may
    // still be null. The statement is freed before its connection is closed.
    void TearDown() override {
        if (stmt_ != SQL_NULL_HSTMT)
            SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
        if (dm_.dbc != SQL_NULL_HDBC)
            SQLDisconnect(dm_.dbc);
    }
    // Clears the statement's parameters and binds id as the first.
    void BindId(SQLINTEGER* id) {
        // Without the reset a second parameter bound for an earlier row would stay in force, along
        // with its pointer to a buffer that may be gone.
        ASSERT_EQ(SQLFreeStmt(stmt_, SQL_RESET_PARAMS), SQL_SUCCESS);
        // ODBC keeps the address and reads the value at execution. The caller's id must therefore
        // outlive the execution, and changing it between two executions changes the row written.
        ASSERT_EQ(SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, id, 0, nullptr),
                  SQL_SUCCESS);
    }
    // Binds value as the second parameter after the id.
    void BindIdAndValue(SQLINTEGER* id, SQLSMALLINT c_type, SQLSMALLINT sql_type, SQLULEN size,
                        std::vector<uint8_t>& value, SQLLEN* indicator) {
        // A failed ASSERT inside BindId only returns from BindId, so this wrapper is what stops
        // the second bind as well.
        ASSERT_NO_FATAL_FAILURE(BindId(id));
        // The addresses of the value's bytes and of the indicator are kept until execution, so the
        // caller must not resize the vector or let either go out of scope before then.
        ASSERT_EQ(SQLBindParameter(stmt_, 2, SQL_PARAM_INPUT, c_type, sql_type, size, 0, value.data(),
                                   static_cast<SQLLEN>(value.size()), indicator),
                  SQL_SUCCESS);
    }

    // Deletes the rows whose ID is above id and expects there were none: refused writes left
    // nothing behind.
    void ExpectNoRowAbove(SQLINTEGER id) {
        ASSERT_EQ(SQLFreeStmt(stmt_, SQL_RESET_PARAMS), SQL_SUCCESS);
        const std::string sql = "DELETE FROM SAMPLES WHERE ID > " + std::to_string(id);
        const SQLRETURN rc = SQLExecDirect(stmt_, (SQLCHAR*)sql.c_str(), SQL_NTS);
        // ODBC 3 answers SQL_NO_DATA for a DELETE that matched no row, which is the outcome hoped
        // for here, so it passes beside SQL_SUCCESS.
        ASSERT_TRUE(rc == SQL_SUCCESS || rc == SQL_NO_DATA)
            << vrex_test::first_diag(SQL_HANDLE_STMT, stmt_).message;
        // Starting from -5 means a count that SQLRowCount failed to write cannot pass for 0.
        SQLLEN count = -5;
        ASSERT_EQ(SQLRowCount(stmt_, &count), SQL_SUCCESS);
        EXPECT_EQ(count, 0);
    }

    vrex_test::OdbcSetup setup_;
    vrex_test::ZvdbsrvProcess db_;
    vrex_test::LiveHost host_;
    // Members are destroyed in reverse order, so this one goes before the host and the database it
    // talks to.
    vrex_test::DmHandles dm_;
    SQLHSTMT stmt_ = SQL_NULL_HSTMT;
};

// One written value: a C value bound with an SQL type into a column, and the condition the stored
// row must meet.
struct Row {
    const char* column;
    SQLSMALLINT c_type;
    SQLSMALLINT sql_type;
    std::vector<uint8_t> value;
    // Handed over as the length or indicator: SQL_NTS for zero-terminated text, a byte count for
    // binary data or for part of a text, and 0 for types of fixed size.
    SQLLEN indicator;
    const char* stored; // condition on the column, e.g. "= -32768"
};

// Copies the value's bytes as they lie in memory, so T must be trivially copyable and its size
// must be that of the C type bound. Integers name T for this reason: Of<int16_t>(-32768) gives 2
// bytes, where a plain literal would give an int.
template <class T> std::vector<uint8_t> Of(T v) {
    std::vector<uint8_t> b(sizeof v);
    std::memcpy(b.data(), &v, sizeof v);
    return b;
}

// The 1 added takes in the terminating zero, which SQL_NTS relies on: abc becomes four bytes.
std::vector<uint8_t> Chars(const char* s) {
    return std::vector<uint8_t>(s, s + std::strlen(s) + 1);
}

// The parts are stored without a check, which lets the tests below build dates such as 2023-02-29.
SQL_DATE_STRUCT Date(SQLSMALLINT y, SQLUSMALLINT m, SQLUSMALLINT d) {
    SQL_DATE_STRUCT v{};
    v.year = y;
    v.month = m;
    v.day = d;
    return v;
}

// The braces zero the hour, minute, second and fraction, so turning the result into a date loses
// nothing.
SQL_TIMESTAMP_STRUCT Midnight(SQLSMALLINT y, SQLUSMALLINT m, SQLUSMALLINT d) {
    SQL_TIMESTAMP_STRUCT v{};
    v.year = y;
    v.month = m;
    v.day = d;
    return v;
}

std::string Diag(SQLHSTMT stmt) {
    const vrex_test::DiagText d = vrex_test::first_diag(SQL_HANDLE_STMT, stmt);
    return d.sqlstate + " " + std::to_string(d.native) + " " + d.message;
}

TEST_F(LiveParams, EachValueIsStoredAsConverted) {
    // Many rows sit on a limit: -32768 and 32767 for SHORTV, INT32_MIN and 2147483647 for LONGV.
    // 9007199254740992 is 2 to the power 53, up to which a double holds every whole number. An
    // indicator of 4 sends only abcd of abcdef. A float turned into text has no leading zero and
    // seven decimals, so 0.5 is stored as .5000000.
    const Row rows[] = {
        {"SHORTV", SQL_C_SSHORT, SQL_SMALLINT, Of<int16_t>(-32768), 0, "= -32768"},
        {"SHORTV", SQL_C_UTINYINT, SQL_SMALLINT, Of<uint8_t>(255), 0, "= 255"},
        {"SHORTV", SQL_C_CHAR, SQL_SMALLINT, Chars("32767"), SQL_NTS, "= 32767"},
        {"SHORTV", SQL_C_STINYINT, SQL_TINYINT, Of<int8_t>(-128), 0, "= -128"},
        {"SHORTV", SQL_C_BIT, SQL_BIT, Of<uint8_t>(1), 0, "= 1"},
        {"LONGV", SQL_C_SLONG, SQL_INTEGER, Of<int32_t>(INT32_MIN), 0, "= -2147483648"},
        {"LONGV", SQL_C_SBIGINT, SQL_INTEGER, Of<int64_t>(2147483647), 0, "= 2147483647"},
        {"LONGV", SQL_C_ULONG, SQL_INTEGER, Of<uint32_t>(70000), 0, "= 70000"},
        {"LONGV", SQL_C_DOUBLE, SQL_INTEGER, Of(-2.0), 0, "= -2"},
        {"LONGV", SQL_C_CHAR, SQL_INTEGER, Chars("2147483647"), SQL_NTS, "= 2147483647"},
        {"LONGV", SQL_C_BINARY, SQL_INTEGER, Of<int32_t>(123456), 4, "= 123456"},
        {"LONGV", SQL_C_DEFAULT, SQL_INTEGER, Of<int32_t>(-99), 0, "= -99"},
        {"REALV", SQL_C_FLOAT, SQL_FLOAT, Of(0.5f), 0, "= 0.5"},
        {"REALV", SQL_C_DOUBLE, SQL_DOUBLE, Of(-1e300), 0, "= -1e300"},
        {"REALV", SQL_C_CHAR, SQL_DECIMAL, Chars(" 12.5 "), SQL_NTS, "= 12.5"},
        {"REALV", SQL_C_UBIGINT, SQL_BIGINT, Of<uint64_t>(9007199254740992u), 0, "= 9007199254740992"},
        {"REALV", SQL_C_SLONG, SQL_NUMERIC, Of<int32_t>(-7), 0, "= -7"},
        {"TEXTV", SQL_C_CHAR, SQL_CHAR, Chars("abc"), SQL_NTS, "= 'abc'"},
        {"TEXTV", SQL_C_CHAR, SQL_VARCHAR, Chars("abcdef"), 4, "= 'abcd'"},
        {"TEXTV", SQL_C_SLONG, SQL_VARCHAR, Of<int32_t>(-42), 0, "= '-42'"},
        {"TEXTV", SQL_C_FLOAT, SQL_VARCHAR, Of(0.5f), 0, "= '.5000000'"},
        {"TEXTV", SQL_C_TYPE_DATE, SQL_CHAR, Of(Date(2024, 2, 29)), 0, "= '2024-02-29'"},
        {"DAYV", SQL_C_TYPE_DATE, SQL_TYPE_DATE, Of(Date(2024, 2, 29)), 0, "= {d '2024-02-29'}"},
        {"DAYV", SQL_C_CHAR, SQL_DATE, Chars("1999-12-31"), SQL_NTS, "= {d '1999-12-31'}"},
        {"DAYV", SQL_C_DEFAULT, SQL_TYPE_DATE, Of(Date(2000, 1, 1)), 0, "= {d '2000-01-01'}"},
        {"DAYV", SQL_C_TYPE_TIMESTAMP, SQL_DATE, Of(Midnight(2000, 2, 29)), 0, "= {d '2000-02-29'}"},
        {"DAYV", SQL_C_CHAR, SQL_TYPE_DATE, Chars("1900-03-01"), SQL_NTS, "= {d '1900-03-01'}"},
        {"LONGV", SQL_C_USHORT, SQL_INTEGER, Of<uint16_t>(65535), 0, "= 65535"},
        {"TEXTV", SQL_C_SSHORT, SQL_CHAR, Of<int16_t>(-32768), 0, "= '-32768'"},
    };
    SQLINTEGER id = 0;
    for (const Row& r : rows) {
        ++id;
        SCOPED_TRACE(std::string(r.column) + " row " + std::to_string(id));
        // SQLBindParameter takes pointers to non-const data, so the const row is copied into
        // locals that live until the insert has run.
        std::vector<uint8_t> value = r.value;
        SQLLEN indicator = r.indicator;
        ASSERT_NO_FATAL_FAILURE(BindIdAndValue(&id, r.c_type, r.sql_type, 12, value, &indicator));
        // Every other row goes through a prepared statement.
        const std::string insert = std::string("INSERT INTO SAMPLES (ID, ") + r.column + ") VALUES (?, ?)";
        // Odd ids are executed directly and even ids are prepared first, so inserting a row in the
        // middle of the table swaps the path of all rows after it.
        if (id % 2) {
            ASSERT_EQ(SQLExecDirect(stmt_, (SQLCHAR*)insert.c_str(), SQL_NTS), SQL_SUCCESS) << Diag(stmt_);
        } else {
            ASSERT_EQ(SQLPrepare(stmt_, (SQLCHAR*)insert.c_str(), SQL_NTS), SQL_SUCCESS) << Diag(stmt_);
            ASSERT_EQ(SQLExecute(stmt_), SQL_SUCCESS) << Diag(stmt_);
        }
        ASSERT_EQ(SQLFreeStmt(stmt_, SQL_RESET_PARAMS), SQL_SUCCESS);
        const std::string check =
            "DELETE FROM SAMPLES WHERE ID = " + std::to_string(id) + " AND " + r.column + " " + r.stored;
        // A row stored with another value would not match, and the DELETE would answer
        // SQL_NO_DATA, so this line already fails on a wrong conversion.
        ASSERT_EQ(SQLExecDirect(stmt_, (SQLCHAR*)check.c_str(), SQL_NTS), SQL_SUCCESS) << Diag(stmt_);
        SQLLEN count = -5;
        ASSERT_EQ(SQLRowCount(stmt_, &count), SQL_SUCCESS);
        EXPECT_EQ(count, 1);
    }
}

struct Refusal {
    const char* name;
    SQLSMALLINT c_type;
    SQLSMALLINT sql_type;
    // The C value as raw bytes. Their number is also passed as the buffer length, while the
    // indicator gives the length to use.
    std::vector<uint8_t> value;
    SQLLEN indicator;
    const char* sqlstate;
    SQLINTEGER native;
    // Compared with the end of the message only.
    const char* text;
};

// The hour is what a conversion to SQL_DATE would drop, so this value must be refused where
// Midnight's is stored.
SQL_TIMESTAMP_STRUCT TenOClock() {
    SQL_TIMESTAMP_STRUCT v = Midnight(2024, 1, 5);
    v.hour = 10;
    return v;
}

TEST_F(LiveParams, RefusedValuesFailTheStatementAndWriteNothing) {
    // Each row breaks one rule: 70000 is above the 32767 a SMALLINT holds, 0.5 is neither 0 nor 1,
    // and ab with its terminating zero is 3 bytes where an INTEGER needs 4. An indicator of -7 is
    // neither a length nor one of ODBC's special values.
    const Refusal rows[] = {
        {"letters", SQL_C_CHAR, SQL_INTEGER, Chars("12abc"), SQL_NTS, "22018", 1027,
         "character data is non-numeric"},
        {"too big", SQL_C_SLONG, SQL_SMALLINT, Of<int32_t>(70000), 0, "22003", 1027, "whole digits lost"},
        {"half bit", SQL_C_DOUBLE, SQL_BIT, Of(0.5), 0, "01004", 1027, "value out of range"},
        {"not a number", SQL_C_DOUBLE, SQL_DOUBLE, Of(std::nan("")), 0, "22003", 1027, "value out of range"},
        {"time lost", SQL_C_TIMESTAMP, SQL_DATE, Of(TenOClock()), 0, "22008", 1027, "time information lost"},
        {"binary length", SQL_C_BINARY, SQL_INTEGER, Chars("ab"), 3, "22003", 1063,
         "binary length doesn't match size of object on data source"},
        {"number into date", SQL_C_SLONG, SQL_TYPE_DATE, Of<int32_t>(1), 0, "07006", 1027,
         "requested conversion not supported"},
        {"bad indicator", SQL_C_SLONG, SQL_INTEGER, Of<int32_t>(1), -7, "HY024", 1072,
         "function called with invalid argument value"},
        {"default param", SQL_C_SLONG, SQL_INTEGER, Of<int32_t>(1), SQL_DEFAULT_PARAM, "HYC00", 1071,
         "SQL procedures not supported"},
    };
    // Ids start at 101, so the final check for rows above 100 covers every insert of the loop.
    SQLINTEGER id = 100;
    for (const Refusal& r : rows) {
        ++id;
        SCOPED_TRACE(r.name);
        std::vector<uint8_t> value = r.value;
        SQLLEN indicator = r.indicator;
        ASSERT_NO_FATAL_FAILURE(BindIdAndValue(&id, r.c_type, r.sql_type, 0, value, &indicator));
        ASSERT_EQ(SQLExecDirect(stmt_, (SQLCHAR*)"INSERT INTO SAMPLES (ID, LONGV) VALUES (?, ?)", SQL_NTS),
                  SQL_ERROR);
        const vrex_test::DiagText d = vrex_test::first_diag(SQL_HANDLE_STMT, stmt_);
        EXPECT_EQ(d.sqlstate, r.sqlstate);
        EXPECT_EQ(d.native, r.native);
        // The driver manager and the driver put bracketed prefixes before the text, so only the
        // end is compared. The size is tested first because the unsigned subtraction would wrap
        // round for a message shorter than the text.
        EXPECT_TRUE(d.message.size() >= std::strlen(r.text) &&
                    d.message.compare(d.message.size() - std::strlen(r.text), std::string::npos, r.text) == 0)
            << d.message;
    }
    ExpectNoRowAbove(100);
}

// A date or time structure sent as raw bytes (SQL_C_BINARY) reaches the server unchecked: the server
// refuses a part the calendar or the clock does not have (hour 24 included, and a fraction of a
// second or more) instead of moving it to a later day or hour.
TEST_F(LiveParams, ImpossibleDatesAndTimesFailTheStatementAndStoreNothing) {
    struct Impossible {
        const char* column;
        SQLSMALLINT sql_type;
        std::vector<uint8_t> value;
        const char* text;
    };
    // 2100 is divisible by 100 but not by 400 and so has no 29 February, while 2000-02-29 is
    // stored in an earlier test. The last row's fraction counts billionths, so 1000000000 is a
    // whole second; the message prints the time without it.
    const Impossible rows[] = {
        {"DAYV", SQL_TYPE_DATE, Of(Date(2023, 2, 29)), "no such date 2023-02-29"},
        {"DAYV", SQL_TYPE_DATE, Of(Date(2024, 1, 0)), "no such date 2024-01-00"},
        {"DAYV", SQL_TYPE_DATE, Of(Date(2024, 1, 32)), "no such date 2024-01-32"},
        {"DAYV", SQL_TYPE_DATE, Of(Date(2024, 13, 1)), "no such date 2024-13-01"},
        {"DAYV", SQL_TYPE_DATE, Of(Date(2024, 0, 10)), "no such date 2024-00-10"},
        {"DAYV", SQL_TYPE_DATE, Of(Date(2100, 2, 29)), "no such date 2100-02-29"},
        {"DAYV", SQL_TYPE_TIMESTAMP, Of(SQL_TIMESTAMP_STRUCT{2023, 2, 29, 10, 0, 0, 0}),
         "no such timestamp 2023-02-29 10:00:00"},
        {"DAYV", SQL_TYPE_TIMESTAMP, Of(SQL_TIMESTAMP_STRUCT{2024, 4, 31, 0, 0, 0, 0}),
         "no such timestamp 2024-04-31 00:00:00"},
        {"DAYV", SQL_TYPE_TIMESTAMP, Of(SQL_TIMESTAMP_STRUCT{2024, 1, 5, 25, 0, 0, 0}),
         "no such timestamp 2024-01-05 25:00:00"},
        {"DAYV", SQL_TYPE_TIMESTAMP, Of(SQL_TIMESTAMP_STRUCT{2024, 1, 5, 10, 60, 0, 0}),
         "no such timestamp 2024-01-05 10:60:00"},
        {"DAYV", SQL_TYPE_TIMESTAMP, Of(SQL_TIMESTAMP_STRUCT{2024, 1, 5, 10, 0, 60, 0}),
         "no such timestamp 2024-01-05 10:00:60"},
        {"TEXTV", SQL_TYPE_TIME, Of(SQL_TIME_STRUCT{25, 0, 0}), "no such time 25:00:00"},
        {"TEXTV", SQL_TYPE_TIME, Of(SQL_TIME_STRUCT{10, 60, 0}), "no such time 10:60:00"},
        {"TEXTV", SQL_TYPE_TIME, Of(SQL_TIME_STRUCT{10, 0, 60}), "no such time 10:00:60"},
        {"TEXTV", SQL_TYPE_TIME, Of(SQL_TIME_STRUCT{24, 30, 0}), "no such time 24:30:00"},
        {"TEXTV", SQL_TYPE_TIME, Of(SQL_TIME_STRUCT{24, 0, 0}), "no such time 24:00:00"},
        {"DAYV", SQL_TYPE_TIMESTAMP, Of(SQL_TIMESTAMP_STRUCT{2024, 3, 5, 24, 30, 0, 0}),
         "no such timestamp 2024-03-05 24:30:00"},
        {"DAYV", SQL_TYPE_TIMESTAMP, Of(SQL_TIMESTAMP_STRUCT{2024, 3, 5, 10, 0, 0, 1000000000}),
         "no such timestamp 2024-03-05 10:00:00"},
    };
    const auto expect_refused = [&](const std::string& what, const char* text) {
        // The server's refusal (its 37000, which the ODBC 3 level reports as 42000): its status
        // text, then the info line that names the parameter.
        const vrex_test::DiagText d = vrex_test::first_diag(SQL_HANDLE_STMT, stmt_);
        EXPECT_EQ(d.sqlstate, "42000") << what;
        // Parameter 2 holds for the insert and the query alike, because both take the id first and
        // the value second.
        const std::string info =
            std::string("37000 - invalid literal value (#54)\nParameter 2: ") + text + "\n";
        // Searched for anywhere in the message, since the status text comes before it.
        EXPECT_NE(d.message.find(info), std::string::npos) << what << ": " << d.message;
    };
    SQLINTEGER id = 200;
    for (const Impossible& r : rows) {
        ++id;
        SCOPED_TRACE(r.text);
        std::vector<uint8_t> value = r.value;
        // Binary data has no terminator or fixed size to go by, so the indicator must give the
        // byte count: 6 for a date or a time, 16 for a timestamp.
        SQLLEN indicator = static_cast<SQLLEN>(value.size());
        ASSERT_NO_FATAL_FAILURE(BindIdAndValue(&id, SQL_C_BINARY, r.sql_type, 0, value, &indicator));
        const std::string insert = std::string("INSERT INTO SAMPLES (ID, ") + r.column + ") VALUES (?, ?)";
        ASSERT_EQ(SQLExecDirect(stmt_, (SQLCHAR*)insert.c_str(), SQL_NTS), SQL_ERROR);
        expect_refused("insert", r.text);
        // A query with the value as its condition is refused as well, not run with a moved value.
        ASSERT_EQ(SQLPrepare(stmt_, (SQLCHAR*)"SELECT ID FROM SAMPLES WHERE ID = ? AND DAYV <> ?", SQL_NTS),
                  SQL_SUCCESS)
            << Diag(stmt_);
        // Preparing the query left the insert's two bindings in force, so the same impossible
        // value is sent again. The error is expected here and not at SQLPrepare, because the
        // values are read only at execution.
        ASSERT_EQ(SQLExecute(stmt_), SQL_ERROR);
        expect_refused("select", r.text);
        // Closes whatever the query may have left open, so the handle can be used for the next
        // row's insert. The bindings survive this and are dropped by BindId.
        ASSERT_EQ(SQLFreeStmt(stmt_, SQL_CLOSE), SQL_SUCCESS);
    }
    ExpectNoRowAbove(200);
}

TEST_F(LiveParams, NullByIndicator) {
    SQLINTEGER id = 7;
    // A real value behind the NULL indicator makes the difference visible; with 0 here the test
    // could not tell the two apart.
    SQLINTEGER value = 5;
    SQLLEN null = SQL_NULL_DATA;
    ASSERT_EQ(SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &id, 0, nullptr),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(stmt_, 2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &value, 0, &null),
              SQL_SUCCESS);
    ASSERT_EQ(SQLExecDirect(stmt_, (SQLCHAR*)"INSERT INTO SAMPLES (ID, LONGV) VALUES (?, ?)", SQL_NTS),
              SQL_SUCCESS)
        << Diag(stmt_);
    // The check that follows has its values written into the text, so the two bindings are no
    // longer wanted.
    ASSERT_EQ(SQLFreeStmt(stmt_, SQL_RESET_PARAMS), SQL_SUCCESS);
    // The database keeps no NULL: a NULL number is stored as 0, where the bound 5 would show if the
    // indicator had been passed over.
    ASSERT_EQ(SQLExecDirect(stmt_, (SQLCHAR*)"DELETE FROM SAMPLES WHERE ID = 7 AND LONGV = 0", SQL_NTS),
              SQL_SUCCESS)
        << Diag(stmt_);
    SQLLEN count = -5;
    ASSERT_EQ(SQLRowCount(stmt_, &count), SQL_SUCCESS);
    EXPECT_EQ(count, 1);
}

// A NULL indicator sends NULL for that execution only: a statement prepared and bound once, run
// with SQL_NULL_DATA and then with the indicator giving the value, stores the bound value the
// second time.
TEST_F(LiveParams, NullIndicatorLeavesTheBindingForTheNextExecution) {
    const Row rows[] = {
        {"TEXTV", SQL_C_CHAR, SQL_VARCHAR, Chars("abc"), SQL_NTS, "= 'abc'"},
        {"LONGV", SQL_C_SLONG, SQL_INTEGER, Of<int32_t>(5), 0, "= 5"},
    };
    // Counted up before each execution: the first row writes 301 as NULL and 302 with its value,
    // the second row 303 and 304.
    SQLINTEGER id = 300;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.column);
        std::vector<uint8_t> value = r.value;
        SQLLEN indicator = SQL_NULL_DATA;
        ASSERT_NO_FATAL_FAILURE(BindIdAndValue(&id, r.c_type, r.sql_type, 12, value, &indicator));
        const std::string insert = std::string("INSERT INTO SAMPLES (ID, ") + r.column + ") VALUES (?, ?)";
        ASSERT_EQ(SQLPrepare(stmt_, (SQLCHAR*)insert.c_str(), SQL_NTS), SQL_SUCCESS) << Diag(stmt_);
        // The new id takes effect without another bind, as the bound address is read when the
        // statement is executed.
        ++id;
        ASSERT_EQ(SQLExecute(stmt_), SQL_SUCCESS) << Diag(stmt_);
        ++id;
        // Only the variable changes here. Binding again would hide the fault this test looks for,
        // a NULL that sticks to the prepared statement.
        indicator = r.indicator;
        ASSERT_EQ(SQLExecute(stmt_), SQL_SUCCESS) << Diag(stmt_);
        ASSERT_EQ(SQLFreeStmt(stmt_, SQL_RESET_PARAMS), SQL_SUCCESS);
        // The database keeps no NULL: the first row holds something other than the value, the
        // second the value.
        const std::pair<SQLINTEGER, std::string> checks[] = {
            {id - 1, std::string("NOT (") + r.column + " " + r.stored + ")"},
            {id, std::string(r.column) + " " + r.stored}};
        // The first pair is the NULL execution, id - 1, whose condition is negated; the second is
        // the execution with the value. Each DELETE must remove its own row, so a NULL that stored
        // abc or 5 would fail the first check.
        for (const auto& [row, condition] : checks) {
            const std::string check =
                "DELETE FROM SAMPLES WHERE ID = " + std::to_string(row) + " AND " + condition;
            ASSERT_EQ(SQLExecDirect(stmt_, (SQLCHAR*)check.c_str(), SQL_NTS), SQL_SUCCESS)
                << check << ": " << Diag(stmt_);
            SQLLEN count = -5;
            ASSERT_EQ(SQLRowCount(stmt_, &count), SQL_SUCCESS);
            EXPECT_EQ(count, 1) << check;
        }
    }
}

// One row of several columns, each from another C type, read back as the bytes the database holds.
struct Written {
    // The position in the row decides the column: SHORTV, LONGV, REALV, TEXTV in that order.
    SQLSMALLINT c_type;
    SQLSMALLINT sql_type;
    std::vector<uint8_t> value;
    SQLLEN indicator;
};

TEST_F(LiveParams, StoredBytesReadBackThroughTheClientLibrary) {
    // Some values change on their way into an 8-byte REALV: 0.1f is widened with its float error,
    // and 9007199254740993, which is 2 to the power 53 plus 1, has no exact double and becomes
    // 9007199254740992.
    const std::vector<Written> rows[] = {
        {{SQL_C_UTINYINT, SQL_SMALLINT, Of<uint8_t>(255), 0},
         {SQL_C_SBIGINT, SQL_INTEGER, Of<int64_t>(INT32_MIN), 0},
         {SQL_C_FLOAT, SQL_REAL, Of(0.1f), 0},
         {SQL_C_SLONG, SQL_VARCHAR, Of<int32_t>(-42), 0}},
        {{SQL_C_CHAR, SQL_SMALLINT, Chars("32767"), SQL_NTS},
         {SQL_C_BINARY, SQL_INTEGER, Of<int32_t>(123456), 4},
         {SQL_C_CHAR, SQL_DECIMAL, Chars("1e-300"), SQL_NTS},
         {SQL_C_TYPE_DATE, SQL_CHAR, Of(Date(2024, 2, 29)), 0}},
        {{SQL_C_BIT, SQL_BIT, Of<uint8_t>(1), 0},
         {SQL_C_DOUBLE, SQL_INTEGER, Of(-2.0), 0},
         {SQL_C_UBIGINT, SQL_BIGINT, Of<uint64_t>(9007199254740993u), 0},
         {SQL_C_FLOAT, SQL_CHAR, Of(0.05f), 0}},
    };
    SQLINTEGER id = 0;
    for (const auto& row : rows) {
        ++id;
        std::vector<std::vector<uint8_t>> values;
        std::vector<SQLLEN> indicators;
        // Both vectors are filled before any bind. A push_back may move the indicators to new
        // memory, which would leave an address bound earlier pointing at freed storage.
        for (const Written& w : row) {
            values.push_back(w.value);
            indicators.push_back(w.indicator);
        }
        ASSERT_NO_FATAL_FAILURE(BindId(&id));
        // The id is parameter 1, so index 0 binds parameter 2 and the four values end at parameter
        // 5.
        for (size_t i = 0; i < row.size(); ++i)
            ASSERT_EQ(SQLBindParameter(stmt_, static_cast<SQLUSMALLINT>(i + 2), SQL_PARAM_INPUT,
                                       row[i].c_type, row[i].sql_type, 12, 0, values[i].data(),
                                       static_cast<SQLLEN>(values[i].size()), &indicators[i]),
                      SQL_SUCCESS);
        ASSERT_EQ(
            SQLExecDirect(
                stmt_,
                (SQLCHAR*)"INSERT INTO SAMPLES (ID, SHORTV, LONGV, REALV, TEXTV) VALUES (?, ?, ?, ?, ?)",
                SQL_NTS),
            SQL_SUCCESS)
            << Diag(stmt_);
    }

    // ID I2 at 0, SHORTV I1 at 4, LONGV I2 at 6, REALV E4 at 10, TEXTV X12 at 18.
    vrex_test::RecordReader reader(db_.address() + "/VALS", "dbuser", "dbpass");
    ASSERT_EQ(reader.error(), "");
    // 30 is the length of a whole record: TEXTV starts at 18 and takes 12 bytes.
    auto records = reader.Read("SAMPLES", 30);
    ASSERT_EQ(reader.error(), "");
    ASSERT_EQ(records.size(), 3u);
    // Sorted by the ID at offset 0, so that the checks do not depend on the order in which the
    // records are read.
    std::sort(records.begin(), records.end(),
              [](const auto& a, const auto& b) { return vrex_test::I32At(a, 0) < vrex_test::I32At(b, 0); });
    const auto& r1 = records[0];
    EXPECT_EQ(vrex_test::I16At(r1, 4), 255);
    EXPECT_EQ(vrex_test::I32At(r1, 6), INT32_MIN);
    // The float is widened before comparing, because the stored double is about 0.1000000015 and
    // would not equal the literal 0.1.
    EXPECT_EQ(vrex_test::F64At(r1, 10), static_cast<double>(0.1f));
    EXPECT_EQ(vrex_test::TextAt(r1, 18, 12), "-42");
    const auto& r2 = records[1];
    EXPECT_EQ(vrex_test::I16At(r2, 4), 32767);
    // The number was sent as four raw bytes, so this shows that their order was kept.
    EXPECT_EQ(vrex_test::I32At(r2, 6), 123456);
    EXPECT_EQ(vrex_test::F64At(r2, 10), 1e-300);
    EXPECT_EQ(vrex_test::TextAt(r2, 18, 12), "2024-02-29");
    const auto& r3 = records[2];
    EXPECT_EQ(vrex_test::I16At(r3, 4), 1);
    EXPECT_EQ(vrex_test::I32At(r3, 6), -2);
    // One less than the number bound, which is the rounding to the nearest double.
    EXPECT_EQ(vrex_test::F64At(r3, 10), 9007199254740992.0);
    EXPECT_EQ(vrex_test::TextAt(r3, 18, 12), ".0500000");
}

} // namespace
