// The programs' option scanner: each call's letter, value and position, over a table of command
// lines, and the messages switch.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/getopt.h"
#include "support/param_name.h"

namespace {

// Runs the scanner over a table of command lines, then checks its error output and its
// independence from other scanners. Each table row becomes one test, which calls Next once per
// expected step and once more for the closing -1. All scan state, including the place inside a
// group such as "-ab", lives in the OptionScanner, so each scan needs a fresh one.
struct Step {
    int ret;
    const char* arg; // expected optarg (null: none)
    int optopt;      // expected optopt after an error, else 0
};

struct Case {
    const char* name;
    std::vector<const char*> argv;
    // A ':' after a letter means it takes a value; a ':' at the front makes a missing value return
    // ':' instead of '?'.
    const char* letters;
    std::vector<Step> steps; // before the final -1
    int end_optind;
};

// In the vrexexec row "-help" is read letter by letter: h, e and l are unknown, and p takes a
// value but nothing is left, so all four give '?'. Where "h:" is listed, h takes the rest, "elp",
// as its value.
const Case kCases[] = {
    {"separate_and_attached_values",
     {"p", "-c", "x.cfg", "-dX3"},
     "c:d:f",
     {{'c', "x.cfg", 0}, {'d', "X3", 0}},
     4},
    {"grouped_flags_then_value",
     {"p", "-ffc", "v", "rest"},
     "c:f",
     {{'f', nullptr, 0}, {'f', nullptr, 0}, {'c', "v", 0}},
     3},
    {"group_value_is_rest_of_argument", {"p", "-fcv"}, "c:f", {{'f', nullptr, 0}, {'c', "v", 0}}, 2},
    {"stops_at_first_non_option", {"p", "-f", "x", "-f"}, "f", {{'f', nullptr, 0}}, 2},
    {"double_dash_ends_and_is_skipped", {"p", "-f", "--", "-f"}, "f", {{'f', nullptr, 0}}, 3},
    {"lone_dash_is_an_argument", {"p", "-", "-f"}, "f", {}, 1},
    {"lone_dash_as_a_letter", {"p", "-", "-f"}, "-f", {{'-', nullptr, 0}, {'f', nullptr, 0}}, 3},
    {"unknown_letter", {"p", "-x", "-f"}, "f", {{'?', nullptr, 'x'}, {'f', nullptr, 0}}, 3},
    {"unknown_letter_inside_group",
     {"p", "-fxf"},
     "f",
     {{'f', nullptr, 0}, {'?', nullptr, 'x'}, {'f', nullptr, 0}},
     2},
    {"missing_value", {"p", "-c"}, "c:", {{'?', nullptr, 'c'}}, 2},
    {"missing_value_quiet", {"p", "-c"}, ":c:", {{':', nullptr, 'c'}}, 2},
    {"value_may_look_like_an_option", {"p", "-c", "-f"}, "c:f", {{'c', "-f", 0}}, 3},
    {"leading_plus_ignored", {"p", "-f"}, "+f", {{'f', nullptr, 0}}, 2},
    {"colon_is_never_a_letter", {"p", "-:"}, "c:", {{'?', nullptr, ':'}}, 2},
    {"help_after_first_is_h_with_elp",
     {"p", "-f", "-help"},
     "c:d:l:s:h:H:f",
     {{'f', nullptr, 0}, {'h', "elp", 0}},
     3},
    {"help_later_in_vrexexec_is_a_group",
     {"p", "-v", "-help"},
     "vu:p:d:yntz:",
     {{'v', nullptr, 0}, {'?', nullptr, 'h'}, {'?', nullptr, 'e'}, {'?', nullptr, 'l'}, {'?', nullptr, 'p'}},
     3},
    {"no_arguments", {"p"}, "f", {}, 1},
};

std::string param_name(const Case& c) {
    return c.name;
}

class GetoptTable : public ::testing::TestWithParam<Case> {};

TEST_P(GetoptTable, Scans) {
    const Case& c = GetParam();
    // Next takes writable char pointers, so the literals are copied. The pointers gathered below
    // point into store, which must not change or go away during the scan.
    std::vector<std::string> store(c.argv.begin(), c.argv.end());
    std::vector<char*> argv;
    for (std::string& s : store)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    // Counted from store, because argv also holds the closing null.
    int argc = static_cast<int>(store.size());
    OptionScanner opts;
    opts.messages = false;
    for (size_t i = 0; i < c.steps.size(); ++i) {
        // Cleared before each call so that a letter left by an earlier error cannot satisfy the
        // check below.
        opts.letter = 0;
        int r = opts.Next(argc, argv.data(), c.letters);
        EXPECT_EQ(r, c.steps[i].ret) << "step " << i;
        if (c.steps[i].arg == nullptr) {
            EXPECT_EQ(opts.value, nullptr) << "step " << i;
        } else {
            EXPECT_STREQ(opts.value, c.steps[i].arg) << "step " << i;
        }
        if (c.steps[i].optopt != 0) {
            EXPECT_EQ(opts.letter, c.steps[i].optopt) << "step " << i;
        }
    }
    EXPECT_EQ(opts.Next(argc, argv.data(), c.letters), -1);
    // The index counts the program name, so {"p", "-f", "--", "-f"} ends at 3: past the "--", at
    // the argument left unscanned.
    EXPECT_EQ(opts.index, c.end_optind);
}

// GoogleTest requires the generated names to be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Options, GetoptTable, ::testing::ValuesIn(kCases), vrex_test::ParamName());

TEST(Getopt, MessagesGoToStandardError) {
    char p[] = "prog", x[] = "-x", c[] = "-c";
    char* argv[] = {p, x, c, nullptr};
    OptionScanner opts;
    testing::internal::CaptureStderr();
    EXPECT_EQ(opts.Next(3, argv, "c:"), '?');
    EXPECT_EQ(opts.Next(3, argv, "c:"), '?');
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "prog: invalid option -- x\nprog: option requires an argument -- c\n");
    // Letters that start with ':' keep quiet.
    OptionScanner quiet;
    // This capture stays open over both the quiet and the switched-off scanner, so the one
    // comparison at the end covers both.
    testing::internal::CaptureStderr();
    EXPECT_EQ(quiet.Next(3, argv, ":c:"), '?');
    EXPECT_EQ(quiet.Next(3, argv, ":c:"), ':');
    // The switch off keeps both messages back.
    OptionScanner off;
    off.messages = false;
    EXPECT_EQ(off.Next(3, argv, "c:"), '?');
    EXPECT_EQ(off.Next(3, argv, "c:"), '?');
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Two scans never share a position: a second scanner starts from the first argument while the
// first is inside a group.
TEST(Getopt, ScannersAreIndependent) {
    char p[] = "prog", g[] = "-ab";
    char* argv[] = {p, g, nullptr};
    // The calls are interleaved on purpose: two finishes the group while one still stands after
    // 'a', and one must then return 'b'.
    OptionScanner one, two;
    EXPECT_EQ(one.Next(2, argv, "ab"), 'a');
    EXPECT_EQ(two.Next(2, argv, "ab"), 'a');
    EXPECT_EQ(two.Next(2, argv, "ab"), 'b');
    EXPECT_EQ(one.Next(2, argv, "ab"), 'b');
    EXPECT_EQ(one.Next(2, argv, "ab"), -1);
    EXPECT_EQ(one.index, 2);
}

} // namespace
