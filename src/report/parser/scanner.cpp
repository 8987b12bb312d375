// One statement: reading ahead for comments, the token list, classification, the passes in
// order, the column map and the text spans the parser's actions take.

#include "report/parser/scanner.h"

#include <cstring>
#include <memory>

#include "report/mgmt/engine.h"
#include "report/mgmt/engine_state.h"
#include "report/mgmt/scansrc.h"
#include "report/odbc/session.h"
#include "report/parser/grammar.h"
#include "report/parser/keywords.h"
#include "report/parser/scanner_state.h"
#include "report/parser/tokens.h"
#include "report/util/debug.h"
#include "report/util/panic.h"

namespace rpt {
namespace scan_detail {

// After a successful read the list ends with the token of value 0, so it is not empty even for an
// empty statement. Offsets refer to src_line, so an edit of that buffer has to keep them right.
std::vector<ScanToken> g_tokens;
std::vector<ColMapEntry> g_col_map;
int g_current = -1;

namespace {

int g_mark = 0; // offset in src_line

// Failure 54 for a comment that the end of input leaves open, naming the line of its "{" when it
// came from a script file: the rest of the script would otherwise vanish into the comment.
int unclosed_comment(const std::string& path, int line) {
    DbErrMgr& err = qsession->Err();
    err.SetFailure(54, __FILE__, __LINE__);
    err.Add("Comment: No closing brace");
    if (line > 0) {
        std::string where = "Comment opened in line " + std::to_string(line) + " of " + path;
        err.Add(where.c_str());
    }
    return q_status;
}

// Reads up to ";" (or the end), dropping "{...}" from the text, and pushes the text back as an
// internal source to be read token by token; failure 54 when a comment is not closed.
int read_ahead() {
    std::string& line = src_line();
    for (;;) {
        int c = scan_getc();
        if (c == 0 || c == ';')
            break;
        if (c != '{')
            continue;
        // src_line already holds the "{", so start is its place: "a{x}b" is cut back to "a" and
        // goes on as "ab".
        std::size_t start = line.size() - 1;
        // Line and path are noted before the comment's body is read, so that a failure names where
        // it was opened and not where the input ended.
        const ScanSource* from = scan_top();
        const bool in_file = from != nullptr && from->Type() == SC_FILE;
        const int opened = in_file ? from->CurrentLine() : 0;
        const std::string path = in_file && from->Path() != nullptr ? from->Path() : "";
        do
            c = scan_getc();
        while (c != 0 && c != '}');
        line.resize(start);
        if (c == 0) {
            src_line_reset();
            return unclosed_comment(path, opened);
        }
    }
    std::string text = line;
    // scan_token records the pushed text again as it reads it; without this reset the statement
    // would stand in src_line twice.
    src_line_reset();
    ScanSource::PushInternal(std::make_unique<ScanSource>(), text.data(), static_cast<int>(text.size()));
    return 0;
}

bool next_is_qualifying(std::size_t i) {
    return i + 1 < g_tokens.size() && (is_token(g_tokens[i + 1], '.') || is_token(g_tokens[i + 1], ':'));
}

bool prev_is_qualifying(std::size_t i) {
    return i > 0 && (is_token(g_tokens[i - 1], '.') || is_token(g_tokens[i - 1], ':'));
}

// Words become identifiers or keywords; returns 0 or the status of a refused notation, with
// flags telling which passes have work.
int classify(bool& has_bracket, bool& has_like, bool& has_calc, bool& has_atfn) {
    for (std::size_t i = 0; i < g_tokens.size(); ++i) {
        ScanToken& tok = g_tokens[i];
        if (tok.type == TOK_AtFN) {
            if ((syntax_flags & SYNTAX_T) == 0) {
                // yyerror quotes the token at g_current, so that is set to the refused one first.
                g_current = static_cast<int>(i);
                yyerror("Syntax setting does not allow @functions mapping");
                return q_status;
            }
            has_atfn = true;
        } else if (tok.type == TOK_Word) {
            // Tested before the keyword lookup, so that in "t.date" both words stay identifiers
            // even if one is spelled like a keyword.
            if (next_is_qualifying(i) || prev_is_qualifying(i)) {
                tok.type = TOK_Ident;
                continue;
            }
            int kw = keyword_lookup(tok.sval.c_str());
            if (kw == T_IDENT) {
                tok.type = TOK_Ident;
                continue;
            }
            if (kw == T_FIELD && (syntax_flags & SYNTAX_F) != 0)
                kw = T_OLDFIELD;
            if (kw == T_CREATE && (syntax_flags & SYNTAX_V) != 0)
                kw = T_OLDCREATE;
            tok.type = TOK_Token;
            tok.ival = kw;
            has_like = has_like || (kw == T_LIKE && (syntax_flags & SYNTAX_L) != 0);
            has_calc = has_calc || kw == T_CALCULATE;
        } else if (is_token(tok, '[')) {
            if ((syntax_flags & SYNTAX_A) == 0) {
                g_current = static_cast<int>(i);
                yyerror("Syntax setting does not allow [] mapping");
                return q_status;
            }
            has_bracket = true;
        }
    }
    return 0;
}

} // namespace

std::string token_text(const ScanToken& tok) {
    // A rewritten token, or one without a place in src_line, is rebuilt from its value, a string
    // with its own quote character around it; any other is copied from the buffer.
    if (tok.replaced || tok.offset < 0)
        return tok.type == TOK_String ? tok.quote + tok.sval + tok.quote : tok.Text();
    return src_line().substr(static_cast<std::size_t>(tok.offset), static_cast<std::size_t>(tok.length));
}

void dump_line(int level, const char* title, int scan_level) {
    if (!debug_enabled('Y', level))
        return;
    char name[64];
    std::snprintf(name, sizeof name, "%s (%d)", title, scan_level);
    std::string line = traced_line();
    debug_dump(name, line.data(), static_cast<int>(line.size()));
}

// The type counts as well as the value: the integer 46 has the same ival as "." in ASCII and must
// not pass for it.
bool is_token(const ScanToken& tok, int value) {
    return tok.type == TOK_Token && tok.ival == value;
}

bool is_ident(const ScanToken& tok) {
    return tok.type == TOK_Ident;
}

void mark_at(int offset) {
    g_mark = offset;
}

int mark() {
    return g_mark;
}

} // namespace scan_detail

using namespace scan_detail;

// Fills g_tokens for yylex: reads tokens up to the end, classifies the words, then runs the passes
// that the syntax flags and the tokens call for. A failure in one step skips the remaining passes.
// When pass_field_names returns true, the statement's text is read again from its start, one level
// deeper; levels 0 to 2 may run, and level 3 fails.
int scanner(int level) {
    if (level > 2) {
        RPT_ASSERT(qsession != nullptr);
        qsession->Err().SetFailure(1, __FILE__, __LINE__);
        qsession->Err().Add("Statement too complex (recursion detected)");
        return q_status;
    }
    g_tokens.clear();
    g_current = -1;
    scan_reset();
    // Comments are removed on the first reading only. Text that is read again can hold braces made
    // by read_date_time, such as {d '1999-12-31'}, which read_ahead would drop as comments. The
    // column map has to outlive the second reading.
    if (level == 0) {
        g_col_map.clear();
        if ((syntax_flags & SYNTAX_C) != 0) {
            int rc = read_ahead();
            if (rc != 0)
                return rc;
        }
    }
    for (;;) {
        ScanToken tok;
        int rc = scan_token(tok);
        if (rc != 0)
            return rc;
        bool end = is_token(tok, 0);
        g_tokens.push_back(std::move(tok));
        if (end)
            break;
    }
    dump_line(3, "scanner initial", level);
    // Only the end token was read: an empty statement succeeds without any pass.
    if (g_tokens.size() == 1)
        return 0;
    bool has_bracket = false;
    bool has_like = false;
    bool has_calc = false;
    bool has_atfn = false;
    int rc = classify(has_bracket, has_like, has_calc, has_atfn);
    if (rc == 0 && (has_bracket || has_like)) {
        rc = pass_like_and_subscripts();
        dump_line(3, "like and subscripts", level);
    }
    bool select = is_token(g_tokens[0], T_SELECT) || is_token(g_tokens[0], T_REPORT);
    if (rc == 0 && level == 0 && select) {
        pass_titles_and_col_map();
        dump_line(3, "titles", level);
    }
    if (rc == 0 && has_calc) {
        rc = pass_calculate();
        dump_line(3, "calculate", level);
    }
    if (rc == 0 && (syntax_flags & SYNTAX_R) != 0) {
        pass_group_order();
        dump_line(3, "group and order", level);
    }
    if (rc == 0 && pass_field_names()) {
        // The statement with its FIELD expressions is read again, one level deeper.
        dump_line(3, "field names", level);
        // A copy is needed, because scan_reset empties src_line at the deeper level.
        std::string text = src_line();
        exec_string(text.data(), static_cast<int>(text.size()));
        return scanner(level + 1);
    }
    if (rc == 0 && has_atfn) {
        rc = pass_at_functions();
        dump_line(3, "@functions", level);
    }
    if (rc != 0)
        return rc;
    dump_line(2, "scanner final", level);
    g_current = -1;
    return 0;
}

const std::vector<ScanToken>& scan_tokens() {
    return g_tokens;
}

const std::vector<ColMapEntry>& col_map() {
    return g_col_map;
}

// The first entry with number n wins, and a missing title falls back to the identifier. When the
// result is -1 the three strings are left untouched.
int col_map_find(int n, std::string& qualifier, std::string& identifier, std::string& title) {
    for (const ColMapEntry& entry : g_col_map) {
        if (entry.number != n)
            continue;
        qualifier = entry.has_qualifier ? entry.qualifier : std::string();
        identifier = entry.identifier;
        title = entry.has_title ? entry.title : entry.identifier;
        return 0;
    }
    return -1;
}

// Hands the parser one token per call: "SELECT 5;" gives T_SELECT, T_INT with ival 5, ";" and then
// 0. On that 0 g_current stays at the last token, so yyerror can still quote it. value.text points
// into g_tokens and is valid only until the list changes.
int yylex(ScanValue& value) {
    value = ScanValue();
    std::size_t next = static_cast<std::size_t>(g_current + 1);
    if (next >= g_tokens.size()) {
        debug_print('Y', 3, "yylex: %3d NULL", static_cast<int>(next));
        return 0;
    }
    g_current = static_cast<int>(next);
    const ScanToken& tok = g_tokens[next];
    int token = 0;
    switch (tok.type) {
    case TOK_Int:
        token = T_INT;
        value.ival = tok.ival;
        break;
    case TOK_Double:
        token = T_DOUBLE;
        value.dval = tok.dval;
        break;
    case TOK_String:
        token = T_STRING;
        value.text = tok.sval.c_str();
        value.expanded = tok.expanded;
        break;
    case TOK_Param:
        token = T_PARAM;
        value.ival = tok.ival;
        break;
    case TOK_Token:
        // The end token has value 0, which the parser would take for the end of its input; it gets
        // ";" first and 0 on the next call.
        token = tok.ival == 0 ? ';' : tok.ival;
        break;
    default: // identifiers; words and @names are classified before the parser reads
        token = T_IDENT;
        value.text = tok.sval.c_str();
        break;
    }
    debug_print('Y', 3, "yylex: %3d [%s] type=%d value=%d", static_cast<int>(next),
                traced_token_text(next).c_str(), tok.type, token);
    return token;
}

void yyerror(const char* message) {
    std::string text = message;
    std::string traced = message;
    if (g_current >= 0 && static_cast<std::size_t>(g_current) < g_tokens.size()) {
        std::size_t index = static_cast<std::size_t>(g_current);
        std::string near = token_text(g_tokens[index]);
        text += " near \"" + near + "\"";
        traced += " near \"" + (masked_string(index) ? traced_token_text(index) : near) + "\"";
    }
    debug_print('Y', 1, "yyerror: %s", traced.c_str());
    RPT_ASSERT(qsession != nullptr);
    // The first failure stands; a later message does not replace it.
    if (q_status == 0) {
        qsession->Err().SetFailure(1, __FILE__, __LINE__);
        qsession->Err().Add(text.c_str());
    }
}

int parse_statement() {
    stmt_kind = STMT_NONE;
    // Cleared first, because yyerror records nothing while q_status is set, and q_status is also
    // the result returned below.
    q_status = 0;
    int rc = scanner(0);
    if (rc != 0)
        return rc;
    if (yyparse() != 0 && q_status == 0) {
        RPT_ASSERT(qsession != nullptr);
        qsession->Err().SetFailure(1, __FILE__, __LINE__);
        qsession->Err().Add("Syntax error");
    }
    return q_status;
}

int scan_current_index() {
    return g_current;
}

void scan_set_current(int index) {
    g_current = index;
}

void scan_mark(int at_current) {
    // Nonzero at_current marks the current token, or the first if none was read; 0 marks the one
    // that comes next. Past the end the last token is taken. For an empty list size() - 1 wraps,
    // but the index is then not used.
    std::size_t idx = at_current != 0 ? static_cast<std::size_t>(g_current < 0 ? 0 : g_current)
                                      : static_cast<std::size_t>(g_current + 1);
    if (idx >= g_tokens.size())
        idx = g_tokens.size() - 1;
    mark_at(g_tokens.empty() ? 0 : g_tokens[idx].offset);
}

// Returns the text from the mark up to, not including, the current token: in "SELECT a FROM t",
// with the mark at 7 and FROM current at 9, "a " is cut out and trimmed to "a". If the current
// token has no offset, the text runs to the end of the line.
std::string scan_text() {
    const std::string& line = src_line();
    std::size_t end = line.size();
    if (g_current >= 0 && static_cast<std::size_t>(g_current) < g_tokens.size() &&
        g_tokens[g_current].offset >= 0)
        end = static_cast<std::size_t>(g_tokens[g_current].offset);
    // A marked token without a place in src_line has offset -1, which counts as the start of the
    // line.
    std::size_t start = static_cast<std::size_t>(mark() < 0 ? 0 : mark());
    if (start > end)
        return std::string();
    std::string text = line.substr(start, end - start);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.pop_back();
    return text;
}

} // namespace rpt
