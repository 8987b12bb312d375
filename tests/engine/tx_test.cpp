// One transaction level across the open databases: autocommit on and off, read-only and limited
// write access, injected begin failures, commit and rollback failures, and closing inside a
// transaction.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/mgmt/mgmt.h"
#include "engine/stmt/work_stmts.h"
#include "engine/support/engine_fixture.h"
#include "engine/trace_capture.h"
#include "engine/util/qstatus.h"
#include "engine/vrex.h"

namespace engine_test {
namespace {

using Log = std::vector<std::string>;

// Drives the transaction layer through mgmt(), the vrex calls and the work statements, then checks
// the result and status, the number of open levels and the order of calls the in-memory databases
// logged. One engine call reaches the databases in opening order with the same id for both, and
// the next begin, commit or rollback takes the next id. Logged renumbers those ids so that
// expected logs do not depend on earlier tests. Two parameterised tests cover access modes and
// databases without transactions, and the death tests cover failures that end the process.
class Tx : public EngineTest {
  protected:
    // The log with transaction ids counted from 1 at its first entry (the counter is
    // process-wide).
    Log Logged() const {
        Log out;
        long base = -1;
        for (const std::string& line : log_) {
            // The first digit in the line must belong to the id, so this works only while database
            // names hold no digits.
            size_t id_at = line.find_first_of("0123456789");
            size_t id_end = line.find(' ', id_at);
            long id = std::stol(line.substr(id_at, id_end - id_at));
            // With 17 as the first id, base becomes 16 and ids 17 and 18 print as 1 and 2.
            if (base < 0)
                base = id - 1;
            out.push_back(line.substr(0, id_at) + std::to_string(id - base) +
                          (id_end == std::string::npos ? "" : line.substr(id_end)));
        }
        return out;
    }
};

TEST_F(Tx, DataChangeWithAutocommitOnOpensOneLevel) {
    OpenBoth();
    ASSERT_EQ(mgmt().TxBegin(1, 0), 0);
    EXPECT_EQ(vrex_tx_active(), 1);
    EXPECT_EQ(vrex_tx_commit(), 0);
    EXPECT_EQ(vrex_tx_active(), 0);
    EXPECT_EQ(Logged(), (Log{"SALES begin 1", "STOCK begin 1", "SALES commit 2", "STOCK commit 2"}));
}

TEST_F(Tx, DataChangeWithAutocommitOffLeavesTheOuterLevelOpen) {
    OpenBoth();
    vrex_tx_autocommit(0);
    // With autocommit off the first change opens two levels: an outer one that stays until the
    // caller ends it, and an inner one for the change itself.
    ASSERT_EQ(mgmt().TxBegin(1, 1), 0);
    EXPECT_EQ(vrex_tx_active(), 2);
    ASSERT_EQ(mgmt().TxCommit(), 0); // the data change ends its own level
    EXPECT_EQ(vrex_tx_active(), 1);
    ASSERT_EQ(mgmt().TxBegin(1, 1), 0); // the next change begins one level inside the outer one
    EXPECT_EQ(vrex_tx_active(), 2);
    ASSERT_EQ(mgmt().TxRollback(), 0);
    EXPECT_EQ(vrex_tx_rollback(), 0);
    EXPECT_EQ(vrex_tx_active(), 0);
    EXPECT_EQ(Logged(),
              (Log{"SALES begin 1", "STOCK begin 1", "SALES begin 2", "STOCK begin 2", "SALES commit 3",
                   "STOCK commit 3", "SALES begin 4", "STOCK begin 4", "SALES rollback 5", "STOCK rollback 5",
                   "SALES rollback 6", "STOCK rollback 6"}));
}

TEST_F(Tx, WorkStatementsByHandle) {
    OpenBoth();
    vrex_tx_autocommit(0);
    int begin = (new BeginWorkStmt)->handle;
    int commit = (new CommitWorkStmt)->handle;
    int rollback = (new RollbackWorkStmt)->handle;
    // BEGIN WORK is never the implicit double level of a data change.
    EXPECT_EQ(vrex_execute(begin, nullptr), 0);
    EXPECT_EQ(vrex_tx_active(), 1);
    // A handle can be executed again, and each run of BEGIN WORK adds one level; the commit and
    // the rollback below take off one each.
    EXPECT_EQ(vrex_execute(begin, nullptr), 0);
    EXPECT_EQ(vrex_tx_active(), 2);
    EXPECT_EQ(vrex_execute(commit, nullptr), 0);
    EXPECT_EQ(vrex_execute(rollback, nullptr), 0);
    EXPECT_EQ(vrex_tx_active(), 0);
    // Without a transaction both succeed and change nothing.
    log_.clear();
    EXPECT_EQ(vrex_execute(commit, nullptr), 0);
    EXPECT_EQ(vrex_execute(rollback, nullptr), 0);
    EXPECT_EQ(vrex_tx_active(), 0);
    EXPECT_TRUE(log_.empty());
}

TEST_F(Tx, NotActiveTraces) {
    OpenBoth();
    TraceCapture cap("S2");
    EXPECT_EQ(vrex_tx_commit(), 0);
    EXPECT_EQ(vrex_tx_rollback(), 0);
    vrex_tx_active();
    std::string t = cap.text();
    EXPECT_NE(t.find("DbList::TxCommit() TX not active"), std::string::npos) << t;
    EXPECT_NE(t.find("DbList::TxRollback() TX not active"), std::string::npos) << t;
    EXPECT_NE(t.find("DbList::TxLevel() TX level is 0"), std::string::npos) << t;
}

// A case's test name: its description with an underscore for each character a name cannot hold.
template <class Case> std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
    // A comma and a space each become an underscore, so "begin work, readonly second" ends as
    // begin_work__readonly_second. Descriptions must still differ after this, as GoogleTest
    // rejects duplicate names in a suite.
    std::string name = info.param.what;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
}

// One call to TxBegin against given open modes: 0 is read-only, 1 full and 2 limited write access,
// as vrex_open_db takes them. The rc is both the expected return value and, when positive, the
// expected q_status.
struct AccessCase {
    const char* what;
    int sales_mode, stock_mode;
    int target; // database the change writes; -1 for BEGIN WORK
    int autocommit;
    int level; // open levels before the call (BEGIN WORK)
    int rc;
    const char* info;
};

class TxAccess : public EngineTest, public ::testing::WithParamInterface<AccessCase> {};

TEST_P(TxAccess, RefusalsByTheTargetDatabase) {
    const AccessCase& c = GetParam();
    OpenBoth(c.sales_mode, c.stock_mode);
    vrex_tx_autocommit(c.autocommit);
    for (int i = 0; i < c.level; ++i)
        ASSERT_EQ(mgmt().TxBegin(0), 0);
    // Cleared so that a successful case proves the call left both alone, rather than seeing values
    // from the setup.
    q_status = 0;
    q_info[0] = '\0';
    int rc = c.target < 0 ? mgmt().TxBegin(0) : mgmt().TxBegin(1, c.target);
    EXPECT_EQ(rc, c.rc);
    EXPECT_STREQ(q_info, c.info);
    EXPECT_EQ(q_status, c.rc > 0 ? c.rc : 0);
    if (c.rc != 0) {
        EXPECT_EQ(vrex_tx_active(), c.level);
    }
}

// The rows fix these rules: a change to a read-only target is refused even inside a transaction, a
// change to a limited one only outside BEGIN WORK, and a read-only mode on the other database does
// not matter. BEGIN WORK itself is refused when the first database is read-only, but not when only
// the second is.
INSTANTIATE_TEST_SUITE_P(
    Modes, TxAccess,
    ::testing::Values(
        AccessCase{"readonly first", 0, 1, 0, 1, 0, Q_READONLY, "Database opened for READONLY access"},
        AccessCase{"readonly second", 1, 0, 1, 1, 0, Q_READONLY, "Database opened for READONLY access"},
        AccessCase{"readonly inside tx", 1, 0, 1, 1, 1, Q_READONLY, "Database opened for READONLY access"},
        AccessCase{"other db readonly", 0, 1, 1, 1, 0, 0, ""},
        AccessCase{"limited first", 2, 1, 0, 1, 0, Q_READONLY, "Database opened for LIMITED write access"},
        AccessCase{"limited second", 1, 2, 1, 1, 0, Q_READONLY, "Database opened for LIMITED write access"},
        AccessCase{"limited inside BEGIN WORK", 1, 2, 1, 1, 1, 0, ""},
        AccessCase{"begin work on limited", 2, 2, -1, 1, 0, 0, ""},
        AccessCase{"begin work on readonly first", 0, 1, -1, 1, 0, Q_READONLY,
                   "Database opened for READONLY access"},
        AccessCase{"begin work, readonly second", 1, 0, -1, 1, 0, 0, ""}),
    CaseName<AccessCase>);

TEST_F(Tx, LimitedAccessInsideTheOuterLevelOfAutocommitOff) {
    OpenBoth(2, 2);
    vrex_tx_autocommit(0);
    // The outer level that autocommit off would open implicitly does not count as BEGIN WORK, and
    // the refusal leaves no such level behind, so the count stays 0.
    EXPECT_EQ(mgmt().TxBegin(1, 0), Q_READONLY);
    EXPECT_EQ(vrex_tx_active(), 0);
    int begin = (new BeginWorkStmt)->handle;
    ASSERT_EQ(vrex_execute(begin, nullptr), 0);
    EXPECT_EQ(mgmt().TxBegin(1, 0), 0);
    EXPECT_EQ(vrex_tx_active(), 2);
}

TEST_F(Tx, NoDatabaseOpen) {
    EXPECT_EQ(mgmt().TxBegin(0), Q_DBNOTOPEN);
    EXPECT_EQ(q_status, Q_DBNOTOPEN);
    EXPECT_STREQ(q_info, "No database open");
    int begin = (new BeginWorkStmt)->handle;
    // The statement interface returns -1 and leaves the code in q_status, while TxBegin above
    // returns the code itself.
    EXPECT_EQ(vrex_execute(begin, nullptr), -1);
    EXPECT_EQ(q_status, Q_DBNOTOPEN);
    EXPECT_EQ(vrex_tx_commit(), 0);
    EXPECT_EQ(vrex_tx_active(), 0);
}

TEST_F(Tx, FailingBeginIsUndoneOnTheDatabasesThatBegan) {
    OpenBoth();
    // SALES begins first and must be rolled back when STOCK fails. Only STOCK's first begin fails,
    // so the retry below succeeds without resetting the fault.
    Db(1)->faults.begin = 1;
    EXPECT_EQ(mgmt().TxBegin(1, 0), -1);
    EXPECT_EQ(q_status, Q_FAILED);
    EXPECT_EQ(vrex_tx_active(), 0);
    EXPECT_EQ(Logged(), (Log{"SALES begin 1", "STOCK begin 1 failed", "SALES rollback 2"}));
    // The next begin goes through with the next id.
    EXPECT_EQ(mgmt().TxBegin(1, 0), 0);
    EXPECT_EQ(vrex_tx_active(), 1);
    EXPECT_EQ(Logged(), (Log{"SALES begin 1", "STOCK begin 1 failed", "SALES rollback 2", "SALES begin 3",
                             "STOCK begin 3"}));
}

TEST_F(Tx, FailingFirstBeginUndoesNothing) {
    OpenBoth();
    Db(0)->faults.begin = 1;
    EXPECT_EQ(mgmt().TxBegin(0), -1);
    // STOCK is never asked to begin once SALES has failed, and no database has a level to roll
    // back.
    EXPECT_EQ(Logged(), (Log{"SALES begin 1 failed"}));
    EXPECT_EQ(vrex_tx_active(), 0);
}

TEST_F(Tx, FailingInnerLevelOfAutocommitOffKeepsTheOuterOne) {
    OpenBoth();
    vrex_tx_autocommit(0);
    // STOCK's first begin belongs to the outer level and its second to the inner one, so only the
    // inner level is undone.
    Db(1)->faults.begin = 2;
    EXPECT_EQ(mgmt().TxBegin(1, 0), -1);
    EXPECT_EQ(vrex_tx_active(), 1);
    EXPECT_EQ(Logged(), (Log{"SALES begin 1", "STOCK begin 1", "SALES begin 2", "STOCK begin 2 failed",
                             "SALES rollback 3"}));
}

TEST_F(Tx, CloseInsideATransactionRollsBackEveryLevel) {
    OpenBoth();
    vrex_tx_autocommit(0);
    ASSERT_EQ(mgmt().TxBegin(1, 0), 0);
    ASSERT_EQ(vrex_tx_active(), 2);
    // Closing works from the inner level outwards, each level on both databases before the next;
    // hence rollback 3 for the inner and 4 for the outer.
    EXPECT_EQ(vrex_close_db(), 0);
    EXPECT_EQ(vrex_tx_active(), 0);
    EXPECT_EQ(Logged(),
              (Log{"SALES begin 1", "STOCK begin 1", "SALES begin 2", "STOCK begin 2", "SALES rollback 3",
                   "STOCK rollback 3", "SALES rollback 4", "STOCK rollback 4"}));
    EXPECT_EQ(mgmt().Dbs().size(), 0);
}

// A database without transactions: BEGIN WORK when no database offers them, autocommit off then,
// and a change to it inside a transaction are refused with the database named, before anything
// begins; a change outside a transaction runs.
struct NoTxCase {
    const char* what;
    bool sales_tx, stock_tx;
    int target;     // database the change writes; -1 BEGIN WORK, -2 autocommit off
    int autocommit; // before the call
    int level;      // levels BEGIN WORK opened before the call
    int rc;
    const char* info;
};

class TxWithout : public EngineTest, public ::testing::WithParamInterface<NoTxCase> {};

TEST_P(TxWithout, RefusedInsideATransactionOnly) {
    const NoTxCase& c = GetParam();
    OpenBoth();
    // Set after opening, since OpenBoth creates the objects with transactions on.
    Db(0)->transactions = c.sales_tx;
    Db(1)->transactions = c.stock_tx;
    ASSERT_EQ(vrex_tx_autocommit(c.autocommit), 0);
    for (int i = 0; i < c.level; ++i)
        ASSERT_EQ(mgmt().TxBegin(0), 0);
    // Drops the begins of the setup, so an empty log later proves that the refused call began
    // nothing on either database.
    log_.clear();
    q_status = 0;
    q_info[0] = '\0';
    if (c.target == -2) {
        EXPECT_EQ(vrex_tx_autocommit(0), c.rc == 0 ? 0 : -1);
    } else {
        EXPECT_EQ(c.target < 0 ? mgmt().TxBegin(0) : mgmt().TxBegin(1, c.target), c.rc);
    }
    EXPECT_STREQ(q_info, c.info);
    EXPECT_EQ(q_status, c.rc);
    if (c.rc == 0)
        return;
    EXPECT_EQ(vrex_tx_active(), c.level);
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty log.
    EXPECT_TRUE(log_.empty()) << log_.front();
    if (c.target == -2) {
        // Autocommit stayed on: a change opens its one level, not an outer one besides.
        ASSERT_EQ(mgmt().TxBegin(1, 0), 0);
        EXPECT_EQ(vrex_tx_active(), c.level + 1);
    }
}

// With autocommit off a change counts as inside a transaction even at level 0, because it would
// open an outer level first. The message names the target for a refused change, and the first
// database when neither offers transactions.
INSTANTIATE_TEST_SUITE_P(
    Databases, TxWithout,
    ::testing::Values(NoTxCase{"begin work, neither offers", false, false, -1, 1, 0, Q_NOTRANS,
                               "Database SALES offers no transactions"},
                      NoTxCase{"begin work, the second offers", false, true, -1, 1, 0, 0, ""},
                      NoTxCase{"autocommit off, neither offers", false, false, -2, 1, 0, Q_NOTRANS,
                               "Database SALES offers no transactions: connect with autocommit on"},
                      NoTxCase{"autocommit off, the first offers", true, false, -2, 1, 0, 0, ""},
                      NoTxCase{"change outside a transaction", true, false, 1, 1, 0, 0, ""},
                      NoTxCase{"change outside, neither offers", false, false, 0, 1, 0, 0, ""},
                      NoTxCase{"change inside begin work", true, false, 1, 1, 1, Q_NOTRANS,
                               "Database STOCK offers no transactions"},
                      NoTxCase{"change with autocommit off", true, false, 1, 0, 0, Q_NOTRANS,
                               "Database STOCK offers no transactions"},
                      NoTxCase{"change inside to the one that offers", true, false, 0, 1, 1, 0, ""},
                      NoTxCase{"change with autocommit off to the one that offers", true, false, 0, 0, 0, 0,
                               ""}),
    CaseName<NoTxCase>);

TEST_F(Tx, NoTransactionsHasAStatusText) {
    EXPECT_STREQ(qstatus_name(Q_NOTRANS), "Q_NOTRANS");
    const char* message = nullptr;
    qerr_message(Q_NOTRANS, &message, nullptr, nullptr, nullptr, nullptr);
    EXPECT_STREQ(message, "database offers no transactions (#90)");
}

using TxDeathTest = Tx;

TEST_F(TxDeathTest, FailingCommitStopsTheProcess) {
    // The threadsafe style starts the test afresh in a child process, which repeats the lines up
    // to the death check.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    OpenBoth();
    ASSERT_EQ(mgmt().TxBegin(0), 0);
    // Needs no reset: this process still has the level open, but closing in TearDown rolls back
    // and does not commit.
    Db(1)->faults.commit = 1;
    EXPECT_DEATH(vrex_tx_commit(), "panic: VDb::TxCommit\\(\\) failed");
}

TEST_F(TxDeathTest, FailingRollbackStopsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    OpenBoth();
    ASSERT_EQ(mgmt().TxBegin(0), 0);
    Db(0)->faults.rollback = 1;
    EXPECT_DEATH(vrex_tx_rollback(), "panic: VDb::TxRollback\\(\\) failed");
    Db(0)->faults.rollback = 0; // the fixture's close rolls back in this process
}

TEST_F(TxDeathTest, FailingUndoOfABeginStopsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    OpenBoth();
    Db(1)->faults.begin = 1;
    Db(0)->faults.rollback = 1;
    // STOCK's failed begin makes the engine roll back SALES, and that rollback fails in turn, so
    // the panic names TxRollback and not TxBegin.
    EXPECT_DEATH(mgmt().TxBegin(0), "panic: VDb::TxRollback\\(\\) failed");
    Db(0)->faults.rollback = 0;
}

} // namespace
} // namespace engine_test
