// The scanner's token list: types, values, source offsets and lengths, and every refusal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/parser/parse_entry.h"
#include "engine/parser/recording_actions.h"
#include "engine/parser/scanner.h"
#include "engine/trace_capture.h"
#include "engine/util/nls_ctype.h"
#include "engine/util/qstatus.h"
#include "engine/vrex.h"

namespace {

// One token as "kind value @offset+length"; the end token as "end @offset".
std::string show(const ScanToken& t) {
    std::string v;
    switch (t.type) {
    case SCAN_INT:
        v = "int " + std::to_string(t.ival);
        break;
    case SCAN_REAL: {
        char b[40];
        // Seventeen significant digits tell any two different doubles apart, so a rounding error
        // in the scanner would show up in the text.
        std::snprintf(b, sizeof b, "real %.17g", t.dval);
        v = b;
        break;
    }
    case SCAN_STRING:
        v = "str " + t.text;
        break;
    case SCAN_IDENT:
        v = "id " + t.text;
        break;
    case SCAN_PARAM:
        v = "param " + std::to_string(t.ival);
        break;
    case SCAN_CODE:
        // Code 0 marks the end of the list; it is shown without a length because it covers no
        // source text.
        if (t.ival == 0)
            return "end @" + std::to_string(t.offset);
        // Single-character tokens carry their character code, so 42 shows as '*'. Keyword codes
        // such as 389 and bytes from 128 up, such as 233, are shown as numbers.
        v = t.ival < 128 && t.ival > 32 ? std::string("'") + char(t.ival) + "'"
                                        : "code " + std::to_string(t.ival);
        break;
    default:
        v = "?";
    }
    return v + " @" + std::to_string(t.offset) + "+" + std::to_string(t.length);
}

// Clears q_info first, so that whatever a test finds there was written by this scan. The token
// list is returned whatever the status, and callers that expect a refusal ignore it.
std::vector<std::string> scan(const char* text, int* status = nullptr) {
    q_info[0] = '\0';
    int rc = scan_tokens(text);
    if (status != nullptr)
        *status = rc;
    std::vector<std::string> out;
    for (const ScanToken& t : scan_token_list())
        out.push_back(show(t));
    return out;
}

class ScannerTest : public ::testing::Test {
  protected:
    void SetUp() override { nls_set_charset("ISO8859-1"); }
    // The quote and escape characters outlive a single test. They are put back here because the
    // token and refusal tables rely on '|' around names and on the backslash as escape.
    void TearDown() override {
        vrex_set_quote_char(0);
        scanner_set_escape('\\');
    }
};

// The expected tokens are in the form show() gives, with the end token last.
struct TokenCase {
    const char* text;
    std::vector<std::string> tokens;
};

TEST_F(ScannerTest, TokensWithValuesOffsetsAndLengths) {
    // Offsets count bytes from 0, and lengths measure the source, not the value: 'It''s' takes 7
    // bytes for a value of 4. 2147483647 is the largest int token; one more turns into a real. An
    // exponent without digits is not part of the number, so 1e splits into the int 1 and the name
    // E. A backslash before an ordinary letter stays in the string, while a doubled one yields
    // one.
    const TokenCase cases[] = {
        // Keywords in any case; words upper-cased; a keyword next to '.' or ':' is a name.
        {"select * from t", {"code 389 @0+6", "'*' @7+1", "code 328 @9+4", "id T @14+1", "end @15"}},
        {"SELECT * FROM T", {"code 389 @0+6", "'*' @7+1", "code 328 @9+4", "id T @14+1", "end @15"}},
        {"t.user", {"id T @0+1", "'.' @1+1", "id USER @2+4", "end @6"}},
        {"user.t", {"id USER @0+4", "'.' @4+1", "id T @5+1", "end @6"}},
        {"db:from", {"id DB @0+2", "':' @2+1", "id FROM @3+4", "end @7"}},
        {"abc_1 x9", {"id ABC_1 @0+5", "id X9 @6+2", "end @8"}},
        {"Ceil CEILING int integer",
         {"code 290 @0+4", "code 290 @5+7", "code 337 @13+3", "code 337 @17+7", "end @24"}},
        // Quoted names: never keywords, offsets without the quotes.
        {"|Order Lines|", {"id ORDER LINES @1+11", "end @13"}},
        {"|select|", {"id SELECT @1+6", "end @8"}},
        // Strings: range with both quotes; both quote characters; escapes.
        {"'It''s'", {"str It's @0+7", "end @7"}},
        {"'It\\'s'", {"str It's @0+7", "end @7"}},
        {"'a\\b'", {"str a\\b @0+5", "end @5"}},
        {"'a\\\\b'", {"str a\\b @0+6", "end @6"}},
        {"\"say \"\"hi\"\"\"", {"str say \"hi\" @0+12", "end @12"}},
        {"''", {"str  @0+2", "end @2"}},
        // Numbers.
        {"2147483647", {"int 2147483647 @0+10", "end @10"}},
        {"2147483648", {"real 2147483648 @0+10", "end @10"}},
        {"1.5E3 .5 5. 2e-2",
         {"real 1500 @0+5", "real 0.5 @6+2", "real 5 @9+2", "real 0.02 @12+4", "end @16"}},
        {"1e", {"int 1 @0+1", "id E @1+1", "end @2"}},
        {"1E+x", {"int 1 @0+1", "id E @1+1", "'+' @2+1", "id X @3+1", "end @4"}},
        {"007", {"int 7 @0+3", "end @3"}},
        // Operators and markers.
        {"a <> b != c",
         {"id A @0+1", "code 267 @2+2", "id B @5+1", "code 267 @7+2", "id C @10+1", "end @11"}},
        {"< <= > >= =",
         {"code 262 @0+1", "code 264 @2+2", "code 263 @5+1", "code 265 @7+2", "code 266 @10+1", "end @11"}},
        {"!a", {"code 360 @0+1", "id A @1+1", "end @2"}},
        {"a ? ?", {"id A @0+1", "param 1 @2+1", "param 2 @4+1", "end @5"}},
        {"{d '1'};", {"'{' @0+1", "id D @1+1", "str 1 @3+3", "'}' @6+1", "';' @7+1", "end @8"}},
        {"\t\r\n\v\fx", {"id X @5+1", "end @6"}},
        // A byte from 128 up outside strings is a token of its own.
        {"a\xe9", {"id A @0+1", "code 233 @1+1", "end @2"}},
        {"'\xe9'", {"str \xe9 @0+3", "end @3"}},
    };
    for (const TokenCase& c : cases) {
        // Starts at a value other than success, so the 0 checked below has to come from the scan.
        int rc = -1;
        EXPECT_EQ(scan(c.text, &rc), c.tokens) << c.text;
        EXPECT_EQ(rc, 0) << c.text;
    }
}

TEST_F(ScannerTest, QuotedNamesUpperCasedThroughTheCharacterSet) {
    // In ISO8859-1, set by the fixture, byte E9 is the small letter and C9 its capital, so this
    // mapping depends on the character set.
    ASSERT_EQ(scan_tokens("|caf\xe9|"), 0);
    EXPECT_EQ(scan_token_list()[0].text, "CAF\xc9");
    // Words are ASCII only: a Latin-1 letter ends the word.
    ASSERT_EQ(scan_tokens("caf\xe9"), 0);
    EXPECT_EQ(scan_token_list()[0].text, "CAF");
}

TEST_F(ScannerTest, OtherQuoteAndEscapeCharacters) {
    // With '"' as the quote character, double quotes enclose names instead of strings, and '|'
    // becomes an ordinary one-character token. The setting holds for the rest of the test, so the
    // strings below use single quotes.
    vrex_set_quote_char('"');
    EXPECT_EQ(scan("\"Order Lines\" |x"),
              (std::vector<std::string>{"id ORDER LINES @1+11", "'|' @14+1", "id X @15+1", "end @16"}));
    scanner_set_escape('!');
    // In the first string !' stands for a quote, so 6 source bytes give a'b. The backslash in the
    // second is now plain text.
    EXPECT_EQ(scan("'a!'b' 'c\\d'"), (std::vector<std::string>{"str a'b @0+6", "str c\\d @7+5", "end @12"}));
    // Zero turns escaping off: the quote after the backslash now closes the string, which ends
    // after 4 bytes instead of running on.
    scanner_set_escape(0);
    EXPECT_EQ(scan("'a\\' 'b!'"), (std::vector<std::string>{"str a\\ @0+4", "str b! @5+4", "end @9"}));
}

// The host sets the escape character through the engine interface, never the scanner itself.
TEST_F(ScannerTest, EscapeCharacterSetThroughTheEngineInterface) {
    // Asserted rather than expected, since the scan below means nothing if the character was not
    // set.
    ASSERT_EQ(vrex_set_escape_char('#'), 0);
    EXPECT_EQ(scan("'a#'b'"), (std::vector<std::string>{"str a'b @0+6", "end @6"}));
    ASSERT_EQ(vrex_set_escape_char(0), 0);
    EXPECT_EQ(scan("'a#'"), (std::vector<std::string>{"str a# @0+4", "end @4"}));
}

// The info must match q_info exactly; "" means that the refusal left no message, as scan() has
// cleared the old one.
struct RefusalCase {
    std::string text;
    int status;
    const char* info;
};

TEST_F(ScannerTest, Refusals) {
    const std::string name31(31, 'a');
    const std::string name32(32, 'b');
    // The limit counts the characters between the quotes, so the accepted string is 4097 bytes
    // long in the source.
    const std::string str4095 = "'" + std::string(4095, 'x') + "'";
    const std::string str4096 = "'" + std::string(4096, 'x') + "'";
    // 4095 characters in all, but its value is just 1, so length is tested apart from range.
    const std::string num4095 = "1." + std::string(4093, '0');
    const std::string num4096(4096, '1');
    // The message cuts long names: of the 45 letters q it shows 40. In 'abc'' the doubled quote
    // stands for a quote character, so the string is still open at the end of the text. 1e999 and
    // the 400 nines are too large for a double.
    const RefusalCase cases[] = {
        {"", Q_INVSTMT, "empty statement"},
        {" \t\n ", Q_INVSTMT, "empty statement"},
        {name32, Q_INVVAL, "Identifier longer than 31 characters: bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"},
        {std::string(40, 'c'), Q_INVVAL,
         "Identifier longer than 31 characters: cccccccccccccccccccccccccccccccccccccccc"},
        {"|" + std::string(45, 'q') + "|", Q_INVVAL,
         "Identifier longer than 31 characters: qqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqq"},
        {"|abc", Q_INVVAL, ""},
        {"'abc", Q_INVVAL, ""},
        {"'abc''", Q_INVVAL, ""},
        {"'abc\\", Q_INVVAL, ""},
        {str4096, Q_INVVAL, ""},
        {num4096, Q_INVVAL, ""},
        {"1.2.3", Q_INVVAL, ""},
        {"1e999", Q_INVVAL, ""},
        {std::string(400, '9'), Q_INVVAL, ""},
    };
    for (const RefusalCase& c : cases) {
        int rc = 0;
        // The returned tokens are dropped; a refusal is judged by its status and info alone.
        scan(c.text.c_str(), &rc);
        EXPECT_EQ(rc, c.status) << c.text;
        EXPECT_STREQ(q_info, c.info) << c.text;
    }
    // The limits themselves are accepted; the identifier case is kept for words only.
    int rc = -1;
    scan(name31.c_str(), &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(scan_token_list()[0].text, std::string(31, 'A'));
    scan(str4095.c_str(), &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(scan_token_list()[0].text.size(), 4095u);
    scan(num4095.c_str(), &rc);
    EXPECT_EQ(rc, 0);
    // The decimal point makes it a real although the value is whole.
    EXPECT_EQ(scan_token_list()[0].type, SCAN_REAL);
}

} // namespace

namespace {

TEST(ScannerTrace, TokensHandedOutAndErrors) {
    // This test does not use the fixture, so the recorder supplies the character set as well as
    // the actions.
    parser_test::ScopedRecorder r;
    engine_test::TraceCapture trace("Y3");
    // Nothing follows WHERE, so the parser fails on the end token. Commas count too, which makes
    // 'x' token 3 and the end token 13.
    EXPECT_EQ(qparse("SELECT a, 'x', 1, 2.5, ? FROM t WHERE"), Q_INVSTMT);
    const std::string text = trace.text();
    // Each line is searched for on its own, so other trace output in between does not matter.
    for (const char* line :
         {"yylex:   0 \"SELECT\" Token 389\n", "yylex:   1 \"a\" Ident \"A\"\n",
          "yylex:   3 \"'x'\" String \"x\"\n", "yylex:   5 \"1\" INT 1\n", "yylex:   7 \"2.5\" DBL 2.5\n",
          "yylex:   9 \"?\" Param 1\n", "yylex:  13 \"\" Token 0\n", "yyerror: syntax error\n",
          "qgetexpr_text: (1) 'a'\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    // Blank text gives the same status, but here the scanner itself refuses it. The trace is read
    // again because text holds only the output of the first parse.
    EXPECT_EQ(qparse("  "), Q_INVSTMT);
    EXPECT_NE(trace.text().find("scanner: empty statement\n"), std::string::npos);
}

} // namespace
