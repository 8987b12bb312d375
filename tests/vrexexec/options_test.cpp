// vrexexec as a real process without a database: the option groups and their messages, -help first
// and later, -version, the banner and -n, the character set, a missing script file, and the
// standard-input loop with the failure record of each failed line. Each case writes the whole of
// standard output, standard error and the exit code it expects.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/env_guard.h"
#include "support/param_name.h"
#include "support/temp_dir.h"
#include "vrexexec/vrexexec_run.h"

namespace {

using vrex_test::run_vrexexec;

const std::string kUsage = "Usage: vrexexec [options] [file]\n"
                           "options:\n"
                           " -help     Show usage (this list)\n"
                           " -v        Verbose (echo script)\n"
                           " -u user   Specifiy user\n"
                           " -p pswd   Specifiy password\n"
                           " -d flags  Output debug\n"
                           " -n        Suppress program banner\n"
                           " -t        Force tty output\n"
                           " -z cset   character set (HPROMAN8|ISO88591)\n"
                           "\n";

const std::string kBanner = "\nvrexexec A.04.20  Report scripts over VREX ODBC\n\n";
const std::string kBad = "vrexexec: Bad arguments\n";

std::string failure(int status, const std::string& lines) {
    return "-----------------------\nFailure                : " + std::to_string(status) + "\n" + lines +
           "-----------------------\n";
}

struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    std::string err;
    int code;
};

const Case kCases[] = {
    {"help_first", {"-help"}, "", kUsage, 2},
    {"help_first_ignores_the_rest", {"-help", "-x", "file"}, "", kUsage, 2},
    // Later, -help is the group h, e, l, p: three unknown letters and p without its value.
    {"help_later_is_a_group",
     {"-v", "-help"},
     "",
     "vrexexec: invalid option -- h\nvrexexec: invalid option -- e\nvrexexec: invalid option -- l\n"
     "vrexexec: option requires an argument -- p\n" +
         kBad,
     2},
    {"unknown_option", {"-x"}, "", "vrexexec: invalid option -- x\n" + kBad, 2},
    {"unknown_letter_inside_a_group", {"-vqn"}, "", "vrexexec: invalid option -- q\n" + kBad, 2},
    {"missing_value_of_each_valued_option_u",
     {"-u"},
     "",
     "vrexexec: option requires an argument -- u\n" + kBad,
     2},
    {"missing_value_of_each_valued_option_p",
     {"-n", "-p"},
     "",
     "vrexexec: option requires an argument -- p\n" + kBad,
     2},
    {"missing_value_of_each_valued_option_d",
     {"-d"},
     "",
     "vrexexec: option requires an argument -- d\n" + kBad,
     2},
    {"missing_value_of_each_valued_option_z",
     {"-z"},
     "",
     "vrexexec: option requires an argument -- z\n" + kBad,
     2},
    // Bad options are all reported, and nothing starts: no banner.
    {"every_bad_option_reported",
     {"-a", "-b"},
     "",
     "vrexexec: invalid option -- a\nvrexexec: invalid option -- b\n" + kBad,
     2},
    {"colon_is_no_option", {"-:"}, "", "vrexexec: invalid option -- :\n" + kBad, 2},
    {"banner_without_n", {}, "", kBanner, 0},
    {"no_banner_with_n", {"-n"}, "", "", 0},
    {"grouped_flags_and_values", {"-vvntyuadmin", "-pxyz"}, "", "", 0},
    {"y_is_accepted_unlisted", {"-y", "-n"}, "", "", 0},
    {"unknown_charset", {"-n", "-z", "EBCDIC"}, "", "EBCDIC: Bad charset specified\n", 1},
    {"charset_before_the_banner_check", {"-zFOO"}, "", kBanner + "FOO: Bad charset specified\n", 1},
    {"known_charsets_any_case", {"-n", "-z", "iso88591"}, "", "", 0},
    {"hp_roman8", {"-n", "-z", "HPROMAN8"}, "", "", 0},
    {"missing_script",
     {"-n", "/nonexistent/dir/report.rep", "one", "two"},
     "",
     failure(12, "File does not exist or is not accessible:\n/nonexistent/dir/report.rep\n"),
     3},
    {"double_dash_ends_options",
     {"-n", "--", "-v"},
     "",
     failure(12, "File does not exist or is not accessible:\n-v\n"),
     3},
    // Standard input: each failed line gets its record and the loop goes on; the end is 0.
    {"each_failed_line_reported",
     {"-n"},
     "FOO BAR;\nSELECT FROM;\n",
     failure(1, "syntax error near \"FOO\"\n") + failure(1, "syntax error near \"FROM\"\n"),
     0},
    {"last_line_without_newline", {"-n"}, "GARBAGE", failure(1, "syntax error near \"GARBAGE\"\n"), 0},
};

std::string param_name(const Case& c) {
    return c.name;
}

class VrexexecOptions : public ::testing::TestWithParam<Case> {};

TEST_P(VrexexecOptions, Runs) {
    const Case& c = GetParam();
    vrex_test::EnvGuard env;
    env.set("VREX_OPTIONS", nullptr);
    env.set("YYDEBUG", nullptr);
    vrex_test::ExecResult r = run_vrexexec(c.args, c.input);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.code, c.code);
}

INSTANTIATE_TEST_SUITE_P(Cases, VrexexecOptions, ::testing::ValuesIn(kCases), vrex_test::ParamName());

TEST(Vrexexec, VersionNamesProgramPlatformAndBuildDate) {
    vrex_test::ExecResult r = run_vrexexec({"-version", "-x"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_THAT(r.err,
                ::testing::MatchesRegex(
                    "vrexexec A\\.04\\.20 Linux( [a-z0-9_]+)? \\([A-Z][a-z][a-z] [ 0-9][0-9] [0-9]+\\)\n"));
}

// "--help" asks for the usage: standard output, exit 0, nothing of the settings or the engine.
TEST(Vrexexec, DoubleDashHelpPrintsTheUsage) {
    vrex_test::TempDir dir("help");
    vrex_test::EnvGuard env;
    env.set("VREX_REGISTRY_USER", dir.file("none").c_str());
    env.set("VREX_REGISTRY_MACHINE", dir.file("none").c_str());
    env.set("VREXODBC_INI", dir.file("none").c_str());
    vrex_test::ExecResult r = run_vrexexec({"--help", "-x"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, kUsage);
    EXPECT_EQ(r.err, "");
}

TEST(Vrexexec, VersionLaterIsAGroup) {
    vrex_test::ExecResult r = run_vrexexec({"-n", "-version"});
    EXPECT_EQ(r.code, 2);
    EXPECT_THAT(r.err, ::testing::StartsWith("vrexexec: invalid option -- e\n"));
    EXPECT_THAT(r.err, ::testing::EndsWith(kBad));
}

// VREX_OPTIONS is read when the engine starts: a bad syntax letter stops the start (exit 1), a bad
// character set is reported and skipped, and a good one passes.
TEST(Vrexexec, VrexOptionsAtStart) {
    struct {
        const char* options;
        std::string err;
        int code;
    } const cases[] = {
        {"syntax=Q",
         failure(54, "Bad syntax flags specified.\nValid syntax: 0-2 or a combination of ALCFTV\n") +
             "Unable to initialize Vrex\n",
         1},
        {"charset=FOO", "Bad VREX_OPTIONS.charset value - ignored.\n", 0},
        {"charset=iso88591;syntax=0", "", 0},
    };
    for (const auto& c : cases) {
        vrex_test::EnvGuard env;
        env.set("VREX_OPTIONS", c.options);
        vrex_test::ExecResult r = run_vrexexec({"-n"});
        EXPECT_EQ(r.err, c.err) << c.options;
        EXPECT_EQ(r.code, c.code) << c.options;
        EXPECT_EQ(r.out, "") << c.options;
    }
}

// A line longer than any fixed buffer is one statement: one failure record, for the text at its end.
TEST(Vrexexec, LongLineIsOneStatement) {
    std::string line = "SELECT ";
    for (int i = 0; i < 3000; ++i)
        line += "c" + std::to_string(i) + ",";
    line += " FROM;\n";
    vrex_test::ExecResult r = run_vrexexec({"-n"}, line);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, failure(1, "syntax error near \"FROM\"\n"));
}

} // namespace
