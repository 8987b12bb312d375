// Diagnostics of the driver's handles read with SQLError: order, prefixes, queues chosen by handle,
// the buffer rules, records from the server, and the records the entry points raise.
#include <gtest/gtest.h>

#include <sqlext.h>

#include <cstring>
#include <string>

#include "common/alloc_seam.h"
#include "driver/handles/entry.h"
#include "driver/handles/registry.h"
#include "driver/handles/sql_error.h"
#include "driver/support/trace_file.h"

namespace {

using namespace vrexdrv;

// What one ApiError call left in its output buffers. Each string ends at the first NUL, or at the
// end of its array when the call wrote none.
struct Read {
    SQLRETURN rc;
    std::string sqlstate;
    SQLINTEGER native;
    std::string message;
    SQLSMALLINT length;
};

// Takes one record through ApiError. The buffers start full of 'z' and the numbers at -99, so an
// output the call left alone can be told from one it set to empty or zero. The size goes to the
// call as given while the real text buffer is 300 bytes, so a test must not pass more than that.
Read read_error(SQLHENV env, SQLHDBC dbc, SQLHSTMT stmt, SQLSMALLINT size = 256) {
    SQLCHAR state[6];
    std::memset(state, 'z', sizeof state);
    SQLCHAR text[300];
    std::memset(text, 'z', sizeof text);
    Read r{};
    r.native = -99;
    r.length = -99;
    r.rc = ApiError(env, dbc, stmt, state, &r.native, text, size, &r.length);
    // The search for the NUL is bounded by the array, so a buffer that got no terminator comes
    // back as its fill of 'z' instead of being read past its end. The "no room" rows of
    // BufferSizeRules count on this.
    r.sqlstate.assign(reinterpret_cast<char*>(state), strnlen(reinterpret_cast<char*>(state), sizeof state));
    r.message.assign(reinterpret_cast<char*>(text), strnlen(reinterpret_cast<char*>(text), sizeof text));
    return r;
}

// Gives each test a new environment with one connection that is not logged in.
class Diagnostics : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(ApiAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_), SQL_SUCCESS);
        ASSERT_EQ(ApiAllocHandle(SQL_HANDLE_DBC, env_, &dbc_), SQL_SUCCESS);
    }
    // Only the environment is freed, since its connections go with it. A test that frees the
    // environment itself must set env_ to null, because freeing it a second time answers SQL_ERROR
    // and would fail here.
    void TearDown() override {
        if (env_) {
            EXPECT_EQ(ApiFreeHandle(SQL_HANDLE_ENV, env_), SQL_SUCCESS);
        }
    }
    // The handle is the object's own address, so a cast is enough to reach it. Use this only while
    // the handle is still allocated.
    Connection& conn() { return *static_cast<Connection*>(dbc_); }
    Environment& env() { return *static_cast<Environment*>(env_); }

    SQLHANDLE env_ = nullptr;
    SQLHANDLE dbc_ = nullptr;
};

// Reading a record also removes it, so three reads go back through the posts and the fourth finds
// nothing.
TEST_F(Diagnostics, NewestFirstThenNoData) {
    conn().PostError(SQL_ERROR, 1, "S0001", "first", __FILE__, 1);
    conn().PostError(SQL_ERROR, 2, "S0002", "second", __FILE__, 2);
    conn().PostError(SQL_ERROR, 3, "S0003", "third", __FILE__, 3);
    for (const char* want : {"third", "second", "first"}) {
        const Read r = read_error(nullptr, dbc_, nullptr);
        EXPECT_EQ(r.rc, SQL_SUCCESS);
        EXPECT_EQ(r.message, std::string("[Brannholt][Vrex ODBC Client]") + want);
        EXPECT_EQ(r.length, static_cast<SQLSMALLINT>(r.message.size()));
    }
    // Having no record still writes the outputs: "00000", 0 and an empty text replace the fill
    // that read_error put there.
    const Read none = read_error(nullptr, dbc_, nullptr);
    EXPECT_EQ(none.rc, SQL_NO_DATA);
    EXPECT_EQ(none.sqlstate, "00000");
    EXPECT_EQ(none.native, 0);
    EXPECT_EQ(none.length, 0);
    EXPECT_EQ(none.message, "");
}

// The statement is preferred to the connection and the connection to the environment. The choice
// depends on which handles are given, not on which queue has a record.
TEST_F(Diagnostics, TheFirstHandleGivenChoosesTheQueue) {
    env().PostError(SQL_ERROR, 10, "E0001", "env", __FILE__, 1);
    conn().PostError(SQL_ERROR, 20, "C0001", "conn", __FILE__, 1);
    auto stmt = std::make_unique<Statement>(&conn());
    Statement* s = stmt.get();
    // The connection takes ownership here; s stays good for as long as the connection keeps the
    // statement.
    conn().AddStatement(std::move(stmt));

    // The search does not fall through to the connection, whose record is still there for the next
    // read.
    EXPECT_EQ(read_error(env_, dbc_, s).rc, SQL_NO_DATA) << "an empty statement queue gives no data";
    const Read c = read_error(env_, dbc_, nullptr);
    EXPECT_EQ(c.sqlstate, "C0001");
    EXPECT_EQ(c.native, 20);
    const Read e = read_error(env_, nullptr, nullptr);
    EXPECT_EQ(e.sqlstate, "E0001");
    // With no handle at all the answer is no data, not an invalid handle.
    EXPECT_EQ(read_error(nullptr, nullptr, nullptr).rc, SQL_NO_DATA);

    s->PostMemoryError(__FILE__, 7);
    const Read m = read_error(nullptr, nullptr, s);
    EXPECT_EQ(m.sqlstate, "HY001");
    EXPECT_EQ(m.native, 3008);
    EXPECT_EQ(m.message, "[Brannholt][Vrex ODBC Client]memory allocation failed");
}

// A record from the server keeps its whole file path and its negative native code, and its text
// gets the server prefix in place of the client one.
TEST_F(Diagnostics, ServerRecordsKeepWhatTheServerSent) {
    auto record = std::make_unique<ErrorData>();
    String state, text, file;
    state.SetString("42S02xyz");
    text.SetString("table not found");
    file.SetString("/srv/x/parse.c");
    ASSERT_EQ(record->Setup(ErrorData::FROM_SERVER, -204, state, text, file, 88), 1);
    EXPECT_STREQ(record->file.Text(), "/srv/x/parse.c");
    // The record is given away here, so its file had to be checked before this line.
    conn().AppendRecord(std::move(record));
    const Read r = read_error(nullptr, dbc_, nullptr);
    EXPECT_EQ(r.sqlstate, "42S02") << "a longer SQLSTATE is cut to five characters";
    EXPECT_EQ(r.native, -204);
    EXPECT_EQ(r.message, "[Brannholt][Vrex ODBC Server]table not found");
}

TEST_F(Diagnostics, DriverRecordsKeepTheFileBaseNameAndTrace) {
    {
        vrex_test::DriverTrace trace("P2");
        conn().PostError(SQL_ERROR, 5, "HY000", "text", "/a/b/place.cpp", 12);
        EXPECT_TRUE(trace.has_body("P2: ErrorData::Setup: ")) << trace.text();
        EXPECT_TRUE(trace.has_body("P2:  Source=1, Codes=5, State=HY000, Text=text, Origin=place.cpp:12"))
            << trace.text();
    }
}

// The message is 29 characters of prefixes and 11 of text.
TEST_F(Diagnostics, BufferSizeRules) {
    // The size includes the terminating NUL, so the 40 characters need 41 bytes. A size of 40
    // holds 39 characters and loses the final k, and a size of 2 holds "[" alone. At zero or below
    // nothing is written, so the 'z' fill shows through.
    const struct {
        const char* name;
        SQLSMALLINT size;
        SQLRETURN rc;
        const char* message;
    } cases[] = {
        {"fits", 41, SQL_SUCCESS, "[Brannholt][Vrex ODBC Client]abcdefghijk"},
        {"one short", 40, SQL_SUCCESS_WITH_INFO, "[Brannholt][Vrex ODBC Client]abcdefghij"},
        {"two bytes", 2, SQL_SUCCESS_WITH_INFO, "["},
        {"no room", 0, SQL_SUCCESS_WITH_INFO, "zzz"},
        {"negative counts as none", -5, SQL_SUCCESS_WITH_INFO, "zzz"},
    };
    for (const auto& c : cases) {
        conn().PostError(SQL_ERROR, 1, "S1000", "abcdefghijk", __FILE__, 1);
        const Read r = read_error(nullptr, dbc_, nullptr, c.size);
        EXPECT_EQ(r.rc, c.rc) << c.name;
        // Only the start is compared here because an unwritten buffer reads back as a long run of
        // 'z'. The exact comparison below is for sizes that leave room for a terminator.
        EXPECT_EQ(r.message.substr(0, std::strlen(c.message)), c.message) << c.name;
        if (c.size > 0) {
            EXPECT_EQ(r.message, c.message) << c.name;
        }
        // The length is that of the whole message even when the text was cut, so a caller can tell
        // how large a buffer it needed.
        EXPECT_EQ(r.length, 40) << c.name;
        EXPECT_EQ(r.sqlstate, "S1000") << c.name;
        EXPECT_EQ(conn().ErrorCount(), 0) << c.name << ": the record is gone whether it fitted or not";
    }
}

// A null text pointer counts as text that did not fit, whatever size is given, and the record is
// used up all the same. That is why the second call has no data.
TEST_F(Diagnostics, NullOutputPointersAreSkipped) {
    conn().PostError(SQL_ERROR, 1, "S1000", "abc", __FILE__, 1);
    EXPECT_EQ(ApiError(nullptr, dbc_, nullptr, nullptr, nullptr, nullptr, 100, nullptr),
              SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(ApiError(nullptr, dbc_, nullptr, nullptr, nullptr, nullptr, 0, nullptr), SQL_NO_DATA);
}

// A call empties its handle's queue before it adds a record of its own, so two failures in a row
// leave one record. A call that succeeds empties it too, as the ApiGetEnvAttr below shows. Reading
// errors is the exception, or no record could be fetched.
TEST_F(Diagnostics, EveryCallClearsItsHandlesQueue) {
    ASSERT_EQ(ApiSetEnvAttr(env_, 201, nullptr, 0), SQL_ERROR);
    ASSERT_EQ(ApiSetEnvAttr(env_, 201, nullptr, 0), SQL_ERROR);
    EXPECT_EQ(read_error(env_, nullptr, nullptr).sqlstate, "HY009");
    EXPECT_EQ(read_error(env_, nullptr, nullptr).rc, SQL_NO_DATA) << "only the last call's record is left";
    ASSERT_EQ(ApiSetEnvAttr(env_, 201, nullptr, 0), SQL_ERROR);
    SQLINTEGER v = 0;
    ASSERT_EQ(ApiGetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, &v, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(read_error(env_, nullptr, nullptr).rc, SQL_NO_DATA);
}

TEST_F(Diagnostics, EnvironmentAttributes) {
    const struct {
        const char* name;
        SQLINTEGER attribute;
        SQLULEN value;
        SQLRETURN rc;
        const char* sqlstate; // "" none
        SQLINTEGER native;
        const char* text;
    } cases[] = {
        {"version 3", SQL_ATTR_ODBC_VERSION, SQL_OV_ODBC3, SQL_SUCCESS, "", 0, ""},
        {"version 2", SQL_ATTR_ODBC_VERSION, SQL_OV_ODBC2, SQL_SUCCESS_WITH_INFO, "01S02", 1069,
         "option value changed"},
        {"version 3.80", SQL_ATTR_ODBC_VERSION, 380, SQL_SUCCESS_WITH_INFO, "01S02", 1069,
         "option value changed"},
        {"output nts on", SQL_ATTR_OUTPUT_NTS, SQL_TRUE, SQL_SUCCESS, "", 0, ""},
        {"output nts off", SQL_ATTR_OUTPUT_NTS, SQL_FALSE, SQL_SUCCESS_WITH_INFO, "01S02", 1069,
         "option value changed"},
        {"unknown", 201, 1, SQL_ERROR, "HY009", 1072, "invalid option"},
    };
    for (const auto& c : cases) {
        // The value travels in the pointer argument itself; nothing is pointed to.
        EXPECT_EQ(ApiSetEnvAttr(env_, c.attribute, reinterpret_cast<SQLPOINTER>(c.value), 0), c.rc) << c.name;
        // The record must be read before the ApiGetEnvAttr below, which would clear it.
        const Read r = read_error(env_, nullptr, nullptr);
        if (*c.sqlstate) {
            EXPECT_EQ(r.sqlstate, c.sqlstate) << c.name;
            EXPECT_EQ(r.native, c.native) << c.name;
            EXPECT_EQ(r.message, std::string("[Brannholt][Vrex ODBC Client]") + c.text) << c.name;
        } else {
            EXPECT_EQ(r.rc, SQL_NO_DATA) << c.name;
        }
        SQLINTEGER version = 0;
        EXPECT_EQ(ApiGetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, &version, 0, nullptr), SQL_SUCCESS);
        EXPECT_EQ(version, SQL_OV_ODBC3) << c.name << ": the version stays 3";
    }
    // The last attempt to switch this off was answered with "option value changed", so it still
    // reads as on.
    SQLINTEGER nts = 0;
    EXPECT_EQ(ApiGetEnvAttr(env_, SQL_ATTR_OUTPUT_NTS, &nts, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(nts, SQL_TRUE);
    EXPECT_EQ(ApiGetEnvAttr(env_, 201, &nts, 0, nullptr), SQL_ERROR);
    EXPECT_EQ(read_error(env_, nullptr, nullptr).rc, SQL_NO_DATA)
        << "an unknown attribute read raises nothing";
}

// An application that asked for ODBC 2 (the driver manager passes the version on) reads the ODBC 2
// class of each state on every handle of the environment, though the library stays at version 3;
// a state without an ODBC 2 class of its own is read as it is.
TEST_F(Diagnostics, AnOdbc2ApplicationReadsOdbc2States) {
    // Puts three records on the connection and one on the environment. The connection's come back
    // in reverse: 25000, then the datetime format, then the statement limit.
    auto post_four = [&] {
        VREX_POST_DIAG(conn(), SQL_ERROR, Diag::TooManyStatements);
        VREX_POST_DIAG(conn(), SQL_ERROR, Diag::InvalidDatetimeFormat);
        env().PostMemoryError(__FILE__, __LINE__);
        conn().PostError(SQL_ERROR, 1038, "25000", "pending", __FILE__, __LINE__);
    };
    // Version 3 comes second to show that the ODBC 2 states stop once the application asks for
    // version 3 again.
    for (const SQLULEN version : {SQL_OV_ODBC2, SQL_OV_ODBC3}) {
        SCOPED_TRACE(version);
        ApiSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(version), 0);
        // Asking for version 2 leaves an "option value changed" warning on the environment. It is
        // drained so that only the records of post_four are in the queues.
        while (read_error(env_, nullptr, nullptr).rc != SQL_NO_DATA) {
        }
        post_four();
        const bool odbc2 = version == SQL_OV_ODBC2;
        EXPECT_EQ(read_error(env_, dbc_, nullptr).sqlstate, "25000");
        // The connection's records follow the version set on its environment. Only the state is
        // translated: the native code and the text checked below are the same for both versions.
        EXPECT_EQ(read_error(env_, dbc_, nullptr).sqlstate, odbc2 ? "22008" : "22007");
        const Read limit = read_error(env_, dbc_, nullptr);
        EXPECT_EQ(limit.sqlstate, odbc2 ? "S1000" : "HY014");
        EXPECT_EQ(limit.native, 3008);
        EXPECT_EQ(limit.message, "[Brannholt][Vrex ODBC Client]too many open statements");
        EXPECT_EQ(read_error(env_, nullptr, nullptr).sqlstate, odbc2 ? "S1001" : "HY001");
        SQLINTEGER kept = 0;
        EXPECT_EQ(ApiGetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, &kept, 0, nullptr), SQL_SUCCESS);
        EXPECT_EQ(kept, SQL_OV_ODBC3);
    }
}

// Before login: 4 ignored, 102 and 103 kept and read back, every other write needs an open connection.
TEST_F(Diagnostics, ConnectionAttributesBeforeLogin) {
    EXPECT_EQ(ApiSetConnectAttr(dbc_, SQL_ATTR_ASYNC_ENABLE, reinterpret_cast<SQLPOINTER>(1), 0),
              SQL_SUCCESS);
    SQLUINTEGER v = 99;
    SQLINTEGER len = -1;
    EXPECT_EQ(ApiGetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, &v, 0, &len), SQL_SUCCESS);
    EXPECT_EQ(v, SQL_AUTOCOMMIT_ON);
    // An integer attribute reports a length of 0; the -1 set beforehand shows that the call wrote
    // it.
    EXPECT_EQ(len, 0);
    EXPECT_EQ(ApiGetConnectAttr(dbc_, SQL_ATTR_LOGIN_TIMEOUT, &v, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(v, 15u);

    EXPECT_EQ(
        ApiSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
        SQL_SUCCESS);
    EXPECT_EQ(ApiGetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, &v, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(v, SQL_AUTOCOMMIT_OFF);
    // Takes a value wider than 32 bits where SQLULEN can hold one, and otherwise the largest that
    // fits.
    const SQLULEN huge = sizeof(SQLULEN) > 4 ? static_cast<SQLULEN>(0x1FFFFFFFFull) : 0xFFFFFFFFu;
    EXPECT_EQ(ApiSetConnectAttr(dbc_, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(huge), 0),
              SQL_SUCCESS);
    EXPECT_EQ(ApiGetConnectAttr(dbc_, SQL_ATTR_LOGIN_TIMEOUT, &v, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(v, 0xFFFFFFFFu) << "the login timeout is clamped to 32 bits";

    // The missing login decides the answer, not the attribute: 0 and the statement attribute
    // SQL_ATTR_MAX_ROWS get the same 08003 as the real connection attributes.
    for (SQLINTEGER attribute :
         {SQL_ATTR_ACCESS_MODE, SQL_ATTR_TXN_ISOLATION, SQL_ATTR_CURRENT_CATALOG, 0, SQL_ATTR_MAX_ROWS}) {
        EXPECT_EQ(ApiSetConnectAttr(dbc_, attribute, nullptr, 0), SQL_ERROR) << attribute;
        Read r = read_error(nullptr, dbc_, nullptr);
        EXPECT_EQ(r.sqlstate, "08003") << attribute;
        EXPECT_EQ(r.native, 1054) << attribute;
        EXPECT_EQ(r.message, "[Brannholt][Vrex ODBC Client]connection not open") << attribute;
    }
    // Reading needs no login: the connection's own attributes answer their defaults.
    EXPECT_EQ(ApiGetConnectAttr(dbc_, SQL_ATTR_TXN_ISOLATION, &v, sizeof v, nullptr), SQL_SUCCESS);
    EXPECT_EQ(v, static_cast<SQLUINTEGER>(SQL_TXN_SERIALIZABLE));
}

// A handle that was never allocated and one already freed are treated alike. Freeing it answers
// SQL_ERROR and leaves a trace line, while the other calls answer SQL_INVALID_HANDLE.
TEST_F(Diagnostics, FreedAndUnknownHandles) {
    vrex_test::DriverTrace trace("A2");
    int on_stack = 0;
    EXPECT_EQ(ApiSetEnvAttr(&on_stack, SQL_ATTR_ODBC_VERSION, nullptr, 0), SQL_INVALID_HANDLE);
    EXPECT_EQ(read_error(&on_stack, nullptr, nullptr).rc, SQL_INVALID_HANDLE);

    EXPECT_EQ(ApiFreeHandle(SQL_HANDLE_DBC, dbc_), SQL_SUCCESS);
    EXPECT_EQ(ApiFreeHandle(SQL_HANDLE_DBC, dbc_), SQL_ERROR);
    char line[64];
    std::snprintf(line, sizeof line, "A1: SQLFreeConnect: unknown hdbc=%p", dbc_);
    EXPECT_TRUE(trace.has_body(line)) << trace.text();
    SQLUINTEGER v;
    EXPECT_EQ(ApiGetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, &v, 0, nullptr), SQL_INVALID_HANDLE);
    EXPECT_EQ(ApiSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, nullptr, 0), SQL_INVALID_HANDLE);
    EXPECT_EQ(read_error(nullptr, dbc_, nullptr).rc, SQL_INVALID_HANDLE);
    SQLHANDLE out = nullptr;
    // The parent handle is checked as well when a new one is allocated under it.
    EXPECT_EQ(ApiAllocHandle(SQL_HANDLE_DBC, &on_stack, &out), SQL_INVALID_HANDLE);

    EXPECT_EQ(ApiFreeHandle(SQL_HANDLE_ENV, env_), SQL_SUCCESS);
    EXPECT_EQ(ApiFreeHandle(SQL_HANDLE_ENV, env_), SQL_ERROR);
    std::snprintf(line, sizeof line, "A1: SQLFreeEnv: unknown henv=%p", env_);
    EXPECT_TRUE(trace.has_body(line)) << trace.text();
    EXPECT_EQ(ApiGetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, &v, 0, nullptr), SQL_INVALID_HANDLE);
    // Keeps TearDown from freeing the environment again.
    env_ = nullptr;
}

// The test frees neither connection itself, yet both handles are unknown once their environment is
// gone.
TEST_F(Diagnostics, FreeingTheEnvironmentFreesItsConnections) {
    SQLHANDLE second = nullptr;
    ASSERT_EQ(ApiAllocHandle(SQL_HANDLE_DBC, env_, &second), SQL_SUCCESS);
    EXPECT_EQ(env().connections.Count(), 2);
    EXPECT_EQ(ApiFreeHandle(SQL_HANDLE_ENV, env_), SQL_SUCCESS);
    env_ = nullptr;
    EXPECT_EQ(ApiSetConnectAttr(second, SQL_ATTR_AUTOCOMMIT, nullptr, 0), SQL_INVALID_HANDLE);
    EXPECT_EQ(ApiSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, nullptr, 0), SQL_INVALID_HANDLE);
}

// What the statement and descriptor functions answer before they exist.
TEST_F(Diagnostics, FunctionsOfLaterParts) {
    vrex_test::DriverTrace trace("A2");
    // Starts as a non-null value to show that a refused allocation sets the output to null.
    SQLHANDLE out = reinterpret_cast<SQLHANDLE>(1);
    // A statement needs a logged-in connection; the refusal is the connection's.
    EXPECT_EQ(ApiAllocHandle(SQL_HANDLE_STMT, dbc_, &out), SQL_ERROR);
    EXPECT_EQ(out, nullptr);
    const Read refused = read_error(env_, dbc_, nullptr);
    EXPECT_EQ(refused.sqlstate, "08003");
    EXPECT_EQ(refused.native, 1054);
    EXPECT_EQ(ApiAllocHandle(SQL_HANDLE_DESC, dbc_, &out), SQL_ERROR);
    EXPECT_EQ(ApiAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, nullptr), SQL_ERROR);
    EXPECT_EQ(ApiFreeHandle(SQL_HANDLE_DESC, dbc_), SQL_ERROR);
    EXPECT_EQ(ApiCloseCursor(dbc_), SQL_ERROR);
    char line[64];
    // A live connection handle is not accepted as a statement. The line is looked for before the
    // SQL_HANDLE_STMT free below, when only ApiCloseCursor has been given dbc_ as a statement.
    std::snprintf(line, sizeof line, "A1: SQLFreeStmt: unknown hstmt=%p", dbc_);
    EXPECT_TRUE(trace.has_body(line)) << trace.text();
    EXPECT_EQ(ApiFreeHandle(SQL_HANDLE_STMT, dbc_), SQL_ERROR);
    // The 08003 record was read above, and the refusals after it put nothing on the connection.
    EXPECT_EQ(read_error(env_, dbc_, nullptr).rc, SQL_NO_DATA);
}

TEST_F(Diagnostics, AllocationFailures) {
    SQLHANDLE out = reinterpret_cast<SQLHANDLE>(1);
    // Makes the next allocation fail, so it must be armed directly before the call under test.
    // Only that one fails: the record reporting it can still be allocated and is read from the
    // environment, the parent handle. Its state is HY000, not the HY001 of PostMemoryError, with
    // the same native code and text.
    alloc_seam_fail_nth(1);
    EXPECT_EQ(ApiAllocHandle(SQL_HANDLE_DBC, env_, &out), SQL_ERROR);
    EXPECT_EQ(out, nullptr);
    const Read r = read_error(env_, nullptr, nullptr);
    EXPECT_EQ(r.sqlstate, "HY000");
    EXPECT_EQ(r.native, 3008);
    EXPECT_EQ(r.message, "[Brannholt][Vrex ODBC Client]memory allocation failed");

    out = reinterpret_cast<SQLHANDLE>(1);
    // A new environment has no parent to hold a record, so the return code and the null output are
    // all the caller gets.
    alloc_seam_fail_nth(1);
    EXPECT_EQ(ApiAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &out), SQL_ERROR);
    EXPECT_EQ(out, nullptr);

    // A record that cannot be allocated is dropped; the call's answer stands.
    alloc_seam_fail_nth(1);
    EXPECT_EQ(ApiSetEnvAttr(env_, 201, nullptr, 0), SQL_ERROR);
    EXPECT_EQ(read_error(env_, nullptr, nullptr).rc, SQL_NO_DATA);
}

} // namespace
