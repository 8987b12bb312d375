// Engine control: start-up options, character sets, SET SYNTAX letters, pushing scripts and texts.

#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

#include "report/format/outdev.h"
#include "report/mgmt/engine.h"
#include "report/mgmt/engine_state.h"
#include "report/mgmt/scansrc.h"
#include "report/odbc/session.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace {

// The engine keeps its state in globals of rpt, so each test has to leave it shut down for the
// next one.
class RptEngine : public ::testing::Test {
  protected:
    // Runs after tests that have already called engine_exit and after one that never started the
    // engine, so engine_exit has to accept both.
    void TearDown() override { rpt::engine_exit(); }

    // Starts the engine with VREX_OPTIONS set; returns the status and what went to stderr.
    int start(const char* options, std::string& err_text) {
        // The options must be in the environment before engine_init, which reads them, and the
        // capture must surround that call because complaints about bad options are printed during
        // start-up.
        env_.set("VREX_OPTIONS", options);
        ::testing::internal::CaptureStderr();
        int rc = rpt::engine_init("mgr", "pw");
        err_text = ::testing::internal::GetCapturedStderr();
        return rc;
    }

    std::string lines() const {
        std::string out;
        for (int i = 0; i < rpt::qsession->Err().ItemCount(); ++i)
            out += std::string(rpt::qsession->Err().Msg(i)) + "\n";
        return out;
    }

    vrex_test::EnvGuard env_;
};

TEST_F(RptEngine, StartState) {
    std::string err_text;
    ASSERT_EQ(start(nullptr, err_text), 0);
    EXPECT_EQ(err_text, "");
    ASSERT_NE(rpt::qsession, nullptr);
    EXPECT_STREQ(rpt::qsession->User(), "mgr");
    EXPECT_STREQ(rpt::qsession->Password(), "pw");
    ASSERT_NE(rpt::qdev_out, nullptr);
    EXPECT_EQ(rpt::qdev_out->Kind(), rpt::DEV_TERMINAL);
    EXPECT_EQ(rpt::printer_name, "|lp");
    EXPECT_EQ(rpt::charset_name, nullptr);
    EXPECT_EQ(rpt::syntax_flags, 0x7F);
    EXPECT_EQ(rpt::compat_flags, 0);
    EXPECT_EQ(rpt::stmt_kind, rpt::STMT_NONE);
    EXPECT_NE(rpt::numeric_conv, nullptr);
    // Shutting down inside the test lets it check that the session and the output device are reset
    // to null, not left dangling.
    rpt::engine_exit();
    EXPECT_EQ(rpt::qsession, nullptr);
    EXPECT_EQ(rpt::qdev_out, nullptr);
}

// A bad compat or charset item is reported on standard error and start-up still returns 0, while a
// bad syntax item returns 54 and prints nothing there. Item names are case-sensitive: "Syntax=2"
// is passed over silently, like an unknown name, and the flags stay 0x7F. Good letters of a bad
// compat value still count, so "fx" sets bit 1.
TEST_F(RptEngine, StartUpOptions) {
    const struct {
        const char* options;
        int status;
        int syntax;
        int compat;
        const char* charset;
        const char* err_text;
    } cases[] = {
        {"syntax=2;compat=fx;charset=latin", 0, 0, 1, nullptr,
         "Bad VREX_OPTIONS.compat option - ignored.\nBad VREX_OPTIONS.charset value - ignored.\n"},
        {"compat", 0, 0x7F, 0, nullptr, "Bad VREX_OPTIONS format - ignored.\n"},
        {"charset=roman8;compat=wf;", 0, 0x7F, 3, "HPROMAN8", ""},
        {"Syntax=2;other=1;charset=iso-8859-1", 0, 0x7F, 0, "ISO8859-1", ""},
        {"syntax=1", 0, 0x6B, 0, nullptr, ""},
        {"syntax=a;compat=w", 0, 0x7E, 2, nullptr, ""},
        // The letters stop at the bad one; the later items still apply, and start-up reports 54.
        {"syntax=lX;compat=w", 54, 0x7D, 2, nullptr, ""},
        {"syntax=2a", 54, 0x7F, 0, nullptr, ""}, // a digit counts alone only
        {"compat=w;x", 0, 0x7F, 2, nullptr, "Bad VREX_OPTIONS format - ignored.\n"},
    };
    for (const auto& c : cases) {
        std::string err_text;
        EXPECT_EQ(start(c.options, err_text), c.status) << c.options;
        EXPECT_EQ(rpt::syntax_flags, c.syntax) << c.options;
        // Only the two low bits, the ones the letters f and w set, are compared.
        EXPECT_EQ(rpt::compat_flags & 3, c.compat & 3) << c.options;
        if (c.charset != nullptr)
            EXPECT_STREQ(rpt::charset_name, c.charset) << c.options;
        else
            EXPECT_EQ(rpt::charset_name, nullptr) << c.options;
        EXPECT_EQ(err_text, c.err_text) << c.options;
        // Each case needs a fresh start, or the flags and the character set of the one before
        // would carry over.
        rpt::engine_exit();
    }
}

TEST_F(RptEngine, LongOptionValueIsCut) {
    // A value beyond 63 characters is cut: the bad letter at position 64 is never seen.
    std::string options = "syntax=" + std::string(63, 'A') + "x";
    std::string err_text;
    EXPECT_EQ(start(options.c_str(), err_text), 0);
}

// A letter flips its bit instead of setting it: "a" turns 0x7F into 0x7E but 0 into 0x01, and
// "CcC" flips 0x04 three times, which leaves it on. A digit replaces the whole set and must stand
// alone, so "2L" is refused with the flags unchanged. Letters before a bad one keep their effect,
// as "AZ" shows.
TEST_F(RptEngine, SyntaxLetters) {
    std::string err_text;
    ASSERT_EQ(start(nullptr, err_text), 0);
    const struct {
        const char* text;
        int before;
        int after;
        int status;
    } cases[] = {
        {"2", 0x7F, 0, 0},      {"0", 0, 0x7F, 0},   {"1", 0, 0x6B, 0},
        {"ar", 0x7F, 0x3E, 0},  {"CcC", 0, 0x04, 0}, {"AZ", 0, 0x01, 54},
        {"2L", 0x7F, 0x7F, 54}, {"", 0x12, 0x12, 0}, {"A L", 0, 0x01, 54},
    };
    for (const auto& c : cases) {
        // Setting the flags directly makes each case independent of the one before, which matters
        // because letters act on the current value.
        rpt::syntax_flags = c.before;
        EXPECT_EQ(rpt::set_syntax_flags(c.text), c.status) << c.text;
        EXPECT_EQ(rpt::syntax_flags, c.after) << c.text;
        if (c.status != 0) {
            EXPECT_EQ(lines(), "Bad syntax flags specified.\nValid syntax: 0-2 or a combination of ALCFTV\n");
        }
        rpt::qsession->Err().Clear();
    }
}

// Names match without regard to case, and null or empty text selects HPROMAN8. The order of the
// cases matters: the refused name is last and expects the choice made just before it.
TEST_F(RptEngine, CharsetNames) {
    const struct {
        const char* name;
        int rc;
        const char* canonical;
    } cases[] = {
        {"roman8", 0, "HPROMAN8"},    {"", 0, "HPROMAN8"},         {nullptr, 0, "HPROMAN8"},
        {"Iso88591", 0, "ISO8859-1"}, {"hpRoman8", 0, "HPROMAN8"}, {"ISO-8859-1", 0, "ISO8859-1"},
        {"UTF-8", -1, "ISO8859-1"}, // refused: the previous choice stays
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rpt::set_charset(c.name), c.rc) << (c.name ? c.name : "(null)");
        EXPECT_STREQ(rpt::charset_name, c.canonical);
    }
}

TEST_F(RptEngine, ExecFileAndString) {
    std::string err_text;
    ASSERT_EQ(start(nullptr, err_text), 0);
    vrex_test::TempDir dir;
    std::string path = dir.write("r.sql", "SELECT 1;\n");
    // The link's target is never created, so the name is present in the directory but cannot be
    // opened; it has to fail with 12 like a missing file.
    ASSERT_EQ(symlink(dir.file("nowhere").c_str(), dir.file("gone.sql").c_str()), 0);

    EXPECT_EQ(rpt::exec_file(dir.file("missing.sql").c_str(), 0, nullptr), 12);
    EXPECT_EQ(lines(), "File does not exist or is not accessible:\n" + dir.file("missing.sql") + "\n");
    EXPECT_EQ(rpt::exec_file(dir.file("gone.sql").c_str(), 0, nullptr), 12);
    EXPECT_EQ(rpt::scan_top(), nullptr); // nothing pushed

    const char* args[] = {"x", "y"};
    EXPECT_EQ(rpt::exec_file(path.c_str(), 2, args), 0);
    EXPECT_EQ(rpt::q_status, 0);
    ASSERT_NE(rpt::scan_top(), nullptr);
    EXPECT_EQ(rpt::scan_top()->Type(), rpt::SC_FILE);
    ASSERT_EQ(rpt::qsession->ArgCount(), 2);
    EXPECT_STREQ(rpt::qsession->Arg(1), "y");

    // The length counts, not the terminator: nine characters end right after the first semicolon,
    // so the second statement is never seen. The text goes on top of the script that is still on
    // the stack.
    EXPECT_EQ(rpt::exec_string("SELECT 2; SELECT 3;", 9), 0);
    rpt::ScanSource* text = rpt::scan_top();
    EXPECT_EQ(text->Type(), rpt::SC_STRING);
    std::string got;
    for (int c; (c = text->GetChar()) != 0;)
        got.push_back(static_cast<char>(c));
    EXPECT_EQ(got, "SELECT 2;");
    EXPECT_STREQ(rpt::qsession->Arg(0), "x"); // a text keeps the script's arguments
}

} // namespace
