// The ODBC 2 option functions against the scripted peer: a connection takes the login timeout
// alone before its login; after it every connection and statement option is sent, read back or
// refused with its own diagnostic; the current qualifier is cut to the longest option string;
// statement options are read in the widths of the 64-bit interface; the option traces.
#include <gtest/gtest.h>

#include <sqlext.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "driver/handles/entry.h"
#include "driver/options/logged_in.h"
#include "driver/options/option_bytes.h"
#include "driver/options/option_calls2.h"
#include "driver/stmt/stmt_peer.h"
#include "driver/support/trace_file.h"

namespace {

using vrex_test::Bytes;
using vrex_test::ConnectionCode;
using vrex_test::StatementOption;
using vrexdrv::ApiGetConnectOption;
using vrexdrv::ApiGetStmtOption;
using vrexdrv::ApiSetConnectOption;
using vrexdrv::ApiSetStmtOption;

constexpr uint32_t kUntouched = 0xA5A5A5A5;
constexpr SQLUSMALLINT kEnlistInDtc = SQL_ATTR_ENLIST_IN_DTC;
constexpr SQLUSMALLINT kAppRowDesc = SQL_ATTR_APP_ROW_DESC;
constexpr SQLUSMALLINT kRowsFetchedPtr = SQL_ATTR_ROWS_FETCHED_PTR;
constexpr SQLUSMALLINT kParamsetSize = SQL_ATTR_PARAMSET_SIZE;

const char* const kNotOpen = "08003 1054 connection not open";
const char* const kInvalidOption = "S1092 1072 invalid option";
const char* const kKeyset = "S1C00 1059 keyset-driven cursors not supported";
const char* const kSimulated = "S1C00 1060 simulated cursors not used";
const char* const kTranslation = "S1C00 1057 translation DLL not supported";
const char* const kPacketSize = "S1C00 1056 can't change network packet size";
const char* const kNotCapable = "S1C00 1054 driver not capable";
const char* const kNotImplemented = "S1C00 3028 statement option not implemented";

// What a read gives: the return code, the value (kUntouched when nothing was written) and the
// newest diagnostic ("" for none).
struct Read {
    SQLRETURN rc;
    uint32_t value;
    std::string diag;
    bool operator==(const Read&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Read& r) {
    return out << r.rc << " " << r.value << " \"" << r.diag << "\"";
}

struct ReadCase {
    SQLUSMALLINT option;
    Read expected;
};

class Options2 : public vrex_test::StmtPeer {
  protected:
    // A connection option read into a 32-bit value followed by a guard that must stay untouched.
    Read ReadConnect(SQLUSMALLINT option) {
        uint32_t v[2] = {kUntouched, kUntouched};
        const SQLRETURN rc = ApiGetConnectOption(dbc_, option, v);
        EXPECT_EQ(v[1], kUntouched) << "written past a 32-bit value, option " << option;
        return {rc, v[0], Newest(conn())};
    }
    // A statement option read: into a SQLULEN when wide (every byte of it written), else into a
    // 32-bit value followed by a guard.
    Read ReadStmt(SQLHSTMT stmt, SQLUSMALLINT option, bool wide) {
        if (wide) {
            SQLULEN v = ~SQLULEN{0};
            const SQLRETURN rc = ApiGetStmtOption(stmt, option, &v);
            if (rc == SQL_SUCCESS) {
                EXPECT_LE(v, SQLULEN{0xFFFFFFFFu}) << "upper bytes left, option " << option;
            }
            return {rc, rc == SQL_SUCCESS ? static_cast<uint32_t>(v) : kUntouched, Newest(Of(stmt))};
        }
        uint32_t v[2] = {kUntouched, kUntouched};
        const SQLRETURN rc = ApiGetStmtOption(stmt, option, v);
        EXPECT_EQ(v[1], kUntouched) << "written past a 32-bit value, option " << option;
        return {rc, v[0], Newest(Of(stmt))};
    }
    std::string Qualifier() {
        char buf[400];
        std::memset(buf, 'z', sizeof buf);
        EXPECT_EQ(ApiGetConnectOption(dbc_, SQL_CURRENT_QUALIFIER, buf), SQL_SUCCESS);
        return std::string(buf, strnlen(buf, sizeof buf));
    }
};

Read Ok(uint32_t value) {
    return {SQL_SUCCESS, value, ""};
}
Read Refused(const char* diag) {
    return {SQL_ERROR, kUntouched, diag};
}

// Before its login a connection takes the login timeout and nothing else, autocommit included.
TEST_F(Options2, BeforeLoginOnlyTheLoginTimeoutIsSet) {
    for (SQLUSMALLINT option :
         std::vector<SQLUSMALLINT>{SQL_QUERY_TIMEOUT, SQL_MAX_ROWS, SQL_ASYNC_ENABLE, SQL_KEYSET_SIZE,
                                   SQL_USE_BOOKMARKS, SQL_ROW_NUMBER, SQL_ACCESS_MODE, SQL_AUTOCOMMIT,
                                   SQL_OPT_TRACE, SQL_TRANSLATE_DLL, SQL_TXN_ISOLATION, SQL_CURRENT_QUALIFIER,
                                   SQL_ODBC_CURSORS, SQL_QUIET_MODE, SQL_PACKET_SIZE, kEnlistInDtc, 200}) {
        EXPECT_EQ(ApiSetConnectOption(dbc_, option, 0), SQL_ERROR) << option;
        EXPECT_EQ(Newest(conn()), kNotOpen) << option;
    }
    EXPECT_EQ(ApiSetConnectOption(dbc_, SQL_LOGIN_TIMEOUT, 10), SQL_SUCCESS);
    EXPECT_EQ(ReadConnect(SQL_LOGIN_TIMEOUT), Ok(10));
    EXPECT_EQ(ReadConnect(SQL_AUTOCOMMIT), Ok(SQL_AUTOCOMMIT_ON));
    EXPECT_EQ(ApiSetConnectOption(nullptr, SQL_LOGIN_TIMEOUT, 10), SQL_INVALID_HANDLE);
    EXPECT_EQ(ApiGetConnectOption(nullptr, SQL_LOGIN_TIMEOUT, nullptr), SQL_INVALID_HANDLE);
}

// Every connection option read, no login needed: the kept values, the options that write
// nothing, the refusals, and the options a connection does not know (statement options included).
TEST_F(Options2, ConnectionOptionReads) {
    for (const ReadCase& c : std::vector<ReadCase>{
             {SQL_ACCESS_MODE, Ok(SQL_MODE_READ_WRITE)},
             {SQL_AUTOCOMMIT, Ok(SQL_AUTOCOMMIT_ON)},
             {SQL_LOGIN_TIMEOUT, Ok(15)},
             {SQL_TXN_ISOLATION, Ok(SQL_TXN_SERIALIZABLE)},
             {SQL_QUIET_MODE, Ok(0)},
             {SQL_OPT_TRACE, Ok(kUntouched)},
             {SQL_OPT_TRACEFILE, Ok(kUntouched)},
             {SQL_ODBC_CURSORS, Ok(kUntouched)},
             {SQL_TRANSLATE_DLL, Refused(kTranslation)},
             {SQL_TRANSLATE_OPTION, Refused(kTranslation)},
             {SQL_PACKET_SIZE, Refused(kPacketSize)},
             {SQL_QUERY_TIMEOUT, Refused(kInvalidOption)},
             {SQL_MAX_ROWS, Refused(kInvalidOption)},
             {SQL_ROW_NUMBER, Refused(kInvalidOption)},
             {kParamsetSize, Refused(kInvalidOption)},
             {kEnlistInDtc, Refused(kInvalidOption)},
             {kAppRowDesc, Refused(kInvalidOption)},
             {200, Refused(kInvalidOption)},
         })
        EXPECT_EQ(ReadConnect(c.option), c.expected) << c.option;
    EXPECT_EQ(Qualifier(), "");
}

// After the login: the statement options become the session's defaults (statement id 0) and reach
// the statements allocated later; the connection's own options go with their value alone; the
// options kept by the driver or ignored send nothing; the rest are refused without an exchange.
TEST_F(Options2, LoggedInConnectionOptions) {
    struct Sent {
        SQLUSMALLINT option;
        SQLULEN value;
        Bytes request;
    };
    const std::vector<Sent> sent = {
        {SQL_MAX_ROWS, 100, StatementOption(32, 0, 100, true)},
        {SQL_NOSCAN, SQL_NOSCAN_ON, StatementOption(33, 0, SQL_NOSCAN_ON, false)},
        {SQL_MAX_LENGTH, 4096, StatementOption(31, 0, 4096, true)},
        {SQL_CURSOR_TYPE, SQL_CURSOR_STATIC, StatementOption(30, 0, SQL_CURSOR_STATIC, false)},
        {SQL_CONCURRENCY, SQL_CONCUR_LOCK, StatementOption(28, 0, SQL_CONCUR_LOCK, false)},
        {SQL_ROWSET_SIZE, 20, StatementOption(36, 0, 20, true)},
        {SQL_RETRIEVE_DATA, SQL_RD_OFF, StatementOption(35, 0, SQL_RD_OFF, false)},
        {SQL_USE_BOOKMARKS, SQL_UB_ON, StatementOption(39, 0, SQL_UB_ON, false)},
        {SQL_ACCESS_MODE, SQL_MODE_READ_ONLY, ConnectionCode(26, SQL_MODE_READ_ONLY)},
        {SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF, ConnectionCode(27, SQL_AUTOCOMMIT_OFF)},
        {SQL_TXN_ISOLATION, SQL_TXN_READ_COMMITTED, ConnectionCode(38, SQL_TXN_READ_COMMITTED)},
    };
    ScriptLogin();
    for (const Sent& s : sent)
        peer_.Expect(s.request, std::to_string(s.option)).Reply(vrex_test::PlainReply(0));
    ScriptAlloc(4);
    Go();
    for (const Sent& s : sent)
        EXPECT_EQ(ApiSetConnectOption(dbc_, s.option, s.value), SQL_SUCCESS) << s.option << Newest(conn());
    for (SQLUSMALLINT option : std::vector<SQLUSMALLINT>{SQL_QUERY_TIMEOUT, SQL_ASYNC_ENABLE, SQL_BIND_TYPE,
                                                         SQL_LOGIN_TIMEOUT, SQL_OPT_TRACE, SQL_OPT_TRACEFILE,
                                                         SQL_ODBC_CURSORS, SQL_QUIET_MODE, kEnlistInDtc})
        EXPECT_EQ(ApiSetConnectOption(dbc_, option, 30), SQL_SUCCESS) << option << Newest(conn());
    for (const ReadCase& c : std::vector<ReadCase>{
             {SQL_ACCESS_MODE, Ok(SQL_MODE_READ_ONLY)},
             {SQL_AUTOCOMMIT, Ok(SQL_AUTOCOMMIT_OFF)},
             {SQL_TXN_ISOLATION, Ok(SQL_TXN_READ_COMMITTED)},
             {SQL_LOGIN_TIMEOUT, Ok(15)}, // the login is over: nothing left to time
             {SQL_QUIET_MODE, Ok(30)},
         })
        EXPECT_EQ(ReadConnect(c.option), c.expected) << c.option;
    SQLHSTMT later = Alloc();
    EXPECT_EQ(ReadStmt(later, SQL_MAX_ROWS, true), Ok(100));
    EXPECT_EQ(ReadStmt(later, SQL_QUERY_TIMEOUT, false), Ok(30));
    EXPECT_EQ(ReadStmt(later, SQL_RETRIEVE_DATA, false), Ok(SQL_RD_OFF));

    struct Refusal {
        SQLUSMALLINT option;
        const char* diag;
    };
    for (const Refusal& r : std::vector<Refusal>{
             {SQL_KEYSET_SIZE, kKeyset},
             {SQL_SIMULATE_CURSOR, kSimulated},
             {SQL_TRANSLATE_DLL, kTranslation},
             {SQL_TRANSLATE_OPTION, kTranslation},
             {SQL_PACKET_SIZE, kPacketSize},
             {SQL_GET_BOOKMARK, kNotCapable},
             {SQL_ROW_NUMBER, kNotCapable},
             {kParamsetSize, kNotCapable},
             {kAppRowDesc, kNotCapable},
             {200, kNotCapable},
             {65535, kNotCapable},
         }) {
        EXPECT_EQ(ApiSetConnectOption(dbc_, r.option, 1), SQL_ERROR) << r.option;
        EXPECT_EQ(Newest(conn()), r.diag) << r.option;
    }
    Done();
}

// The current qualifier: the server's default until the application names one; a longer text is
// cut to the interface's longest option string, NUL included, and nothing is written past it.
TEST_F(Options2, CurrentQualifierIsCutToTheLongestOptionString) {
    const std::string dsn = vrex_test::PeerDsn(setup_, peer_);
    vrex_test::ExpectPlainLogin(peer_, dsn, "A.02.60");
    vrex_test::ExpectLogout(peer_);
    peer_.Start();
    ASSERT_EQ(vrex_test::ConnectJoe(dbc_, dsn), SQL_SUCCESS) << Newest(conn());
    EXPECT_EQ(Qualifier(), "SALES");
    ASSERT_EQ(ApiSetConnectOption(dbc_, SQL_CURRENT_QUALIFIER, reinterpret_cast<SQLULEN>("PAYROLL")),
              SQL_SUCCESS);
    EXPECT_EQ(Qualifier(), "PAYROLL");
    const std::string longer(300, 'Q');
    ASSERT_EQ(ApiSetConnectOption(dbc_, SQL_CURRENT_QUALIFIER, reinterpret_cast<SQLULEN>(longer.c_str())),
              SQL_SUCCESS);
    char buf[400];
    std::memset(buf, 'z', sizeof buf);
    EXPECT_EQ(ApiGetConnectOption(dbc_, SQL_CURRENT_QUALIFIER, buf), SQL_SUCCESS);
    EXPECT_EQ(std::string(buf, 256), std::string(255, 'Q') + '\0');
    EXPECT_EQ(buf[256], 'z');
    EXPECT_EQ(vrexdrv::ApiDisconnect(dbc_), SQL_SUCCESS);
    EXPECT_EQ(peer_.Finish(), "");
}

// Statement options: the settings sent with the statement's own id and read back in their widths
// (maximum rows, maximum length and rowset size as SQLULEN, the others as 32-bit values), the row
// number asked of the server, and the refusals of setting and reading.
TEST_F(Options2, StatementOptions) {
    using vrex_test::kAbove32;
    struct Case {
        vrex_test::OptionCase set;
        bool wide;
    };
    const std::vector<Case> cases = {
        {{SQL_MAX_ROWS, kAbove32, 32, true, 0xFFFFFFFFu}, true},
        {{SQL_NOSCAN, SQL_NOSCAN_ON, 33, false, SQL_NOSCAN_ON}, false},
        {{SQL_MAX_LENGTH, 255, 31, true, 255}, true},
        {{SQL_CURSOR_TYPE, SQL_CURSOR_KEYSET_DRIVEN, 30, false, SQL_CURSOR_KEYSET_DRIVEN}, false},
        {{SQL_CONCURRENCY, SQL_CONCUR_ROWVER, 28, false, SQL_CONCUR_ROWVER}, false},
        {{SQL_ROWSET_SIZE, 20, 36, true, 20}, true},
        {{SQL_RETRIEVE_DATA, SQL_RD_OFF, 35, false, SQL_RD_OFF}, false},
        {{SQL_USE_BOOKMARKS, SQL_UB_ON, 39, false, SQL_UB_ON}, false},
        {{SQL_QUERY_TIMEOUT, kAbove32, 0, false, 0xFFFFFFFFu}, false},
    };
    ScriptLogin();
    ScriptAlloc(9);
    for (const Case& c : cases)
        vrex_test::ExpectOptionAccepted(peer_, c.set, 9);
    peer_.Expect(vrex_test::PlainRequest(18, vrex_test::WithId(9)), "row number")
        .Reply(vrex_test::PlainReply(0, vrex_test::ByteWriter().u32(42).bytes()));
    Go();
    SQLHSTMT stmt = Alloc();
    for (const Case& c : cases) {
        const auto option = static_cast<SQLUSMALLINT>(c.set.attribute);
        EXPECT_EQ(ApiSetStmtOption(stmt, option, c.set.value), SQL_SUCCESS) << option << Newest(Of(stmt));
        EXPECT_EQ(ReadStmt(stmt, option, c.wide), Ok(c.set.kept)) << option;
    }
    for (SQLUSMALLINT option : {SQL_ASYNC_ENABLE, SQL_BIND_TYPE})
        EXPECT_EQ(ApiSetStmtOption(stmt, option, 1), SQL_SUCCESS) << option;
    EXPECT_EQ(ApiSetStmtOption(stmt, kParamsetSize, 1), SQL_SUCCESS);
    for (const ReadCase& c : std::vector<ReadCase>{
             {SQL_ASYNC_ENABLE, Ok(0)},
             {kParamsetSize, Ok(1)},
             {SQL_ROW_NUMBER, Ok(42)},
             {SQL_BIND_TYPE, Refused("S1C00 1062 extended fetch not supported yet")},
             {SQL_KEYSET_SIZE, Refused(kKeyset)},
             {SQL_SIMULATE_CURSOR, Refused(kSimulated)},
             {SQL_GET_BOOKMARK, Refused("S1C00 1061 bookmarks not supported yet")},
             {15, Refused(kInvalidOption)},
             {21, Refused(kInvalidOption)},
             {23, Refused(kInvalidOption)},
             {kRowsFetchedPtr, Refused(kInvalidOption)},
             {kAppRowDesc, Refused(kInvalidOption)},
             {SQL_ACCESS_MODE, Refused(kInvalidOption)},
         })
        EXPECT_EQ(ReadStmt(stmt, c.option, false), c.expected) << c.option;

    struct Refusal {
        SQLUSMALLINT option;
        SQLULEN value;
        const char* diag;
    };
    for (const Refusal& r : std::vector<Refusal>{
             {SQL_KEYSET_SIZE, 10, kKeyset},
             {SQL_SIMULATE_CURSOR, 0, kSimulated},
             {kParamsetSize, 2, "HY024 1072 Invalid attribute value"},
             {SQL_GET_BOOKMARK, 0, kNotImplemented},
             {SQL_ROW_NUMBER, 0, kNotImplemented},
             {kRowsFetchedPtr, 0, kNotImplemented},
             {15, 0, kNotImplemented},
             {kAppRowDesc, 0, kNotImplemented},
             {SQL_ACCESS_MODE, 0, kNotImplemented},
         }) {
        EXPECT_EQ(ApiSetStmtOption(stmt, r.option, r.value), SQL_ERROR) << r.option;
        EXPECT_EQ(Newest(Of(stmt)), r.diag) << r.option;
    }
    EXPECT_EQ(ApiSetStmtOption(dbc_, SQL_MAX_ROWS, 1), SQL_INVALID_HANDLE);
    EXPECT_EQ(ApiGetStmtOption(dbc_, SQL_MAX_ROWS, nullptr), SQL_INVALID_HANDLE);
    Done();
}

// The option functions' entry lines: the statement option's value whole, above 32 bits too.
TEST_F(Options2, EntryTraces) {
    ScriptLogin();
    ScriptAlloc(3);
    Go();
    SQLHSTMT stmt = Alloc();
    vrex_test::DriverTrace trace("A2");
    ASSERT_EQ(ApiSetStmtOption(stmt, SQL_QUERY_TIMEOUT, vrex_test::kAbove32), SQL_SUCCESS);
    uint32_t v = 0;
    ASSERT_EQ(ApiGetStmtOption(stmt, SQL_QUERY_TIMEOUT, &v), SQL_SUCCESS);
    ASSERT_EQ(ApiGetConnectOption(dbc_, SQL_ACCESS_MODE, &v), SQL_SUCCESS);
    ASSERT_EQ(ApiSetConnectOption(dbc_, SQL_LOGIN_TIMEOUT, 5), SQL_SUCCESS);
    char expected[4][160];
    std::snprintf(expected[0], sizeof expected[0], "A2: SQLSetStmtOption: hstmt=%p, fOption=0, vParam=%llu",
                  stmt, static_cast<unsigned long long>(vrex_test::kAbove32));
    std::snprintf(expected[1], sizeof expected[1], "A2: SQLGetStmtOption: hstmt=%p, fOption=0", stmt);
    std::snprintf(expected[2], sizeof expected[2], "A2: SQLGetConnectOption: hdbc=%p, fOption=101", dbc_);
    std::snprintf(expected[3], sizeof expected[3], "A2: SQLSetConnectOption: hdbc=%p, fOption=103", dbc_);
    for (const char* line : expected)
        EXPECT_TRUE(trace.has_body(line)) << line << "\n" << trace.text();
    Done();
}

} // namespace
