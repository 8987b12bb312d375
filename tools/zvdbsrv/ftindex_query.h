// zvdbsrv full-text query language: evaluates the query texts of a full-text scan against the
// word indexes of their fields.
//
// A scan carries one or more query texts, each on its own field. Each text may open with a join
// to the result of the texts before it, "AND" or "OR", optionally followed by "NOT", as the SQL
// engine writes them: "(x)", "OR (y)", "AND NOT (z)", "NOT (x)". Inside a text:
//   expr   := term { OR term }
//   term   := factor { [AND] factor }        two factors side by side mean AND
//   factor := NOT factor | "(" expr ")" | word
// Keywords are recognised in any case. Words follow ftindex.h (letters and digits, '@' as a
// truncation mark at either end); any other character separates words. NOT is taken against
// every live record of the set. A join word on the first text has nothing to join and is ignored;
// a later text without one joins with AND.
// Results are ascending record numbers.
//
// Query texts come from a peer: nesting is bounded and every fault is an error, never a crash.
//
// Threads: single-threaded; used by the poll loop only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "zvdbsrv/ftindex.h"

// Deepest nesting of parentheses and NOTs accepted in one text.
inline constexpr int ZV_FT_MAX_DEPTH = 64;

struct ZvFtQueryEnv {
    const ZvFtIndex* index = nullptr;                // the text's field
    std::function<std::vector<uint32_t>()> universe; // every live record of the set, ascending
};

// Evaluates text and joins it onto acc (first: acc is replaced). False with err for a malformed text.
bool zv_ft_apply_query(const std::string& text, bool first, const ZvFtQueryEnv& env,
                       std::vector<uint32_t>& acc, std::string& err);
