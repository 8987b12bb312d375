// The SQL keyword table: every reserved word of the dialect with its token code (268 upward; two
// spellings share a code for BAND/BITAND, CEILING/CEIL and INTEGER/INT).
//
// Threads: the map is built once on first use (thread-safe) and never changes.
#pragma once

#include <span>
#include <string_view>

struct KeywordEntry {
    const char* name; // upper case
    int code;
};

// The whole table in code order.
std::span<const KeywordEntry> keyword_table();
// Builds the lookup map (done on first lookup otherwise).
void init_keyword_map();
// The code of an upper-cased word, or the identifier code 257 when the word is no keyword. The
// match is exact and whole.
int keyword_lookup(std::string_view word);
