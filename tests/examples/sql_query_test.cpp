// sql_query against the demo database: result tables with their titles and NULLs, values of every
// type as text, the demo's SQL read from standard input, and failures that name their status,
// show the engine's info text and stop the run with exit code 1.
#include <cstring>
#include <string>

#include "demo_server.h"

namespace {

using SqlQuery = examples_test::DemoServer;

TEST_F(SqlQuery, QueryPrintsTitlesRowsAndNull) {
    EXPECT_EQ(run(SQL_QUERY_PATH, {"SELECT order_no, ship_date FROM orders WHERE cust_no = 'C1004'"}),
              "> SELECT order_no, ship_date FROM orders WHERE cust_no = 'C1004'\n"
              "order_no  ship_date\n"
              "--------  ---------\n"
              "    5004  NULL\n"
              "    5006  NULL\n"
              "(2 rows)\n");
}

TEST_F(SqlQuery, ValuesOfEveryTypeAsText) {
    // Numbers to the right, texts and dates to the left; a double with its column's scale.
    EXPECT_EQ(run(SQL_QUERY_PATH, {"SELECT 42, '', 'text', {d '2024-01-02'}, {t '10:11:12'}, "
                                   "{ts '2024-01-02 03:04:05'}, 2.5"}),
              "> SELECT 42, '', 'text', {d '2024-01-02'}, {t '10:11:12'}, {ts '2024-01-02 03:04:05'}, 2.5\n"
              "42  ''  'text'  {d'2024-01-02'}  {t'10:11:12'}  {ts'2024-01-02 03:04:05'}   2.5\n"
              "--  --  ------  ---------------  -------------  -------------------------  ----\n"
              "42      text    2024-01-02       10:11:12       2024-01-02 03:04:05        2.50\n"
              "(1 row)\n");
}

TEST_F(SqlQuery, DemoStatementsFromStandardInput) {
    const std::string out =
        run_with_input(SQL_QUERY_PATH, vrex_test::read_file(VREX_SOURCE_DIR "/demo/orders.sql"));
    // The join's rows, the customers with unshipped orders, the products of the IN subquery, the
    // view and the query over it.
    for (const char* line :
         {"      5001  2024-01-08            1  Merino wool hiking socks           120\n",
          "      5003  2024-02-02            1  Waxed canvas rucksack, 30 litre     15\n", "(3 rows)\n",
          "C1002    Harbour & Hill Ltd.  Aberdeen\n", "C1004    Kettle River Supply  Winnipeg\n",
          "prod_no  description\n"
          "-------  ------------------------\n"
          "P-200    Merino wool hiking socks\n"
          "P-500    Lavender hand soap\n"
          "(2 rows)\n",
          "> CREATE VIEW open_orders (order_no, order_date, name, city) AS SELECT o.order_no, o.order_date, "
          "c.name, c.city FROM orders o, customers c WHERE o.cust_no = c.cust_no AND o.ship_date IS "
          "NULL;\nok\n",
          "name                 order_no  order_date\n"
          "-------------------  --------  ----------\n"
          "Kettle River Supply      5004  2024-02-19\n"
          "Kettle River Supply      5006  2024-03-05\n"
          "(2 rows)\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "missing:\n" << out;
    EXPECT_EQ(out.find("failed"), std::string::npos) << out;
}

TEST_F(SqlQuery, StatementWithoutRowsSaysOk) {
    EXPECT_EQ(run(SQL_QUERY_PATH, {"CREATE VIEW v AS SELECT cust_no FROM customers"}),
              "> CREATE VIEW v AS SELECT cust_no FROM customers\nok\n");
}

TEST_F(SqlQuery, FirstFailureNamesItsStatusAndStopsTheRun) {
    struct {
        const char* statement;
        const char* failure;
    } const cases[] = {
        {"SELECT nope FROM customers", "failed: Q_INVFLD (2): Unable to resolve NOPE\n"},
        {"SELECT FROM customers", "failed: Q_INVSTMT (1): syntax error near \"FROM\"\n"},
        {"SELECT cust_no FROM nowhere", "failed: Q_INVREL (32): "},
    };
    for (const auto& c : cases) {
        // The statement after the failing one never runs.
        const std::string out = run(SQL_QUERY_PATH, {c.statement, "SELECT cust_no FROM customers"}, 1);
        const std::string echo = std::string("> ") + c.statement + "\n";
        EXPECT_EQ(out.substr(0, echo.size() + std::strlen(c.failure)), echo + c.failure) << out;
        EXPECT_EQ(out.find("> SELECT cust_no FROM customers"), std::string::npos) << out;
    }
}

TEST_F(SqlQuery, UnknownDatabaseAndUsage) {
    std::string out = run_args(SQL_QUERY_PATH, {server_.address() + "/NOSUCH", "SELECT 1"}, 1);
    EXPECT_EQ(out.rfind("cannot open database: Q_DBNOTOPEN (84): ", 0), 0u) << out;
    out = run_args(SQL_QUERY_PATH, {}, 1);
    EXPECT_EQ(out, "usage: sql_query [--write] SERVER/DATABASE [STATEMENT ...]\n");
}

} // namespace
