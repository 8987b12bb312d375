// The demo's report script (demo/orders.rep) read as vrexexec reads it: every statement parses and
// calls the statement routines the demo relies on (the connection, the report with its three
// rules, title and page shape, the close).

#include <gtest/gtest.h>

#include "report/parse_fixture.h"

namespace {

class DemoScript : public rpt_test::ParseFixture {};

TEST_F(DemoScript, ParsesIntoTheRoutinesOfTheReport) {
    rpt::scan_pop_all();
    ASSERT_EQ(rpt::exec_file(VREX_SOURCE_DIR "/demo/orders.rep", 0, nullptr), 0);
    actions_.calls.clear();
    ASSERT_EQ(rpt::exec_run(), 0) << messages();
    // The scanner turns the rules' column names into result column numbers.
    EXPECT_EQ(
        calls(),
        "connect_begin(\"Orders\"); connect_add_option(\"PWD=demo\"); connect_add_option(\"UID=demo\"); "
        "connect_exec(); "
        "rep_begin(\"SELECT c.name, o.order_no, l.line_no, l.prod_no, l.qty, l.amount FROM customers c, "
        "orders o, order_lines l WHERE c.cust_no = o.cust_no AND o.order_no = l.order_no ORDER BY c.name, "
        "o.order_no, l.line_no\"); "
        "calc_rule_begin(1); calc_col_by_number(5); calc_col_by_number(6); calc_label(\"Order\"); "
        "break_col_by_number(2); "
        "calc_rule_begin(1); calc_col_by_number(5); calc_col_by_number(6); calc_label(\"Customer\"); "
        "break_col_by_number(1); break_action('l', 1); "
        "calc_rule_begin(1); calc_col_by_number(5); calc_col_by_number(6); calc_label(\"Total\"); "
        "rep_title(\"Order lines by customer\"); rep_length(60); rep_width(100); rep_exec(); "
        "close_database()");
}

} // namespace
