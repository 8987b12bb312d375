// State shared by the scanner's passes (token list, column map, current token, mark) and the
// rebuild of src_line from the tokens.
//
// Threads: single-threaded, like the scanner.
#pragma once

#include <string>
#include <vector>

#include "report/parser/scanner.h"

namespace rpt::scan_detail {

extern std::vector<ScanToken> g_tokens;
extern std::vector<ColMapEntry> g_col_map;
extern int g_current;

// The text a token writes: its rewritten text, else its place in src_line, else its own text.
std::string token_text(const ScanToken& tok);

// Rebuilds src_line from the tokens with one blank between tokens that were not adjacent or
// after a rewritten one; offsets follow the new text.
void rebuild_joined();

// Rebuilds src_line after @function expansion, spacing template tokens like SQL is written.
void rebuild_spaced();

// Traces src_line under Y at level with the title.
void dump_line(int level, const char* title, int scan_level);

bool is_token(const ScanToken& tok, int value);
bool is_ident(const ScanToken& tok);

// Traces of OPEN DATABASE and CONNECT TO show every string after the first as "********":
// whether token index is such a string, its traced text, and src_line as traced.
bool masked_string(std::size_t index);
std::string traced_token_text(std::size_t index);
std::string traced_line();

// The mark of scan_mark, an offset in src_line.
void mark_at(int offset);
int mark();

// The rewriting passes; each returns 0 or the failure status.
int pass_like_and_subscripts();
void pass_titles_and_col_map();
int pass_calculate();
void pass_group_order();
int pass_at_functions();
// Names of FIELD definitions replaced by their expressions; true when the text changed.
bool pass_field_names();

} // namespace rpt::scan_detail
