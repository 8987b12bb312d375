// The rewriting passes of the scanner and the rebuilds of the statement text.

#include <algorithm>
#include <cctype>
#include <cstring>
#include <strings.h>

#include "report/mgmt/engine_state.h"
#include "report/parser/actions.h"
#include "report/parser/keywords.h"
#include "report/parser/scanner_state.h"
#include "report/parser/tokens.h"
#include "report/util/debug.h"

namespace rpt::scan_detail {
namespace {

// Ties a token to its place in the rebuilt text. Clearing replaced means the flag covers only
// changes made since the last rebuild.
void set_text(ScanToken& tok, std::size_t offset, const std::string& text) {
    tok.offset = static_cast<int>(offset);
    tok.length = static_cast<int>(text.size());
    tok.replaced = false;
}

// The col_map number of an identifier (case ignored), 0 without one.
int col_number(const std::string& ident) {
    // The first match wins, so an identifier selected twice gives the number of its earlier item.
    for (const ColMapEntry& entry : g_col_map) {
        if (entry.number >= 1 && strcasecmp(entry.identifier.c_str(), ident.c_str()) == 0)
            return entry.number;
    }
    return 0;
}

void to_number(ScanToken& tok, int number) {
    tok.type = TOK_Int;
    tok.ival = number;
    tok.replaced = true;
}

// as_before: the title string at end - 1 gets an AS inserted before it.
void col_map_add(int item, std::size_t first, std::size_t end, std::size_t as_before) {
    // An item that starts with anything but an identifier, such as COUNT(x), gets no entry, though
    // the caller still counts its number.
    if (!is_ident(g_tokens[first]))
        return;
    ColMapEntry entry;
    entry.number = item;
    entry.identifier = g_tokens[first].sval;
    std::size_t i = first + 1;
    // The last name becomes the identifier and those before it the qualifier: a.b.c ends with
    // qualifier a.b and identifier c.
    while (i + 1 < end && is_token(g_tokens[i], '.') && is_ident(g_tokens[i + 1])) {
        entry.qualifier += (entry.has_qualifier ? "." : "") + entry.identifier;
        entry.has_qualifier = true;
        entry.identifier = g_tokens[i + 1].sval;
        i += 2;
    }
    // The AS is not among the tokens yet, so the title is recognised by its index alone.
    if (i == as_before) {
        entry.has_title = true;
        entry.title = g_tokens[i].sval;
        i += 1;
    } else if (i < end && is_token(g_tokens[i], T_AS) && i + 1 < end &&
               (g_tokens[i + 1].type == TOK_String || is_ident(g_tokens[i + 1]))) {
        entry.has_title = true;
        entry.title = g_tokens[i + 1].sval;
        i += 2;
    }
    // Tokens left over mean an expression such as a + b, which has no single name to look up.
    if (i != end)
        return;
    debug_print('Y', 2, "col_map_add: idx=%d, q=%s id=%s t=%s", item,
                entry.has_qualifier ? entry.qualifier.c_str() : "(null)", entry.identifier.c_str(),
                entry.has_title ? entry.title.c_str() : "(null)");
    g_col_map.push_back(std::move(entry));
}

// Ends an item of the outermost select list: a trailing title is noted for its AS (inserted
// after the walk, so a long list costs one copy), then the map entry.
void end_item(int item, std::size_t first, std::size_t end, std::vector<std::size_t>& as_at) {
    std::size_t last = end - 1;
    // The token count serves as "no title", an index that col_map_add cannot reach within an item.
    std::size_t as_before = g_tokens.size();
    // A string that is the whole item is its value, not a title, and one after & is an operand of
    // the joining.
    if (last > first && g_tokens[last].type == TOK_String && !is_token(g_tokens[last - 1], T_AS) &&
        !is_token(g_tokens[last - 1], '&')) {
        debug_print('Y', 2, "-> insert AS");
        as_at.push_back(last);
        as_before = last;
    }
    col_map_add(item, first, end, as_before);
}

bool is_calc_function(const ScanToken& tok) {
    return is_token(tok, T_AVG) || is_token(tok, T_COUNT) || is_token(tok, T_MAX) || is_token(tok, T_MIN) ||
           is_token(tok, T_SUM);
}

} // namespace

// Writes the statement text anew from the tokens, keeping neighbours joined where they touched
// before. A blank goes in where the old text had a gap, after a rewritten token and before one
// without a position. With x rewritten to 2, SUM(x) becomes "SUM(2 )". Each token then gets its
// offset in the new text, ready for the next pass.
void rebuild_joined() {
    std::string out;
    int prev_end = 0;
    bool prev_rewritten = false;
    for (std::size_t k = 0; k < g_tokens.size(); ++k) {
        ScanToken& tok = g_tokens[k];
        std::string text = token_text(tok);
        bool rewritten = tok.replaced || tok.offset < 0;
        if (k > 0 && !text.empty() && (prev_rewritten || tok.offset < 0 || prev_end != tok.offset))
            out.push_back(' ');
        // Taken before set_text overwrites the old position, which the next token is compared
        // with.
        prev_end = tok.offset + tok.length;
        prev_rewritten = rewritten;
        std::size_t at = out.size();
        out += text;
        set_text(tok, at, text);
    }
    src_line() = out;
}

// Writes the text by token kind rather than by old gaps, for a list in which many tokens have no
// old position. A longer token gets a blank before it unless it follows a single-character token
// other than ")", so ") AND" stays apart while ",X" is joined. A single-character token gets one
// only where both it and its predecessor had a position with a gap between them.
void rebuild_spaced() {
    // Spacing looks at where tokens stood in the old text.
    std::vector<int> old_offset;
    // Copied up front because the loop below overwrites offsets while it still looks back at the
    // token before.
    std::vector<int> old_end;
    for (const ScanToken& tok : g_tokens) {
        old_offset.push_back(tok.replaced ? -1 : tok.offset);
        old_end.push_back(tok.offset + tok.length);
    }
    std::string out;
    std::string prev_text;
    bool prev_one = false;
    for (std::size_t k = 0; k < g_tokens.size(); ++k) {
        ScanToken& tok = g_tokens[k];
        std::string text = token_text(tok);
        bool one = tok.type == TOK_Token && text.size() == 1;
        bool blank = false;
        if (k > 0 && !text.empty()) {
            if (!one)
                blank = !prev_one || prev_text == ")";
            else
                blank = old_offset[k - 1] >= 0 && old_offset[k] >= 0 && old_end[k - 1] != old_offset[k];
        }
        if (blank)
            out.push_back(' ');
        prev_text = text;
        prev_one = one;
        std::size_t at = out.size();
        out += text;
        set_text(tok, at, text);
    }
    src_line() = out;
}

// Under SYNTAX_L turns the wildcards of a LIKE string into SQL ones, so 'A*?' becomes 'A%_', and
// with or without that flag folds a subscripted name into a plain identifier. Rebuilds the text
// even when nothing changed.
int pass_like_and_subscripts() {
    bool like = (syntax_flags & SYNTAX_L) != 0;
    std::vector<ScanToken> out;
    out.reserve(g_tokens.size());
    for (std::size_t i = 0; i < g_tokens.size(); ++i) {
        ScanToken& tok = g_tokens[i];
        bool has_next = i + 1 < g_tokens.size();
        if (like && has_next && is_token(tok, T_LIKE) && g_tokens[i + 1].type == TOK_String) {
            // Changed in place; the next round of the loop moves it to out.
            ScanToken& next = g_tokens[i + 1];
            std::string before = next.sval;
            for (char& c : next.sval)
                c = c == '*' ? '%' : c == '?' ? '_' : c;
            next.replaced = true;
            debug_print('Y', 2, " LIKE %s -> LIKE '%s'", before.c_str(), next.sval.c_str());
        } else if (is_ident(tok) && i + 3 < g_tokens.size() && is_token(g_tokens[i + 1], '[') &&
                   g_tokens[i + 2].type == TOK_Int && is_token(g_tokens[i + 3], ']')) {
            int n = g_tokens[i + 2].ival;
            // Subscripts count from 0 and the names from 1, so month[2] becomes month__3. The sum
            // is made in long long so that the largest int does not overflow.
            std::string name = tok.sval + "__" + std::to_string(static_cast<long long>(n) + 1);
            debug_print('Y', 2, " %s[%d] -> %s", tok.sval.c_str(), n, name.c_str());
            // The one token now covers the old text up to the closing bracket.
            tok.length = g_tokens[i + 3].offset + g_tokens[i + 3].length - tok.offset;
            tok.sval = name;
            tok.replaced = true;
            out.push_back(std::move(tok));
            // Together with the loop's own step this passes all four tokens.
            i += 3;
            continue;
        }
        out.push_back(std::move(tok));
    }
    g_tokens = std::move(out);
    rebuild_joined();
    return 0;
}

// Walks the outermost select list, filling g_col_map and giving untagged titles their AS. It has
// to run before pass_calculate and pass_group_order, which look names up in that map. Entries are
// appended; nothing here clears older ones.
void pass_titles_and_col_map() {
    std::size_t i = 0;
    while (i < g_tokens.size() && !is_token(g_tokens[i], T_SELECT))
        ++i;
    if (i == g_tokens.size())
        return;
    ++i;
    while (i < g_tokens.size() && (is_token(g_tokens[i], T_DISTINCT) || is_token(g_tokens[i], T_ALL)))
        ++i;
    std::vector<std::size_t> as_at;
    int item = 1;
    int depth = 0;
    std::size_t first = i;
    for (; i < g_tokens.size() && !is_token(g_tokens[i], 0); ++i) {
        const ScanToken& tok = g_tokens[i];
        if (is_token(tok, T_SELECT)) {
            // A nested select is passed over up to its own FROM.
            while (i + 1 < g_tokens.size() && !is_token(g_tokens[i + 1], T_FROM) &&
                   !is_token(g_tokens[i + 1], 0))
                ++i;
            // Steps onto the nested FROM, and the loop's increment steps past it, so it cannot be
            // taken for the end of the outer list.
            ++i;
            continue;
        }
        // Commas inside parentheses separate function arguments, not items.
        depth += is_token(tok, '(') ? 1 : is_token(tok, ')') ? -1 : 0;
        bool from = is_token(tok, T_FROM) && depth == 0;
        if ((is_token(tok, ',') && depth == 0) || from) {
            if (i > first)
                end_item(item, first, i, as_at);
            // Counts every item, also those without a map entry, so that numbers match positions
            // in the select list.
            ++item;
            first = i + 1;
            if (from)
                break;
        }
    }
    if (as_at.empty())
        return;
    std::vector<ScanToken> out;
    out.reserve(g_tokens.size() + as_at.size());
    std::size_t next = 0;
    // The indexes were noted from left to right, so one cursor is enough. For SELECT a "X", b "Y"
    // they are 2 and 5, and an AS goes in before each of these tokens.
    for (std::size_t k = 0; k < g_tokens.size(); ++k) {
        if (next < as_at.size() && as_at[next] == k) {
            ScanToken as;
            as.type = TOK_Token;
            as.ival = T_AS;
            out.push_back(as);
            ++next;
        }
        out.push_back(std::move(g_tokens[k]));
    }
    g_tokens = std::move(out);
    rebuild_joined();
}

// Replaces column names in the rules after CALCULATE by their select-list numbers: with amount as
// the second item, SUM(amount) becomes SUM of 2. Names not in the map stay as written. Returns 0,
// also for a statement without CALCULATE, or q_status after a syntax error.
int pass_calculate() {
    std::size_t i = 0;
    while (i < g_tokens.size() && !is_token(g_tokens[i], T_CALCULATE))
        ++i;
    bool changed = false;
    for (; i < g_tokens.size(); ++i) {
        std::size_t start = 0;
        if (is_calc_function(g_tokens[i]) && i + 1 < g_tokens.size() && is_token(g_tokens[i + 1], '('))
            start = i + 2;
        else if (is_token(g_tokens[i], T_BREAK) && i + 2 < g_tokens.size() &&
                 is_token(g_tokens[i + 1], T_ON) && is_token(g_tokens[i + 2], '('))
            start = i + 3;
        // A match always starts at index 2 or later, so 0 is free to mean none.
        if (start == 0)
            continue;
        std::string fn = token_text(g_tokens[i]);
        std::size_t j = start;
        for (; j < g_tokens.size() && !is_token(g_tokens[j], ')'); ++j) {
            ScanToken& tok = g_tokens[j];
            if (is_ident(tok)) {
                int number = col_number(tok.sval);
                if (number > 0) {
                    debug_print('Y', 2, "CALCULATE: %s(%s) -> %s(%d)", fn.c_str(), tok.sval.c_str(),
                                fn.c_str(), number);
                    to_number(tok, number);
                    changed = true;
                }
            } else if (tok.type != TOK_Int && !is_token(tok, ',')) {
                // Stopping short of ")" leads to the error below; a qualified name fails this way
                // at its dot.
                break;
            }
        }
        if (j == g_tokens.size() || !is_token(g_tokens[j], ')')) {
            // Points the error at the offending token, or at the last one if the list is never
            // closed.
            g_current = static_cast<int>(j < g_tokens.size() ? j : g_tokens.size() - 1);
            yyerror("Syntax error in CALCULATE rule");
            return q_status;
        }
        i = j;
    }
    if (changed)
        rebuild_joined();
    return 0;
}

// Turns names in GROUP BY and ORDER BY lists into select-list numbers: for SELECT region, SUM(x)
// the clause GROUP BY region becomes GROUP BY 1. A name missing from the map stays and the list
// goes on.
void pass_group_order() {
    bool changed = false;
    for (std::size_t i = 0; i + 1 < g_tokens.size(); ++i) {
        bool group = is_token(g_tokens[i], T_GROUP);
        if (!(group || is_token(g_tokens[i], T_ORDER)) || !is_token(g_tokens[i + 1], T_BY))
            continue;
        const char* what = group ? "GROUP BY" : "ORDER BY";
        std::size_t j = i + 2;
        for (; j < g_tokens.size(); ++j) {
            ScanToken& tok = g_tokens[j];
            // A name followed by a dot is a qualifier; it ends the walk, leaving the rest of the
            // list as written. DESC is passed over in ORDER BY only.
            if (is_ident(tok) && !(j + 1 < g_tokens.size() && is_token(g_tokens[j + 1], '.'))) {
                int number = col_number(tok.sval);
                if (number > 0) {
                    debug_print('Y', 2, "%s: %s -> %d", what, tok.sval.c_str(), number);
                    to_number(tok, number);
                    changed = true;
                }
            } else if (tok.type != TOK_Int && !is_token(tok, ',') && !(!group && is_token(tok, T_DESC))) {
                break;
            }
        }
        // The loop's increment then lands on the token that ended the list, which may be the ORDER
        // of a following ORDER BY.
        i = j - 1;
    }
    if (changed)
        rebuild_joined();
}

// Puts FIELD definitions in place of plain names, in those clauses where a name stands for a
// value. True means the text changed. An expression goes in as the text of one identifier token
// and is not split into tokens here.
bool pass_field_names() {
    ReportActions* actions = report_actions();
    if (actions == nullptr || g_tokens.size() < 2)
        return false;
    const ScanToken& head = g_tokens[0];
    bool create_view =
        (is_token(head, T_CREATE) || is_token(head, T_OLDCREATE)) && is_token(g_tokens[1], T_VIEW);
    bool old_field = is_token(head, T_OLDFIELD);
    bool old_create = is_token(head, T_OLDCREATE) && create_view;
    // Covers SELECT, REPORT and CREATE VIEW; an OLDCREATE view has its own clause rules below.
    bool query = is_token(head, T_SELECT) || is_token(head, T_REPORT) || (create_view && !old_create);
    if (!old_field && !old_create && !query)
        return false;
    // Switched on and off by the clause keywords as the walk passes them; names before the first
    // such keyword stay.
    bool expand = false;
    bool changed = false;
    for (std::size_t i = 0; i < g_tokens.size(); ++i) {
        ScanToken& tok = g_tokens[i];
        if (old_field) {
            // In an OLDFIELD statement only the part after the equals sign is an expression.
            if (is_token(tok, T_EQ))
                expand = true;
            else if (is_token(tok, T_DESCRIBE) || is_token(tok, T_VALUES) || is_token(tok, T_DISPLAY))
                expand = false;
        } else if (old_create) {
            // Only names between WHERE and the next TO or AND are looked up.
            if (is_token(tok, T_WHERE))
                expand = true;
            else if (is_token(tok, T_TO) || is_token(tok, T_AND))
                expand = false;
        } else if (is_token(tok, T_SELECT) || is_token(tok, T_WHERE) || is_token(tok, T_GROUP) ||
                   is_token(tok, T_HAVING) || is_token(tok, T_ON) || is_token(tok, T_ORDER)) {
            expand = true;
        } else if (is_token(tok, T_FROM)) {
            // Table names must stay as written; an ON in a join switches the lookup on again for
            // its condition.
            expand = false;
        }
        // The test for index 0 also keeps the look at i - 1 below within the list.
        if (!expand || !is_ident(tok) || tok.replaced || i == 0)
            continue;
        // In t.total neither t nor total is looked up, and a name next to a colon is left alone
        // too.
        bool qualifying =
            (i + 1 < g_tokens.size() && (is_token(g_tokens[i + 1], '.') || is_token(g_tokens[i + 1], ':'))) ||
            is_token(g_tokens[i - 1], '.') || is_token(g_tokens[i - 1], ':');
        if (qualifying)
            continue;
        const char* expr = actions->field_expr_lookup(tok.sval.c_str());
        if (expr == nullptr || expr[0] == '\0')
            continue;
        debug_print('Y', 2, "FIELD: %s -> (%s)", tok.sval.c_str(), expr);
        // The parentheses keep the expression one operand: with total defined as a + b, total * 2
        // becomes (a + b) * 2.
        tok.sval = std::string("(") + expr + ")";
        tok.replaced = true;
        changed = true;
    }
    if (changed)
        rebuild_joined();
    return changed;
}

} // namespace rpt::scan_detail
