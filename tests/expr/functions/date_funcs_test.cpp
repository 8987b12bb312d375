// The date and time functions and DATEFMT: value cases, result descriptions with name widths,
// texts with interval keywords, build traces, copies and the clock of CURDATE, CURTIME and NOW.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "calendar/calendar_names.h"
#include "expr/functions/date_clock.h"
#include "expr/harness/built_tree.h"
#include "expr/harness/case_file.h"
#include "expr/harness/literal.h"
#include "expr/harness/ops.h"
#include "support/trace_capture.h"

namespace {

using expr_test::built_tree;
using expr_test::canonical;

// The canonical text of a literal.
std::string lit(const char* literal) {
    return canonical(expr_test::literal_value(literal).get());
}

TEST(DateFuncs, Cases) {
    expr_test::run_case_file("date_fn.txt");
}

// Here want is a std::string, since some expected widths are put together at run time from the
// longest day and month names.
struct DescribeCase {
    const char* expr;
    std::vector<std::string> columns;
    std::string want;
};

TEST(DateFuncs, Descriptions) {
    const std::string day = "String/" + std::to_string(longest_day_name());
    const std::string month = "String/" + std::to_string(longest_month_name());
    // A constant date is measured by its own name: 2024-01-07 is a Sunday and gives 6, 2024-01-10
    // a Wednesday and gives 9. For DATEFMT the widths of the parts add up, so '%Y-%m-%d' is 4 + 1
    // + 2 + 1 + 2 = 10 and '%5d|%q' is 5 + 1 + 2 = 8. A format that is not constant, or one whose
    // width would be larger, gets 1023.
    const DescribeCase cases[] = {
        {"$1 YEAR", {"d:2024-01-01"}, "Int"},
        {"$1 WEEK", {"1"}, "Int"},
        {"$1 HOUR", {"t:10:00:00"}, "Int"},
        {"$1 WEEKBEG", {"d:2024-01-01"}, "Date"},
        {"$1 YEARBEG", {"ts:2024-01-01T10:00:00"}, "Date"},
        {"$1 MONTH", {"'x'"}, "error numeric argument required"},
        // names: the very name of a constant, the longest of any other
        {"d:2024-01-07 DAYNAME", {}, "String/6"},
        {"d:2024-01-10 DAYNAME", {}, "String/9"},
        {"d:2024-05-01 MONTHNAME", {}, "String/3"},
        {"$1 DAYNAME", {"d:2024-01-07"}, day},
        {"$1 MONTHNAME", {"d:2024-05-01"}, month},
        {"?1 MONTHNAME", {}, month},
        {"d#-2208988801 DAYNAME", {}, "error DAYNAME: invalid date"},
        {"ts#32535244800 MONTHNAME", {}, "error MONTHNAME: invalid date"},
        {"'x' DAYNAME", {}, "error numeric argument required"},
        {"$1 $2 $3 DATE", {"1", "2", "3"}, "Date"},
        {"$1 $2 $3 TIME", {"1", "2", "3"}, "Time"},
        {"1 2 $1 TIMESTAMPADD", {"d:2024-01-01"}, "Timestamp"},
        {"1 $1 $1 TIMESTAMPDIFF", {"d:2024-01-01"}, "Int"},
        {"1 'x' $1 TIMESTAMPDIFF", {"d:2024-01-01"}, "error numeric argument required"},
        {"CURDATE", {}, "Date"},
        {"CURTIME", {}, "Time"},
        {"NOW", {}, "Timestamp"},
        // DATEFMT: measured for a constant format, with the date when that is constant too
        {"'%Y-%m-%d' $1 DATEFMT", {"d:2024-01-01"}, "String/10"},
        {"'%Y-%m-%d %H:%M:%S' $1 DATEFMT", {"d:2024-01-01"}, "String/19"},
        {"'%A' d:2024-01-07 DATEFMT", {}, "String/6"},
        {"'%A' $1 DATEFMT", {"d:2024-01-07"}, day},
        {"'%5d|%q' $1 DATEFMT", {"d:2024-01-07"}, "String/8"},
        {"'' $1 DATEFMT", {"d:2024-01-07"}, "String/0"},
        {"$1 d:2024-01-07 DATEFMT", {"'%Y'"}, "String/1023"},
        {"?1 d:2024-01-07 DATEFMT", {}, "String/1023"},
        {"'%2000d' $1 DATEFMT", {"d:2024-01-07"}, "String/1023"},
        {"null:string $1 DATEFMT", {"d:2024-01-07"}, "String/0"},
        {"'%Y' d#-2208988801 DATEFMT", {}, "error DATEFMT: invalid date"},
        {"'%Y' null:date DATEFMT", {}, "String/4"},
        {"5 $1 DATEFMT", {"d:2024-01-07"}, "error string argument required"},
        {"'%Y' $1 DATEFMT", {"'x'"}, "error numeric argument required"},
    };
    for (const DescribeCase& c : cases) {
        auto t = built_tree(c.expr, c.columns);
        EXPECT_EQ(t.Described(), c.want) << c.expr;
    }
}

// One operator with its literal arguments in postfix order. The text is expected from the built
// tree and from its copy, and trace_name is the node class that the build trace reports.
struct TextCase {
    const char* op;
    std::vector<const char*> args;
    const char* text;
    const char* trace_name;
};

TEST(DateFuncs, TextsTracesCopies) {
    // Intervals 1, 6 and 8 are written as their SQL_TSI keywords, while 9 has no keyword and stays
    // a number.
    const TextCase cases[] = {
        {"DAYOFWEEK", {"d:2024-01-07"}, "DAYOFWEEK(2024-01-07)", "EXPR_SCALAR_DAYOFWEEK"},
        {"DAYNAME", {"d:2024-01-07"}, "DAYNAME(2024-01-07)", "EXPR_SCALAR_DAYNAME"},
        {"YEARBEG", {"d:2024-01-07"}, "YEARBEG(2024-01-07)", "EXPR_SCALAR_YEARBEG"},
        {"DATE", {"2024", "1", "7"}, "DATE(2024, 1, 7)", "EXPR_SCALAR_DATE"},
        {"TIME", {"1", "2", "3"}, "TIME(1, 2, 3)", "EXPR_SCALAR_TIME"},
        {"TIMESTAMPADD",
         {"6", "1", "d:2024-01-07"},
         "TIMESTAMPADD(SQL_TSI_MONTH, 1, 2024-01-07)",
         "EXPR_SCALAR_TIMESTAMPADD"},
        {"TIMESTAMPDIFF",
         {"1", "d:2024-01-07", "d:2024-01-08"},
         "TIMESTAMPDIFF(SQL_TSI_SECOND, 2024-01-07, 2024-01-08)",
         "EXPR_SCALAR_TIMESTAMPDIFF"},
        {"TIMESTAMPDIFF",
         {"8", "d:2024-01-07", "d:2024-01-08"},
         "TIMESTAMPDIFF(SQL_TSI_YEAR, 2024-01-07, 2024-01-08)",
         "EXPR_SCALAR_TIMESTAMPDIFF"},
        {"TIMESTAMPDIFF",
         {"9", "null:date", "d:2024-01-08"},
         "TIMESTAMPDIFF(9, NULL, 2024-01-08)",
         "EXPR_SCALAR_TIMESTAMPDIFF"},
        {"DATEFMT", {"'%Y'", "d:2024-01-07"}, "DATEFMT('%Y', 2024-01-07)", "EXPR_SCALAR_STRFTIME"},
        {"CONVERT", {"'7'", "5"}, "CONVERT('7', SQL_INTEGER)", "EXPR_SCALAR_CONVERT"},
        {"IF", {"1", "'a'", "'b'"}, "IF(1, 'a', 'b')", "EXPR_SCALAR_IF"},
        {"IFNULL", {"null:int", "2"}, "IFNULL(NULL, 2)", "EXPR_SCALAR_IFNULL"},
        {"CURDATE", {}, "CURDATE()", "EXPR_SCALAR_CURDATE"},
        {"NOW", {}, "NOW()", "EXPR_SCALAR_NOW"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.text);
        const expr_test::OpEntry* op = expr_test::find_op(c.op);
        ASSERT_NE(op, nullptr);
        ExprStack stack;
        for (const char* a : c.args)
            stack.push_back(expr_test::literal_value(a));
        // The operator goes on last, after its arguments, because BuildExpr reads the stack as
        // postfix.
        stack.push_back(op->make(*op, ""));
        // The capture has to exist before BuildExpr runs, since the line looked for below is
        // written during that call.
        vrex_test::TraceCapture trace("Y3");
        ExprPtr root = EXPR::BuildExpr(stack);
        ASSERT_NE(root, nullptr);
        // The newline closes the name, so EXPR_SCALAR_IF cannot match a line for
        // EXPR_SCALAR_IFNULL, nor EXPR_SCALAR_TIME one for EXPR_SCALAR_TIMESTAMPADD.
        EXPECT_TRUE(trace.contains(std::string("1) ") + c.trace_name + "\n")) << trace.text();
        EXPECT_EQ(expr_test::dump_text_of(root.get()), c.text);
        FieldInfo info;
        ASSERT_EQ(root->Info(&info), 0) << q_info;
        ExprPtr copy;
        // The copy is taken after the source was described and is then described itself, so both
        // trees are ready before their results are compared.
        ASSERT_EQ(root->Copy(&copy, COPY_FULL), 0);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->ExprType(), root->ExprType());
        EXPECT_EQ(expr_test::dump_text_of(copy.get()), c.text);
        ASSERT_EQ(copy->Info(&info), 0) << q_info;
        ASSERT_EQ(root->Eval(), 0) << q_info;
        ASSERT_EQ(copy->Eval(), 0) << q_info;
        EXPECT_EQ(canonical(copy->Result()), canonical(root->Result()));
    }
}

TEST(DateFuncs, IntervalTextNeverEvaluates) {
    // an interval that is not an Int value node is written as its own text
    auto t = built_tree("$1 1 d:2024-01-07 TIMESTAMPADD");
    EXPECT_EQ(expr_test::dump_text_of(t.root.get()), "TIMESTAMPADD($1, 1, 2024-01-07)");
    // 3 3 + amounts to 6, and a literal 6 would be written as SQL_TSI_MONTH. The sum keeps its own
    // text because writing the tree does not work out its value.
    auto u = built_tree("3 3 + 1 d:2024-01-07 TIMESTAMPADD");
    EXPECT_EQ(expr_test::dump_text_of(u.root.get()), "TIMESTAMPADD((3 + 3), 1, 2024-01-07)");
    auto v = built_tree("$1 1 $2 boom TIMESTAMPDIFF");
    // The 18 characters compared cover the name, the bracket and the first argument with its
    // comma, which leaves the text of the boom operand out of the check.
    EXPECT_EQ(expr_test::dump_text_of(v.root.get()).substr(0, 18), "TIMESTAMPDIFF($1, ");
}

// The clock of the tests: a settable time_t.
time_t g_now = 0;
// Returns whatever g_now holds at the moment of the call, so a test moves time by changing the
// global, and a node sees the change when it asks the clock again.
time_t test_clock() {
    return g_now;
}

// Sets TZ for the test and puts the previous value back.
class ZoneAndClock {
  public:
    // The old TZ is copied into a string before setenv, because the pointer from getenv may not
    // outlive a change to the environment. The flag had_ keeps an unset variable apart from one
    // set to an empty value.
    explicit ZoneAndClock(const char* zone) {
        const char* before = std::getenv("TZ");
        had_ = before != nullptr;
        if (had_)
            before_ = before;
        setenv("TZ", zone, 1);
        // The C library takes over a changed TZ for local time when tzset is called, so it follows
        // each change here and in the destructor.
        tzset();
        previous_ = sql_clock_set(test_clock);
    }
    // Puts back the clock and the zone, removing TZ altogether if it was not set before. Objects
    // in nested or successive scopes therefore each hand back the state they found.
    ~ZoneAndClock() {
        sql_clock_set(previous_);
        if (had_)
            setenv("TZ", before_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

  private:
    bool had_ = false;
    std::string before_;
    SqlClock previous_ = nullptr;
};

TEST(DateClock, OneTimePerExecutionInTheServersZone) {
    ZoneAndClock zone("UTC0");
    g_now = 1709647629; // 2024-03-05 14:07:09 UTC
    auto date = built_tree("CURDATE");
    auto time = built_tree("CURTIME");
    auto now = built_tree("NOW");
    // Reset marks the start of an execution. The three trees are reset before the first evaluation
    // and again whenever the test wants the clock read anew.
    for (auto* t : {&date, &time, &now})
        t->root->Reset(nullptr);
    EXPECT_EQ(date.Evaluated(), lit("d:2024-03-05"));
    // 14:07:09 is 14 * 3600 + 7 * 60 + 9 = 50829 seconds after midnight.
    EXPECT_EQ(time.Evaluated(), "t#50829");
    EXPECT_EQ(now.Evaluated(), lit("ts:2024-03-05T14:07:09"));
    // later rows of the same execution see the same time
    g_now += 3600;
    EXPECT_EQ(time.Evaluated(), "t#50829");
    EXPECT_EQ(now.Evaluated(), lit("ts:2024-03-05T14:07:09"));
    // NOW reports a constant result once it has been evaluated, and the Reset below takes that
    // back. CURTIME holds its time for the execution too but does not report it as constant, so a
    // parent must not rely on the two behaving alike.
    EXPECT_TRUE(now.root->IsResultConst());
    EXPECT_FALSE(time.root->IsResultConst());
    EXPECT_TRUE(now.root->IsConstExpr());
    EXPECT_FALSE(date.root->IsConstExpr());
    // a new execution reads the clock again
    for (auto* t : {&date, &time, &now})
        t->root->Reset(nullptr);
    EXPECT_FALSE(now.root->IsResultConst());
    // One hour later than before: 50829 + 3600 = 54429.
    EXPECT_EQ(time.Evaluated(), "t#54429");
    EXPECT_EQ(now.Evaluated(), lit("ts:2024-03-05T15:07:09"));
    // midnight forms
    g_now = 1709683200; // 2024-03-06 00:00:00 UTC
    for (auto* t : {&date, &time})
        t->root->Reset(nullptr);
    EXPECT_EQ(date.Evaluated(), lit("d:2024-03-06"));
    // A time at midnight is 0 and not NULL, and the date above has already moved on to the 6th.
    EXPECT_EQ(time.Evaluated(), "t#0");
}

TEST(DateClock, ZoneFromTz) {
    g_now = 1709647629; // 2024-03-05 14:07:09 UTC
    {
        // In a POSIX TZ value the number is what is added to local time to reach UTC, so JST-9
        // lies nine hours ahead, giving 14 + 9 = 23, and EST5 five behind, giving 14 - 5 = 9. Each
        // zone has its own block so that it is undone before the next one is set.
        ZoneAndClock zone("JST-9");
        auto now = built_tree("NOW");
        // No Reset comes first here: a newly built tree reads the clock at its first evaluation.
        EXPECT_EQ(now.Evaluated(), lit("ts:2024-03-05T23:07:09"));
    }
    {
        ZoneAndClock zone("EST5");
        auto date = built_tree("CURDATE");
        EXPECT_EQ(date.Evaluated(), lit("d:2024-03-05"));
        auto now = built_tree("NOW");
        EXPECT_EQ(now.Evaluated(), lit("ts:2024-03-05T09:07:09"));
    }
    {
        ZoneAndClock zone("JST-9");
        g_now = 1709650800; // 15:00 UTC is midnight of the 6th in Tokyo
        auto date = built_tree("CURDATE");
        EXPECT_EQ(date.Evaluated(), lit("d:2024-03-06"));
    }
}

TEST(DateClock, NodesAboveNowKeepItsTime) {
    // DAYNAME(NOW()) asks NOW for a constant result and keeps it; TIMESTAMPADD takes NOW in a
    // slot, which is evaluated each time, but NOW holds one time per execution all the same.
    ZoneAndClock zone("UTC0");
    g_now = 1709647629;
    auto name = built_tree("NOW DAYNAME");
    // Interval 4 with a count of 1 moves the time on by one day, from the 5th to the 6th.
    auto add = built_tree("4 1 NOW TIMESTAMPADD");
    name.root->Reset(nullptr);
    add.root->Reset(nullptr);
    EXPECT_EQ(name.Evaluated(), "string:'Tuesday'");
    EXPECT_EQ(add.Evaluated(), lit("ts:2024-03-06T14:07:09"));
    // A full day is added so that a clock read too early would change the weekday name as well as
    // the sum.
    g_now += 86400;
    EXPECT_EQ(name.Evaluated(), "string:'Tuesday'");
    EXPECT_EQ(add.Evaluated(), lit("ts:2024-03-06T14:07:09"));
    // Reset is called on the root alone and has to reach the NOW below it; otherwise the name
    // would stay Tuesday.
    name.root->Reset(nullptr);
    add.root->Reset(nullptr);
    EXPECT_EQ(name.Evaluated(), "string:'Wednesday'");
    EXPECT_EQ(add.Evaluated(), lit("ts:2024-03-07T14:07:09"));
}

} // namespace

namespace {

// Days since 1970-01-01 of a civil date, computed independently of the engine's calendar.
int64_t days_from_civil(int64_t y, int64_t m, int64_t d) {
    // January and February count as the last months of the year before, which puts the leap day at
    // the end of the shifted year.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are moved down by 399 first to get the
    // floor. This keeps yoe between 0 and 399.
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    int64_t yoe = y - era * 400;
    // Months are numbered from March as 0, and the 153 / 5 step reproduces their uneven lengths: 1
    // January is month 10, (1530 + 2) / 5 = 306 days after 1 March.
    int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days, and 719468 shifts day 0 to 1970-01-01. For that date
    // era is 4 and doe 135080, so 584388 + 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

// The tested range needs all three rules: 1900 is not a leap year, 2000 is.
bool leap(int64_t y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

TEST(DateFuncs, YearEndsAndFebruariesFrom1900To3000) {
    struct Fn {
        const char* token;
        expr_test::BuiltTree tree;
    };
    // Each tree is built once and reloaded for each date. The order of the tokens must match the
    // want array below, with the six Int functions first, since the index i picks both the
    // expected value and its form.
    std::vector<Fn> fns;
    for (const char* token : {"YEAR", "MONTH", "DAYOFMONTH", "DAYOFYEAR", "DAYOFWEEK", "QUARTER", "MONTHBEG",
                              "WEEKBEG", "YEARBEG", "QUARTERBEG"})
        fns.push_back({token, built_tree(std::string("$1 ") + token)});
    static const int kLength[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int checked = 0;
    for (int64_t y = 1900; y <= 3000; y++) {
        for (int64_t m : {1, 2, 3, 12}) {
            int64_t last = kLength[m - 1] + (m == 2 && leap(y) ? 1 : 0);
            // The braces around 1 give it the type of last, as the elements of the list must agree
            // in type.
            for (int64_t d : {int64_t{1}, last}) {
                int64_t days = days_from_civil(y, m, d);
                // Sunday is 0. Before 1970 the remainder can be as low as -6, and adding 11, which
                // is 4 + 7, keeps the sum positive: day -1 gives 10 % 7 = 3, a Wednesday.
                int64_t wday = ((days % 7) + 11) % 7; // 1970-01-01 was a Thursday (4)
                // Weeks begin on Monday, so a Sunday goes back six days.
                int64_t week_back = wday == 0 ? 6 : wday - 1;
                const int64_t want[] = {
                    y,
                    m,
                    d,
                    days - days_from_civil(y, 1, 1) + 1,
                    wday + 1,
                    (m - 1) / 3 + 1,
                    days_from_civil(y, m, 1) * 86400,
                    (days - week_back) * 86400,
                    days_from_civil(y, 1, 1) * 86400,
                    days_from_civil(y, (m - 1) / 3 * 3 + 1, 1) * 86400,
                };
                // Noon is used so that the functions returning the start of a period must drop the
                // time of day to match.
                std::string value = "d#" + std::to_string(days * 86400 + 43200); // noon
                for (size_t i = 0; i < fns.size(); i++) {
                    fns[i].tree.Load({value});
                    std::string got = fns[i].tree.Evaluated();
                    std::string expected = i < 6 ? "int:" + std::to_string(want[i])
                                                 : (want[i] < -2208988800 ? std::string("null:date")
                                                                          : "d#" + std::to_string(want[i]));
                    if (got != expected && !(expected == "null:date" && got == "xnull:date")) {
                        ADD_FAILURE() << fns[i].token << " of " << y << "-" << m << "-" << d << ": " << got
                                      << " wanted " << expected;
                        // Stops at the first mismatch, as one wrong rule could otherwise report
                        // thousands of dates.
                        return;
                    }
                    checked++;
                }
            }
        }
    }
    // The years 1900 to 3000 inclusive are 1101, times 4 months, 2 days and 10 functions, or 88080
    // checks. A loop that skipped dates would fall short of that.
    EXPECT_EQ(checked, 1101 * 4 * 2 * 10);
}

} // namespace
