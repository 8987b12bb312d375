/*
 * Reads a statement in one pass, the first byte of each token choosing its reader, and keeps the
 * tokens in one process-wide Scanner. Words are settled last, because whether a word is a keyword
 * depends on the token after it. yylex then walks the finished list, and yyerror and the mark
 * calls use its position to find source text by offset. scan_tokens must return 0 before yylex is
 * called. The names and strings that yylex hands out point into the list, so they end with the
 * next scan_tokens or with a scan_release that frees it.
 */
#include "engine/parser/scanner.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "common/gdebug.h"
#include "engine/mgmt/settings.h"
#include "engine/parser/keywords.h"
#include "engine/parser/sql_grammar.h"
#include "engine/parser/statement_limits.h"
#include "engine/util/nls_ctype.h"
#include "engine/util/panic.h"
#include "engine/util/qstatus.h"

namespace {

// A place in the token list. Token -1 means no mark, and set_mark then keeps the offset at 0.
struct Mark {
    int offset = 0;
    int token = -1;
};

// Token offsets index text, so text and tokens are replaced and freed together. After yylex
// returns a token, current is next - 1; both are indexes, not pointers.
struct Scanner {
    std::string text;
    size_t pos = 0;
    std::vector<ScanToken> tokens;
    size_t next = 0;  // index of the next token yylex hands out
    int current = -1; // the token yylex returned last; -1 before the first and past the end
    // Parameter markers numbered so far; the first '?' of a statement becomes 1.
    int params = 0;
    Mark mark;
    Mark stack[SCAN_POSITION_DEPTH];
    int depth = 0;
    int escape = '\\'; // string escape; 0 means none
};

Scanner& S() {
    static Scanner s;
    return s;
}

bool is_blank(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool is_ascii_letter(int c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool is_digit(int c) {
    return c >= '0' && c <= '9';
}
bool is_word_char(int c) {
    return is_ascii_letter(c) || is_digit(c) || c == '_';
}

// The identifier quote is an engine-wide setting (vrex_set_quote_char).
int quote_char() {
    return static_cast<unsigned char>(settings::quote_char());
}

// Puts the start of the name into the info text and returns the status for the reader to pass on.
// The name is copied to a std::string first because a string_view has no terminating zero for %s.
int name_too_long(std::string_view name) {
    std::snprintf(q_info, Q_INFO_SIZE, "Identifier longer than %d characters: %.40s", SCAN_NAME_MAX,
                  std::string(name.substr(0, 40)).c_str());
    return QERR(Q_INVVAL);
}

// A name between identifier quotes: never a keyword, upper-cased through the character set.
int read_quoted_name(ScanToken& t) {
    Scanner& s = S();
    const int q = quote_char();
    size_t start = s.pos + 1;
    // The search takes the first closing quote it finds: neither doubling nor the escape character
    // puts a quote inside a name.
    size_t end = s.text.find(static_cast<char>(q), start);
    if (end == std::string::npos)
        return QERR(Q_INVVAL);
    std::string_view name(s.text.data() + start, end - start);
    if (name.size() > SCAN_NAME_MAX)
        return name_too_long(name);
    t.type = SCAN_IDENT;
    t.text.assign(name);
    nls_upshift_n(t.text.data(), t.text.data(), t.text.size());
    // Offset and length cover the name without its quotes, so error texts and select item titles
    // show it bare. Only pos moves past the closing quote.
    t.offset = static_cast<int>(start);
    t.length = static_cast<int>(name.size());
    s.pos = end + 1;
    return 0;
}

// A word: an ASCII letter, then letters, digits and '_'; classified once the list is complete.
int read_word(ScanToken& t) {
    Scanner& s = S();
    size_t end = s.pos;
    while (end < s.text.size() && is_word_char(static_cast<unsigned char>(s.text[end])))
        ++end;
    std::string_view word(s.text.data() + s.pos, end - s.pos);
    if (word.size() > SCAN_NAME_MAX)
        return name_too_long(word);
    t.type = SCAN_WORD;
    t.text.assign(word);
    // Only ASCII letters are shifted, which is enough because is_word_char lets no other letters
    // into a word.
    for (char& c : t.text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    s.pos = end;
    return 0;
}

// Digits and '.', then an optional exponent; an integer when it fits 32 bits and has neither.
int read_number(ScanToken& t) {
    Scanner& s = S();
    const std::string& x = s.text;
    size_t end = s.pos;
    bool real = false;
    // Takes every digit and point in a row and leaves the checking to from_chars: 1.2.3 is read
    // whole, the conversion stops after 1.2, and the text is refused below.
    while (end < x.size() && (is_digit(x[end]) || x[end] == '.')) {
        real |= x[end] == '.';
        ++end;
    }
    if (end < x.size() && (x[end] == 'E' || x[end] == 'e')) {
        // An exponent counts only when a digit follows it. 1e5 is a real, while 1e+ gives the
        // integer 1 and leaves the word E and the operator + as the next tokens.
        size_t e = end + 1;
        if (e < x.size() && (x[e] == '+' || x[e] == '-'))
            ++e;
        if (e < x.size() && is_digit(x[e])) {
            while (e < x.size() && is_digit(x[e]))
                ++e;
            end = e;
            real = true;
        }
    }
    if (end - s.pos > SCAN_TEXT_MAX)
        return QERR(Q_INVVAL);
    const char* first = x.data() + s.pos;
    const char* last = x.data() + end;
    // 2147483647 stays an integer; 2147483648 overflows int and falls through to be read as a
    // double. A minus sign is a token of its own, so the digits here are never negative.
    if (!real) {
        int v = 0;
        auto [ptr, ec] = std::from_chars(first, last, v);
        if (ec == std::errc() && ptr == last) {
            t.type = SCAN_INT;
            t.ival = v;
            s.pos = end;
            return 0;
        }
        if (ec != std::errc::result_out_of_range)
            return QERR(Q_INVVAL);
    }
    double d = 0;
    auto [ptr, ec] = std::from_chars(first, last, d);
    if (ec != std::errc() || ptr != last)
        return QERR(Q_INVVAL);
    t.type = SCAN_REAL;
    t.dval = d;
    s.pos = end;
    return 0;
}

// A string between apostrophes or double quotes; the escape character before itself or before
// the closing quote gives that character, a doubled closing quote gives one.
int read_string(ScanToken& t) {
    Scanner& s = S();
    const std::string& x = s.text;
    const char q = x[s.pos];
    const int esc = s.escape;
    size_t i = s.pos + 1;
    std::string value;
    for (;;) {
        if (i >= x.size())
            return QERR(Q_INVVAL);
        char c = x[i];
        // The escape is tested before the closing quote, so with backslash 'a\'b' gives a'b.
        // Before any other character it is kept as it is: 'a\nb' holds a backslash and an n, not a
        // line break.
        if (esc != 0 && c == static_cast<char>(esc)) {
            if (i + 1 >= x.size())
                return QERR(Q_INVVAL);
            char n = x[i + 1];
            if (n == static_cast<char>(esc) || n == q) {
                value.push_back(n);
                i += 2;
            } else {
                value.push_back(c);
                i += 1;
            }
        } else if (c == q) {
            // A quote closes the string only when no second one follows: 'it''s' gives it's. The
            // other kind of quote is ordinary text.
            if (i + 1 < x.size() && x[i + 1] == q) {
                value.push_back(q);
                i += 2;
            } else {
                i += 1;
                break;
            }
        } else {
            value.push_back(c);
            i += 1;
        }
        if (value.size() > SCAN_TEXT_MAX)
            return QERR(Q_INVVAL);
    }
    t.type = SCAN_STRING;
    t.text = std::move(value);
    s.pos = i;
    return 0;
}

int too_many_params() {
    std::snprintf(q_info, Q_INFO_SIZE, "Statement has more than %d parameter markers", SQL_MAX_PARAMS);
    return QERR(Q_INVSTMT);
}

// Reads one or two characters, looking ahead through n, which is 0 at the end of the text. Both <>
// and != become TOK_NE.
int read_operator(ScanToken& t) {
    Scanner& s = S();
    const std::string& x = s.text;
    const int c = static_cast<unsigned char>(x[s.pos]);
    const int n = s.pos + 1 < x.size() ? static_cast<unsigned char>(x[s.pos + 1]) : 0;
    t.type = SCAN_CODE;
    int width = 1;
    switch (c) {
    case '<':
        t.ival = n == '=' ? TOK_LE : n == '>' ? TOK_NE : TOK_LT;
        width = t.ival == TOK_LT ? 1 : 2;
        break;
    case '>':
        t.ival = n == '=' ? TOK_GE : TOK_GT;
        width = t.ival == TOK_GE ? 2 : 1;
        break;
    case '=':
        t.ival = TOK_EQ;
        break;
    case '!':
        t.ival = n == '=' ? TOK_NE : TOK_NOT;
        width = n == '=' ? 2 : 1;
        break;
    case '?':
        if (s.params >= SQL_MAX_PARAMS)
            return too_many_params();
        t.type = SCAN_PARAM;
        t.ival = ++s.params;
        break;
    default:
        // The text comes from a C string, so c is never 0 and cannot be mistaken for the code of
        // the end token.
        t.ival = c; // the grammar decides whether the character is allowed
        break;
    }
    s.pos += width;
    return 0;
}

// The order of the tests matters. The identifier quote comes first, so when it is set to a double
// quote, "abc" is a name and not a string. A point starts a number only before a digit: .5 is a
// number, a lone point an operator.
int read_token(ScanToken& t) {
    Scanner& s = S();
    const int c = static_cast<unsigned char>(s.text[s.pos]);
    const int n = s.pos + 1 < s.text.size() ? static_cast<unsigned char>(s.text[s.pos + 1]) : 0;
    if (c == quote_char())
        return read_quoted_name(t);
    if (is_ascii_letter(c))
        return read_word(t);
    if (is_digit(c) || (c == '.' && is_digit(n)))
        return read_number(t);
    if (c == '"' || c == '\'')
        return read_string(t);
    return read_operator(t);
}

bool is_code(const ScanToken& t, int code) {
    return t.type == SCAN_CODE && t.ival == code;
}

// A word next to '.' or ':' is a name part, never a keyword.
void classify_words() {
    std::vector<ScanToken>& v = S().tokens;
    for (size_t i = 0; i < v.size(); ++i) {
        ScanToken& t = v[i];
        if (t.type != SCAN_WORD)
            continue;
        auto joins = [](const ScanToken& o) { return is_code(o, '.') || is_code(o, ':'); };
        // Both neighbours count, so in a.b each word stays a name even if it is spelled like a
        // keyword. The text was upper-cased by read_word, and that is the form looked up.
        bool name_part = (i + 1 < v.size() && joins(v[i + 1])) || (i > 0 && joins(v[i - 1]));
        int code = name_part ? TOK_IDENT : keyword_lookup(t.text);
        if (code == TOK_IDENT) {
            t.type = SCAN_IDENT;
        } else {
            t.type = SCAN_CODE;
            t.ival = code;
            t.text.clear();
        }
    }
}

// The source as written, in its original case. The view points into the scanner's text and must
// not outlive it.
std::string_view source_of(const ScanToken& t) {
    return std::string_view(S().text).substr(static_cast<size_t>(t.offset), static_cast<size_t>(t.length));
}

void set_mark(int token) {
    Scanner& s = S();
    s.mark.token = token;
    s.mark.offset = token >= 0 ? s.tokens[static_cast<size_t>(token)].offset : 0;
}

} // namespace

// Resets everything that belongs to one statement; the escape character is a setting and stays.
// Null text is treated as empty.
int scan_tokens(const char* text) {
    Scanner& s = S();
    s.text.assign(text != nullptr ? text : "");
    s.pos = 0;
    s.tokens.clear();
    s.next = 0;
    s.current = -1;
    s.params = 0;
    s.mark = Mark{};
    s.depth = 0;
    for (;;) {
        while (s.pos < s.text.size() && is_blank(static_cast<unsigned char>(s.text[s.pos])))
            ++s.pos;
        ScanToken t;
        t.offset = static_cast<int>(s.pos);
        if (s.pos >= s.text.size()) {
            // The end token is a SCAN_CODE with ival 0 and length 0. It is added before the limit
            // is tested, so a statement of exactly SQL_MAX_TOKENS tokens still passes.
            t.type = SCAN_CODE;
            s.tokens.push_back(std::move(t));
            break;
        }
        if (s.tokens.size() >= static_cast<size_t>(SQL_MAX_TOKENS)) {
            std::snprintf(q_info, Q_INFO_SIZE, "Statement longer than %d tokens", SQL_MAX_TOKENS);
            return QERR(Q_INVSTMT);
        }
        if (int rc = read_token(t); rc != 0)
            return rc;
        // Only quoted names are SCAN_IDENT at this point, and they have set their own length. An
        // empty one must keep 0: its offset lies after the opening quote, so the subtraction would
        // give 1 and take in the closing quote.
        if (t.length == 0 && t.type != SCAN_IDENT)
            t.length = static_cast<int>(s.pos) - t.offset;
        s.tokens.push_back(std::move(t));
    }
    // Only the end token was read, so the text was empty or blank.
    if (s.tokens.size() == 1) {
        gdebug_printf('Y', 2, "scanner: empty statement");
        std::snprintf(q_info, Q_INFO_SIZE, "empty statement");
        return QERR(Q_INVSTMT);
    }
    classify_words();
    return 0;
}

void scan_release() {
    constexpr size_t kKeepTokens = 4096;
    constexpr size_t kKeepText = 64 * 1024;
    Scanner& s = S();
    if (s.tokens.capacity() <= kKeepTokens && s.text.capacity() <= kKeepText)
        return;
    // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
    std::vector<ScanToken>().swap(s.tokens);
    std::string().swap(s.text);
    s.pos = 0;
    s.next = 0;
    s.current = -1;
    s.mark = Mark{};
    s.depth = 0;
}

const std::vector<ScanToken>& scan_token_list() {
    return S().tokens;
}

int yylex() {
    Scanner& s = S();
    // With current at -1, yyerror names no token and qgetexpr_text runs to the end of the list.
    if (s.next >= s.tokens.size()) {
        s.current = -1;
        gdebug_printf('Y', 3, "yylex: %3d NULL", static_cast<int>(s.next));
        yylval.ival = 0;
        return 0;
    }
    const int index = static_cast<int>(s.next++);
    s.current = index;
    const ScanToken& t = s.tokens[static_cast<size_t>(index)];
    if (gdebug_enabled('Y', 3)) {
        std::string_view src = source_of(t);
        char detail[64];
        switch (t.type) {
        case SCAN_INT:
            std::snprintf(detail, sizeof detail, " INT %d", t.ival);
            break;
        case SCAN_REAL:
            std::snprintf(detail, sizeof detail, " DBL %.14g", t.dval);
            break;
        case SCAN_CODE:
            std::snprintf(detail, sizeof detail, " Token %d", t.ival);
            break;
        case SCAN_PARAM:
            std::snprintf(detail, sizeof detail, " Param %d", t.ival);
            break;
        default:
            detail[0] = '\0';
            break;
        }
        if (t.type == SCAN_STRING || t.type == SCAN_IDENT)
            gdebug_printf('Y', 3, "yylex: %3d \"%.*s\" %s \"%s\"", index, static_cast<int>(src.size()),
                          src.data(), t.type == SCAN_STRING ? "String" : "Ident", t.text.c_str());
        else
            gdebug_printf('Y', 3, "yylex: %3d \"%.*s\"%s", index, static_cast<int>(src.size()), src.data(),
                          detail[0] != '\0' ? detail : " ???");
    }
    switch (t.type) {
    case SCAN_INT:
        yylval.ival = t.ival;
        return TOK_INTNUM;
    case SCAN_REAL:
        yylval.dval = t.dval;
        return TOK_REALNUM;
    case SCAN_STRING:
        yylval.text = t.text.c_str();
        return TOK_STRING;
    case SCAN_IDENT:
        yylval.text = t.text.c_str();
        return TOK_IDENT;
    case SCAN_PARAM:
        yylval.ival = t.ival;
        return TOK_PARAMNUM;
    case SCAN_CODE:
        // The end token reaches the grammar as ';', so a statement needs none of its own; the call
        // after it returns 0.
        yylval.ival = t.ival != 0 ? t.ival : ';';
        return yylval.ival;
    default:
        // A word that was never classified ends here, as it would if parsing went on after a
        // failed scan.
        PANIC("yylex(): unexpected tok->type");
    }
}

void yyerror(const char* message) {
    Scanner& s = S();
    std::string text = message;
    if (s.current >= 0) {
        const ScanToken& t = s.tokens[static_cast<size_t>(s.current)];
        // The end token has no source text to quote, so the message then stands alone.
        if (!(t.type == SCAN_CODE && t.ival == 0)) {
            text += " near \"";
            text += source_of(t);
            text += '"';
        }
    }
    gdebug_printf('Y', 2, "yyerror: %s", text.c_str());
    // The text quotes the statement, so it goes through %s: a percent sign in it must not be read
    // as a format.
    std::snprintf(q_info, Q_INFO_SIZE, "%s", text.c_str());
}

int scan_mark_expr(int flag) {
    Scanner& s = S();
    if (flag != 0)
        set_mark(s.current);
    else
        set_mark(s.next < s.tokens.size() ? static_cast<int>(s.next) : -1);
    return s.mark.offset;
}

int scan_skip_comma() {
    Scanner& s = S();
    size_t i = s.next;
    // Only looks ahead: next does not move, so the grammar still receives the comma.
    if (i < s.tokens.size() && is_code(s.tokens[i], ','))
        ++i;
    set_mark(i < s.tokens.size() ? static_cast<int>(i) : -1);
    return s.mark.offset;
}

int scan_push_position() {
    Scanner& s = S();
    // On refusal the mark and the stack stay as they were, so a failed push must not be matched by
    // a pop.
    if (s.depth >= SCAN_POSITION_DEPTH)
        return -1;
    s.stack[s.depth++] = s.mark;
    return 0;
}

void scan_pop_position() {
    Scanner& s = S();
    if (s.depth <= 0)
        PANIC("st_idx > 0");
    s.mark = s.stack[--s.depth];
}

char* qgetexpr_text() {
    Scanner& s = S();
    std::string out;
    // The current token itself is left out. For "a + b, c" with the mark on a and the comma
    // current, the result is "a+b".
    const size_t end = s.current >= 0 ? static_cast<size_t>(s.current) : s.tokens.size();
    if (s.mark.token >= 0) {
        for (size_t i = static_cast<size_t>(s.mark.token); i < end && i < s.tokens.size(); ++i) {
            if (!is_code(s.tokens[i], TOK_DISTINCT))
                out += source_of(s.tokens[i]);
        }
    } else {
        // Without a mark the text is copied from offset 0 up to the current token, blanks
        // included.
        gdebug_printf('Y', 2, "qgetexpr_text: save_token is NULL");
        size_t to = s.current >= 0 ? static_cast<size_t>(s.tokens[end].offset) : s.text.size();
        size_t from = static_cast<size_t>(s.mark.offset);
        if (from < to)
            out.assign(s.text, from, to - from);
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    gdebug_printf('Y', 3, "qgetexpr_text: (%d) '%s'", static_cast<int>(out.size()), out.c_str());
    char* copy = static_cast<char*>(std::malloc(out.size() + 1));
    if (copy == nullptr)
        PANIC("str");
    std::memcpy(copy, out.c_str(), out.size() + 1);
    return copy;
}

void scanner_set_escape(int c) {
    // Applies to strings scanned from now on; tokens already in the list keep their values.
    S().escape = c;
}
