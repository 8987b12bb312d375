// The scanner's rewriting passes under the syntax flags that switch them: the final statement
// text, the tokens and the column map, and the refusals with their status and text.

#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "report/mgmt/engine_state.h"
#include "report/mgmt/scansrc.h"
#include "report/odbc/session.h"
#include "report/parser/scanner.h"
#include "report/parser/tokens.h"
#include "report/rpt_trace.h"
#include "report/scan_once.h"

namespace {

// Runs whole statements through the scanner and compares the final text, or the refusal, with what
// the given syntax flags should produce. Further tests read what a scan leaves in process-wide
// state: the token list, the column map, the current position with its marks, and the trace. Those
// reads depend on the scan before them, so each test scans first and then inspects. The parser's
// side is covered by pulling the same token list through yylex.
constexpr int kAll = 0x7F;

class RptScanner : public ::testing::Test {
  protected:
    void SetUp() override { rpt::qsession = &session_; }
    void TearDown() override {
        rpt::scan_pop_all();
        session_.Err().Clear();
        // scan_once leaves the flags of its last call in this process-wide setting, so it is put
        // back to all passes on for whatever test runs next.
        rpt::syntax_flags = kAll;
        rpt::qsession = nullptr;
    }

    // Scans text under flags; the final text, or "status: message" of a refusal.
    std::string scan(int flags, const std::string& text) {
        return rpt_test::scan_once(session_, flags, text);
    }

    std::string tokens() const {
        std::string out;
        // Every token gets a blank after it, the end token too, which is why the expected texts
        // finish with "<EOS> ".
        for (const rpt::ScanToken& tok : rpt::scan_tokens())
            out += tok.Text() + " ";
        return out;
    }

    rpt::DbSession session_;
};

// Shared by the rewriting and the refusal tests; result is a statement text in the first and
// "status: message" in the second.
struct ScanCase {
    int flags;
    const char* text;
    const char* result;
};

// A rewritten token is followed by a blank, and @function calls are spaced by their own rule, so
// some results read "SUM(2 )" or "),NOW()": the server takes them as they are.
TEST_F(RptScanner, RewritingPasses) {
    // Each low flag is tried by itself: 0x01 maps amount[2] to AMOUNT__3, the index plus one; 0x02
    // turns the LIKE wildcards * and ? into % and _; 0x04 drops {comments}; 0x20 maps @functions;
    // 0x40 replaces ORDER BY and GROUP BY names by column positions. @POS swaps its arguments for
    // LOCATE, and @SUBSTR adds one to its start. Date constants are rewritten even with no flag
    // set. A string after an operator, as in c & 'z', is no title and gets no AS.
    const ScanCase cases[] = {
        {kAll, "SELECT name 'Customer' FROM t;", "SELECT name AS 'Customer' FROM t;"},
        {kAll, "SELECT a 'x', b AS 'y', c & 'z' FROM t;", "SELECT a AS 'x', b AS 'y', c & 'z' FROM t;"},
        {0x40, "SELECT a, b FROM t ORDER BY b DESC, a;", "SELECT a, b FROM t ORDER BY 2 DESC, 1 ;"},
        {0x40, "SELECT a, b FROM t GROUP BY b, a ORDER BY b ASC, a;",
         "SELECT a, b FROM t GROUP BY 2 , 1 ORDER BY 2 ASC, a;"},
        {0x00, "SELECT a, b FROM t ORDER BY b;", "SELECT a, b FROM t ORDER BY b;"},
        {0x01, "SELECT amount[2] FROM t;", "SELECT AMOUNT__3 FROM t;"},
        {0x02, "SELECT a FROM t WHERE name LIKE 'A*?';", "SELECT a FROM t WHERE name LIKE 'A%_' ;"},
        {0x00, "SELECT a FROM t WHERE name LIKE 'A*?';", "SELECT a FROM t WHERE name LIKE 'A*?';"},
        {0x04, "SELECT a {old comment} FROM t;", "SELECT a FROM t;"},
        {0x00, "SELECT @31.12.99 FROM t;", "SELECT {d '1999-12-31'} FROM t;"},
        {0x20, "SELECT @POS(name, 'x') FROM t;", "SELECT LOCATE('x',name) FROM t;"},
        {0x20, "SELECT @UPPER(@TRIM(a)), @NOW FROM t;", "SELECT UCASE(LTRIM(RTRIM(a))),NOW() FROM t;"},
        {0x20, "SELECT @SUBSTR(a,1,2) FROM t;", "SELECT SUBSTRING(a,(1)+1,2) FROM t;"},
        {kAll, "REPORT SELECT a, b FROM t CALCULATE SUM(b) BREAK ON (a);",
         "REPORT SELECT a, b FROM t CALCULATE SUM(2 ) BREAK ON (1 );"},
        {kAll, ";", ";"},
        {kAll, "SELECT 1.5 FROM t", "SELECT 1.5 FROM t"},
    };
    for (const ScanCase& c : cases)
        EXPECT_EQ(scan(c.flags, c.text), c.result) << c.text;
}

TEST_F(RptScanner, TokensAfterRewriting) {
    // 0x21 joins the [] mapping and the @function mapping. The token list must show the rewritten
    // statement as well, since the parser reads the tokens and not the text.
    ASSERT_EQ(scan(0x21, "SELECT amount[2], @POS(a,'x') FROM t;"), "SELECT AMOUNT__3 ,LOCATE('x',a) FROM t;");
    EXPECT_EQ(tokens(), "SELECT AMOUNT__3 , LOCATE ( x , A ) FROM T <EOS> ");
    ASSERT_EQ(scan(0, "SELECT a.b FROM t WHERE x <= ?;"), "SELECT a.b FROM t WHERE x <= ?;");
    EXPECT_EQ(tokens(), "SELECT A . B FROM T WHERE X <= Param 1 <EOS> ");
    EXPECT_EQ(rpt::scan_tokens()[1].type, rpt::TOK_Ident);
    // FIELD and CREATE: old forms under their flags.
    scan(0x18, "FIELD x = 1;");
    // The word in the script is the same in both scans; only the flags decide whether the parser
    // sees the old or the new keyword.
    EXPECT_EQ(rpt::scan_tokens()[0].ival, rpt::T_OLDFIELD);
    scan(0, "FIELD x = 1;");
    EXPECT_EQ(rpt::scan_tokens()[0].ival, rpt::T_FIELD);
    scan(0x10, "CREATE VIEW v;");
    EXPECT_EQ(rpt::scan_tokens()[0].ival, rpt::T_OLDCREATE);
}

TEST_F(RptScanner, ColumnMap) {
    // Columns keep their place in the select list: c+1 and the subquery have no entry, yet u.v.w
    // is still number 4 and d number 6. The b inside the subquery doesn't count as a column. A
    // title comes from AS or a string, or else is the column name, and the qualifier is everything
    // before the last dot.
    scan(kAll, "SELECT t.a AS x, b, c+1, u.v.w, (SELECT b FROM u), d 'Dee' FROM t;");
    const struct {
        int n;
        int rc;
        const char* q;
        const char* id;
        const char* title;
    } cases[] = {
        {1, 0, "T", "A", "X"},   {2, 0, "", "B", "B"}, {3, -1, "", "", ""},
        {4, 0, "U.V", "W", "W"}, {5, -1, "", "", ""},  {6, 0, "", "D", "Dee"},
    };
    for (const auto& c : cases) {
        std::string q, id, title;
        EXPECT_EQ(rpt::col_map_find(c.n, q, id, title), c.rc) << c.n;
        // The texts are compared only for a column that was found.
        if (c.rc == 0) {
            EXPECT_EQ(q, c.q) << c.n;
            EXPECT_EQ(id, c.id) << c.n;
            EXPECT_EQ(title, c.title) << c.n;
        }
    }
    // A statement that is no select keeps nothing from the last one.
    scan(kAll, "SET ECHO ON;");
    std::string q, id, title;
    EXPECT_EQ(rpt::col_map_find(1, q, id, title), -1);
}

TEST_F(RptScanner, Refusals) {
    const ScanCase cases[] = {
        {0x00, "SELECT a[1] FROM t;", "1: Syntax setting does not allow [] mapping near \"[\""},
        {0x00, "SELECT @POS(a,'x') FROM t;",
         "1: Syntax setting does not allow @functions mapping near \"@POS\""},
        {0x20, "SELECT @SUBSTR(a,1) FROM t;", "1: Bad @function arguments near \"@SUBSTR\""},
        {0x20, "SELECT @LEFT(a,1,2) FROM t;", "1: Bad @function arguments near \"@LEFT\""},
        {0x20, "SELECT @LEFT(a,1 FROM t;", "1: Bad @function arguments near \"@LEFT\""},
        {0x20, "SELECT @FOO(1) FROM t;", "1: Unknown @function near \"@FOO\""},
        {kAll, "REPORT SELECT a FROM t CALCULATE SUM(a+1);", "1: Syntax error in CALCULATE rule near \"+\""},
        {kAll, "REPORT SELECT a FROM t CALCULATE SUM(a;", "1: Syntax error in CALCULATE rule near \";\""},
        {0x00, "SELECT @1.2 FROM t;", "54: Bad date constant"},
        {0x00, "SELECT 'abc FROM t;", "54: Quoted string: No closing quote"},
    };
    for (const ScanCase& c : cases) {
        EXPECT_EQ(scan(c.flags, c.text), c.result) << c.text;
        EXPECT_NE(rpt::q_status, 0);
    }
    // scan_once passes 0 here. With 3 the scanner refuses, and its message must come first, ahead
    // of what the last refusal left in the session.
    EXPECT_EQ(rpt::scanner(3), 1);
    EXPECT_STREQ(session_.Err().Msg(0), "Statement too complex (recursion detected)");
}

TEST_F(RptScanner, MarksAndTextSpans) {
    // The tokens are SELECT 0, a 1, comma 2, b 3, FROM 4 and so on up to the end token. A span
    // runs from the mark up to, but not including, the current token, so standing on FROM gives
    // "SELECT a, b", with the double blank already reduced to one.
    scan(0, "SELECT a,  b FROM t WHERE x = 1;");
    rpt::scan_set_current(0);
    rpt::scan_mark(1); // at SELECT
    rpt::scan_set_current(4);
    EXPECT_EQ(rpt::scan_text(), "SELECT a, b");
    rpt::scan_set_current(0);
    rpt::scan_mark(0); // at the token after SELECT
    // The last token is the end token, so the span covers the rest of the statement without its
    // ';'.
    rpt::scan_set_current(static_cast<int>(rpt::scan_tokens().size()) - 1);
    EXPECT_EQ(rpt::scan_text(), "a, b FROM t WHERE x = 1");
}

TEST_F(RptScanner, TokensForTheParser) {
    // Must exist before the scan and the yylex calls, as only what is traced during its lifetime
    // lands in its file.
    rpt_test::RptTrace trace("Y3");
    ASSERT_EQ(scan(0, "SELECT a, 'x', 2, 1.5, ? FROM t WHERE b <= 3;"),
              "SELECT a, 'x', 2, 1.5, ? FROM t WHERE b <= 3;");
    // yylex steps forward before it reads, so the position starts one before the first token.
    rpt::scan_set_current(-1);
    std::string seen;
    rpt::ScanValue value;
    for (int token; (token = rpt::yylex(value)) != 0;) {
        seen += std::to_string(token);
        // The same value is passed to every call, so yylex has to reset text for tokens without
        // one; otherwise the comma after A would show as 44[A].
        if (value.text != nullptr)
            seen += std::string("[") + value.text + "]";
        if (token == rpt::T_INT || token == rpt::T_PARAM)
            seen += "(" + std::to_string(value.ival) + ")";
        if (token == rpt::T_DOUBLE)
            seen += "(" + std::to_string(value.dval) + ")";
        seen += " ";
    }
    // The end token reaches the parser as ';' (59), and only the call after it returns 0 and ends
    // the loop. Single characters come as their own codes, such as 44 for the comma, and the
    // double shows six decimals because of std::to_string.
    EXPECT_EQ(
        seen,
        "401 257[A] 44 258[x] 44 259(2) 44 260(1.500000) 44 261(1) 336 257[T] 433 257[B] 264 259(3) 59 ");
    // The extra call that returned 0 must leave the position on the last token, so that an error
    // raised there still has a token to name.
    EXPECT_EQ(rpt::scan_current_index(), static_cast<int>(rpt::scan_tokens().size()) - 1);
    EXPECT_NE(trace.text().find("Y3: yylex:   2 [,] type=5 value=44\n"), std::string::npos) << trace.text();
    EXPECT_NE(trace.text().find("Y3: yylex:  17 NULL"), std::string::npos) << trace.text();
    // A syntax error names the current token.
    rpt::scan_set_current(2);
    rpt::yyerror("syntax error");
    EXPECT_STREQ(session_.Err().Msg(0), "syntax error near \",\"");
}

TEST_F(RptScanner, TraceDumps) {
    // Level 3 lets the level 2 lines through as well, which the "Y2: ORDER BY" part relies on.
    rpt_test::RptTrace trace("Y3");
    // Only the 0x40 pass is on; a is column 1 of the select list, hence "A -> 1" in the trace.
    scan(0x40, "SELECT a FROM t ORDER BY a;");
    std::string text = trace.text();
    for (const char* part :
         {"scanner initial (0): ", "group and order (0): ", "scanner final (0): ", "Y2: ORDER BY: A -> 1"})
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
}

} // namespace
