// One application's statement work through the driver manager against the real vrexodbcd, with
// the ODBC 3 and the ODBC 2 library: a parameter bound with its own length, rows fetched into
// bound columns and a long value read in pieces, a server refusal and a driver refusal with their
// diagnostics, then the disconnect. The lengths and indicators the driver writes are as wide as
// the application's SQLLEN and SQLULEN and no wider (a 32-bit application's variables have four
// bytes), and the driver names itself by its word size.
#include <gtest/gtest.h>

#if defined(VREX_DRIVER_PATH)

#include <sqlext.h>

#include <cstring>
#include <string>

#include "driver/support/odbc_fixture.h"
#include "e2e/odbc_server.h"

namespace {

SQLCHAR* Sql(const char* text) {
    return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text));
}

// A length variable of the application with the bytes after it, to see how much the driver wrote.
template <class T> struct Guarded {
    Guarded() { std::memset(this, 0xA5, sizeof *this); }
    bool guard_intact() const {
        for (unsigned char b : guard)
            if (b != 0xA5)
                return false;
        return true;
    }
    T value;
    unsigned char guard[8];
};

// The application's ODBC version and the driver library it reaches: the ODBC 3 library by its
// registered name, the ODBC 2 library by its path. The driver manager gives an application the
// SQLSTATEs of its own version.
struct Level {
    const char* name;
    SQLINTEGER odbc_version;
    std::string driver;
    const char* driver_name_64;
    const char* driver_name_32;
    const char* bad_column_state;
};

const Level kLevels[] = {
    {"Odbc3", SQL_OV_ODBC3, vrex_test::kTestDriverName, "vrex3o64.dll", "vrex3o32.dll", "07009"},
    {"Odbc2", SQL_OV_ODBC2, VREX_DRIVER2_PATH, "vrexo64.dll", "vrexo32.dll", "S1002"},
};

class DriverStatement : public ::testing::TestWithParam<Level> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server_.start());
        ASSERT_TRUE(dm_.Open(GetParam().odbc_version));
        // The driver named by the string: no ODBC.INI section is read.
        ASSERT_TRUE(vrex_test::driver_connect(dm_.dbc, server_.connect_string(GetParam().driver)));
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dm_.dbc, &stmt_), SQL_SUCCESS);
    }
    void TearDown() override {
        if (stmt_ != SQL_NULL_HSTMT)
            SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
    }
    std::string StmtDiag() const { return vrex_test::first_diag(SQL_HANDLE_STMT, stmt_).message; }

    vrex_test::OdbcSetup setup_;
    vrex_test::OdbcServer server_;
    vrex_test::DmHandles dm_;
    SQLHSTMT stmt_ = SQL_NULL_HSTMT;
};

TEST_P(DriverStatement, ParametersBoundAndPiecewiseFetchDiagnosticsAndDisconnect) {
    char name[16] = {0};
    SQLSMALLINT name_length = 0;
    ASSERT_EQ(SQLGetInfo(dm_.dbc, SQL_DRIVER_NAME, name, sizeof name, &name_length), SQL_SUCCESS);
    EXPECT_STREQ(name, sizeof(void*) == 8 ? GetParam().driver_name_64 : GetParam().driver_name_32);

    // The parameter's length is read as the application's SQLLEN, not with the bytes after it:
    // "hingeX" with length 5 is "hinge".
    char wanted[] = "hingeX";
    Guarded<SQLLEN> wanted_length;
    wanted_length.value = 5;
    ASSERT_EQ(SQLPrepare(stmt_, Sql("SELECT ID, QTY, NAME FROM ITEMS WHERE NAME = ? OR QTY > 99 ORDER BY ID"),
                         SQL_NTS),
              SQL_SUCCESS)
        << StmtDiag();
    ASSERT_EQ(SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 20, 0, wanted, sizeof wanted,
                               &wanted_length.value),
              SQL_SUCCESS);
    ASSERT_EQ(SQLExecute(stmt_), SQL_SUCCESS) << StmtDiag();

    Guarded<SQLULEN> size;
    SQLSMALLINT type = 0, digits = 0, nullable = 0;
    ASSERT_EQ(SQLDescribeCol(stmt_, 3, nullptr, 0, nullptr, &type, &size.value, &digits, &nullable),
              SQL_SUCCESS);
    EXPECT_EQ(type, SQL_VARCHAR);
    EXPECT_EQ(size.value, 20u);
    EXPECT_TRUE(size.guard_intact());

    SQLINTEGER id = 0, qty = 0;
    Guarded<SQLLEN> id_ind, qty_ind;
    ASSERT_EQ(SQLBindCol(stmt_, 1, SQL_C_SLONG, &id, 0, &id_ind.value), SQL_SUCCESS);
    ASSERT_EQ(SQLBindCol(stmt_, 2, SQL_C_SLONG, &qty, 0, &qty_ind.value), SQL_SUCCESS);
    struct Row {
        SQLINTEGER id;
        SQLINTEGER qty;
        std::string name;
    };
    // Of the fixture's five items: bolt and nut by their quantities, hinge by the parameter.
    const Row rows[] = {{1, 100, "bolt"}, {2, 250, "nut"}, {4, 12, "hinge"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(SQLFetch(stmt_), SQL_SUCCESS) << StmtDiag();
        EXPECT_EQ(id, row.id);
        EXPECT_EQ(qty, row.qty);
        for (const auto* ind : {&id_ind, &qty_ind}) {
            EXPECT_EQ(ind->value, static_cast<SQLLEN>(sizeof(SQLINTEGER)));
            EXPECT_TRUE(ind->guard_intact());
        }

        // The unbound name in pieces of three characters and a terminator; each call tells what
        // was left before it.
        std::string name;
        char piece[4];
        Guarded<SQLLEN> left;
        SQLLEN whole = -1;
        SQLRETURN rc;
        for (;;) {
            rc = SQLGetData(stmt_, 3, SQL_C_CHAR, piece, sizeof piece, &left.value);
            if (whole < 0)
                whole = left.value;
            EXPECT_EQ(left.value, whole - static_cast<SQLLEN>(name.size()));
            EXPECT_TRUE(left.guard_intact());
            if (rc != SQL_SUCCESS_WITH_INFO)
                break;
            EXPECT_EQ(vrex_test::first_diag(SQL_HANDLE_STMT, stmt_).sqlstate, "01004");
            name += piece;
        }
        ASSERT_EQ(rc, SQL_SUCCESS) << StmtDiag();
        name += piece;
        EXPECT_EQ(name, row.name);
        EXPECT_EQ(SQLGetData(stmt_, 3, SQL_C_CHAR, piece, sizeof piece, &left.value), SQL_NO_DATA);
    }
    // A refusal of the driver: a column past the result's.
    char none[4];
    Guarded<SQLLEN> none_ind;
    EXPECT_EQ(SQLGetData(stmt_, 9, SQL_C_CHAR, none, sizeof none, &none_ind.value), SQL_ERROR);
    EXPECT_EQ(vrex_test::first_diag(SQL_HANDLE_STMT, stmt_).sqlstate, GetParam().bad_column_state)
        << StmtDiag();
    EXPECT_TRUE(none_ind.guard_intact());
    EXPECT_EQ(SQLFetch(stmt_), SQL_NO_DATA);

    // A refusal of the server, in the server's own words.
    ASSERT_EQ(SQLFreeStmt(stmt_, SQL_CLOSE), SQL_SUCCESS);
    ASSERT_EQ(SQLExecDirect(stmt_, Sql("SELECT NOPE FROM ITEMS"), SQL_NTS), SQL_ERROR);
    const vrex_test::DiagText refused = vrex_test::first_diag(SQL_HANDLE_STMT, stmt_);
    EXPECT_NE(refused.message.find("[Vrex ODBC Server]"), std::string::npos) << refused.message;

    ASSERT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, stmt_), SQL_SUCCESS);
    stmt_ = SQL_NULL_HSTMT;
    EXPECT_EQ(SQLDisconnect(dm_.dbc), SQL_SUCCESS) << vrex_test::first_diag(SQL_HANDLE_DBC, dm_.dbc).message;
}

INSTANTIATE_TEST_SUITE_P(Levels, DriverStatement, ::testing::ValuesIn(kLevels),
                         [](const ::testing::TestParamInfo<Level>& info) { return info.param.name; });

} // namespace

#endif
