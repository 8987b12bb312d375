// Statement handles, the statement map and the base results of a statement without a result set.
#include <gtest/gtest.h>

#include <string>

#include "engine/mgmt/mgmt.h"
#include "engine/stmt/work_stmts.h"
#include "engine/support/engine_fixture.h"
#include "engine/trace_capture.h"
#include "engine/util/qstatus.h"
#include "engine/vrex.h"

namespace engine_test {
namespace {

// Checks how statements are reached through integer handles. Creating one with new enters it in
// the statement map, and the vrex_ calls then find it by number, answering -1 with a code in
// q_status when they fail. The tests never delete a statement themselves: vrex_drop_stmt destroys
// one and vrex_close_db destroys all that remain.
class Stmts : public EngineTest {};

TEST_F(Stmts, HandlesCountUpAndAreNeverReused) {
    int first = (new BeginWorkStmt)->handle;
    ASSERT_GT(first, 0);
    ASSERT_EQ(vrex_drop_stmt(first), 0);
    int last = first;
    for (int i = 0; i < 1000; ++i) {
        int h = (new CommitWorkStmt)->handle;
        EXPECT_EQ(h, last + 1);
        last = h;
        ASSERT_EQ(vrex_drop_stmt(h), 0);
    }
    // The loop used first + 1 to first + 1000, so the next handle is first + 1001 even though all
    // the earlier statements are gone. This one is not dropped, which leaves a count of 1.
    EXPECT_EQ((new RollbackWorkStmt)->handle, first + 1001);
    EXPECT_EQ(mgmt().StmtCount(), 1);
}

TEST_F(Stmts, MapTracesAndDrop) {
    std::string t;
    int h = 0;
    {
        TraceCapture cap("K3");
        h = (new BeginWorkStmt)->handle;
        EXPECT_EQ(vrex_drop_stmt(h), 0);
        t = cap.text();
    }
    // Each search starts where the previous match ended, so the lines must appear in the given
    // order, though other trace lines may stand between them.
    auto expect_in_order = [&t](std::initializer_list<std::string> lines) {
        size_t pos = 0;
        for (const std::string& line : lines) {
            size_t at = t.find(line, pos);
            ASSERT_NE(at, std::string::npos) << line << "\n" << t;
            pos = at + line.size();
        }
    };
    std::string hs = std::to_string(h);
    expect_in_order({"SQLStmtMap::Add() - Adding stmt handle " + hs, "vrex_drop_stmt(hdl=" + hs + ")",
                     "SQLStmtMap::Delete() - Deleting stmt handle " + hs, "SQLStmt::~SQLStmt() - hdl " + hs});

    EXPECT_EQ(vrex_drop_stmt(h), -1);
    EXPECT_EQ(q_status, Q_INVVAL);
    EXPECT_STREQ(q_info, "");
}

TEST_F(Stmts, UnknownHandles) {
    ResultColumnDesc desc;
    ResultValue value;
    // Issued handles are above 0, so 0 and -1 cannot match, and 999999 stands for a positive
    // number that was not handed out.
    for (int h : {0, -1, 999999}) {
        EXPECT_EQ(vrex_execute(h, nullptr), -1);
        EXPECT_EQ(q_status, Q_INVVAL);
        EXPECT_EQ(vrex_num_result_columns(h), -1);
        EXPECT_EQ(vrex_num_rows(h), -1);
        EXPECT_EQ(vrex_result_column(h, 0, &desc), -1);
        EXPECT_EQ(vrex_fetch(h), -1);
        EXPECT_EQ(q_status, Q_INVVAL);
        EXPECT_EQ(vrex_get_result(h, 0, &value), -1);
        EXPECT_EQ(vrex_close_stmt(h), -1);
        EXPECT_EQ(q_status, Q_INVVAL);
    }
}

TEST_F(Stmts, BaseResultsOfAStatementWithoutResultSet) {
    OpenBoth();
    int h = (new BeginWorkStmt)->handle;
    // A borrowed pointer that lives as long as the map entry. vrex_close_stmt does not destroy the
    // statement, which is why stmt can still be used after it below.
    SQLStmt* stmt = mgmt().FindStmt(h);
    ASSERT_NE(stmt, nullptr);
    EXPECT_EQ(stmt->kind(), -100);
    EXPECT_EQ(stmt->num_params(), 0);
    EXPECT_EQ(vrex_num_result_columns(h), 0);
    EXPECT_EQ(q_status, 0);
    ResultColumnDesc desc;
    EXPECT_EQ(vrex_result_column(h, 0, &desc), -1);
    EXPECT_EQ(q_status, Q_FAILED);
    EXPECT_EQ(vrex_num_rows(h), -1);
    EXPECT_EQ(vrex_fetch(h), -1);
    // Fetching reports Q_NOTFOUND, the end of the rows, whereas asking for a column or a value
    // that does not exist is Q_FAILED.
    EXPECT_EQ(q_status, Q_NOTFOUND);
    ResultValue value;
    EXPECT_EQ(vrex_get_result(h, 0, &value), -1);
    EXPECT_EQ(q_status, Q_FAILED);
    EXPECT_EQ(vrex_close_stmt(h), 0);
    EXPECT_EQ(q_status, 0);
    EXPECT_NE(stmt->GetParamValue(1, nullptr), 0);
    EXPECT_EQ(q_status, Q_FAILED);
}

// A statement kind that only has the base: execute fails with Q_FAILED.
class BareStmt : public SQLStmt {
  public:
    BareStmt() { mgmt().AddStmt(this); }
    // handle belongs to the base class, which is destroyed after this body, so it can still be
    // read here.
    ~BareStmt() override { mgmt().DeleteStmt(handle); }
};

// A statement whose execute answers a positive code without recording it.
class SilentFailStmt : public SQLStmt {
  public:
    SilentFailStmt() { mgmt().AddStmt(this); }
    ~SilentFailStmt() override { mgmt().DeleteStmt(handle); }
    int execute(ParamList*) override { return Q_TOOBIG; }
};

TEST_F(Stmts, FailedExecutionsAlwaysReachTheCaller) {
    int bare = (new BareStmt)->handle;
    EXPECT_EQ(vrex_execute(bare, nullptr), -1);
    EXPECT_EQ(q_status, Q_FAILED);
    int silent = (new SilentFailStmt)->handle;
    EXPECT_EQ(vrex_execute(silent, nullptr), -1);
    // vrex_execute turns the positive return value into -1 and records it in q_status, which the
    // statement itself left alone.
    EXPECT_EQ(q_status, Q_TOOBIG);
}

TEST_F(Stmts, CloseDbDeletesEveryStatement) {
    OpenBoth();
    int a = (new BeginWorkStmt)->handle;
    int b = (new CommitWorkStmt)->handle;
    std::string t;
    {
        TraceCapture cap("K3");
        EXPECT_EQ(vrex_close_db(), 0);
        t = cap.text();
    }
    EXPECT_EQ(mgmt().StmtCount(), 0);
    EXPECT_EQ(mgmt().Dbs().size(), 0);
    size_t first = t.find("SQLStmtMap::Reset() - Deleting stmt handle " + std::to_string(a));
    size_t second = t.find("SQLStmtMap::Reset() - Deleting stmt handle " + std::to_string(b));
    EXPECT_NE(first, std::string::npos) << t;
    EXPECT_NE(second, std::string::npos) << t;
    // Statements go in handle order, a before b. The npos checks above matter because npos is the
    // largest size_t: a missing second line would otherwise pass this comparison.
    EXPECT_LT(first, second);
    EXPECT_EQ(vrex_execute(a, nullptr), -1);
    EXPECT_EQ(q_status, Q_INVVAL);
}

TEST_F(Stmts, UnregisteringAnUnknownHandleIsTraced) {
    TraceCapture cap("K0");
    mgmt().DeleteStmt(424242);
    // DeleteStmt's result is not used, so the trace line is what shows that the handle was
    // unknown.
    EXPECT_NE(cap.text().find("SQLStmtMap::Delete() - unable to delete stmt handle 424242"),
              std::string::npos);
}

} // namespace
} // namespace engine_test
