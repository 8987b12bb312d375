// The token reader over real sources: every reader, the statement buffer it leaves, string
// escapes and $ expansions (also holding quotes, backslashes and ';'), and each failure.

#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "report/mgmt/engine_state.h"
#include "report/mgmt/scansrc.h"
#include "report/odbc/session.h"
#include "report/parser/scan_token.h"
#include "report/parser/tokens.h"
#include "support/env_guard.h"

namespace {

using rpt::ScanToken;

// Checks the token reader by turning a piece of script into one line of words and comparing it
// with an expected line. For each scan the source stack is rebuilt: an empty script holding these
// five arguments lies below the text under test, so $1 to $5 resolve through it. The tests then
// look at what the reader leaves behind: the statement line, the global status, the session's
// messages and the last token. The fourth argument names itself, so expanding it outside a string
// must end in the recursion refusal.
const char* const kArgs[] = {"0123456789", "a'b\\c;", "SELECT 1", "$4", "|cmd"};

class RptScanToken : public ::testing::Test {
  protected:
    // The reader takes no session argument, and its messages are found through this process-wide
    // pointer. It must be set before the first scan and cleared before session_ goes away with the
    // fixture.
    void SetUp() override { rpt::qsession = &session_; }
    void TearDown() override {
        rpt::scan_pop_all();
        session_.Err().Clear();
        rpt::qsession = nullptr;
    }

    // A fresh stack: a script's arguments at the bottom (as a script called with them), text on top.
    void push(const std::string& text) {
        // A scan that failed returned in the middle of its text, so its sources may still be on
        // the stack and would be read after the new text.
        rpt::scan_pop_all();
        rpt::scan_reset();
        session_.Err().Clear();
        auto script = std::make_unique<rpt::ScanSource>();
        script->SetArgs(5, kArgs);
        rpt::ScanSource::PushString(std::move(script), "", 0);
        rpt::ScanSource::PushString(std::make_unique<rpt::ScanSource>(), text.data(),
                                    static_cast<int>(text.size()));
    }

    // The tokens of text as "type:text" words up to the end token, or the failure as
    // "status: line | line".
    std::string scan(const std::string& text) {
        push(text);
        std::string out;
        // The limit ends a reader that never delivers the end token; the result then closes with
        // "..." instead of "EOS" and matches no expected line.
        for (int guard = 0; guard < 100; ++guard) {
            ScanToken tok;
            int rc = rpt::scan_token(tok);
            if (rc != 0) {
                out += std::to_string(rc) + ":";
                for (int i = 0; i < session_.Err().ItemCount(); ++i)
                    out += std::string(i ? " | " : " ") + session_.Err().Msg(i);
                return out;
            }
            // Stored before the end check, so after a complete scan last_ is the end token, and
            // after a failure it is the last token read before it.
            last_ = tok;
            if (tok.type == rpt::TOK_Token && tok.ival == 0)
                return out + "EOS";
            // Indexed by the token type plus 2, since the types start below zero. TOK_Token is 5
            // and so picks the 'T' at index 7; the letters must stay in the order of the type
            // values.
            static const char kind[] = "AW?IDSNTP";
            out += std::string(1, kind[tok.type + 2]) + ":" + tok.Text() + " ";
        }
        return out + "...";
    }

    rpt::DbSession session_;
    ScanToken last_;
};

struct ScanCase {
    const char* text;
    const char* tokens;
    const char* line; // src_line afterwards; null: not checked
};

TEST_F(RptScanToken, Readers) {
    // Inside a string an expansion is escaped for the quotes around it: $2 gets its quote doubled
    // between single quotes but not between double quotes, and its backslash doubled in both. A
    // missing argument is empty there. Dotted dates put the day first, slashed ones the month, and
    // short years give 1999 for 99 but 2003 for 3. 2147483648 is one past the largest 32-bit
    // integer and so becomes a double.
    const ScanCase cases[] = {
        {"SELECT a, b FROM t;", "W:SELECT W:A T:, W:B W:FROM W:T EOS", "SELECT a, b FROM t;"},
        {"  a    b\n c\td;", "W:A W:B W:C W:D EOS", "a b c\td;"},
        {"x<=y<>z!=w!v>=q>r<s=t",
         "W:X T:<= W:Y T:<> W:Z T:<> W:W T:NOT W:V T:>= W:Q T:> W:R T:< W:S T:= W:T EOS", nullptr},
        {"1.5E3 1E-2 2147483648 42 .5 1.5 7e+1", "D:1500 D:0.01 D:2147483648 I:42 D:0.5 D:1.5 D:70 EOS",
         "1.5E3 1E-2 2147483648 42 .5 1.5 7e+1"},
        {"a.b ? ? {x}", "W:A T:. W:B P:Param 1 P:Param 2 T:{ W:X T:} EOS", nullptr},
        {"|my col| |x|", "N:MY COL N:X EOS", "|my col| |x|"},
        {"_select _1", "N:SELECT T:_ I:1 EOS", "|SELECT| _1"},
        {"@pos(a) @Now", "A:@POS T:( W:A T:) A:@NOW EOS", nullptr},
        {"'it''s' \"a\\\"b\" '\\\\' '\\x' 'a\\$1'", "S:it''s S:a\\\"b S:\\\\ S:\\x S:a$1 EOS",
         "'it''s' \"a\\\"b\" '\\\\' '\\x' 'a\\$1'"},
        {"'x$1'", "S:x0123456789 EOS", "'x0123456789'"},
        {"'$2' \"$2\"", "S:a''b\\\\c; S:a'b\\\\c; EOS", "'a''b\\\\c;' \"a'b\\\\c;\""},
        {"'$9$0$' '$x_unset_var'", "S:$ S: EOS", "'$' ''"},
        {"$3, $1", "W:SELECT I:1 T:, I:123456789 EOS", "SELECT 1, 0123456789"},
        {"@31.12.99;", "T:{ W:D S:1999-12-31 T:} EOS", "{d '1999-12-31'};"},
        {"@12/31/2005 x", "T:{ W:D S:2005-12-31 T:} W:X EOS", nullptr},
        {"@5.1.3)", "T:{ W:D S:2003-01-05 T:} T:) EOS", nullptr},
        {"@8:30", "T:{ W:T S:08:30:00 T:} EOS", nullptr},
        {"@1.2.1950 @8:30:5.", "T:{ W:D S:1950-02-01 T:} T:{ W:T S:08:30:05 T:} T:. EOS", nullptr},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcde", "W:ABCDEFGHIJKLMNOPQRSTUVWXYZABCDE EOS", nullptr},
    };
    for (const ScanCase& c : cases) {
        EXPECT_EQ(scan(c.text), c.tokens) << c.text;
        // The line belongs to the scan just made, so it has to be compared before the next case
        // rebuilds the stack.
        if (c.line != nullptr) {
            EXPECT_EQ(rpt::src_line(), c.line) << c.text;
        }
    }
}

TEST_F(RptScanToken, Failures) {
    // The same $0 and $6 that would vanish inside a string are errors outside one. Names may have
    // 31 characters, quoted or not, and the ones here have 32.
    const ScanCase cases[] = {
        {"1E+;", "54: Bad numeric constant | 1E+", nullptr},
        {"1.2.3", "54: Bad numeric constant | 1.2.3", nullptr},
        {"1e", "54: Bad numeric constant | 1e", nullptr},
        {"'abc", "54: Quoted string: No closing quote", nullptr},
        {"'abc\\", "54: Quoted string: No closing quote", nullptr},
        {"|abc", "54: Quoted identifier: No closing quote", nullptr},
        {"$0", "77: $0: Referenced argument is not present", nullptr},
        {"$6", "77: $6: Referenced argument is not present", nullptr},
        {"$x", "77: $x: Bad $arg", nullptr},
        {"$4", "1: Statement too complex (recursion detected)", nullptr},
        {"$2", "W:A 54: Quoted string: No closing quote", nullptr}, // outside strings: text as written
        {"@1.2", "54: Bad date constant", nullptr},
        {"@8", "54: Bad time constant", nullptr},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdef",
         "54: Identifier longer than 31 characters: ABCDEFGHIJKLMNOPQRSTUVWXYZabcdef", nullptr},
        {"|ABCDEFGHIJKLMNOPQRSTUVWXYZabcdef|",
         "54: Identifier longer than 31 characters: ABCDEFGHIJKLMNOPQRSTUVWXYZabcdef", nullptr},
    };
    for (const ScanCase& c : cases) {
        EXPECT_EQ(scan(c.text), c.tokens) << c.text;
        std::string expected = c.tokens;
        // The status is the number before the first colon that a blank follows. In "W:A 54:
        // Quoted" the colon of "W:A" is passed over and the search back to the blank finds 54;
        // with no blank before it, rfind gives npos, and adding 1 wraps to position 0.
        std::size_t colon = expected.find(": ");
        EXPECT_EQ(rpt::q_status, std::stoi(expected.substr(expected.rfind(' ', colon) + 1))) << c.text;
    }
    // 4095 characters is the longest constant accepted. The last check writes only 4090, but $1
    // adds ten and makes 4100.
    EXPECT_EQ(scan("'" + std::string(4095, 'x') + "'"), "S:" + std::string(4095, 'x') + " EOS");
    EXPECT_EQ(scan("'" + std::string(4096, 'x') + "'"), "54: Quoted string: String constant too long");
    // Expansions count towards the limit too.
    EXPECT_EQ(scan("'" + std::string(4090, 'x') + "$1'"), "54: Quoted string: String constant too long");
}

TEST_F(RptScanToken, ExpansionMarkAndEnvironment) {
    vrex_test::EnvGuard env;
    env.set("VREX_T_VALUE", "it's\\");
    EXPECT_EQ(scan("'$VREX_T_VALUE'"), "S:it''s\\\\ EOS");
    EXPECT_TRUE(last_.type == rpt::TOK_Token); // the end token came last
    EXPECT_EQ(scan("'$5' x"), "S:|cmd W:X EOS");
    ScanToken tok;
    push("'$5' '|$5' '$9|x'");
    ASSERT_EQ(rpt::scan_token(tok), 0);
    // The flag tells a bar that came from an argument from one written in the script, though both
    // values start with the same character.
    EXPECT_TRUE(tok.expanded); // the value begins with an argument
    ASSERT_EQ(rpt::scan_token(tok), 0);
    EXPECT_FALSE(tok.expanded); // the bar was written in the script
    ASSERT_EQ(rpt::scan_token(tok), 0);
    EXPECT_FALSE(tok.expanded); // an empty expansion adds no text
}

TEST_F(RptScanToken, SessionQuoteCharacter) {
    // With the double quote as the session's quote character, double-quoted text turns from a
    // string into an upper-cased name, while single quotes still make strings.
    session_.quote_char = '"';
    EXPECT_EQ(scan("\"my col\" 'str'"), "N:MY COL S:str EOS");
    session_.quote_char = '|';
}

} // namespace
