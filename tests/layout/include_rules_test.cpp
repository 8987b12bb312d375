// The module map is kept: every include of the source tree stays inside what docs/module_rules.txt
// allows its module, and every source file lies in a module's folder. The checker itself is tried on
// small trees built here, so a rule it fails to apply shows up as a failing test, not as silence.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "include_rules.h"
#include "support/temp_dir.h"

namespace {

using layout::check_tree;
using layout::ModuleRule;
using layout::parse_rules;
using layout::Violation;

// Each violation becomes one describe() line ending in a newline, and an empty vector gives "".
// Tests can therefore compare the result with "" or with the full expected text, and a failure
// prints every finding.
std::string list(const std::vector<Violation>& vs) {
    std::string out;
    for (const auto& v : vs)
        out += layout::describe(v) + "\n";
    return out;
}

// Problems in the table are recorded as test failures, but whatever was parsed is still returned.
// Callers assert that the result is not empty before they go on, since a check run with no rules
// would have no module folder to walk and could pass without looking at a file.
std::vector<ModuleRule> project_rules() {
    const std::string text = vrex_test::read_file(VREX_SOURCE_DIR "/docs/module_rules.txt");
    // EXPECT and not ASSERT: a fatal gtest assertion returns without a value, which does not
    // compile in a function that returns the rules.
    EXPECT_FALSE(text.empty()) << "docs/module_rules.txt cannot be read";
    std::vector<std::string> errors;
    auto rules = parse_rules(text, errors);
    for (const auto& e : errors)
        ADD_FAILURE() << "docs/module_rules.txt: " << e;
    return rules;
}

TEST(IncludeRules, TheSourceTreeKeepsTheModuleMap) {
    const auto rules = project_rules();
    ASSERT_FALSE(rules.empty());
    const auto violations = check_tree(VREX_SOURCE_DIR, rules);
    EXPECT_TRUE(violations.empty()) << list(violations);
}

// A space goes before every name but the first, so {"a", "b", "a"} gives "a b a" and an empty
// vector gives "".
std::string words(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& n : names)
        out += (out.empty() ? "" : " ") + n;
    return out;
}

// The layers stay layers: no module may include one that may include it back.
TEST(IncludeRules, TheModulesFormNoRing) {
    const auto rules = project_rules();
    ASSERT_FALSE(rules.empty());
    // Comparing text instead of asking for empty() makes a failure print the modules of the ring
    // in order.
    EXPECT_EQ(words(layout::module_cycle(rules)), "");
}

TEST(IncludeRules, EverySourceFileLiesInAModuleFolder) {
    const auto rules = project_rules();
    ASSERT_FALSE(rules.empty());
    const auto unowned = layout::unowned_files(VREX_SOURCE_DIR, rules);
    EXPECT_TRUE(unowned.empty()) << "add the module's line to docs/module_rules.txt:\n" << list(unowned);
}

// A small tree: common, dbclient, engine/util, expr (with one engine hook), engine and a tool.
class IncludeRulesTree : public ::testing::Test {
  protected:
    // Parses the small table first, then creates the headers that the tests' includes resolve to.
    // In the table "-" stands for no allowed module, as for common. The folder of engine/util lies
    // inside that of engine, so a file below src/engine/util has to count as engine/util's; the
    // msg.cpp cases further down fail if it is taken for engine's.
    void SetUp() override {
        std::vector<std::string> errors;
        rules_ = parse_rules("common src/common -\n"
                             "dbclient src/dbclient common\n"
                             "engine/util src/engine/util common\n"
                             "expr src/expr engine/util common engine/stmt/sql_stmt.h\n"
                             "engine src/engine expr engine/util dbclient common\n"
                             "zvdbsrv tools/zvdbsrv common\n",
                             errors);
        // A fatal failure in SetUp keeps gtest from running the test body. The streamed
        // errors.front() is evaluated only when the assertion fails, so it is not reached with an
        // empty vector.
        ASSERT_TRUE(errors.empty()) << errors.front();
        // Empty files are enough, because an include only needs something to resolve to.
        // engine/parser/grammar.h is not in the list, so an include of it finds no file and is
        // assigned by its path.
        for (const char* f : {"src/common/trace.h", "src/dbclient/idb.h", "src/engine/util/qstatus.h",
                              "src/engine/stmt/sql_stmt.h", "src/engine/mgmt/vdb.h", "tools/zvdbsrv/store.h"})
            add(f, "");
    }
    void add(const std::string& path, const std::string& text) {
        // The parent folders must exist before the file is opened for writing. create_directories
        // makes all missing levels and accepts those already there, so add can be called
        // repeatedly for one folder.
        std::filesystem::create_directories(std::filesystem::path(dir_.file(path)).parent_path());
        dir_.write(path, text);
    }
    // Walks the tree again on each call, so the result reflects the files present at that moment.
    std::vector<Violation> check() { return check_tree(dir_.path(), rules_); }

    vrex_test::TempDir dir_{"layout"};
    std::vector<ModuleRule> rules_;
};

// Each file takes a different allowed route. "idb.h" is found next to conn.cpp and stays in
// dbclient; sql_stmt.h passes only as the single header that expr's line lists; grammar.h has no
// file but its path names engine, the including module itself; the .y file shows that includes
// inside a %code block are accepted; "zvdbsrv/store.h" resolves below tools/.
TEST_F(IncludeRulesTree, AllowedIncludesPass) {
    add("src/common/trace.cpp", "#include \"common/trace.h\"\n#include <vector>\n");
    add("src/dbclient/conn.cpp", "#include \"common/trace.h\"\n#include \"idb.h\"\n");
    add("src/expr/node.cpp", "#include \"engine/util/qstatus.h\"\n#include \"engine/stmt/sql_stmt.h\"\n");
    add("src/engine/mgmt/vdb.cpp", "#include \"dbclient/idb.h\"\n#include \"engine/parser/grammar.h\"\n");
    add("src/engine/parser/grammar.y", "%code {\n#include \"engine/mgmt/vdb.h\"\n}\n");
    add("tools/zvdbsrv/store.cpp", "#include \"zvdbsrv/store.h\"\n#include \"common/trace.h\"\n");
    EXPECT_EQ(list(check()), "");
}

TEST_F(IncludeRulesTree, ForbiddenIncludesAreNamedWithFileAndLine) {
    // The forbidden include stands on the third line, after a system include and a blank line, so
    // both must be counted without being reported. The spaces before and after '#' are legal C++
    // and must not hide the directive.
    add("src/common/trace.cpp", "#include <cstdio>\n\n  #  include \"dbclient/idb.h\"\n");
    const auto v = check();
    // Fatal, because the lines below read v[0].
    ASSERT_EQ(v.size(), 1u) << list(v);
    EXPECT_EQ(v[0].file, "src/common/trace.cpp");
    EXPECT_EQ(v[0].line, 3);
    EXPECT_EQ(v[0].include, "dbclient/idb.h");
    EXPECT_EQ(layout::describe(v[0]), "src/common/trace.cpp:3: includes \"dbclient/idb.h\": common may not "
                                      "include module dbclient (it may include: -)");
}

// Each case puts one file with one include into the tree and expects one violation. The relative
// case climbs from src/dbclient by two levels to the root and down into tools/zvdbsrv/store.h, so
// it must be judged by the file it reaches and not by its spelling.
TEST_F(IncludeRulesTree, EachForbiddenEdgeIsFound) {
    struct Case {
        const char* file;
        const char* include;
    };
    for (const Case& c : {
             Case{"src/engine/util/msg.cpp", "engine/mgmt/vdb.h"},         // util uses common only
             Case{"src/engine/util/msg.cpp", "dbclient/idb.h"},            //
             Case{"src/expr/node.cpp", "engine/mgmt/vdb.h"},               // not one of its hooks
             Case{"src/expr/node.cpp", "dbclient/idb.h"},                  //
             Case{"src/expr/node.cpp", "engine/parser/grammar.h"},         // generated, still the engine's
             Case{"src/dbclient/conn.cpp", "zvdbsrv/store.h"},             // nothing in src/ uses tools/
             Case{"src/dbclient/conn.cpp", "../../tools/zvdbsrv/store.h"}, // also not by a relative path
             Case{"tools/zvdbsrv/store.cpp", "dbclient/idb.h"},            // the stand-in is no client
         }) {
        add(c.file, std::string("#include \"") + c.include + "\"\n");
        const auto v = check();
        EXPECT_EQ(v.size(), 1u) << c.file << " including " << c.include << ":\n" << list(v);
        // The file has to go before the next case. Otherwise a leftover msg.cpp would still be
        // reported when node.cpp is tried, giving two violations where one is expected.
        std::filesystem::remove(dir_.file(c.file));
    }
}

// Neither src/odbcproto nor bench is in the fixture's table. The whole text is compared, so the
// order counts too: the bench file must come first although it was added second.
TEST_F(IncludeRulesTree, FileOutsideEveryModuleIsReported) {
    add("src/odbcproto/elements.h", "");
    add("bench/codec.cpp", "");
    const auto v = layout::unowned_files(dir_.path(), rules_);
    EXPECT_EQ(list(v), "bench/codec.cpp: lies in no module folder of the table\n"
                       "src/odbcproto/elements.h: lies in no module folder of the table\n");
}

// Each text holds a single mistake and must give exactly one message. The first lacks the third
// field, where even a module that may include nothing needs "-". Mistakes within a line are
// reported with its number; an allowed name or header that fits no module is reported by the
// module that lists it.
TEST(IncludeRulesTable, MistakesInTheTableAreReported) {
    struct Case {
        const char* text;
        const char* error;
    };
    for (const Case& c : {
             Case{"common src/common\n", "line 1: want a name, a folder and what it may include"},
             Case{"common src/common -\ncommon src/other -\n",
                  "line 2: module common or folder src/other named twice"},
             Case{"common src/common platfrom\n",
                  "common may include platfrom, which is no module of the table"},
             Case{"common src/common -\nexpr src/expr engine/stmt/sql_stmt.h\n",
                  "expr may include the header engine/stmt/sql_stmt.h, which lies in no module"},
         }) {
        std::vector<std::string> errors;
        parse_rules(c.text, errors);
        // Fatal, since errors[0] is read next; the first case with another count ends the test.
        ASSERT_EQ(errors.size(), 1u) << c.text;
        EXPECT_EQ(errors[0], c.error);
    }
}

// An expected ring repeats its first module at the end: u may include q, q may include m and m may
// include u, which gives "u q m u". In the third table s reaches m both directly and through q,
// and two routes to one module are no ring. In the fourth, m lists only the header q/spec.h, so
// the only step by name between the two is from q to m.
TEST(IncludeRulesTable, ARingOfModulesIsFound) {
    struct Case {
        const char* text;
        const char* ring;
    };
    for (const Case& c : {
             Case{"a src/a b\nb src/b c\nc src/c a\n", "a b c a"},
             Case{"m src/m q\nq src/q m\n", "m q m"},
             Case{"u src/u -\nm src/m u\nq src/q m u\ns src/s q m\n", ""},
             // A single header of a higher module is a hook, not a ring.
             Case{"u src/u -\nm src/m u q/spec.h\nq src/q m u\n", ""},
             Case{"u src/u q\nm src/m u\nq src/q m\n", "u q m u"},
         }) {
        std::vector<std::string> errors;
        const auto rules = parse_rules(c.text, errors);
        // The tables must parse without errors, so that an empty ring is a finding about the
        // modules and not the result of a rejected line.
        ASSERT_TRUE(errors.empty()) << c.text;
        EXPECT_EQ(words(layout::module_cycle(rules)), c.ring) << c.text;
    }
}

} // namespace
