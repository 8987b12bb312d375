// Sessions on databases that offer no transactions, against the real vrexodbcd and the stand-in
// database server started without and with its transaction capability, through the driver manager
// (the ODBC 3 and the ODBC 2 library) and through the wire client: without it SQL_TXN_CAPABLE is
// SQL_TC_NONE, autocommit off and BEGIN WORK are refused and autocommit work runs as ever; with it
// a rollback undoes the change. A data source of two databases, one of each kind: a change to the
// one without transactions is refused inside a transaction, and the rollback undoes the other's.
#include <gtest/gtest.h>

#if defined(VREX_DRIVER_PATH)

#include <sys/wait.h>

#include <sqlext.h>

#include <string>
#include <tuple>
#include <vector>

#include "driver/support/odbc_fixture.h"
#include "e2e/odbc_server.h"
#include "e2e/session_helpers.h"

namespace {

SQLCHAR* Sql(const std::string& text) {
    return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str()));
}

// The stand-in's logons, scans and full-text words, without transactions (a later setting of the
// same name replaces the fixture's).
const std::vector<std::string> kNoTransactions = {"--capabilities", "0x4018"};
const char kRefusal[] = "Database SHOP offers no transactions";

// The application's ODBC version, the library it reaches (the ODBC 3 library by its registered
// name, the ODBC 2 library by its path) and the state of an optional feature not implemented.
struct TxLevel {
    const char* name;
    SQLINTEGER odbc_version;
    std::string driver;
    const char* not_implemented;
};

const TxLevel kTxLevels[] = {
    {"Odbc3", SQL_OV_ODBC3, vrex_test::kTestDriverName, "HYC00"},
    {"Odbc2", SQL_OV_ODBC2, VREX_DRIVER2_PATH, "S1C00"},
};

// Statements and counts on one logged-in connection through the driver manager.
class DmSession {
  public:
    explicit DmSession(SQLHDBC dbc) : dbc_(dbc) {}
    // Executes sql on a new statement; its first diagnostic stays in last().
    SQLRETURN Run(const std::string& sql) {
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        if (SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt) != SQL_SUCCESS)
            return SQL_INVALID_HANDLE;
        const SQLRETURN rc = SQLExecDirect(stmt, Sql(sql), SQL_NTS);
        last_ = vrex_test::first_diag(SQL_HANDLE_STMT, stmt);
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        return rc;
    }
    // The one number a query answers; -1 when it fails.
    long Number(const std::string& sql) {
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        SQLINTEGER n = -1;
        if (SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt) != SQL_SUCCESS)
            return -1;
        if (SQLExecDirect(stmt, Sql(sql), SQL_NTS) != SQL_SUCCESS || SQLFetch(stmt) != SQL_SUCCESS ||
            SQLGetData(stmt, 1, SQL_C_SLONG, &n, 0, nullptr) != SQL_SUCCESS)
            n = -1;
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        return n;
    }
    long Items(int id) { return Number("SELECT COUNT(*) FROM ITEMS WHERE ID = " + std::to_string(id)); }
    SQLUSMALLINT TxnCapable() {
        SQLUSMALLINT capable = 99;
        EXPECT_EQ(SQLGetInfo(dbc_, SQL_TXN_CAPABLE, &capable, sizeof capable, nullptr), SQL_SUCCESS)
            << vrex_test::first_diag(SQL_HANDLE_DBC, dbc_).message;
        return capable;
    }
    // The transaction answers beside SQL_TXN_CAPABLE: the default isolation level, the levels
    // offered, and whether transactions may be active on several connections.
    SQLUINTEGER InfoMask(SQLUSMALLINT type) {
        SQLUINTEGER mask = 99;
        EXPECT_EQ(SQLGetInfo(dbc_, type, &mask, sizeof mask, nullptr), SQL_SUCCESS);
        return mask;
    }
    std::string MultipleActiveTxn() {
        char text[8] = {};
        EXPECT_EQ(SQLGetInfo(dbc_, SQL_MULTIPLE_ACTIVE_TXN, text, sizeof text, nullptr), SQL_SUCCESS);
        return text;
    }
    SQLRETURN Autocommit(SQLULEN mode) {
        return SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(mode), 0);
    }
    SQLUINTEGER AutocommitMode() {
        SQLUINTEGER mode = 99;
        EXPECT_EQ(SQLGetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, &mode, sizeof mode, nullptr), SQL_SUCCESS);
        return mode;
    }
    const vrex_test::DiagText& last() const { return last_; }

  private:
    SQLHDBC dbc_;
    vrex_test::DiagText last_;
};

std::string Insert(int id) {
    return "INSERT INTO ITEMS (ID, NAME, QTY) VALUES (" + std::to_string(id) + ", 'tx', 1)";
}

class DriverTransactions : public ::testing::TestWithParam<std::tuple<TxLevel, bool>> {
  protected:
    void SetUp() override {
        const TxLevel& level = std::get<0>(GetParam());
        ASSERT_TRUE(server_.start("", {}, "", Transactions() ? std::vector<std::string>{} : kNoTransactions));
        ASSERT_TRUE(dm_.Open(level.odbc_version));
        ASSERT_TRUE(vrex_test::driver_connect(dm_.dbc, server_.connect_string(level.driver)));
    }
    bool Transactions() const { return std::get<1>(GetParam()); }

    vrex_test::OdbcSetup setup_;
    vrex_test::OdbcServer server_;
    vrex_test::DmHandles dm_;
};

TEST_P(DriverTransactions, TheSessionSaysWhetherARollbackUndoesAChange) {
    DmSession s(dm_.dbc);
    EXPECT_EQ(s.TxnCapable(), Transactions() ? SQL_TC_DML : SQL_TC_NONE);
    const SQLUINTEGER level = Transactions() ? SQL_TXN_READ_COMMITTED : 0;
    EXPECT_EQ(s.InfoMask(SQL_DEFAULT_TXN_ISOLATION), level);
    EXPECT_EQ(s.InfoMask(SQL_TXN_ISOLATION_OPTION), level);
    EXPECT_EQ(s.MultipleActiveTxn(), Transactions() ? "Y" : "N");
    // An isolation level is taken only where there are transactions to isolate.
    const SQLRETURN isolation = SQLSetConnectAttr(dm_.dbc, SQL_ATTR_TXN_ISOLATION,
                                                  reinterpret_cast<SQLPOINTER>(SQL_TXN_READ_COMMITTED), 0);
    EXPECT_EQ(isolation, Transactions() ? SQL_SUCCESS : SQL_ERROR);
    if (!Transactions()) {
        EXPECT_EQ(vrex_test::first_diag(SQL_HANDLE_DBC, dm_.dbc).sqlstate,
                  std::get<0>(GetParam()).not_implemented);
    }
    // Work in autocommit runs either way, each change committed on its own.
    ASSERT_EQ(s.Run(Insert(90)), SQL_SUCCESS) << s.last().message;
    EXPECT_EQ(s.Items(90), 1);

    const SQLRETURN off = s.Autocommit(SQL_AUTOCOMMIT_OFF);
    if (!Transactions()) {
        EXPECT_EQ(off, SQL_ERROR);
        const vrex_test::DiagText d = vrex_test::first_diag(SQL_HANDLE_DBC, dm_.dbc);
        EXPECT_EQ(d.sqlstate, std::get<0>(GetParam()).not_implemented) << d.message;
        EXPECT_NE(d.message.find(kRefusal), std::string::npos) << d.message;
        EXPECT_NE(d.message.find("connect with autocommit on"), std::string::npos) << d.message;
        EXPECT_EQ(s.AutocommitMode(), static_cast<SQLUINTEGER>(SQL_AUTOCOMMIT_ON));
        EXPECT_EQ(s.Run("BEGIN WORK"), SQL_ERROR);
        EXPECT_NE(s.last().message.find(kRefusal), std::string::npos) << s.last().message;
        ASSERT_EQ(s.Run(Insert(91)), SQL_SUCCESS) << s.last().message;
        EXPECT_EQ(s.Items(91), 1);
        return;
    }
    ASSERT_EQ(off, SQL_SUCCESS) << vrex_test::first_diag(SQL_HANDLE_DBC, dm_.dbc).message;
    ASSERT_EQ(s.Run(Insert(91)), SQL_SUCCESS) << s.last().message;
    EXPECT_EQ(s.Items(91), 1);
    ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, dm_.dbc, SQL_ROLLBACK), SQL_SUCCESS);
    EXPECT_EQ(s.Items(91), 0);
    ASSERT_EQ(s.Run("BEGIN WORK"), SQL_SUCCESS) << s.last().message;
    ASSERT_EQ(s.Run(Insert(92)), SQL_SUCCESS) << s.last().message;
    ASSERT_EQ(s.Run("ROLLBACK WORK"), SQL_SUCCESS) << s.last().message;
    EXPECT_EQ(s.Items(92), 0);
    EXPECT_EQ(s.Items(90), 1);
}

INSTANTIATE_TEST_SUITE_P(Levels, DriverTransactions,
                         ::testing::Combine(::testing::ValuesIn(kTxLevels), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<TxLevel, bool>>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "WithTransactions" : "WithoutTransactions");
                         });

// An ODBC 3 application may switch autocommit off before the login: the login goes through, with a
// warning after the server's reason, and the session commits each statement.
TEST(DriverTransactionsBeforeLogin, AutocommitOffIsDroppedWithAWarning) {
    vrex_test::OdbcSetup setup;
    vrex_test::OdbcServer server;
    ASSERT_TRUE(server.start("", {}, "", kNoTransactions));
    vrex_test::DmHandles dm;
    ASSERT_TRUE(dm.Open());
    DmSession s(dm.dbc);
    ASSERT_EQ(s.Autocommit(SQL_AUTOCOMMIT_OFF), SQL_SUCCESS);
    const std::string text = server.connect_string(vrex_test::kTestDriverName);
    SQLCHAR out[512];
    SQLSMALLINT out_length = 0;
    EXPECT_EQ(SQLDriverConnect(dm.dbc, nullptr, Sql(text), SQL_NTS, out, sizeof out, &out_length,
                               SQL_DRIVER_NOPROMPT),
              SQL_SUCCESS_WITH_INFO);
    std::vector<std::string> states, texts;
    SQLCHAR state[6] = {0};
    SQLCHAR message[512] = {0};
    SQLINTEGER native = 0;
    for (SQLSMALLINT i = 1; SQL_SUCCEEDED(
             SQLGetDiagRec(SQL_HANDLE_DBC, dm.dbc, i, state, &native, message, sizeof message, nullptr));
         ++i) {
        states.emplace_back(reinterpret_cast<char*>(state));
        texts.emplace_back(reinterpret_cast<char*>(message));
    }
    // The driver manager gives the error's class before the warning's.
    EXPECT_EQ(states, (std::vector<std::string>{"HYC00", "01S02"}));
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_NE(texts[0].find(kRefusal), std::string::npos) << texts[0];
    EXPECT_EQ(s.AutocommitMode(), static_cast<SQLUINTEGER>(SQL_AUTOCOMMIT_ON));
    ASSERT_EQ(s.Run(Insert(94)), SQL_SUCCESS) << s.last().message;
    EXPECT_EQ(s.Items(94), 1);
}

class WireTransactions : public ::testing::TestWithParam<bool> {};

TEST_P(WireTransactions, TheWireClientGetsTheSameAnswers) {
    const bool transactions = GetParam();
    vrex_test::OdbcServer server;
    ASSERT_TRUE(server.start("", {}, "", transactions ? std::vector<std::string>{} : kNoTransactions));
    wire::Session s;
    ASSERT_TRUE(vrex_test::login(s, server.address(), "fred", "fredpw"));
    const std::string count = "SELECT COUNT(*) FROM items WHERE id = 93";
    if (!transactions) {
        EXPECT_EQ(s.set_autocommit(false), wire::RC_ERROR);
        wire::Diagnostic d;
        ASSERT_EQ(s.error(0, &d), wire::RC_SUCCESS);
        EXPECT_EQ(d.state, "HYC00") << d.text;
        EXPECT_NE(d.text.find(kRefusal), std::string::npos) << d.text;
        vrex_test::expect_refused(s, "BEGIN WORK", kRefusal, false, "HYC00");
        EXPECT_EQ(vrex_test::column(s, Insert(93)), "");
        EXPECT_EQ(vrex_test::column(s, count), "1");

        // The wire client's program reports the refusal and fails.
        vrex_test::TempDir dir("vrexq");
        vrex_test::ChildProcess vrexq;
        const std::string out = dir.file("out");
        ASSERT_TRUE(vrexq.start(VREXQ_PATH,
                                {"-s", server.address(), "-d", "Shop", "-u", "fred", "-p", "fredpw", "-e",
                                 "BEGIN WORK", "-e", "ROLLBACK WORK"},
                                out));
        const int status = vrexq.wait_exit();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
        EXPECT_NE(vrex_test::read_file(out).find(kRefusal), std::string::npos) << vrex_test::read_file(out);
        return;
    }
    EXPECT_EQ(vrex_test::column(s, "BEGIN WORK"), "");
    EXPECT_EQ(vrex_test::column(s, Insert(93)), "");
    EXPECT_EQ(vrex_test::column(s, count), "1");
    EXPECT_EQ(vrex_test::column(s, "ROLLBACK WORK"), "");
    EXPECT_EQ(vrex_test::column(s, count), "0");
    ASSERT_EQ(s.set_autocommit(false), wire::RC_SUCCESS);
    EXPECT_EQ(vrex_test::column(s, Insert(93)), "");
    ASSERT_EQ(s.transact(true), wire::RC_SUCCESS);
    EXPECT_EQ(vrex_test::column(s, count), "0");
}

INSTANTIATE_TEST_SUITE_P(Capability, WireTransactions, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "WithTransactions" : "WithoutTransactions");
                         });

// SHOP on a database server with transactions, LOTS on one without.
TEST(MixedTransactions, AChangeToTheDatabaseWithoutTransactionsIsRefusedInsideOne) {
    vrex_test::OdbcSetup setup;
    vrex_test::ZvdbsrvProcess lots;
    ASSERT_TRUE(vrex_test::start_shop_database(lots, kNoTransactions));
    const std::string login = "Login = dbuser\nPassword = dbpass\n";
    vrex_test::OdbcServer server;
    ASSERT_TRUE(server.start("", {},
                             "[Pair]\nDatabase = @DB@/SHOP\n" + login + "Database = " + lots.address() +
                                 "/LOTS\n" + login + "EnableWrite = full\n"));
    std::string text = server.connect_string(vrex_test::kTestDriverName);
    text.replace(text.find("ServerDSN=Shop"), 14, "ServerDSN=Pair");
    vrex_test::DmHandles dm;
    ASSERT_TRUE(dm.Open());
    ASSERT_TRUE(vrex_test::driver_connect(dm.dbc, text));
    DmSession s(dm.dbc);
    const char lots_refusal[] = "Database LOTS offers no transactions";
    const std::string group = "SELECT COUNT(*) FROM GROUPS WHERE GRP = 77";
    const std::string bolts = "SELECT QTY FROM ITEMS WHERE ID = 1";
    const long bolts_before = s.Number(bolts);
    ASSERT_GE(bolts_before, 0);

    EXPECT_EQ(s.TxnCapable(), SQL_TC_DML);
    ASSERT_EQ(s.Autocommit(SQL_AUTOCOMMIT_OFF), SQL_SUCCESS)
        << vrex_test::first_diag(SQL_HANDLE_DBC, dm.dbc).message;
    ASSERT_EQ(s.Run(Insert(95)), SQL_SUCCESS) << s.last().message;
    EXPECT_EQ(s.Run("INSERT INTO GROUPS (GRP) VALUES (77)"), SQL_ERROR);
    EXPECT_NE(s.last().message.find(lots_refusal), std::string::npos) << s.last().message;
    ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, dm.dbc, SQL_ROLLBACK), SQL_SUCCESS);
    EXPECT_EQ(s.Items(95), 0);
    EXPECT_EQ(s.Number(group), 0);

    // In autocommit the change is committed on its own; inside BEGIN WORK it is refused again.
    ASSERT_EQ(s.Autocommit(SQL_AUTOCOMMIT_ON), SQL_SUCCESS);
    ASSERT_EQ(s.Run("INSERT INTO GROUPS (GRP) VALUES (77)"), SQL_SUCCESS) << s.last().message;
    EXPECT_EQ(s.Number(group), 1);
    ASSERT_EQ(s.Run("BEGIN WORK"), SQL_SUCCESS) << s.last().message;
    ASSERT_EQ(s.Run("UPDATE ITEMS SET QTY = 7 WHERE ID = 1"), SQL_SUCCESS) << s.last().message;
    EXPECT_EQ(s.Run("DELETE FROM GROUPS WHERE GRP = 77"), SQL_ERROR);
    EXPECT_NE(s.last().message.find(lots_refusal), std::string::npos) << s.last().message;
    ASSERT_EQ(s.Run("ROLLBACK WORK"), SQL_SUCCESS) << s.last().message;
    EXPECT_EQ(s.Number(bolts), bolts_before);
    EXPECT_EQ(s.Number(group), 1);
}

} // namespace

#endif
