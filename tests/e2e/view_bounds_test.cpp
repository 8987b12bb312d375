// Views stacked on views, sent to a real vrexodbcd: the statement bounds on expression depth and
// nodes hold for a statement as the engine runs it, with every view's trees copied in. A CREATE
// VIEW or a query past them is refused (37000) before the copy is made, and the same client
// handler answers the next statement, having spent bounded processor time and memory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/odbc_server.h"
#include "e2e/session_helpers.h"
#include "support/temp_dir.h"

namespace {

using vrex_test::column;
using vrex_test::cpu_ms;
using vrex_test::expect_refused;
using vrex_test::login;
using vrex_test::OdbcServer;
using vrex_test::repeated;
using vrex_test::status_kb;

const char kDeep[] = "Expressions nested more than 1000 deep";
const char kNodes[] = "Statement has more than 50000 expression nodes";

// What the handler spent from the start of a test case to its end.
struct HandlerCost {
    pid_t pid;
    long cpu_start_ms;

    explicit HandlerCost(pid_t handler) : pid(handler), cpu_start_ms(cpu_ms(handler)) {}
    long cpu_spent_ms() const { return cpu_ms(pid) - cpu_start_ms; }
    long peak_kb() const { return status_kb(pid, "VmHWM"); }
};

class ViewBounds : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server_.start());
        ASSERT_TRUE(login(session_, server_.address(), "fred", "fredpw"));
        handlers_ = server_.handlers();
        ASSERT_EQ(handlers_.size(), 1u);
        login_kb_ = status_kb(handlers_[0], "VmHWM");
        ASSERT_GT(login_kb_, 0);
    }

    // The handler still answers, and no other took its place.
    void ExpectSameHandlerAnswers() {
        EXPECT_EQ(column(session_, "SELECT NAME FROM ITEMS WHERE ID = 1"), "bolt");
        EXPECT_EQ(server_.handlers(), handlers_);
    }

    // The handler's processor time and peak size stay within bounds far below what the unbounded
    // expansion took (seconds and hundreds of megabytes), and far above what the bounded one needs.
    void ExpectBoundedCost(const HandlerCost& cost, const char* what) {
        const long spent = cost.cpu_spent_ms();
        const long peak = cost.peak_kb();
        RecordProperty(std::string(what) + "_cpu_ms", static_cast<int>(spent));
        RecordProperty(std::string(what) + "_peak_growth_kb", static_cast<int>(peak - login_kb_));
        EXPECT_LT(spent, 20000) << what;
        EXPECT_LT(peak - login_kb_, 300 * 1024)
            << what << ": peak " << peak << " kB, " << login_kb_ << " kB after login";
    }

    OdbcServer server_;
    wire::Session session_;
    std::vector<pid_t> handlers_;
    long login_kb_ = 0;
};

// Each view adds 99 levels of additions to the one below it: nine stack up to exactly the depth
// bound, the tenth passes it. Views of 999 additions each (the bound's own depth) used to end the
// handler with a stack overflow at about the fortieth.
TEST_F(ViewBounds, StackedViewsStopAtTheDepthBound) {
    HandlerCost cost(handlers_[0]);
    const std::string adds = repeated("1", "+", 99);
    ASSERT_EQ(column(session_, "CREATE VIEW W0 (K, X) AS SELECT ID, QTY+" + adds + " FROM ITEMS"), "");
    for (int i = 1; i <= 9; ++i)
        ASSERT_EQ(column(session_, "CREATE VIEW W" + std::to_string(i) + " (K, X) AS SELECT K, X+" + adds +
                                       " FROM W" + std::to_string(i - 1)),
                  "")
            << i;
    EXPECT_EQ(column(session_, "SELECT X FROM W9 WHERE K = 1"), std::to_string(100 + 10 * 99));
    expect_refused(session_, "CREATE VIEW W10 (K, X) AS SELECT K, X+" + adds + " FROM W9", kDeep, false,
                   "37000");
    expect_refused(session_, "SELECT X+1 FROM W9 WHERE K = 1", kDeep, false, "37000");
    expect_refused(session_, "SELECT K FROM W9 WHERE X+1 > 0", kDeep, true, "37000");
    ExpectSameHandlerAnswers();

    const std::string deepest = repeated("1", "+", 999);
    ASSERT_EQ(column(session_, "CREATE VIEW V0 (K, X) AS SELECT ID, QTY+" + deepest + " FROM ITEMS"), "");
    expect_refused(session_, "CREATE VIEW V1 (K, X) AS SELECT K, X+" + deepest + " FROM V0", kDeep, false,
                   "37000");
    EXPECT_EQ(column(session_, "SELECT X FROM V0 WHERE K = 1"), "1099");
    ExpectSameHandlerAnswers();
    ExpectBoundedCost(cost, "stacked");
}

// Each view doubles the expression of the one below it; the copies of the views below count into
// every statement's nodes, so the fifteenth is refused, and so is a query that would copy the
// fourteenth twice. Unbounded, the sixteenth took 15 s and the eighteenth never answered.
TEST_F(ViewBounds, DoublingViewsStopAtTheNodeBound) {
    HandlerCost cost(handlers_[0]);
    ASSERT_EQ(column(session_, "CREATE VIEW D0 (K, X) AS SELECT ID, QTY FROM ITEMS"), "");
    int made = 0;
    for (int i = 1; i <= 16; ++i) {
        const std::string sql =
            "CREATE VIEW D" + std::to_string(i) + " (K, X) AS SELECT K, X + X FROM D" + std::to_string(i - 1);
        if (column(session_, sql) == "error")
            break;
        made = i;
    }
    EXPECT_EQ(made, 14);
    expect_refused(session_, "CREATE VIEW D15 (K, X) AS SELECT K, X + X FROM D14", kNodes, false, "37000");
    EXPECT_EQ(column(session_, "SELECT X FROM D14 WHERE K = 1"), std::to_string(100 * 16384));
    expect_refused(session_, "SELECT X + X FROM D14 WHERE K = 1", kNodes, false, "37000");
    expect_refused(session_, "SELECT * FROM D14, D14 E", kNodes, true, "37000");
    ExpectSameHandlerAnswers();
    ExpectBoundedCost(cost, "doubling");
}

// The repository's views run at connect under the same bounds: a file whose views stack to the
// depth bound opens its data source, one whose next view passes it refuses the connection, and
// neither ends the handler before it answers.
TEST(ViewBoundsRepository, StackedViewsOfARepositoryStopAtTheDepthBound) {
    vrex_test::TempDir files("views");
    const std::string adds = repeated("1", "+", 99);
    std::string views = "CREATE VIEW W0 (K, X) AS SELECT ID, QTY+" + adds + " FROM ITEMS;\n";
    for (int i = 1; i <= 9; ++i)
        views += "CREATE VIEW W" + std::to_string(i) + " (K, X) AS SELECT K, X+" + adds + " FROM W" +
                 std::to_string(i - 1) + ";\n";
    const std::string at_bound = files.write("at_bound.sql", views);
    const std::string past_bound = files.write(
        "past_bound.sql", views + "CREATE VIEW W10 (K, X) AS SELECT K, X+" + adds + " FROM W9;\n");
    const std::string dsn =
        "[AtBound]\nDatabase = @DB@/SHOP\nLogin = dbuser\nPassword = dbpass\nRepository = " + at_bound +
        "\n[PastBound]\nDatabase = @DB@/SHOP\nLogin = dbuser\nPassword = dbpass\n" +
        "Repository = " + past_bound + "\n";
    OdbcServer server;
    ASSERT_TRUE(server.start("", {}, dsn));

    wire::Session past;
    ASSERT_TRUE(past.open(server.address(), wire::HandshakeItems{}));
    EXPECT_EQ(past.connect("PastBound", "fred", "fredpw"), wire::RC_ERROR);
    wire::Diagnostic d;
    ASSERT_EQ(past.error(0, &d), wire::RC_SUCCESS) << past.error();
    EXPECT_EQ(d.state, "08004") << d.text;
    EXPECT_NE(d.text.find("Problem while processing repository"), std::string::npos) << d.text;
    EXPECT_EQ(past.connect("Shop", "fred", "fredpw"), wire::RC_SUCCESS) << past.error();
    EXPECT_EQ(column(past, "SELECT NAME FROM ITEMS WHERE ID = 1"), "bolt");

    wire::Session at;
    ASSERT_TRUE(at.open(server.address(), wire::HandshakeItems{}));
    ASSERT_EQ(at.connect("AtBound", "fred", "fredpw"), wire::RC_SUCCESS) << at.error();
    EXPECT_EQ(column(at, "SELECT X FROM W9 WHERE K = 1"), std::to_string(100 + 10 * 99));
    expect_refused(at, "SELECT X+1 FROM W9 WHERE K = 1", kDeep, false, "37000");
    EXPECT_EQ(column(at, "SELECT NAME FROM ITEMS WHERE ID = 1"), "bolt");
}

} // namespace
