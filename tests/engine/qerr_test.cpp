// qerr: the trace line, the remembered location and the untouched status.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/util/qstatus.h"
#include "support/param_name.h"
#include "support/trace_capture.h"

namespace {

// Checks what qerr does besides returning the status it is given: it writes a trace line,
// remembers file name and line for qerr_last_file and qerr_last_line, and leaves q_status alone. A
// TraceCapture set up before the call collects the trace text. q_info is global and shared by the
// tests; any text in it adds a second trace line. The last test checks the mapping between codes
// and names.
struct QerrCase {
    const char* path;
    int line;
    const char* shown;     // in the brackets of the trace line
    const char* last_file; // remembered location
};

std::string param_name(const QerrCase& c) {
    return c.path;
}

class QerrTest : public testing::TestWithParam<QerrCase> {
  protected:
    // A text left over from an earlier test would add an info line and break the exact comparison
    // of the trace.
    void SetUp() override { q_info[0] = '\0'; }
    void TearDown() override { q_info[0] = '\0'; }
};

TEST_P(QerrTest, TracesShownNameAndRemembersFileName) {
    const QerrCase& c = GetParam();
    vrex_test::TraceCapture trace("Y2");
    q_status = 5;
    EXPECT_EQ(qerr(79, "Q_DIVBYZERO", c.path, c.line), 79);
    EXPECT_EQ(q_status, 5); // the engine interface stores the status, not qerr
    EXPECT_EQ(trace.text(), "Y2: qerr: status = 79 (Q_DIVBYZERO) [" + std::string(c.shown) + ":" +
                                std::to_string(c.line) + "]\n");
    EXPECT_STREQ(qerr_last_file(), c.last_file);
    EXPECT_EQ(qerr_last_line(), c.line);
}

// The shown name runs from the last slash to the first dot after it, so "/a/b/a.b.src" is traced
// as "a" but remembered as "a.b.src". The dot in "dir.d/noext" belongs to the directory and cuts
// nothing.
INSTANTIATE_TEST_SUITE_P(Paths, QerrTest,
                         testing::Values(QerrCase{"x/expr/exprnum.src", 1121, "exprnum", "exprnum.src"},
                                         QerrCase{"/a/b/a.b.src", 7, "a", "a.b.src"},
                                         QerrCase{"plain.cpp", 12, "plain", "plain.cpp"},
                                         QerrCase{"dir.d/noext", 3, "noext", "noext"}),
                         vrex_test::ParamName());

TEST(Qerr, AddsInfoLineWhenInfoIsSet) {
    vrex_test::TraceCapture trace("Y2");
    std::strcpy(q_info, "Table T1 does not exist");
    EXPECT_EQ(qerr(Q_INVREL, "Q_INVREL", "q/resolve.cpp", 40), Q_INVREL);
    // The trace already holds the text by now, so emptying q_info here only keeps it from reaching
    // later tests.
    q_info[0] = '\0';
    EXPECT_EQ(trace.text(), "Y2: qerr: status = 32 (Q_INVREL) [resolve:40]\n"
                            "Y2: qerr: info = Table T1 does not exist\n");
}

TEST(Qerr, SilentBelowLevelTwoButStillRemembers) {
    vrex_test::TraceCapture trace("Y1");
    // QERR has to stay on the very next line, because the check at the end expects line + 1.
    int line = __LINE__;
    EXPECT_EQ(QERR(Q_FAILED), Q_FAILED);
    EXPECT_EQ(trace.text(), "");
    EXPECT_STREQ(qerr_last_file(), "qerr_test.cpp");
    EXPECT_EQ(qerr_last_line(), line + 1);
}

TEST(QstatusNames, NameAndCodeBothWays) {
    struct {
        int code;
        const char* name;
    } const known[] = {{Q_NOTFOUND, "Q_NOTFOUND"}, {Q_INVSTMT, "Q_INVSTMT"}, {Q_INVREL, "Q_INVREL"},
                       {Q_OVERFLOW, "Q_OVERFLOW"}, {Q_SORRY, "Q_SORRY"},     {Q_FAILED, "Q_FAILED"}};
    for (const auto& k : known) {
        EXPECT_STREQ(qstatus_name(k.code), k.name);
        EXPECT_EQ(qstatus_code(k.name), k.code);
    }
    // No name for success or an unassigned code; a name must match whole and in its case.
    EXPECT_EQ(qstatus_name(0), nullptr);
    EXPECT_EQ(qstatus_name(3), nullptr);
    // Zero is the answer for an unknown name; it cannot be mistaken for a named status, since 0
    // has no name.
    EXPECT_EQ(qstatus_code("Q_INV"), 0);
    EXPECT_EQ(qstatus_code("q_invstmt"), 0);
    EXPECT_EQ(qstatus_code(""), 0);
}

} // namespace
