// Statements past the bounds of statement_limits.h, generated here, refused through the engine
// interface with a message that names the bound, each followed by a statement that runs: a
// statement that recursed once per expression level, or held every token and node it could
// make, would end the process or grow it far beyond its text.
#include <gtest/gtest.h>

#include <string>

#include "engine/parser/statement_limits.h"
#include "engine/stmt/live_rows.h"
#include "engine/util/qstatus.h"
#include "engine/vrex.h"

namespace image_test {
namespace {

// head, then item count times with sep between them, then tail.
std::string repeated(const std::string& head, const std::string& item, const std::string& sep, int count,
                     const std::string& tail) {
    std::string s = head;
    s.reserve(head.size() + static_cast<size_t>(count) * (item.size() + sep.size()) + tail.size());
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            s += sep;
        s += item;
    }
    return s + tail;
}

// 1+1+...+1 with additions additions: a left-deep chain additions + 1 levels deep.
std::string chain(int additions) {
    return repeated("", "1", "+", additions + 1, "");
}

std::string chain_select(int additions) {
    return "SELECT " + chain(additions) + " FROM customers WHERE cust_no = 'C1001'";
}

class StatementLimitsLive : public OrdersLive {
  protected:
    // The session goes on: a next statement runs and finds its row.
    void ExpectNextStatementRuns(const std::string& after) {
        int status = 0;
        EXPECT_EQ(run_rows("SELECT cust_no, city FROM customers WHERE country = 'FR'", &status),
                  (RowList{"C1003|Lyon"}))
            << "after " << after;
        EXPECT_EQ(status, Q_NOTFOUND) << q_info;
    }
};

struct RefusedCase {
    const char* name;
    std::string text;
    const char* info;
};

TEST_F(StatementLimitsLive, EachBoundIsRefusedWithItsMessageAndTheSessionGoesOn) {
    const std::string deep_where = "cust_no = 'C1001' AND " + chain(600) + " = 601";
    const RefusedCase cases[] = {
        // 100 KB of additions: too many tokens before the parse starts; half of them are too many
        // nodes before the tree is built.
        {"50,000 additions", chain_select(50000), "Statement longer than 100000 tokens"},
        {"25,000 additions", chain_select(25000), "Statement has more than 50000 expression nodes"},
        {"1,000 additions", chain_select(SQL_MAX_DEPTH), "Expressions nested more than 1000 deep"},
        // Each level alone is within the bound; a walk into the subquery stacks both.
        {"a deep subquery under a deep condition",
         "SELECT cust_no FROM customers WHERE " + deep_where +
             " AND cust_no IN (SELECT cust_no FROM customers WHERE " + deep_where + ")",
         "Expressions nested more than 1000 deep"},
        {"the subquery first",
         "SELECT cust_no FROM customers WHERE cust_no IN (SELECT cust_no FROM customers WHERE " + deep_where +
             ") AND " + deep_where,
         "Expressions nested more than 1000 deep"},
        {"70,000 markers", repeated("SELECT cust_no FROM customers WHERE cust_no IN (", "?", ",", 70000, ")"),
         "Statement has more than 32767 parameter markers"},
        {"30,000 ORs",
         repeated("SELECT cust_no FROM customers WHERE ", "cust_no = 'C1001'", " OR ", 30000, ""),
         "Statement longer than 100000 tokens"},
    };
    for (const RefusedCase& c : cases) {
        int hdl = -1, params = 0;
        EXPECT_NE(vrex_prepare(c.text.c_str(), &hdl, &params), 0) << c.name;
        EXPECT_EQ(q_status, Q_INVSTMT) << c.name;
        EXPECT_STREQ(q_info, c.info) << c.name;
        int status = 0;
        EXPECT_TRUE(run_rows(c.text.c_str(), &status).empty()) << c.name;
        EXPECT_EQ(status, Q_INVSTMT) << c.name;
        ExpectNextStatementRuns(c.name);
    }
}

TEST_F(StatementLimitsLive, StatementsAtTheBoundsRun) {
    int status = 0;
    // 999 additions: 1000 levels.
    EXPECT_EQ(run_rows(chain_select(SQL_MAX_DEPTH - 1).c_str(), &status), (RowList{"1000"})) << q_info;
    EXPECT_EQ(status, Q_NOTFOUND) << q_info;
    // The same condition in the statement and in its subquery, well inside the bound together.
    const std::string where = "cust_no = 'C1001' AND " + chain(400) + " = 401";
    EXPECT_EQ(run_rows(("SELECT cust_no FROM customers WHERE " + where +
                        " AND cust_no IN (SELECT cust_no FROM customers WHERE " + where + ")")
                           .c_str(),
                       &status),
              (RowList{"C1001"}))
        << q_info;
    // As many markers as the count holds.
    int hdl = -1, params = 0;
    ASSERT_EQ(vrex_prepare(
                  repeated("SELECT cust_no FROM customers WHERE cust_no IN (", "?", ",", SQL_MAX_PARAMS, ")")
                      .c_str(),
                  &hdl, &params),
              0)
        << q_info;
    EXPECT_EQ(params, SQL_MAX_PARAMS);
    vrex_drop_stmt(hdl);
    ExpectNextStatementRuns("the bounds");
}

} // namespace
} // namespace image_test
