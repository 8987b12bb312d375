// Report statements through the parser with recording routines: each form calls its routines in
// order with their values (the calls inside a statement too), sets the statement kind, and stops
// or goes on after a failing routine as the routine's kind says.

#include <gtest/gtest.h>
#include <string>

#include "report/mgmt/engine_state.h"
#include "report/parse_fixture.h"

namespace {

// Parses report statements against routines that only record their calls, then compares the
// status, the calls in order and the statement kind. The table covers the accepted forms one
// statement at a time; the tests after it cover syntax errors, names built from arguments, failing
// routines and an engine without routines. In the recorded calls a string stands in double quotes
// and a missing one is a dash. Each parse empties the record first, so a comparison sees one
// statement only.
constexpr int kOldSyntax = 0x7F; // F and V: old FIELD and old CREATE VIEW
// With all flags off, a text such as FIELD total AS x is not taken apart but reaches sql_exec
// whole, without its semicolon.
constexpr int kSqlSyntax = 0x00;

// One statement with its expected outcome: calls holds the recorded calls joined by "; ", and kind
// is the value of stmt_kind after the parse.
struct StatementCase {
    int flags;
    const char* text;
    const char* calls;
    int kind;
};

// Unquoted names arrive in upper case and quoted ones as written: CALL report1 gives REPORT1,
// while 'sub.rpt' stays as it is. Text taken over as an expression keeps its spelling too, as in
// "price * qty". The options of CONNECT TO are added last to first, B=2 before A=1. In the old
// CREATE VIEW the number passed to cview_set_join is the table's place counted from 0, so in the
// longer example t2, c and t4 are joined as 1, 2 and 3.
const StatementCase kStatements[] = {
    {kOldSyntax, ";", "", rpt::STMT_NONE},
    {kOldSyntax, "SET ECHO = 2;", "set_echo(2)", rpt::STMT_NONE},
    {kOldSyntax, "SET ECHO TO OFF;", "set_echo(0)", rpt::STMT_NONE},
    {kOldSyntax, "SET ECHO ON;", "set_echo(1)", rpt::STMT_NONE},
    {kOldSyntax, "SET ECHO OFF;", "set_echo(0)", rpt::STMT_NONE},
    {kOldSyntax, "SET SYNTAX TO 'lr';", "set_syntax(\"lr\")", rpt::STMT_NONE},
    {kOldSyntax, "SET PRINTER = '|lpr';", "set_printer(\"|lpr\")", rpt::STMT_NONE},
    {kOldSyntax, "SET OUTPUT = TERMINAL;", "set_output_terminal()", rpt::STMT_NONE},
    {kOldSyntax, "SET OUTPUT TO PRINTER;", "set_output_printer()", rpt::STMT_NONE},
    {kOldSyntax, "SET OUTPUT = NULL;", "set_output_null()", rpt::STMT_NONE},
    {kOldSyntax, "SET OUTPUT = FILE 'r.txt';", "set_output_file(0, \"r.txt\")", rpt::STMT_NONE},
    {kOldSyntax, "SET OUTPUT = DIF FILE 'r.dif';", "set_output_file('d', \"r.dif\")", rpt::STMT_NONE},
    {kOldSyntax, "SET LENGTH = 66;", "set_length(66)", rpt::STMT_NONE},
    {kOldSyntax, "SET WIDTH TO 132;", "set_width(132)", rpt::STMT_NONE},
    {kOldSyntax, "SET DATE = '%d.%m.%Y';", "set_date(\"%d.%m.%Y\")", rpt::STMT_NONE},
    {kOldSyntax, "SET LOCALE 'NUMERIC=C';", "set_locale(\"NUMERIC=C\")", rpt::STMT_NONE},
    {kOldSyntax, "SET COLSEP = '|';", "set_colsep(\"|\")", rpt::STMT_NONE},
    {kOldSyntax, "SET ROWSEP = '=';", "set_rowsep(\"=\")", rpt::STMT_NONE},
    {kOldSyntax, "SET PAGESEP = '\\f';", "set_pagesep(\"\\f\")", rpt::STMT_NONE},
    {kOldSyntax, "SET NULL = '-';", "set_null(\"-\")", rpt::STMT_NONE},
    {kOldSyntax, "SET OVERFLOW = '#';", "set_overflow(\"#\")", rpt::STMT_NONE},
    {kOldSyntax, "SET ROWLIMIT = 10;", "set_rowlimit(10)", rpt::STMT_NONE},
    {kOldSyntax, "SET AUTOCOMMIT = OFF;", "set_autocommit(0)", rpt::STMT_NONE},
    {kOldSyntax, "SET CHARSET = 'roman8';", "set_charset_stmt(\"roman8\")", rpt::STMT_NONE},
    {kOldSyntax, "ECHO 'done';", "echo_begin(\"done\"); echo_exec()", rpt::STMT_NONE},
    {kOldSyntax, "ECHO 'done' INTO NULL;", "echo_begin(\"done\"); rep_into_null(); echo_exec()",
     rpt::STMT_NONE},
    {kOldSyntax, "ECHO 'x' INTO TERMINAL;", "echo_begin(\"x\"); echo_into_terminal(); echo_exec()",
     rpt::STMT_NONE},
    {kOldSyntax, "ECHO 'x' INTO PRINTER;", "echo_begin(\"x\"); echo_into_printer(); echo_exec()",
     rpt::STMT_NONE},
    {kOldSyntax, "ECHO 'x' INTO EXPORT FILE 'f';",
     "echo_begin(\"x\"); echo_into_file('e', \"f\"); echo_exec()", rpt::STMT_NONE},
    {kOldSyntax, "OPEN DATABASE 'db1' AS 'pw', 'db2';",
     "open_database_add(\"db1\", -, \"pw\"); open_database_add(\"db2\", -, -); open_database_commit()",
     rpt::STMT_CONNECT},
    {kOldSyntax, "OPEN DATABASE 'db' AS 'usr' 'pw';",
     "open_database_add(\"db\", \"usr\", \"pw\"); open_database_commit()", rpt::STMT_CONNECT},
    {kOldSyntax, "CLOSE DATABASE;", "close_database()", rpt::STMT_CLOSE},
    {kOldSyntax, "CONNECT TO 'Sales', 'A=1', 'B=2';",
     "connect_begin(\"Sales\"); connect_add_option(\"B=2\"); connect_add_option(\"A=1\"); connect_exec()",
     rpt::STMT_CONNECT},
    {kOldSyntax, "CALL report1 ('2024', 'x');",
     "batch_args_clear(); batch_add_arg(\"2024\"); batch_add_arg(\"x\"); batch_call(\"REPORT1\")",
     rpt::STMT_SCRIPT},
    {kOldSyntax, "CALL 'sub.rpt';", "batch_args_clear(); batch_call(\"sub.rpt\")", rpt::STMT_SCRIPT},
    {kOldSyntax, "RETURN;", "return_stmt()", rpt::STMT_SCRIPT},
    {kOldSyntax, "EXIT;", "exit_stmt(0)", rpt::STMT_EXIT},
    {kOldSyntax, "EXIT 3;", "exit_stmt(3)", rpt::STMT_EXIT},
    {kOldSyntax, "VIEW TABLES;", "info_begin(); view_tables(\"\", \"\", \"\", \"\")", rpt::STMT_NONE},
    {kOldSyntax, "VIEW TABLES s.t INTO NULL;",
     "info_begin(); rep_into_null(); view_tables(\"\", \"S\", \"T\", \"\")", rpt::STMT_NONE},
    {kOldSyntax, "VIEW TABLES 'cust%';", "info_begin(); view_tables(\"\", \"\", \"cust%\", \"\")",
     rpt::STMT_NONE},
    {kOldSyntax, "VIEW COLUMNS;", "info_begin(); view_columns(\"\", \"\", \"\", \"\")", rpt::STMT_NONE},
    {kOldSyntax, "VIEW COLUMNS name FOR t;", "info_begin(); view_columns(\"\", \"\", \"T\", \"NAME\")",
     rpt::STMT_NONE},
    {kOldSyntax, "VIEW COLUMNS % FOR s.t TITLE AS 'c';",
     "info_begin(); rep_title(\"c\"); view_columns(\"\", \"S\", \"T\", \"%\")", rpt::STMT_NONE},
    {kOldSyntax, "VIEW TABLE PRIVILEGES t;", "info_begin(); view_table_privileges(\"\", \"\", \"T\")",
     rpt::STMT_NONE},
    {kOldSyntax, "VIEW PRIVILEGES s.t;", "info_begin(); view_table_privileges(\"\", \"S\", \"T\")",
     rpt::STMT_NONE},
    {kOldSyntax, "VIEW STATISTICS s.t;", "info_begin(); view_statistics(\"\", \"S\", \"T\")", rpt::STMT_NONE},
    {kOldSyntax,
     "REPORT SELECT a, b FROM t CALCULATE SUM(b) 'Total' BREAK ON (a) SKIP 2, BREAK ON REPORT INTO TERMINAL "
     "TITLE AS 'List' WIDTH = 60;",
     "rep_begin(\"SELECT a, b FROM t\"); calc_rule_begin(1); calc_col_by_number(2); calc_label(\"Total\"); "
     "break_col_by_number(1); break_action('l', 2); calc_rule_begin(0); rep_into_terminal(); "
     "rep_title(\"List\"); rep_width(60); rep_exec()",
     rpt::STMT_REPORT},
    {kOldSyntax, "REPORT SELECT a FROM t CALCULATE COUNT(x) BREAK ON (y, 2) PAGE;",
     "rep_begin(\"SELECT a FROM t\"); calc_rule_begin(5); calc_col_by_name(\"X\"); break_col_by_name(\"Y\"); "
     "break_col_by_number(2); break_action('p', 1); rep_exec()",
     rpt::STMT_REPORT},
    {kOldSyntax, "REPORT SELECT a FROM t WIDTH = 60 LENGTH = 20;",
     "rep_begin(\"SELECT a FROM t\"); rep_width(60); rep_length(20); rep_exec()", rpt::STMT_REPORT},
    {kOldSyntax, "REPORT SELECT a FROM t USING LINEAR LIST DATE AS TODAY;",
     "rep_begin(\"SELECT a FROM t\"); rep_linear_list(); rep_date_today(); rep_exec()", rpt::STMT_REPORT},
    {kOldSyntax, "REPORT SELECT a FROM t INTO DIF FILE 'x' USING 'inv.frm';",
     "rep_begin(\"SELECT a FROM t\"); rep_into_file('d', \"x\"); rep_using_form(\"inv.frm\"); rep_exec()",
     rpt::STMT_REPORT},
    {kOldSyntax, "REPORT SELECT a FROM t TITLE AS 'T' DATE AS '%d' INTO PRINTER USING 'f';",
     "rep_begin(\"SELECT a FROM t\"); rep_title(\"T\"); rep_date(\"%d\"); rep_into_printer(); "
     "rep_using_form(\"f\"); rep_exec()",
     rpt::STMT_REPORT},
    {kOldSyntax,
     "FIELD total = price * qty VALUES ARE ('a' = 'A', 1 = 'one', 2.5 = 'x', DEFAULT = '?', 'b') DISPLAY AS "
     "RIGHT MONEY(10,2) CURRENCY OPTION IS ON GROUP OPTION = OFF SUPPRESS REPEATING VALUES UNTIL PAGE OR "
     "GROUP BREAK NULL IS '-' OVERFLOW = '*' DESCRIBE AS 'Total';",
     "field_set_qual_name(-, \"TOTAL\"); field_set_expr(\"price * qty\"); oldfield_add_string_value(\"a\", "
     "\"A\"); oldfield_add_int_value(1, \"one\"); oldfield_add_double_value(2.5, \"x\"); "
     "oldfield_set_default(\"?\"); oldfield_add_value(\"b\"); oldfield_set_type('M'); "
     "oldfield_set_width(10); "
     "oldfield_set_decimals(2); oldfield_set_currency(1); oldfield_set_grouping(0); oldfield_set_align('r'); "
     "oldfield_set_suppress(4); oldfield_set_null_text(\"-\"); oldfield_set_overflow_text(\"*\"); "
     "field_set_desc(\"Total\"); oldfield_end()",
     rpt::STMT_NONE},
    {kOldSyntax, "FIELD d DISPLAY AS DATE('%d.%m.%y', 8) FROM '1900', 30;",
     "field_set_qual_name(-, \"D\"); oldfield_set_type('D'); field_set_fmt_str(\"%d.%m.%y\"); "
     "oldfield_set_width(8); field_set_date_conv(\"1900\", 30); oldfield_end()",
     rpt::STMT_NONE},
    {kOldSyntax, "FIELD d DISPLAY AS DATE;",
     "field_set_qual_name(-, \"D\"); oldfield_set_type('D'); field_set_date_conv(\"YYMD\", 0); "
     "oldfield_end()",
     rpt::STMT_NONE},
    {kOldSyntax, "FIELD d DISPLAY AS LEFT DATE FROM SYSDATE SUPPRESS REPEATING VALUES;",
     "field_set_qual_name(-, \"D\"); oldfield_set_type('D'); field_set_date_conv(\"UNIX\", 0); "
     "oldfield_set_align('l'); oldfield_set_suppress(1); oldfield_end()",
     rpt::STMT_NONE},
    {kOldSyntax, "FIELD t DISPLAY AS CENTER TIME(5);",
     "field_set_qual_name(-, \"T\"); oldfield_set_type('T'); oldfield_set_width(5); oldfield_set_align('c'); "
     "oldfield_end()",
     rpt::STMT_NONE},
    {kOldSyntax, "FIELD n DISPLAY AS FIXED(8,2) GROUP OPTION IS ON;",
     "field_set_qual_name(-, \"N\"); oldfield_set_type('X'); oldfield_set_width(8); "
     "oldfield_set_decimals(2); "
     "oldfield_set_grouping(1); oldfield_end()",
     rpt::STMT_NONE},
    {kOldSyntax, "FIELD q.n DISPLAY AS (5,1);",
     "field_set_qual_name(\"Q\", \"N\"); oldfield_set_width(5); oldfield_set_decimals(1); oldfield_end()",
     rpt::STMT_NONE},
    {kOldSyntax, "FIELD s DISPLAY AS SHORT(4) NULL = 'n';",
     "field_set_qual_name(-, \"S\"); oldfield_set_type('s'); oldfield_set_width(4); "
     "oldfield_set_null_text(\"n\"); "
     "oldfield_end()",
     rpt::STMT_NONE},
    {kOldSyntax, "CREATE VIEW v PATH a = T1 TO b = T2 WHERE K = a.K;",
     "cview_begin(\"V\"); cview_add_table(\"T1\", -, \"A\"); cview_add_table(\"T2\", -, \"B\"); "
     "cview_set_join(1, \"K\", \"a.K\"); cview_exec()",
     rpt::STMT_NONE},
    {kOldSyntax,
     "CREATE VIEW v PATH OCCURRENCE a OF s.t1 TO (b = t2 WHERE k = a.k TO c WHERE j = b.j) AND d = t4 WHERE "
     "m = 1 DESCRIBE AS 'x';",
     "cview_begin(\"V\"); cview_add_table(\"T1\", \"S\", \"A\"); cview_add_table(\"T2\", -, \"B\"); "
     "cview_set_join(1, \"K\", \"a.k\"); cview_add_table(\"C\", -, -); cview_set_join(2, \"J\", \"b.j\"); "
     "cview_add_table(\"T4\", -, \"D\"); cview_set_join(3, \"M\", \"1\"); cview_set_desc(\"x\"); "
     "cview_exec()",
     rpt::STMT_NONE},
    {kSqlSyntax, "SELECT a FROM t;", "sql_exec(\"SELECT a FROM t\")", rpt::STMT_REPORT},
    {kSqlSyntax, "DELETE FROM t;", "sql_exec(\"DELETE FROM t\")", rpt::STMT_NONE},
    {kSqlSyntax, "FIELD total AS x;", "sql_exec(\"FIELD total AS x\")", rpt::STMT_NONE},
    {kSqlSyntax, "GRANT SELECT ON t TO PUBLIC;", "sql_exec(\"GRANT SELECT ON t TO PUBLIC\")", rpt::STMT_NONE},
};

// The parse helper, the recorded calls and the table of failing routines come from the base
// fixture, which starts the engine anew for each test.
class RptReportStatements : public rpt_test::ParseFixture {};

// The loop uses EXPECT throughout, so one wrong row does not hide the ones after it, and the
// scoped trace names the statement that failed. The engine's messages are added when the status is
// wrong, since the status alone does not tell which token or routine was at fault.
TEST_F(RptReportStatements, EachFormCallsItsRoutinesInOrder) {
    for (const StatementCase& c : kStatements) {
        SCOPED_TRACE(c.text);
        int rc = parse(c.text, c.flags);
        EXPECT_EQ(rc, 0) << messages();
        EXPECT_EQ(calls(), c.calls);
        EXPECT_EQ(rpt::stmt_kind, c.kind);
    }
}

// A syntax error gives status 1 and a message that quotes the offending token as it was written.
// Routines that ran before the error are not undone.
TEST_F(RptReportStatements, SyntaxErrorsNameTheToken) {
    // SET takes "=" or TO before its value; only ECHO ON/OFF has a short form.
    EXPECT_EQ(parse("SET AUTOCOMMIT OFF;"), 1);
    EXPECT_EQ(messages(), "syntax error near \"OFF\"");
    EXPECT_EQ(parse("SET ECHO 2;"), 1);
    EXPECT_EQ(messages(), "syntax error near \"2\"");
    EXPECT_EQ(parse("SET WIDTH 80;"), 1);
    EXPECT_EQ(messages(), "syntax error near \"80\"");
    // The record holds only the last statement, so this says that SET WIDTH called nothing before
    // it was refused.
    EXPECT_EQ(calls(), "");
    // TITLE has to come before WIDTH. By the time the parser meets it, rep_begin and rep_width
    // have already run and rep_exec never follows, so the routines must cope with a report that is
    // begun but not executed.
    EXPECT_EQ(parse("REPORT SELECT a FROM t WIDTH = 60 TITLE AS 'x';"), 1);
    EXPECT_EQ(messages(), "syntax error near \"TITLE\"");
    EXPECT_EQ(calls(), "rep_begin(\"SELECT a FROM t\"); rep_width(60)");
    EXPECT_EQ(rpt::stmt_kind, rpt::STMT_NONE);
}

// The argument is put into the string before the routine is called, and the extra mark tells the
// routine that the name came from an expansion. Without it a bar from an argument would look the
// same as one written in the statement, such as '|lpr'. The name 'out$1', which begins with
// written text, is recorded without the mark.
TEST_F(RptReportStatements, ExpandedOutputNamesCarryTheMark) {
    // The first entry is already $1; no program name comes before it.
    const char* const args[] = {"|rm -f x"};
    ASSERT_EQ(parse("REPORT SELECT a FROM t INTO FILE '$1';", 0x7F, 1, args), 0) << messages();
    EXPECT_EQ(calls(), "rep_begin(\"SELECT a FROM t\"); rep_into_file(0, \"|rm -f x\",expanded); rep_exec()");
    // Two statements are passed but parse handles only the first, so set_printer must not appear
    // in the record.
    ASSERT_EQ(parse("SET OUTPUT = FILE '$1.txt'; SET PRINTER = '$1';", 0x7F, 1, args), 0);
    EXPECT_EQ(calls(), "set_output_file(0, \"|rm -f x.txt\",expanded)");
    ASSERT_EQ(parse("ECHO 'x' INTO FILE 'out$1'; SET PRINTER = '|lp';", 0x7F, 1, args), 0);
    EXPECT_EQ(calls(), "echo_begin(\"x\"); echo_into_file(0, \"out|rm -f x\"); echo_exec()");
    ASSERT_EQ(parse("SET PRINTER = '$1';", 0x7F, 1, args), 0);
    EXPECT_EQ(calls(), "set_printer(\"|rm -f x\",expanded)");
}

// Each part makes one routine fail with a chosen status and looks at which calls still follow. The
// calls left out show whether the grammar stops at that routine, and the status returned is that
// of the failing routine unless it is negative.
TEST_F(RptReportStatements, FailingRoutines) {
    // A routine that does the statement's work stops it with its status.
    actions_.fail["open_database_add"] = 97;
    EXPECT_EQ(parse("OPEN DATABASE 'a', 'b';"), 97);
    EXPECT_EQ(calls(), "open_database_add(\"a\", -, -)");
    EXPECT_EQ(rpt::stmt_kind, rpt::STMT_NONE);

    // LENGTH and WIDTH only set values: the report still runs, and the failure is the result.
    actions_.fail = {{"rep_length", 54}};
    EXPECT_EQ(parse("REPORT SELECT a FROM t LENGTH = 5;"), 54);
    EXPECT_EQ(calls(), "rep_begin(\"SELECT a FROM t\"); rep_length(5); rep_exec()");
    EXPECT_EQ(messages(), "fail rep_length");

    // In contrast to LENGTH, a failing title ends the statement at once: neither rep_width nor
    // rep_exec is called.
    actions_.fail = {{"rep_title", 54}};
    EXPECT_EQ(parse("REPORT SELECT a FROM t TITLE AS 'x' WIDTH = 9;"), 54);
    EXPECT_EQ(calls(), "rep_begin(\"SELECT a FROM t\"); rep_title(\"x\")");

    // When the report cannot even begin, the INTO clause is not passed on either, so the later
    // routines can rely on a successful rep_begin.
    actions_.fail = {{"rep_begin", 97}};
    EXPECT_EQ(parse("REPORT SELECT a FROM t INTO NULL;"), 97);
    EXPECT_EQ(calls(), "rep_begin(\"SELECT a FROM t\")");

    actions_.fail = {{"sql_exec", 97}};
    EXPECT_EQ(parse("SELECT a FROM t;", kSqlSyntax), 97);
    EXPECT_EQ(rpt::stmt_kind, rpt::STMT_REPORT); // the kind it had reached

    // An unknown character set records nothing: the statement fails as a syntax error.
    actions_.fail = {{"set_charset_stmt", -1}};
    EXPECT_EQ(parse("SET CHARSET = 'utf-8';"), 1);
    EXPECT_EQ(messages(), "Syntax error");

    // The old CREATE VIEW's end only records its failure.
    actions_.fail = {{"cview_exec", 97}};
    EXPECT_EQ(parse("CREATE VIEW v PATH a TO b WHERE k = 1;"), 97);
    EXPECT_EQ(calls(), "cview_begin(\"V\"); cview_add_table(\"A\", -, -); cview_add_table(\"B\", -, -); "
                       "cview_set_join(1, \"K\", \"1\"); cview_exec()");

    // EXIT is EXIT even when its routine fails.
    actions_.fail = {{"exit_stmt", 12}};
    // The result is the routine's 12, yet the kind says EXIT, so a caller that wants to know
    // whether to leave has to look at stmt_kind and not at the status.
    EXPECT_EQ(parse("EXIT;"), 12);
    EXPECT_EQ(rpt::stmt_kind, rpt::STMT_EXIT);
}

// With no routines installed, a statement that needs one fails with status 1 and two message
// lines, the second being the name of the routine. The test need not put the recording routines
// back, because TearDown installs the previous ones itself.
TEST_F(RptReportStatements, WithoutRoutinesStatementsAreRefused) {
    rpt::report_set_actions(nullptr);
    EXPECT_EQ(parse("SET ECHO = 1;"), 1);
    EXPECT_EQ(messages(), "Statement routine not available:|set_echo");
    EXPECT_EQ(parse("SELECT a FROM t;", kSqlSyntax), 1);
    EXPECT_EQ(messages(), "Statement routine not available:|sql_exec");
    // A setter's refusal is the statement's result even though the statement goes on.
    EXPECT_EQ(parse("FIELD d DISPLAY AS DATE;"), 1);
    EXPECT_EQ(messages(), "Statement routine not available:|field_set_qual_name");
    // The null statement calls no routine and therefore succeeds even here, which also shows that
    // the failures before it do not carry over into the next parse.
    EXPECT_EQ(parse(";"), 0);
}

} // namespace
