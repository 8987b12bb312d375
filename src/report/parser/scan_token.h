// The report scanner's lowest layer: the statement buffer src_line that records every character
// read (rewritings drop, append or rebuild it), one pushed-back character, and the token reader
// with its readers for words, numbers, strings, quoted identifiers, $ arguments, @ names and
// @ date and time constants.
//
// Threads: single-threaded; the state is process-wide and belongs to the statement being read.
#pragma once

#include <string>

namespace rpt {

enum TokType {
    TOK_AtFN = -2,
    TOK_Word = -1,
    TOK_Int = 1,
    TOK_Double = 2,
    TOK_String = 3,
    TOK_Ident = 4,
    TOK_Token = 5,
    TOK_Param = 6,
};

constexpr int kMaxIdentifier = 31;
constexpr int kMaxStringValue = 4095;

struct ScanToken {
    int type = TOK_Token;
    int offset = -1; // in src_line; -1 for a token made from a template
    int length = 0;
    int ival = 0; // TOK_Int, TOK_Token, TOK_Param
    double dval = 0;
    std::string sval; // TOK_AtFN, TOK_Word, TOK_String, TOK_Ident
    // A string whose value begins with text from a $ expansion: output statements open such a
    // name as a file, never as a pipe.
    bool expanded = false;
    // The token's text was rewritten: it no longer matches its place in src_line.
    bool replaced = false;
    char quote = '\''; // of a TOK_String

    std::string Text() const;
};

// The statement buffer and its edits.
std::string& src_line();
void src_line_reset();
void src_line_drop(int count);
void src_line_append(const char* text, int count);

// The next character: the pushed-back one first, else the top source's (internal sources that
// end are popped); white space other than tab reads as a blank; 0 at the end of input.
int scan_getc();
// Makes the character read last pending again (only one at a time).
void scan_ungetc();

// Reads one token; 0, or the failure status recorded in the session.
int scan_token(ScanToken& tok);

// Parameters ("?") are numbered from 1 again.
void scan_reset_params();

// Starts a statement: empty buffer, nothing pending, parameters counted from 1 again.
void scan_reset();

} // namespace rpt
