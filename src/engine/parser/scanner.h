// The SQL scanner: turns a whole statement text into a token list before parsing, hands the tokens
// to the grammar one by one (yylex), formats syntax errors (yyerror) and gives back the source text
// of a select item for its title (qgetexpr_text).
//
// Threads: one parse at a time per process; the scanner state is process-wide and unguarded.
#pragma once

#include <string>
#include <vector>

// Token types of the list.
enum ScanTokenType {
    SCAN_WORD = -1, // a word not yet classified (only while scanning)
    SCAN_INT = 1,
    SCAN_REAL = 2,
    SCAN_STRING = 3,
    SCAN_IDENT = 4,
    SCAN_CODE = 5, // operator, single character, keyword; 0 is the end of the text
    SCAN_PARAM = 6,
};

struct ScanToken {
    int type = 0;
    int offset = 0; // of the token's first character in the text
    int length = 0; // of its source text
    int ival = 0;   // integer value, code, or parameter number
    double dval = 0;
    std::string text; // string value, upper-cased name
};

// Longest name and longest string value or number text the scanner accepts.
inline constexpr int SCAN_NAME_MAX = 31;
inline constexpr int SCAN_TEXT_MAX = 4095;
// Marks the position stack holds: subqueries nest at most this deep.
inline constexpr int SCAN_POSITION_DEPTH = 10;

// Scans text into the token list (the previous list is freed; the next token, the marks and the
// parameter counter start again) and returns 0 or a Q_* status, which it does not store in
// q_status. A failure leaves the list holding what was read before it, without an end token. A
// text is refused (Q_INVSTMT) at its token past SQL_MAX_TOKENS or its marker past SQL_MAX_PARAMS
// (statement_limits.h).
int scan_tokens(const char* text);
// Frees the token list and the text of the last scan when either is long (thousands of tokens),
// so that one long statement does not stay in memory; the list is then empty. A short scan stays
// until the next one.
void scan_release();
// The list of the last scan.
const std::vector<ScanToken>& scan_token_list();

// The next token's code for the grammar, with yylval set; 0 past the end.
int yylex();
// Records a syntax error as the info text.
void yyerror(const char* message);

// Marks where a select item starts: flag non-zero the current token, 0 the next unread one.
// Returns the marked source offset.
int scan_mark_expr(int flag);
// Marks the next unread token, or the one after it when that one is ','; clears the mark when no
// token is left. Returns the marked source offset.
int scan_skip_comma();
// Saves the mark around a subquery: 0, or -1 when SCAN_POSITION_DEPTH marks are held already.
int scan_push_position();
// Restores the last saved mark; an empty stack panics.
void scan_pop_position();
// The source text from the mark to the current token (tokens joined without blanks, DISTINCT left
// out), from malloc; the caller frees it.
char* qgetexpr_text();

// The string escape character (0: none); initially backslash. The identifier quote character is the
// engine-wide setting that vrex_set_quote_char sets.
void scanner_set_escape(int c);
