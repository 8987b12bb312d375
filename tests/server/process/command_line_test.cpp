// The service's saved command line: arguments written and read back as they were, the rules of
// "--" and "-save", the size limit, and splitting texts written by hand.

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "server/process/service_host.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace {

std::vector<std::string> split(const char* text) {
    std::vector<std::string> out;
    SplitCommandLine(text, &out);
    return out;
}

// Each list goes through BuildCommandLine and back through SplitCommandLine, so the quoting of one
// must match the reading of the other, even for empty arguments and for blanks at either end.
TEST(SavedCommandLine, ArgumentsComeBackAsTheyWere) {
    const std::vector<std::vector<std::string>> cases = {
        {"-c", "/opt/my dir/odbc.cfg", "-d", "D3X2"},
        {"say \"hi\"", "it's", "both ' and \""},
        {"back\\slash", "C:\\Program Files\\x", "\\\\server\\share", "end\\\"quote"},
        {"", "tab\there", "line\nfeed", "  lead and trail  "},
        {"\"", "'", "\\\"", "''\"\""},
    };
    for (const std::vector<std::string>& args : cases) {
        // The first entry stands for the program name, which is not written to the text; that is
        // why the result is compared with args alone.
        std::vector<const char*> argv = {"vrexodbcd"};
        // Taken by reference because argv keeps the c_str() pointers: a copy would be gone before
        // BuildCommandLine reads them.
        for (const std::string& a : args)
            argv.push_back(a.c_str());
        std::string text;
        ASSERT_EQ(BuildCommandLine(static_cast<int>(argv.size()), argv.data(), &text), 0) << args[0];
        EXPECT_EQ(split(text.c_str()), args) << text;
    }
}

TEST(SavedCommandLine, TextsWrittenByHand) {
    using V = std::vector<std::string>;
    EXPECT_EQ(split("-c \"C:/Program Files/Vrex/odbc.cfg\" -f"),
              (V{"-c", "C:/Program Files/Vrex/odbc.cfg", "-f"}));
    // Runs of white space, also at the start and the end, separate arguments and never make an
    // empty one.
    EXPECT_EQ(split("  a\tb\nc  "), (V{"a", "b", "c"}));
    // Inside one kind of quote the other kind is an ordinary character.
    EXPECT_EQ(split("'x \"y\"' \"it's\""), (V{"x \"y\"", "it's"}));
    // A backslash keeps the next character from its usual meaning and stays itself.
    EXPECT_EQ(split("a\\ b c\\\"d\" e\""), (V{"a\\ b", "c\\\"d e"}));
    // A quote may open in the middle of a word, and without its partner it reaches to the end of
    // the text, blanks included.
    EXPECT_EQ(split("open\"quote never ends"), (V{"openquote never ends"}));
    EXPECT_EQ(split("trailing\\"), (V{"trailing\\"}));
    EXPECT_EQ(split(""), V{});
}

TEST(SavedCommandLine, FormsThatCannotBeSaved) {
    std::string text;
    const char* odd[] = {"p", "ends in\\"};
    // The argument ends in one backslash, which would keep the closing quote from closing. Two
    // backslashes pair up and leave that quote its meaning, so the next form is accepted.
    EXPECT_EQ(BuildCommandLine(2, odd, &text), -1);
    EXPECT_EQ(errno, EINVAL);
    const char* even[] = {"p", "ends in\\\\"};
    EXPECT_EQ(BuildCommandLine(2, even, &text), 0);

    // 8192 bytes with the terminating NUL: 8189 characters and two quotes fit, one more does not.
    std::string fits(8189, 'a'), over(8190, 'a');
    const char* a[] = {"p", fits.c_str()};
    EXPECT_EQ(BuildCommandLine(2, a, &text), 0);
    // size() leaves out the NUL: 8189 + 2 = 8191. One more character would need 8193 bytes in all.
    EXPECT_EQ(text.size(), 8191u);
    const char* b[] = {"p", over.c_str()};
    EXPECT_EQ(BuildCommandLine(2, b, &text), -1);
    EXPECT_EQ(errno, E2BIG);
}

TEST(SavedCommandLine, SaveLoadDeleteInTheMachineSettings) {
    vrex_test::TempDir dir("cmdline");
    vrex_test::EnvGuard env;
    env.set("VREX_REGISTRY_MACHINE", dir.file("machine").c_str());
    std::vector<std::string> args = {"vrexodbcd"};
    // With nothing saved the result is 0 and the arguments stay as they were.
    EXPECT_EQ(LoadCommandLine("SVC", &args), 0);
    EXPECT_EQ(args, std::vector<std::string>{"vrexodbcd"});

    const char* save[] = {"ignored", "-SAVE", "-c", "/a b/odbc.cfg"};
    ASSERT_EQ(SaveCommandLine("SVC", 4, save), 0);
    char raw[256];
    ASSERT_GT(registry_read(RegistryScope::Machine, "SYSTEM\\CurrentControlSet\\Services\\SVC", "CommandLine",
                            raw, sizeof raw),
              0);
    EXPECT_STREQ(raw, "\"-c\" \"/a b/odbc.cfg\"");
    // Loading keeps the first entry and replaces the rest, so "given" disappears. The service name
    // is found in either case.
    args = {"own-zero", "given"};
    EXPECT_EQ(LoadCommandLine("svc", &args), 1);
    EXPECT_EQ(args, (std::vector<std::string>{"own-zero", "-c", "/a b/odbc.cfg"}));

    // A single "--" deletes the value; so does "-save" alone.
    const char* dashes[] = {"p", "--"};
    ASSERT_EQ(SaveCommandLine("SVC", 2, dashes), 0);
    args = {"p"};
    EXPECT_EQ(LoadCommandLine("SVC", &args), 0);
    // Saved again first, so that the 0 below can only come from the deletion.
    ASSERT_EQ(SaveCommandLine("SVC", 4, save), 0);
    const char* only_save[] = {"p", "/save"};
    ASSERT_EQ(SaveCommandLine("SVC", 2, only_save), 0);
    EXPECT_EQ(LoadCommandLine("SVC", &args), 0);

    ASSERT_EQ(SaveCommandLine("SVC", 4, save), 0);
    DeleteCommandLine("SVC");
    EXPECT_EQ(LoadCommandLine("SVC", &args), 0);
    DeleteCommandLine("SVC");
}

} // namespace
