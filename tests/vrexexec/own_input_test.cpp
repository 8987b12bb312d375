// Output over the engine's own input, refused before anything is opened for writing: the script
// being run (REPORT INTO, SET OUTPUT, ECHO INTO; by its name, a symbolic and a hard link), the
// script that CALLed the one writing, and the form a REPORT is laid out by (USING before and
// after INTO). The script stays as it was, the statements after the refused one never run, and
// no row of the report is read as a statement.

#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/temp_dir.h"
#include "vrexexec/vrexexec_live.h"
#include "vrexexec/vrexexec_run.h"

namespace {

using vrex_test::run_vrexexec;
using vrex_test::VrexexecLive;

std::string refused(const char* what, const std::string& name) {
    return std::string("-----------------------\nFailure                : 12\n") + what + "\n" + name +
           "\n-----------------------\n";
}

constexpr const char* kScriptRun = "Output file is a script being run:";
constexpr const char* kFormInUse = "Output file is the form in use:";

class VrexexecOwnInput : public VrexexecLive {
  protected:
    // A script that puts a statement into the data (read-ahead comments off while the text is
    // written, since its ";" and braces would end or open one), opens a comment the report's
    // lines could close, then runs writer and, after it, a statement that must never run.
    std::string Script(const std::string& writer) const {
        return "CONNECT TO '" + stack_.dsn() +
               "', 'UID=fred', 'PWD=fredpw';\n"
               "SET SYNTAX = 'c';\n"
               "UPDATE customers SET name = '} ECHO ''INJECTED''; {' WHERE custno = 1;\n"
               "SET SYNTAX = 'C';\n" +
               writer + "\n{ a note the report's output could close\n}\nECHO 'after';\n";
    }
};

TEST_F(VrexexecOwnInput, TheScriptBeingRun) {
    const std::string script = dir_.file("x.rep");
    const std::string symlinked = dir_.file("link.rep");
    const std::string hardlinked = dir_.file("hard.rep");
    struct Case {
        const char* label;
        std::string writer; // "@F" is the name it writes to
        std::string target;
    };
    const std::string report = "REPORT SELECT name FROM customers ORDER BY custno INTO ASCII FILE '@F';";
    const Case cases[] = {
        {"report", report, script},
        {"report through a symbolic link", report, symlinked},
        {"report through a hard link", report, hardlinked},
        {"set output", "SET OUTPUT = FILE '@F';\nSELECT name FROM customers ORDER BY custno;", script},
        {"echo", "ECHO 'x' INTO FILE '@F';", script},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string writer = c.writer;
        writer.replace(writer.find("@F"), 2, c.target);
        const std::string text = Script(writer);
        unlink(symlinked.c_str());
        unlink(hardlinked.c_str());
        std::ofstream(script) << text;
        ASSERT_EQ(symlink(script.c_str(), symlinked.c_str()), 0);
        ASSERT_EQ(link(script.c_str(), hardlinked.c_str()), 0);
        vrex_test::ExecResult r = run_vrexexec({"-n", script});
        EXPECT_EQ(r.err, refused(kScriptRun, c.target));
        EXPECT_EQ(r.code, 3);
        EXPECT_EQ(r.out, ""); // neither "after" nor "INJECTED"
        EXPECT_EQ(vrex_test::read_file(script), text);
    }
}

// A CALLed script may not write over its caller, nor over itself.
TEST_F(VrexexecOwnInput, AScriptThatIncludesTheWriter) {
    const std::string outer = dir_.file("outer.rep");
    const std::string inner = dir_.file("inner.rep");
    for (const std::string& target : {outer, inner}) {
        SCOPED_TRACE(target);
        const std::string inner_text = "REPORT SELECT name FROM customers ORDER BY custno INTO ASCII FILE '" +
                                       target + "';\nECHO 'inner after';\n";
        const std::string outer_text = Script("CALL '" + inner + "';");
        std::ofstream(inner) << inner_text;
        std::ofstream(outer) << outer_text;
        vrex_test::ExecResult r = run_vrexexec({"-n", outer});
        EXPECT_EQ(r.err, refused(kScriptRun, target));
        EXPECT_EQ(r.code, 3);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(vrex_test::read_file(outer), outer_text);
        EXPECT_EQ(vrex_test::read_file(inner), inner_text);
    }
}

// The form named as the output, before or after INTO, by its name or a link: refused before the
// form is emptied, so it is still whole; another output file with the same form runs.
TEST_F(VrexexecOwnInput, TheFormInUse) {
    const std::string form = dir_.file("f.frm");
    const std::string linked = dir_.file("flink.frm");
    const std::string form_text = "@name\n";
    std::ofstream(form) << form_text;
    ASSERT_EQ(symlink(form.c_str(), linked.c_str()), 0);
    const std::string select = "REPORT SELECT name FROM customers WHERE custno = 2 ";
    for (const std::string& clauses :
         {"USING '" + form + "' INTO FILE '" + form + "';", "INTO FILE '" + form + "' USING '" + form + "';",
          "INTO ASCII FILE '" + linked + "' USING '" + form + "';",
          "USING '" + linked + "' INTO FILE '" + form + "';"}) {
        SCOPED_TRACE(clauses);
        vrex_test::ExecResult r = run_vrexexec({"-n"}, open_db() + select + clauses + "\nECHO 'after';\n");
        EXPECT_EQ(r.err,
                  refused(kFormInUse, clauses.find(linked + "' USING") != std::string::npos ? linked : form));
        EXPECT_EQ(r.out, "after\n"); // standard input goes on with the next line
        EXPECT_EQ(vrex_test::read_file(form), form_text);
    }
    vrex_test::ExecResult r = run_vrexexec({"-n"}, open_db() + select + "INTO FILE '" + dir_.file("out.txt") +
                                                       "' USING '" + form + "';\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(vrex_test::read_file(dir_.file("out.txt")), "Say \"cheese\"\n");
}

} // namespace
