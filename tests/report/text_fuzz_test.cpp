// Bounded fuzz loops over the report's text readers: the text date and time parser of values,
// and the VREX_SERVER and database-name splits, the key finder, the argument checks and the
// traced specification of the session.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fuzz/report/text_fuzz.h"
#include "report/odbc/session_text.h"
#include "support/fuzz_loop.h"

namespace {

TEST(RptTextFuzz, DateAndTimeTexts) {
    std::vector<std::string> seeds = {
        "2024-02-29",        "29.02.2000", "02/29/2000",      "20240229 235959",    "2024-02-29 12:30:15",
        "2024-02-29 123015", "1.1.99",     "1/1/0",           "12:30:15",           "23:59:59",
        "3000-12-31",        "3001-01-01", "1899-12-31",      " +2024-+1-+1 +1:+2", "-1:00",
        "2024-01-01 ",       "12:30:",     "99999999999-1-1", "4294967296.1.1",     "20240229 2400000",
        "-20240101",         "2024-02-30",
    };
    vrex_test::FuzzLoopOptions options;
    options.mutations_per_seed = 100;
    options.random_inputs = 3000;
    options.max_random_size = 24;
    EXPECT_GT(vrex_test::run_fuzz_loop(fuzz_report_date_text, seeds, options), seeds.size());
}

TEST(RptTextFuzz, KeysCompareEveryByte) {
    using namespace std::string_literals;
    EXPECT_FALSE(rpt::conn_has_key("P\0X=1"s, "PWD"));
    EXPECT_FALSE(rpt::conn_has_key("DSN=d;P\0D=1"s, "P\0X"s));
    EXPECT_TRUE(rpt::conn_has_key("DSN=d;p\0D=1"s, "P\0d"s));
    EXPECT_EQ(rpt::conn_for_trace("P\0X=1;DSN=d"s), "P\0X=1;DSN=d"s) << "no PWD to leave out";
}

TEST(RptTextFuzz, SessionTexts) {
    // The first byte picks the reader: 0 VREX_SERVER, 1 database name, 2 key finder (the next byte
    // gives the key's length), 3 connection arguments, 4 the traced specification.
    std::vector<std::string> seeds = {
        std::string("\0", 1) + "[fe80::1]:7000",
        std::string("\0", 1) + "dbhost:svc:9",
        std::string("\0", 1) + "[fe80::1",
        "\x01[fe80::1]:5000/mydb",
        "\x01"
        "dbhost:5000/a/b",
        "\x01/mydb",
        "\x02\x06ServerOptions=O2;server=h;",
        "\x02\x03PWDPWD={x;Server=evil};DSN=d",
        std::string("\x02\x03P\0DP\0X=1", 11),
        "\x02\x07ServiceDSN=x;SERVICE=7000",
        "\x02\x03"
        "DSN=x;{DSN=y",
        "\x03[fe80::1]:7000/db",
        "\x03pass]word",
        "\x03{a;b}c",
        "\x03"
        "Encrypt=Yes;{x",
        "\x04"
        "DSN=d;UID=u;PWD={p;w}d};Options=O2;",
        "\x04pwd=x;Pwd=y;PWD",
        "\x04"
        "A={x;PWD=y",
        "\x04;;PWD=;",
    };
    vrex_test::FuzzLoopOptions options;
    options.mutations_per_seed = 100;
    options.random_inputs = 3000;
    options.max_random_size = 40;
    EXPECT_GT(vrex_test::run_fuzz_loop(fuzz_report_session_texts, seeds, options), seeds.size());
}

} // namespace
