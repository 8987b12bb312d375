// FROM subqueries nested in each other, sent to a real vrexodbcd. A column of a FROM subquery is a
// value loaded once with each row the subquery delivers, however often the levels above read it:
// a column read k times at each of n levels costs k evaluations per level, never k^n, so nesting
// that once ran for days answers its rows at once, and the same client handler answers the next
// statement; the rows are right whichever reference reads a column first on a row.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <string>
#include <vector>

#include "e2e/odbc_server.h"
#include "e2e/session_helpers.h"

namespace {

using vrex_test::column;
using vrex_test::login;
using vrex_test::OdbcServer;
using vrex_test::repeated;

// The answer to a statement is awaited this long at most: a statement that ran unbounded would
// otherwise hold the test for hours.
constexpr int kGuardSeconds = 60;

// A query over levels FROM subqueries nested in each other, the innermost being base (columns K
// and Y); each level above it, and the query itself, reads Y uses times. where ends the query.
std::string nested(int levels, int uses, const std::string& base, const std::string& where) {
    const std::string sum = repeated("Y", "+", uses);
    std::string from = "(" + base + ") T0";
    for (int i = 1; i < levels; ++i)
        from = "(SELECT K, " + sum + " AS Y FROM " + from + ") T" + std::to_string(i);
    return "SELECT " + sum + " AS Y, K FROM " + from + " " + where;
}

class DerivedTableBounds : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server_.start());
        ASSERT_TRUE(login(session_, server_.address(), "fred", "fredpw"));
        handlers_ = server_.handlers();
        ASSERT_EQ(handlers_.size(), 1u);
        timeval guard{kGuardSeconds, 0};
        ASSERT_EQ(setsockopt(session_.socket(), SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard), 0);
    }

    void TearDown() override {
        // A handler that did not answer within the guard is still evaluating: it must not outlive
        // the test.
        if (HasFailure())
            for (pid_t pid : handlers_)
                ::kill(pid, SIGKILL);
    }

    // The handler still answers, and no other took its place.
    void ExpectSameHandlerAnswers() {
        EXPECT_EQ(column(session_, "SELECT NAME FROM ITEMS WHERE ID = 1"), "bolt");
        EXPECT_EQ(server_.handlers(), handlers_);
    }

    OdbcServer server_;
    wire::Session session_;
    std::vector<pid_t> handlers_;
};

// Nine levels of eight once took 39 s of one processor per row, ten levels of sixteen days.
TEST_F(DerivedTableBounds, MultipliedReferencesAnswerAtOnce) {
    const std::string zero = "SELECT ID AS K, QTY - QTY AS Y FROM ITEMS";
    EXPECT_EQ(column(session_, nested(9, 8, zero, "WHERE K = 1")), "0");
    ExpectSameHandlerAnswers();
    EXPECT_EQ(column(session_, nested(10, 16, zero, "WHERE K = 1")), "0");
    ExpectSameHandlerAnswers();
}

TEST_F(DerivedTableBounds, NestingAnswersItsRows) {
    const std::string qty = "SELECT ID AS K, QTY AS Y FROM ITEMS";
    // Four levels of eight: 4096 times the quantity; five: 32768 times.
    EXPECT_EQ(column(session_, nested(4, 8, qty, "WHERE K = 1")), "409600");
    EXPECT_EQ(column(session_, nested(5, 8, qty, "WHERE K = 1")), "3276800");
    // The WHERE reads each row's Y (nine times the quantity) before the select list does, which
    // must not take the row before's value for its own.
    EXPECT_EQ(column(session_, nested(3, 3, qty, "WHERE Y > 500 ORDER BY K")), "2700,6750,2025");
    EXPECT_EQ(column(session_, "SELECT " + repeated("QTY", "+", 27) + " FROM ITEMS WHERE " +
                                   repeated("QTY", "+", 9) + " > 500 ORDER BY ID"),
              "2700,6750,2025");
    ExpectSameHandlerAnswers();
}

} // namespace
