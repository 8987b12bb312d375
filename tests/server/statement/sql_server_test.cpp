// Session state: defaults, diagnostic records, property traces that never show a value, and
// autocommit with the engine's transaction level against the stand-in database server.
#include <gtest/gtest.h>

#include "server/proto/element_types.h"
#include "server/session/sql_server.h"
#include "server/statement/session_fixture.h"
#include "support/trace_capture.h"

namespace {

using vrex_test::TraceCapture;

// Checks a session object alone and then against the engine: the values a fresh SqlServer holds,
// the fields an ErrorData record takes, the trace lines that property calls write, and how the
// autocommit switch shows in the transaction level. The first two tests need no connection, while
// those on SqlServerSession run inside the ServerSession fixture. Errors are read from the shared
// pending CqlError, so the property tests clear its code before they call.
TEST(SqlServerState, StartsWithTheSessionDefaults) {
    SqlServer s;
    EXPECT_EQ(s.bookmarkUseDefault, 0);
    EXPECT_EQ(s.concurrencyDefault, 1);
    EXPECT_EQ(s.cursorTypeDefault, 0);
    EXPECT_EQ(s.maxLengthDefault, 0u);
    EXPECT_EQ(s.maxRowsDefault, 0u);
    EXPECT_EQ(s.noscanDefault, 0);
    EXPECT_EQ(s.retrieveDataDefault, 1);
    EXPECT_EQ(s.rowsetSizeDefault, 1u);
    EXPECT_EQ(s.isolationLevel, 8);
    EXPECT_EQ(s.flags, SqlServer::FLAG_AUTOCOMMIT | SqlServer::FLAG_READ_ONLY);
    // The literal pins the bit values too: 5 is binary 101, so renumbering the flags would pass
    // the check above but fail here.
    EXPECT_EQ(s.flags, 5u);
    EXPECT_EQ(s.errors.ListSize(), 0u);
    EXPECT_EQ(s.statements.ListSize(), 0u);
}

TEST(ErrorDataRecord, StartsEmptyAndTakesEveryField) {
    ErrorData e;
    EXPECT_EQ(e.Code(), 0);
    EXPECT_EQ(e.Line(), 0);
    EXPECT_EQ(e.Sqlstate().Length(), 0u);
    EXPECT_EQ(e.Text().Length(), 0u);
    EXPECT_EQ(e.File().Length(), 0u);
    ASSERT_TRUE(
        e.Set(1038, "25000", "disconnect called with pending transaction", "session/handlers.cpp", 77));
    EXPECT_EQ(e.Code(), 1038);
    EXPECT_EQ(e.Line(), 77);
    EXPECT_TRUE(e.Sqlstate() == "25000");
    EXPECT_TRUE(e.Text() == "disconnect called with pending transaction");
    EXPECT_TRUE(e.File() == "session/handlers.cpp");
    // Records queue oldest first on a session's list.
    SqlServer s;
    for (int code : {1067, 1068}) {
        auto rec = std::make_unique<ErrorData>();
        rec->Set(code, "S1C00", "x", "f", 1);
        s.errors.Append(std::move(rec));
    }
    EXPECT_EQ(s.errors.First()->Code(), 1067);
    EXPECT_EQ(s.errors.Last()->Code(), 1068);
}

// The empty subclass gives these tests a suite name of their own while keeping the fixture's
// setup.
class SqlServerSession : public vrex_test::ServerSession {};

TEST_F(SqlServerSession, PropertyValuesNeverReachTheTrace) {
    SqlServer s;
    TraceCapture trace("*9");
    struct Case {
        const char* name;
        bool traced;
    };
    // The first two names differ in letter case, and both must leave no SetProp line at all,
    // masked or not. An ordinary name is traced, with its value shown as eight asterisks.
    for (const Case& c : {Case{"TmpDsn_New", false}, Case{"tmpdsn_add", false}, Case{"Other", true}}) {
        SCOPED_TRACE(c.name);
        PropName name;
        PropValue value;
        name.value = c.name;
        value.value = "[host/DB][user][secret-pw][]";
        CqlError::Pending().ClearCode();
        s.SetProp(name, value);
        // The capture lives across the whole loop, so this also covers what earlier cases wrote.
        EXPECT_FALSE(trace.contains("secret-pw"));
        EXPECT_EQ(trace.has_line(std::string("S3: SqlServer::SetProp(propName=") + c.name +
                                 ", propValue=********)"),
                  c.traced);
    }
    PropName name;
    PropValue value;
    name.value = "Anything";
    CqlError::Pending().ClearCode();
    EXPECT_EQ(s.GetProp(name, value), 0); // no property can be read
    EXPECT_NE(CqlError::Pending().Code(), 0);
    EXPECT_TRUE(trace.has_line("S3: SqlServer::GetProp(propName=Anything)"));
}

TEST_F(SqlServerSession, AutocommitDecidesWhetherAChangeLeavesATransactionOpen) {
    SqlServer s;
    auto change = [] {
        int hdl = -1;
        // A failing ASSERT here returns from the lambda alone, and the test body goes on.
        ASSERT_EQ(vrex_exec_direct("UPDATE ITEMS SET PRICE = 4 WHERE ID = 1", nullptr, &hdl), 0);
        vrex_drop_stmt(hdl);
    };
    s.AutocommitOn();
    EXPECT_TRUE(s.HasFlag(SqlServer::FLAG_AUTOCOMMIT));
    change();
    EXPECT_EQ(s.TransactionActive(), 0);

    s.AutocommitOff();
    EXPECT_FALSE(s.HasFlag(SqlServer::FLAG_AUTOCOMMIT));
    EXPECT_TRUE(s.HasFlag(SqlServer::FLAG_READ_ONLY)); // other bits stay
    change();
    // The update's handle is already dropped, so the level of 1 comes from the transaction and not
    // from an open statement.
    EXPECT_EQ(s.TransactionActive(), 1);
    vrex_tx_rollback();
    EXPECT_EQ(s.TransactionActive(), 0);
    s.AutocommitOn();
}

} // namespace
