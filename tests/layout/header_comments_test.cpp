// Every header of the product and the tools says what it is for and who may call it from which
// threads. The checker is also tried on a small tree built here, so that a header it lets through
// shows up as a failing test.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "header_comments.h"
#include "support/temp_dir.h"

namespace {

// One line per violation, in the order given. An empty list gives "", so the text can be compared
// whole with an expected report.
std::string list(const std::vector<layout::Violation>& vs) {
    std::string out;
    for (const auto& v : vs)
        out += layout::describe(v) + "\n";
    return out;
}

// Runs on the real source tree. On failure the message lists each offending header with its own
// fault, so one run shows all that needs writing.
TEST(HeaderComments, EveryHeaderSaysWhatItIsForAndItsThreads) {
    const auto missing = layout::headers_without_threads(VREX_SOURCE_DIR);
    EXPECT_TRUE(missing.empty()) << "write what the header is for and a \"Threads:\" line at its top:\n"
                                 << list(missing);
}

// Feeds header texts straight to header_comment_fault, with no files involved. The faults are
// compared word for word, so rewording a message in the checker means changing it here too.
TEST(HeaderComments, EachHeaderFormIsJudged) {
    const char* const kNoComment = "opens with no comment that says what it is for and its thread rule";
    const char* const kNoThreads = "its leading comment has no \"Threads:\" line";
    const char* const kOnlyThreads =
        "its leading comment gives the thread rule but not what the header is for";
    struct Case {
        const char* text;
        const char* fault;
    };
    // The first four texts pass: "//" lines, a leading blank line with "Threads:" in mid-line, a
    // starred block and a one-line block. The next three count as no comment, "//" alone among
    // them. In the kNoThreads group the rule is absent or comes after code, a blank line or the
    // end of a block, where leading_comment has already stopped. The last two open with the rule;
    // a bare "//" before it does not help.
    for (const Case& c : {
             Case{"// The codec.\n//\n// Threads: any thread.\n#pragma once\n", ""},
             Case{"\n// The codec. Callers test the level first. Threads: any.\n#pragma once\n", ""},
             Case{"/*\n * The codec.\n *\n * Threads: any thread.\n */\n#pragma once\n", ""},
             Case{"/* The codec. Threads: any thread. */\n#pragma once\n", ""},
             Case{"#pragma once\n// The codec.\n// Threads: any thread.\n", kNoComment},
             Case{"", kNoComment},
             Case{"//\n\n#pragma once\n", kNoComment},
             Case{"// The codec.\n#pragma once\n", kNoThreads},
             Case{"// The codec.\n#pragma once\n// Threads: any thread.\n", kNoThreads},
             Case{"// The codec.\n\n// Threads: any thread.\n#pragma once\n", kNoThreads},
             Case{"/* The codec. */\n// Threads: any thread.\n#pragma once\n", kNoThreads},
             Case{"// Threads: any thread.\n#pragma once\n", kOnlyThreads},
             Case{"//\n// Threads: any thread.\n// The codec.\n#pragma once\n", kOnlyThreads},
         }) {
        EXPECT_EQ(layout::header_comment_fault(c.text), c.fault) << c.text;
    }
}

// Covers the walk over the folders rather than the judging of one text: which folders and
// extensions are visited, and how the result is ordered and printed.
TEST(HeaderComments, HeadersOfSrcAndToolsAreNamed) {
    vrex_test::TempDir dir("headers");
    const auto add = [&](const std::string& path, const std::string& text) {
        // Creates the nested folders first, so that a path such as src/engine/mgmt/deep.hpp has a
        // place to be written.
        std::filesystem::create_directories(std::filesystem::path(dir.file(path)).parent_path());
        dir.write(path, text);
    };
    const std::string good = "// The codec.\n// Threads: any thread.\n#pragma once\n";
    add("src/common/good.h", good);
    add("src/common/bad.h", "// The codec.\n#pragma once\n");
    add("src/common/code.cpp", "int f();\n"); // sources need no such comment
    add("src/engine/mgmt/deep.hpp", "#pragma once\n");
    add("tools/zvdbsrv/store.h", "// Threads: single-threaded.\n#pragma once\n");
    add("tests/support/helper.h", "#pragma once\n"); // only src/ and tools/ are checked
    // Three of the six files are named, sorted by path and not by the order they were added. No
    // line numbers appear because these faults concern whole files.
    EXPECT_EQ(list(layout::headers_without_threads(dir.path())),
              "src/common/bad.h: its leading comment has no \"Threads:\" line\n"
              "src/engine/mgmt/deep.hpp: opens with no comment that says what it is for and its thread rule\n"
              "tools/zvdbsrv/store.h: its leading comment gives the thread rule but not what the header is "
              "for\n");
}

} // namespace
