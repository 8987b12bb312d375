// Statements that write, through the driver manager against the live stack (session host, SQL
// engine, stand-in database server): prepared and direct INSERT, UPDATE and DELETE with bound
// parameters and data at execution, their row counts, and the records read back through the
// database client library; sequence errors as the driver manager and the driver itself answer
// them; two threads writing on two connections at once.
#include <gtest/gtest.h>
#include <sqlext.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "driver/support/live_stack.h"
#include "driver/support/odbc_fixture.h"
#include "driver/support/record_reader.h"

namespace {

// K I2 (4 bytes), NAME X12, QTY I1 (2), PRICE E4 (8): 26 bytes.
constexpr const char* kSchema = "item K I2\n"
                                "item NAME X12\n"
                                "item QTY I1\n"
                                "item PRICE E4\n"
                                "set VALS detail\n"
                                "  items K NAME QTY PRICE\n";
// The sum of the widths, 4 + 12 + 2 + 8. Stored() reads at the offsets that follow from it, 0, 4,
// 16 and 18, so a change to kSchema must change this constant and those offsets together.
constexpr size_t kRecord = 26;

// Prices compare exactly through the defaulted equality, which holds here because values such as
// 0.5, 3.25 and -1e10 have exact double forms. A value like 0.1 would match only if it came back
// bit for bit.
struct Row {
    int32_t k;
    std::string name;
    int16_t qty;
    double price;
    bool operator==(const Row&) const = default;
};

// Lets gtest print rows readably when two vectors differ; it must stay in the namespace of Row to
// be found by argument-dependent lookup.
std::ostream& operator<<(std::ostream& out, const Row& r) {
    return out << "{" << r.k << ", '" << r.name << "', " << r.qty << ", " << r.price << "}";
}

// The ODBC calls take non-const text even for input, hence the const_cast. Use it only for
// arguments that the call reads, since the tests pass string literals.
SQLCHAR* Sql(const char* text) {
    return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text));
}

// Members are destroyed in reverse order, so dm_ with its ODBC handles goes before live_, the
// stack those handles talk to. Keep that declaration order.
class LiveWrite : public ::testing::Test {
  protected:
    // Opens the environment only. Each test asks Connect() for as many connections as it needs, or
    // loads the driver itself.
    void SetUp() override {
        ASSERT_TRUE(live_.Start("Vals", kSchema, "EnableWrite = full\n"));
        ASSERT_TRUE(dm_.OpenEnvironment());
    }
    // A logged-in connection with one statement.
    SQLHSTMT Connect() {
        // The checks here are EXPECT because gtest's ASSERT macros return from a void function
        // only. After a failure the caller still gets a handle, possibly a null one, and its next
        // call fails too.
        SQLHDBC dbc = SQL_NULL_HDBC;
        EXPECT_EQ(dm_.AddConnection(&dbc), SQL_SUCCESS);
        EXPECT_TRUE(vrex_test::connected(dbc, live_.Connect(dbc)));
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_SUCCESS);
        return stmt;
    }
    // Reads the records without going through ODBC, so a conversion error in the driver cannot
    // cancel itself out on the way back.
    std::vector<Row> Stored() {
        vrex_test::RecordReader reader(live_.db_address() + "/VALS", "dbuser", "dbpass");
        EXPECT_EQ(reader.error(), "");
        std::vector<Row> rows;
        for (const auto& r : reader.Read("VALS", kRecord))
            rows.push_back({vrex_test::I32At(r, 0), vrex_test::TextAt(r, 4, 12), vrex_test::I16At(r, 16),
                            vrex_test::F64At(r, 18)});
        EXPECT_EQ(reader.error(), "");
        // The order of reading is not relied on, so expected vectors must be listed by ascending
        // K, and K must be unique for a stable comparison.
        std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.k < b.k; });
        return rows;
    }

    vrex_test::LiveStack live_{"valsdb"};
    vrex_test::DmHandles dm_;
};

SQLLEN RowCount(SQLHSTMT stmt) {
    // A start value that no row count takes: if the call succeeds but leaves n alone, the caller's
    // comparison with 1 shows -7.
    SQLLEN n = -7;
    EXPECT_EQ(SQLRowCount(stmt, &n), SQL_SUCCESS);
    return n;
}

// Streamed after an assertion, this runs only when the assertion fails, so passing calls do not
// fetch diagnostics.
std::string Diag(SQLHSTMT stmt) {
    const auto d = vrex_test::first_diag(SQL_HANDLE_STMT, stmt);
    return d.sqlstate + " " + d.message;
}

// Three rows go in, then K 1 is deleted, K 2 gets QTY 42 and K 3 gets QTY 7. The stored records
// are compared once at the end, so they also show that the refused insert left no trace.
TEST_F(LiveWrite, InsertUpdateDeleteWithCountsAndStoredValues) {
    SQLHSTMT stmt = Connect();
    ASSERT_EQ(SQLPrepare(stmt, Sql("INSERT INTO VALS (K, NAME, QTY, PRICE) VALUES (?, ?, ?, ?)"), SQL_NTS),
              SQL_SUCCESS)
        << Diag(stmt);
    // The server counts the markers; an unbound one is described as text.
    SQLSMALLINT markers = 0, type = 0;
    SQLULEN size = 0;
    EXPECT_EQ(SQLNumParams(stmt, &markers), SQL_SUCCESS);
    EXPECT_EQ(markers, 4);
    EXPECT_EQ(SQLDescribeParam(stmt, 4, &type, &size, nullptr, nullptr), SQL_SUCCESS);
    EXPECT_EQ(type, SQL_CHAR);
    EXPECT_EQ(size, 254u);
    // The statement has four markers, so number 5 is out of range and gives 07009, invalid
    // descriptor index.
    EXPECT_EQ(SQLDescribeParam(stmt, 5, &type, &size, nullptr, nullptr), SQL_ERROR);
    EXPECT_EQ(vrex_test::first_diag(SQL_HANDLE_STMT, stmt).sqlstate, "07009");
    SQLINTEGER k = 0;
    char name[16] = {};
    SQLSMALLINT qty = 0;
    double price = 0;
    SQLLEN nts = SQL_NTS;
    // Bound parameters are read through their addresses at each SQLExecute. Binding once is
    // therefore enough, the loop below only assigns new values, and the variables must outlive the
    // last execution.
    ASSERT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 10, 0, &k, 0, nullptr),
              SQL_SUCCESS);
    ASSERT_EQ(
        SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 12, 0, name, sizeof name, &nts),
        SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(stmt, 3, SQL_PARAM_INPUT, SQL_C_SSHORT, SQL_SMALLINT, 5, 0, &qty, 0, nullptr),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(stmt, 4, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 15, 0, &price, 0, nullptr),
              SQL_SUCCESS);
    // QTY covers both ends of a 16-bit integer, -32768 and 32767, as well as zero.
    const Row inserted[] = {{1, "one", -32768, 0.5}, {2, "two", 32767, -1e10}, {3, "three", 0, 3.25}};
    for (const Row& r : inserted) {
        k = r.k;
        std::snprintf(name, sizeof name, "%s", r.name.c_str());
        qty = r.qty;
        price = r.price;
        ASSERT_EQ(SQLExecute(stmt), SQL_SUCCESS) << Diag(stmt);
        EXPECT_EQ(RowCount(stmt), 1);
    }

    // Direct statements, a text converted into SMALLINT on the way.
    ASSERT_EQ(SQLFreeStmt(stmt, SQL_RESET_PARAMS), SQL_SUCCESS);
    // The buffer length of 0 in the binding does no harm for input: the indicator nts says that
    // the text ends at its terminator.
    char qty_text[] = "42";
    SQLINTEGER which = 2;
    ASSERT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_SMALLINT, 5, 0, qty_text, 0, &nts),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 10, 0, &which, 0, nullptr),
              SQL_SUCCESS);
    ASSERT_EQ(SQLExecDirect(stmt, Sql("UPDATE VALS SET QTY = ? WHERE K = ?"), SQL_NTS), SQL_SUCCESS)
        << Diag(stmt);
    EXPECT_EQ(RowCount(stmt), 1);
    // Drops the two bindings, because the next statements carry their values as literals and have
    // no markers.
    ASSERT_EQ(SQLFreeStmt(stmt, SQL_RESET_PARAMS), SQL_SUCCESS);
    ASSERT_EQ(SQLExecDirect(stmt, Sql("UPDATE VALS SET QTY = 7 WHERE K = 3"), SQL_NTS), SQL_SUCCESS)
        << Diag(stmt);
    EXPECT_EQ(RowCount(stmt), 1);
    ASSERT_EQ(SQLExecDirect(stmt, Sql("DELETE FROM VALS WHERE K = 1"), SQL_NTS), SQL_SUCCESS) << Diag(stmt);
    EXPECT_EQ(RowCount(stmt), 1);

    // A refused value writes nothing.
    char bad[] = "12x";
    ASSERT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_INTEGER, 10, 0, bad, 0, &nts),
              SQL_SUCCESS);
    EXPECT_EQ(SQLExecDirect(stmt, Sql("INSERT INTO VALS (K) VALUES (?)"), SQL_NTS), SQL_ERROR);
    const auto d = vrex_test::first_diag(SQL_HANDLE_STMT, stmt);
    EXPECT_EQ(d.sqlstate, "22018");
    EXPECT_EQ(d.native, 1027);
    EXPECT_NE(d.message.find("character data is non-numeric"), std::string::npos) << d.message;

    const std::vector<Row> expected = {{2, "two", 42, -1e10}, {3, "three", 7, 3.25}};
    EXPECT_EQ(Stored(), expected);
}

TEST_F(LiveWrite, DataAtExecutionInPieces) {
    SQLHSTMT stmt = Connect();
    SQLINTEGER k = 5, qty_slot = 0;
    char name_slot[4] = {};
    // The macro encodes the announced length as -100 - 7 = -107. The 7 is the total of the pieces
    // sent later, 2 + 3 + 2 characters.
    SQLLEN at_exec = SQL_DATA_AT_EXEC, len_at_exec = SQL_LEN_DATA_AT_EXEC(7);
    ASSERT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 10, 0, &k, 0, nullptr),
              SQL_SUCCESS);
    // With data at execution the pointer serves as a token that SQLParamData hands back, not as a
    // source of data, so four bytes suffice for a name of seven characters.
    ASSERT_EQ(SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 12, 0, name_slot, 0,
                               &len_at_exec),
              SQL_SUCCESS);
    ASSERT_EQ(
        SQLBindParameter(stmt, 3, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_SMALLINT, 5, 0, &qty_slot, 0, &at_exec),
        SQL_SUCCESS);
    // The driver manager refuses data before the execution asked for it.
    EXPECT_EQ(SQLPutData(stmt, Sql("x"), 1), SQL_ERROR);
    EXPECT_EQ(vrex_test::first_diag(SQL_HANDLE_STMT, stmt).sqlstate, "HY010");

    ASSERT_EQ(SQLExecDirect(stmt, Sql("INSERT INTO VALS (K, NAME, QTY) VALUES (?, ?, ?)"), SQL_NTS),
              SQL_NEED_DATA)
        << Diag(stmt);
    SQLPOINTER token = nullptr;
    // The first SQLParamData names the first waiting parameter. Each later call closes the current
    // one and either names the next or, when none is left, completes the statement.
    ASSERT_EQ(SQLParamData(stmt, &token), SQL_NEED_DATA);
    EXPECT_EQ(token, name_slot);
    for (const char* piece : {"ab", "cde", "fg"})
        ASSERT_EQ(SQLPutData(stmt, Sql(piece), SQL_NTS), SQL_SUCCESS) << Diag(stmt);
    ASSERT_EQ(SQLParamData(stmt, &token), SQL_NEED_DATA);
    EXPECT_EQ(token, &qty_slot);
    SQLINTEGER qty = 12;
    // The length of 0 is ignored for a fixed-size C type such as SQL_C_SLONG; the type alone gives
    // the four bytes.
    ASSERT_EQ(SQLPutData(stmt, &qty, 0), SQL_SUCCESS);
    qty = 999; // copied by the driver when it was put
    ASSERT_EQ(SQLParamData(stmt, &token), SQL_SUCCESS) << Diag(stmt);
    EXPECT_EQ(RowCount(stmt), 1);

    // Cancelled in the middle: nothing is written.
    k = 6;
    ASSERT_EQ(SQLExecDirect(stmt, Sql("INSERT INTO VALS (K, NAME, QTY) VALUES (?, ?, ?)"), SQL_NTS),
              SQL_NEED_DATA);
    ASSERT_EQ(SQLParamData(stmt, &token), SQL_NEED_DATA);
    ASSERT_EQ(SQLPutData(stmt, Sql("zz"), 2), SQL_SUCCESS);
    EXPECT_EQ(SQLCancel(stmt), SQL_SUCCESS);

    // PRICE is not in the column list of the INSERT and reads back as 0. A row with K 6 here would
    // mean that the cancelled statement had been written.
    const std::vector<Row> expected = {{5, "abcdefg", 12, 0}};
    EXPECT_EQ(Stored(), expected);
}

// The driver's own sequence answers, which the driver manager would give before calling it.
TEST_F(LiveWrite, SequenceErrorsOfTheDriverLoadedDirectly) {
    vrex_test::DriverLibrary lib;
    ASSERT_TRUE(lib.loaded());
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    ASSERT_EQ(lib.AllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_SUCCESS);
    ASSERT_EQ(lib.AllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
    // A statement needs a connected handle, so this fails with 08003, and the error is fetched
    // from the connection because no statement exists yet.
    EXPECT_EQ(lib.AllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_ERROR) << "not logged in";
    vrex_test::DiagText d;
    ASSERT_EQ(lib.Error(env, dbc, SQL_NULL_HSTMT, d), SQL_SUCCESS);
    EXPECT_EQ(d.sqlstate, "08003");
    auto connect = lib.fn<decltype(SQLConnect)>("SQLConnect");
    ASSERT_EQ(connect(dbc, Sql(live_.dsn().c_str()), SQL_NTS, Sql("fred"), SQL_NTS, Sql("fredpw"), SQL_NTS),
              SQL_SUCCESS);
    ASSERT_EQ(lib.AllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_SUCCESS);
    auto bind = lib.fn<decltype(SQLBindParameter)>("SQLBindParameter");
    auto exec = lib.fn<decltype(SQLExecDirect)>("SQLExecDirect");
    auto param_data = lib.fn<decltype(SQLParamData)>("SQLParamData");
    auto put_data = lib.fn<decltype(SQLPutData)>("SQLPutData");
    SQLPOINTER token = nullptr;
    EXPECT_EQ(param_data(stmt, &token), SQL_ERROR);
    ASSERT_EQ(lib.Error(env, dbc, stmt, d), SQL_SUCCESS);
    EXPECT_EQ(d.sqlstate, "HY010");
    EXPECT_NE(d.message.find("function sequence error"), std::string::npos) << d.message;

    SQLINTEGER k = 8;
    char name[4];
    SQLLEN at_exec = SQL_DATA_AT_EXEC;
    ASSERT_EQ(bind(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 10, 0, &k, 0, nullptr), SQL_SUCCESS);
    ASSERT_EQ(bind(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 12, 0, name, 0, &at_exec), SQL_SUCCESS);
    ASSERT_EQ(exec(stmt, Sql("INSERT INTO VALS (K, NAME) VALUES (?, ?)"), SQL_NTS), SQL_NEED_DATA);
    // No parameter has been chosen by SQLParamData yet, so the data has nowhere to go. The refusal
    // leaves the execution pending: the calls below carry on and finish it.
    EXPECT_EQ(put_data(stmt, Sql("early"), SQL_NTS), SQL_ERROR);
    ASSERT_EQ(lib.Error(env, dbc, stmt, d), SQL_SUCCESS);
    EXPECT_EQ(d.sqlstate, "HY010");
    EXPECT_NE(d.message.find("SQLPutData called in wrong context"), std::string::npos) << d.message;
    ASSERT_EQ(param_data(stmt, &token), SQL_NEED_DATA);
    EXPECT_EQ(token, name);
    ASSERT_EQ(put_data(stmt, Sql("dee"), SQL_NTS), SQL_SUCCESS);
    EXPECT_EQ(param_data(stmt, &token), SQL_SUCCESS);
    EXPECT_EQ(param_data(stmt, &token), SQL_ERROR) << "the execution is over";
    // Release runs from child to parent: statement, disconnect, connection, environment. ODBC
    // refuses to free a connection handle that is still connected.
    EXPECT_EQ(lib.FreeHandle(SQL_HANDLE_STMT, stmt), SQL_SUCCESS);
    auto disconnect = lib.fn<decltype(SQLDisconnect)>("SQLDisconnect");
    EXPECT_EQ(disconnect(dbc), SQL_SUCCESS);
    EXPECT_EQ(lib.FreeHandle(SQL_HANDLE_DBC, dbc), SQL_SUCCESS);
    EXPECT_EQ(lib.FreeHandle(SQL_HANDLE_ENV, env), SQL_SUCCESS);
}

TEST_F(LiveWrite, TwoThreadsOnTwoConnections) {
    constexpr int kRows = 15;
    SQLHSTMT stmts[2] = {Connect(), Connect()};
    // One vector per thread, so no lock is needed. The values -100 for a failed setup and -200 for
    // a wrong row count keep apart from real return codes.
    std::vector<SQLRETURN> failures[2];
    auto work = [&](int t) {
        SQLHSTMT stmt = stmts[t];
        SQLINTEGER k = 0;
        SQLLEN nts = SQL_NTS;
        char name[] = "thread";
        if (SQLPrepare(stmt, Sql("INSERT INTO VALS (K, NAME) VALUES (?, ?)"), SQL_NTS) != SQL_SUCCESS ||
            SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 10, 0, &k, 0, nullptr) !=
                SQL_SUCCESS ||
            SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 12, 0, name, 0, &nts) !=
                SQL_SUCCESS) {
            failures[t].push_back(-100);
            return;
        }
        for (int i = 0; i < kRows; ++i) {
            // Thread 0 writes keys 0 to 14 and thread 1 writes 100 to 114. The ranges stay apart
            // as long as kRows is at most 100.
            k = t * 100 + i;
            if (const SQLRETURN rc = SQLExecute(stmt); rc != SQL_SUCCESS)
                failures[t].push_back(rc);
            SQLLEN n = 0;
            if (SQLRowCount(stmt, &n) != SQL_SUCCESS || n != 1)
                failures[t].push_back(-200);
        }
    };
    std::thread a(work, 0), b(work, 1);
    // Both joins must come before failures and the diagnostics are read, as the threads use these
    // locals by reference.
    a.join();
    b.join();
    EXPECT_TRUE(failures[0].empty()) << Diag(stmts[0]);
    EXPECT_TRUE(failures[1].empty()) << Diag(stmts[1]);
    const std::vector<Row> stored = Stored();
    // Fatal on purpose, since the loop below indexes up to 2 * kRows - 1. Sorting by K puts the
    // rows of thread 0 in the first half.
    ASSERT_EQ(stored.size(), 2u * kRows);
    for (int i = 0; i < kRows; ++i) {
        EXPECT_EQ(stored[i].k, i);
        EXPECT_EQ(stored[kRows + i].k, 100 + i);
        EXPECT_EQ(stored[i].name, "thread");
    }
}

} // namespace
