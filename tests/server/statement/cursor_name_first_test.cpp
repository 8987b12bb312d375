// The first generated cursor name of a process: the counter is process-wide, so the check runs in
// a fresh child process (this test binary, filtered to the one case) and the parent reads its exit.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "server/proto/cql_error.h"
#include "server/session/sql_server.h"
#include "server/session/statement.h"
#include "support/child_process.h"

namespace {

// Runs only inside the child (the parent starts it with the marker set).
TEST(CursorNameFirst, ChildCase) {
    if (!std::getenv("VREX_CURSOR_NAME_CHILD"))
        GTEST_SKIP() << "runs in the child process of CursorNameFirst.IsSqlCur1InAFreshProcess";
    SqlServer session;
    Statement st;
    String name;
    ASSERT_EQ(st.GetCursorName(session, name), 1);
    EXPECT_STREQ(name.Data(), "SQL_CUR_1");
    // Then SetCursorName on that statement is refused.
    EXPECT_EQ(st.SetCursorName(session, "MINE"), 0);
    EXPECT_EQ(CqlError::Pending().Code(), 1047);
    Statement second;
    ASSERT_EQ(second.GetCursorName(session, name), 1);
    EXPECT_STREQ(name.Data(), "SQL_CUR_2");
}

TEST(CursorNameFirst, IsSqlCur1InAFreshProcess) {
    vrex_test::ChildProcess child;
    ASSERT_TRUE(child.start("/proc/self/exe", {"--gtest_filter=CursorNameFirst.ChildCase"}, "",
                            {"VREX_CURSOR_NAME_CHILD=1"}));
    int status = child.wait_exit();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
