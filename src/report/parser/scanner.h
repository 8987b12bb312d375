// The report scanner: reads one statement from the source stack into a token list and rewrites
// the older notations into SQL (comments in braces, subscripts, LIKE patterns, column titles,
// column names in CALCULATE, GROUP BY and ORDER BY lists, @function calls). The column map of
// the current SELECT or REPORT is kept for the description of its result.
//
// Threads: single-threaded; the state is process-wide and belongs to the statement being read.
#pragma once

#include <string>
#include <vector>

#include "report/parser/scan_token.h"

namespace rpt {

// Syntax flags of SET SYNTAX.
constexpr int SYNTAX_A = 0x01; // subscripts name[n]
constexpr int SYNTAX_L = 0x02; // LIKE patterns with * and ?
constexpr int SYNTAX_C = 0x04; // { comments }
constexpr int SYNTAX_F = 0x08; // old FIELD
constexpr int SYNTAX_V = 0x10; // old CREATE VIEW
constexpr int SYNTAX_T = 0x20; // @functions
constexpr int SYNTAX_R = 0x40; // column names in GROUP BY and ORDER BY

struct ColMapEntry {
    int number = 0; // result column, from 1
    bool has_qualifier = false;
    std::string qualifier;
    std::string identifier;
    bool has_title = false;
    std::string title;
};

// Scans, rewrites and parses one statement from the source stack, running its routines;
// returns q_status (a parse that failed without a recorded status is 1 "Syntax error").
int parse_statement();

// Scans and rewrites one statement; 0, or the failure status. Level 0 is the first scan.
int scanner(int level);

// The statement's tokens (the end token last) and its column map.
const std::vector<ScanToken>& scan_tokens();
const std::vector<ColMapEntry>& col_map();

// For result column n (from 1): qualifier (empty without one), identifier and title (the
// identifier without one); -1 without an entry.
int col_map_find(int n, std::string& qualifier, std::string& identifier, std::string& title);

// The semantic value of a token for the parser.
struct ScanValue {
    int ival = 0;
    double dval = 0;
    const char* text = nullptr; // T_STRING, T_IDENT: owned by the token list
    bool expanded = false;      // T_STRING whose value begins with expanded text
};

// The next token of the statement for the parser (the end token reads as ';'), 0 after the list;
// it becomes the current token.
int yylex(ScanValue& value);

// Records a syntax error at the current token: the message, " near " and the token's text.
void yyerror(const char* message);

// The current token (the one read last) for the parser, and moving on.
int scan_current_index();
void scan_set_current(int index);

// Marks where a text span starts: at the current token, or (at_current 0) at the next one.
void scan_mark(int at_current);
// The text from the mark up to the current token, trailing blanks removed.
std::string scan_text();

} // namespace rpt
