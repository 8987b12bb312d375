// Connection attributes: the defaults a new connection reads, what a logged-in connection sends
// for each attribute (its own with the value alone, the statement defaults with statement id 0),
// clamping and cutting of values, refusals, and what is kept when the server refuses or the
// session fails.
#include <gtest/gtest.h>

#include <sqlext.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/alloc_seam.h"
#include "driver/handles/entry.h"
#include "driver/info/connection_handles.h"
#include "driver/options/logged_in.h"

namespace {

using vrex_test::StubPeer;
using vrexdrv::ApiGetConnectAttr;
using vrexdrv::ApiSetConnectAttr;

SQLPOINTER V(SQLULEN value) {
    return reinterpret_cast<SQLPOINTER>(value);
}

class ConnectAttr : public vrex_test::ConnectionHandles {
  protected:
    // The attribute's 32-bit answer; 0xA5A5A5A5 when nothing was written.
    uint32_t Read(SQLINTEGER attribute, SQLRETURN expected = SQL_SUCCESS) {
        uint32_t v = 0xA5A5A5A5;
        EXPECT_EQ(ApiGetConnectAttr(dbc_, attribute, &v, sizeof v, nullptr), expected) << attribute;
        return v;
    }
    std::string Catalog(SQLINTEGER buffer_length, SQLINTEGER* length) {
        char buf[32];
        std::memset(buf, 'z', sizeof buf);
        EXPECT_EQ(ApiGetConnectAttr(dbc_, SQL_ATTR_CURRENT_CATALOG, buf, buffer_length, length), SQL_SUCCESS);
        return std::string(buf, strnlen(buf, sizeof buf));
    }
    std::string Diag() { return vrex_test::NewestDiag(conn()); }

    vrex_test::OdbcSetup setup_;
    StubPeer peer_;
};

constexpr uint32_t kUntouched = 0xA5A5A5A5;

// A new connection, logged in or not, reads these.
TEST_F(ConnectAttr, DefaultsAndRefusedReads) {
    struct Case {
        SQLINTEGER attribute;
        uint32_t value;
    };
    for (const Case& c : std::vector<Case>{{SQL_ATTR_ACCESS_MODE, SQL_MODE_READ_WRITE},
                                           {SQL_ATTR_AUTOCOMMIT, SQL_AUTOCOMMIT_ON},
                                           {SQL_ATTR_LOGIN_TIMEOUT, 15},
                                           {SQL_ATTR_TXN_ISOLATION, SQL_TXN_SERIALIZABLE},
                                           {SQL_ATTR_QUIET_MODE, 0},
                                           {SQL_ATTR_TRACE, kUntouched},
                                           {SQL_ATTR_TRACEFILE, kUntouched},
                                           {SQL_ATTR_ODBC_CURSORS, kUntouched},
                                           {SQL_ATTR_ENLIST_IN_DTC, kUntouched}})
        EXPECT_EQ(Read(c.attribute), c.value) << c.attribute;
    SQLINTEGER length = -1;
    EXPECT_EQ(Catalog(32, &length), "");
    EXPECT_EQ(length, 0);
    EXPECT_EQ(conn().ErrorCount(), 0);
    // Statement attributes are not read from a connection; neither are the numbers it never knew.
    for (SQLINTEGER attribute :
         {SQL_ATTR_QUERY_TIMEOUT, SQL_ATTR_MAX_ROWS, SQL_ATTR_ROW_NUMBER, SQL_ATTR_TRANSLATE_LIB,
          SQL_ATTR_TRANSLATE_OPTION, SQL_ATTR_PACKET_SIZE, SQL_ATTR_CONNECTION_DEAD, -1}) {
        EXPECT_EQ(Read(attribute, SQL_ERROR), kUntouched) << attribute;
        EXPECT_EQ(Diag(), "HYC00 1054 connect option not supported") << attribute;
    }
}

// The autocommit mode set before login is sent right after the login when it is off.
TEST_F(ConnectAttr, AutocommitOffSetBeforeLoginIsSentAfterIt) {
    const std::string dsn = vrex_test::PeerDsn(setup_, peer_);
    vrex_test::ExpectPlainLogin(peer_, dsn, "A.02.60");
    peer_.Expect(vrex_test::ConnectionCode(27, 0), "autocommit off").Reply(vrex_test::PlainReply(0));
    vrex_test::ExpectLogout(peer_);
    peer_.Start();
    ASSERT_EQ(ApiSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, V(SQL_AUTOCOMMIT_OFF), 0), SQL_SUCCESS);
    ASSERT_EQ(vrex_test::ConnectJoe(dbc_, dsn), SQL_SUCCESS) << Diag();
    EXPECT_EQ(Read(SQL_ATTR_AUTOCOMMIT), SQL_AUTOCOMMIT_OFF);
    EXPECT_EQ(vrexdrv::ApiDisconnect(dbc_), SQL_SUCCESS);
    EXPECT_EQ(peer_.Finish(), "");
}

// Each statement default set on a logged-in connection: the value kept (clamped or cut to its low
// 32 bits) and the message that carries it with statement id 0, in the width of its element.
struct DefaultCase : vrex_test::OptionCase {
    uint32_t vrexdrv::StatementOptions::*field;
};

using S = vrexdrv::StatementOptions;
using vrex_test::kAbove32;
const SQLULEN kHighAndOne = sizeof(SQLULEN) > 4 ? static_cast<SQLULEN>(0x100000001ull) : 1u;

const std::vector<DefaultCase> kDefaultCases = {
    {{SQL_ATTR_MAX_ROWS, 100, 32, true, 100}, &S::max_rows},
    {{SQL_ATTR_MAX_ROWS, kAbove32, 32, true, 0xFFFFFFFFu}, &S::max_rows},
    {{SQL_ATTR_NOSCAN, kHighAndOne, 33, false, 1}, &S::noscan},
    {{SQL_ATTR_MAX_LENGTH, 4096, 31, true, 4096}, &S::max_length},
    {{SQL_ATTR_MAX_LENGTH, kAbove32, 31, true, 0xFFFFFFFFu}, &S::max_length},
    {{SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_STATIC, 30, false, SQL_CURSOR_STATIC}, &S::cursor_type},
    {{SQL_ATTR_CONCURRENCY, SQL_CONCUR_LOCK, 28, false, SQL_CONCUR_LOCK}, &S::concurrency},
    {{SQL_ROWSET_SIZE, 20, 36, true, 20}, &S::rowset_size},
    {{SQL_ATTR_RETRIEVE_DATA, SQL_RD_OFF, 35, false, SQL_RD_OFF}, &S::retrieve_data},
    {{SQL_ATTR_USE_BOOKMARKS, SQL_UB_ON, 39, false, SQL_UB_ON}, &S::use_bookmarks},
    {{SQL_ATTR_QUERY_TIMEOUT, kAbove32, 0, false, 0xFFFFFFFFu}, &S::query_timeout},
};

TEST_F(ConnectAttr, LoggedInSendsAndKeeps) {
    const std::string dsn = vrex_test::PeerDsn(setup_, peer_);
    vrex_test::ExpectPlainLogin(peer_, dsn, "A.02.60");
    for (const DefaultCase& c : kDefaultCases)
        vrex_test::ExpectOptionAccepted(peer_, c, 0);
    peer_.Expect(vrex_test::ConnectionCode(26, SQL_MODE_READ_ONLY), "access mode")
        .Reply(vrex_test::PlainReply(0))
        .Expect(vrex_test::ConnectionCode(38, SQL_TXN_READ_COMMITTED), "isolation")
        .Reply(vrex_test::PlainReply(0))
        .Expect(vrex_test::ConnectionCode(27, SQL_AUTOCOMMIT_OFF), "autocommit")
        .Reply(vrex_test::PlainReply(0))
        .Expect(vrex_test::ConnectionCode(38, SQL_TXN_REPEATABLE_READ), "isolation refused");
    vrex_test::RefuseWith(peer_, 0, "S1009", 77, "isolation level not supported");
    vrex_test::ExpectLogout(peer_);
    peer_.Start();
    ASSERT_EQ(vrex_test::ConnectJoe(dbc_, dsn), SQL_SUCCESS) << Diag();

    for (const DefaultCase& c : kDefaultCases) {
        EXPECT_EQ(ApiSetConnectAttr(dbc_, c.attribute, V(c.value), 0), SQL_SUCCESS) << c.attribute << Diag();
        EXPECT_EQ(conn().statement_defaults.*c.field, c.kept) << c.attribute;
    }
    // Accepted and ignored: nothing is sent and nothing changes.
    for (SQLINTEGER attribute :
         {SQL_ATTR_ASYNC_ENABLE, SQL_ATTR_ROW_BIND_TYPE, SQL_ATTR_LOGIN_TIMEOUT, SQL_ATTR_TRACE,
          SQL_ATTR_TRACEFILE, SQL_ATTR_ODBC_CURSORS, SQL_ATTR_ENLIST_IN_DTC})
        EXPECT_EQ(ApiSetConnectAttr(dbc_, attribute, V(3), 0), SQL_SUCCESS) << attribute;
    EXPECT_EQ(Read(SQL_ATTR_LOGIN_TIMEOUT), 15u) << "the login is over";

    EXPECT_EQ(ApiSetConnectAttr(dbc_, SQL_ATTR_ACCESS_MODE, V(SQL_MODE_READ_ONLY), 0), SQL_SUCCESS);
    EXPECT_EQ(Read(SQL_ATTR_ACCESS_MODE), SQL_MODE_READ_ONLY);
    EXPECT_EQ(ApiSetConnectAttr(dbc_, SQL_ATTR_TXN_ISOLATION, V(SQL_TXN_READ_COMMITTED), 0), SQL_SUCCESS);
    EXPECT_EQ(ApiSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, V(SQL_AUTOCOMMIT_OFF), 0), SQL_SUCCESS);
    EXPECT_EQ(Read(SQL_ATTR_AUTOCOMMIT), SQL_AUTOCOMMIT_OFF);
    // The server refuses: its record is queued and the driver keeps the value the server has.
    EXPECT_EQ(ApiSetConnectAttr(dbc_, SQL_ATTR_TXN_ISOLATION, V(SQL_TXN_REPEATABLE_READ), 0), SQL_ERROR);
    EXPECT_EQ(Diag(), "S1009 77 isolation level not supported");
    EXPECT_EQ(Read(SQL_ATTR_TXN_ISOLATION), SQL_TXN_READ_COMMITTED);

    // Refusals without an exchange.
    struct Refusal {
        SQLINTEGER attribute;
        const char* diag;
    };
    for (const Refusal& r : std::vector<Refusal>{
             {SQL_ATTR_KEYSET_SIZE, "HYC00 1059 keyset-driven cursors not supported"},
             {SQL_ATTR_SIMULATE_CURSOR, "HYC00 1060 simulated cursors not used"},
             {SQL_ATTR_TRANSLATE_LIB, "HYC00 1054 connect option not supported"},
             {SQL_ATTR_TRANSLATE_OPTION, "HYC00 1054 connect option not supported"},
             {SQL_ATTR_PACKET_SIZE, "HYC00 1054 connect option not supported"},
             {SQL_GET_BOOKMARK, "HYC00 1054 connect option not supported"},
             {SQL_ATTR_ROW_NUMBER, "HYC00 1054 connect option not supported"},
         }) {
        EXPECT_EQ(ApiSetConnectAttr(dbc_, r.attribute, V(1), 0), SQL_ERROR) << r.attribute;
        EXPECT_EQ(Diag(), r.diag) << r.attribute;
    }

    // The window handle reads back as its low 32 bits.
    EXPECT_EQ(ApiSetConnectAttr(dbc_, SQL_ATTR_QUIET_MODE, V(kHighAndOne + 4), 0), SQL_SUCCESS);
    EXPECT_EQ(Read(SQL_ATTR_QUIET_MODE), 5u);

    EXPECT_EQ(vrexdrv::ApiDisconnect(dbc_), SQL_SUCCESS);
    EXPECT_EQ(peer_.Finish(), "");
}

// The current catalog: the server's default qualifier until the application sets one; the text is
// cut to the caller's buffer, and the length is that of the text returned.
TEST_F(ConnectAttr, CurrentCatalog) {
    const std::string dsn = vrex_test::PeerDsn(setup_, peer_);
    vrex_test::ExpectPlainLogin(peer_, dsn, "A.02.60");
    vrex_test::ExpectLogout(peer_);
    peer_.Start();
    ASSERT_EQ(vrex_test::ConnectJoe(dbc_, dsn), SQL_SUCCESS) << Diag();
    SQLINTEGER length = -1;
    EXPECT_EQ(Catalog(32, &length), "SALES");
    EXPECT_EQ(length, 5);
    const char payroll[] = "PAYROLL  ";
    EXPECT_EQ(ApiSetConnectAttr(dbc_, SQL_ATTR_CURRENT_CATALOG, const_cast<char*>(payroll), SQL_NTS),
              SQL_SUCCESS);
    EXPECT_EQ(Catalog(32, &length), "PAYROLL");
    EXPECT_EQ(length, 7);
    EXPECT_EQ(Catalog(4, &length), "PAY");
    EXPECT_EQ(length, 3);
    EXPECT_EQ(ApiGetConnectAttr(dbc_, SQL_ATTR_CURRENT_CATALOG, nullptr, 0, &length), SQL_SUCCESS);
    EXPECT_EQ(length, 7) << "without a buffer, the whole text's length";
    EXPECT_EQ(ApiSetConnectAttr(dbc_, SQL_ATTR_CURRENT_CATALOG, const_cast<char*>(""), SQL_NTS), SQL_SUCCESS);
    EXPECT_EQ(Catalog(32, &length), "SALES") << "an empty catalog gives the server's default back";
    // A copy that cannot be made is reported; the catalog is then empty.
    alloc_seam_fail_nth(1);
    EXPECT_EQ(ApiSetConnectAttr(dbc_, SQL_ATTR_CURRENT_CATALOG, const_cast<char*>("HR"), SQL_NTS), SQL_ERROR);
    EXPECT_EQ(Diag(), "HY001 3008 memory allocation failed");
    EXPECT_EQ(Catalog(32, &length), "SALES");
    EXPECT_EQ(vrexdrv::ApiDisconnect(dbc_), SQL_SUCCESS);
    EXPECT_EQ(peer_.Finish(), "");
}

// The session fails under an attribute: a communication failure, and the previous value kept.
TEST_F(ConnectAttr, FailedExchangeKeepsThePreviousValue) {
    const std::string dsn = vrex_test::PeerDsn(setup_, peer_);
    vrex_test::ExpectPlainLogin(peer_, dsn, "A.02.60");
    peer_.Expect(vrex_test::StatementOption(32, 0, 50, true), "max rows").Reply(vrex_test::PlainReply(0));
    peer_.Close();
    peer_.Start();
    ASSERT_EQ(vrex_test::ConnectJoe(dbc_, dsn), SQL_SUCCESS) << Diag();
    EXPECT_EQ(ApiSetConnectAttr(dbc_, SQL_ATTR_MAX_ROWS, V(50), 0), SQL_SUCCESS);
    EXPECT_EQ(peer_.Finish(), "");
    EXPECT_EQ(ApiSetConnectAttr(dbc_, SQL_ATTR_MAX_ROWS, V(60), 0), SQL_ERROR);
    EXPECT_EQ(Diag(), "08S01 3047 communication failure");
    EXPECT_EQ(conn().statement_defaults.max_rows, 50u);
    EXPECT_EQ(ApiSetConnectAttr(dbc_, SQL_ATTR_ACCESS_MODE, V(SQL_MODE_READ_ONLY), 0), SQL_ERROR);
    EXPECT_EQ(Read(SQL_ATTR_ACCESS_MODE), SQL_MODE_READ_WRITE);
}

} // namespace
