// The token reader and its readers.

#include "report/parser/scan_token.h"

#include <cctype>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "report/mgmt/engine_state.h"
#include "report/mgmt/scansrc.h"
#include "report/odbc/session.h"
#include "report/parser/tokens.h"
#include "report/util/debug.h"
#include "report/util/panic.h"

namespace rpt {
namespace {

constexpr std::size_t kMaxNumber = 511;
constexpr int kMaxDateChars = 31;
constexpr int kMaxAtName = 30;
// Arguments that expand to further arguments: deeper than this is a loop, not a statement.
constexpr int kMaxArgNesting = 32;

// Number given to the latest "?"; each reset puts it back to 0, so a statement read again numbers
// its parameters alike.
int g_param_count = 0;

// Records the failure, with second as a further message when with_second is set, and returns
// q_status, which the readers pass up through scan_token. Recording needs a session, although
// scan_token itself copes with a null qsession.
int fail(int status, const char* msg, const std::string& second = std::string(), bool with_second = false) {
    RPT_ASSERT(qsession != nullptr);
    DbErrMgr& err = qsession->Err();
    err.SetFailure(status, __FILE__, __LINE__);
    err.Add(msg);
    if (with_second)
        err.Add(second.c_str());
    return q_status;
}

bool is_word_char(int c) {
    return std::isalnum(c) || c == '_';
}

std::string upper(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Counts the unbroken run of internal sources from the top down, stopping at the first of another
// type.
int internal_depth() {
    int depth = 0;
    for (ScanSource* src = scan_top(); src != nullptr && src->Type() == SC_INTERNAL; src = src->Next())
        ++depth;
    return depth;
}

// A word of letters, digits and '_' that starts with first; fails when it is too long.
int read_word(int first, std::string& word) {
    word.assign(1, static_cast<char>(first));
    int c;
    while (is_word_char(c = scan_getc()))
        word.push_back(static_cast<char>(c));
    scan_ungetc();
    if (word.size() > static_cast<std::size_t>(kMaxIdentifier)) {
        char msg[96];
        std::snprintf(msg, sizeof msg, "Identifier longer than %d characters: %.40s", kMaxIdentifier,
                      word.c_str());
        return fail(54, msg);
    }
    word = upper(word);
    return 0;
}

// The opening quote is already read. Everything up to the next quote character belongs to the
// name, blanks included, with no escape for the quote itself; TOK_Ident keeps classify from
// looking the name up as a keyword.
int read_quoted_ident(int quote, ScanToken& tok) {
    std::string ident;
    int c;
    while ((c = scan_getc()) != quote) {
        if (c == 0)
            return fail(54, "Quoted identifier: No closing quote");
        ident.push_back(static_cast<char>(c));
    }
    if (ident.size() > static_cast<std::size_t>(kMaxIdentifier)) {
        char msg[96];
        std::snprintf(msg, sizeof msg, "Identifier longer than %d characters: %.40s", kMaxIdentifier,
                      ident.c_str());
        return fail(54, msg);
    }
    tok.type = TOK_Ident;
    tok.sval = upper(ident);
    return 0;
}

// Digits and '.' (kept as written: the server reads '.'), an optional exponent; converted as in
// the "C" locale.
int read_number(int first, ScanToken& tok) {
    std::string text(1, static_cast<char>(first));
    bool real = first == '.';
    int c;
    while (std::isdigit(c = scan_getc()) || c == '.') {
        text.push_back(static_cast<char>(c));
        real = real || c == '.';
        if (text.size() > kMaxNumber)
            return fail(54, "Bad numeric constant", text, true);
    }
    if (c == 'E' || c == 'e') {
        text.push_back(static_cast<char>(c));
        c = scan_getc();
        if (c == '+' || c == '-') {
            text.push_back(static_cast<char>(c));
            c = scan_getc();
        }
        if (!std::isdigit(c))
            return fail(54, "Bad numeric constant", text, true);
        while (std::isdigit(c)) {
            text.push_back(static_cast<char>(c));
            c = scan_getc();
        }
        real = true;
    }
    scan_ungetc();
    const char* begin = text.data();
    const char* end = begin + text.size();
    // Whole numbers up to INT_MAX become TOK_Int. A larger one, such as 3000000000, falls through
    // and is converted again as a double, even when it is too large for long long.
    if (!real) {
        long long value = 0;
        auto [ptr, ec] = std::from_chars(begin, end, value);
        if (ec == std::errc() && ptr == end && value <= INT_MAX) {
            tok.type = TOK_Int;
            tok.ival = static_cast<int>(value);
            return 0;
        }
        if (ec != std::errc::result_out_of_range && !(ec == std::errc() && ptr == end))
            return fail(54, "Bad numeric constant", text, true);
    }
    // The whole text has to convert: for "1.2.3" from_chars stops at the second ".", ptr falls
    // short of end and the constant is refused.
    double value = 0;
    auto [ptr, ec] = std::from_chars(begin, end, value);
    if (ec != std::errc() || ptr != end)
        return fail(54, "Bad numeric constant", text, true);
    tok.type = TOK_Double;
    tok.dval = value;
    return 0;
}

// An argument or environment value inside a string of quote q: every q and backslash doubled,
// so that the value can never end the literal.
std::string string_safe(const char* value, int q) {
    // For q = ' the value it's comes out as it''s, while a " in it stays single; read_string
    // leaves quotes doubled in a value in the same way.
    std::string out;
    for (const char* p = value; *p != '\0'; ++p) {
        out.push_back(*p);
        if (*p == q || *p == '\\')
            out.push_back(*p);
    }
    return out;
}

// Reads up to the closing q and leaves in tok.sval the text between the quotes, not a decoded
// string: a doubled quote stays doubled and an escaped one keeps its backslash, so token_text can
// put the quotes back around it. Only $ is resolved, to a session argument or an environment
// variable, and the expansion replaces it in src_line too.
int read_string(int q, ScanToken& tok) {
    std::string value;
    for (;;) {
        int c = scan_getc();
        if (c == 0)
            return fail(54, "Quoted string: No closing quote");
        if (c == '\\') {
            int next = scan_getc();
            if (next == 0)
                return fail(54, "Quoted string: No closing quote");
            // Taking both characters at once keeps the second from ending the string or starting
            // another escape.
            if (next == '\\' || next == q) {
                value.push_back('\\');
                value.push_back(static_cast<char>(next));
            } else if (next == '$') {
                value.push_back('$');
            } else {
                value.push_back('\\');
                // Before any other character the backslash is plain text, and that character goes
                // round the loop again.
                scan_ungetc();
            }
        } else if (c == q) {
            int next = scan_getc();
            if (next != q) {
                scan_ungetc();
                break;
            }
            value.push_back(static_cast<char>(q));
            value.push_back(static_cast<char>(q));
        } else if (c == '$') {
            int next = scan_getc();
            std::string expansion;
            if (std::isdigit(next)) {
                int idx = next - '0';
                // $0 and a number above ArgCount expand to nothing here, whereas read_argument
                // refuses them. Only one digit is taken, so "$12" is argument 1 followed by "2".
                const char* arg = "";
                if (qsession != nullptr && idx >= 1 && idx <= qsession->ArgCount())
                    arg = qsession->Arg(idx - 1);
                debug_print('Y', 2, "arg[%c] = '%s'", next, arg);
                // Takes "$" and the digit out of src_line, to make way for the expansion appended
                // below.
                src_line_drop(2);
                expansion = string_safe(arg, q);
            } else if (std::isalpha(next)) {
                std::string name(1, static_cast<char>(next));
                int n;
                while (is_word_char(n = scan_getc()) &&
                       name.size() < static_cast<std::size_t>(kMaxIdentifier))
                    name.push_back(static_cast<char>(n));
                scan_ungetc();
                const char* env = std::getenv(name.c_str());
                debug_print('Y', 2, "env $%s = '%s'", name.c_str(), env != nullptr ? env : "");
                src_line_drop(static_cast<int>(name.size()) + 1);
                expansion = string_safe(env != nullptr ? env : "", q);
            } else {
                value.push_back('$');
                scan_ungetc();
                continue;
            }
            // Set only when an expansion supplies the first character of the value: '$1.txt'
            // counts as expanded, 'out$1' does not, and an empty expansion leaves the flag alone.
            if (value.empty() && !expansion.empty())
                tok.expanded = true;
            src_line_append(expansion.data(), static_cast<int>(expansion.size()));
            value += expansion;
        } else {
            value.push_back(static_cast<char>(c));
        }
        if (value.size() > static_cast<std::size_t>(kMaxStringValue))
            return fail(54, "Quoted string: String constant too long");
    }
    tok.type = TOK_String;
    tok.quote = static_cast<char>(q);
    tok.sval = std::move(value);
    return 0;
}

// @ followed by digits and one kind of separator: a date (. or /) or a time (: or none),
// rewritten into an ODBC escape that is read from an internal source.
int read_date_time(int first, ScanToken& tok) {
    int sep = 0;
    int nums[3] = {0, 0, 0};
    int count = 0;
    bool in_number = false;
    int read = 0;
    int c = first;
    for (;;) {
        if (std::isdigit(c)) {
            if (!in_number && count < 3)
                ++count;
            in_number = true;
            int& n = nums[count - 1 < 3 ? count - 1 : 2];
            // Further digits are ignored once n has reached 100000, so it cannot overflow.
            if (n < 100000)
                n = n * 10 + (c - '0');
        } else if ((c == '.' || c == '/' || c == ':') && (sep == 0 || c == sep)) {
            sep = c;
            in_number = false;
        } else {
            break;
        }
        if (++read >= kMaxDateChars) {
            c = scan_getc();
            break;
        }
        c = scan_getc();
    }
    // "@", the characters read and the ending character leave the buffer.
    src_line_drop(1 + read + (c != 0 ? 1 : 0));
    char text[64];
    if (sep == '.' || sep == '/') {
        if (count < 3)
            return fail(54, "Bad date constant");
        // The separator fixes the order: @31.12.99 is day, month, year and @12/31/99 is month,
        // day, year.
        int day = sep == '.' ? nums[0] : nums[1];
        int month = sep == '.' ? nums[1] : nums[0];
        int year = nums[2];
        // A short year is completed: 0 to 69 become 2000 to 2069 and 70 to 99 become 1970 to 1999,
        // so @31.12.99 turns into {d '1999-12-31'}.
        year += year < 70 ? 2000 : year < 1900 ? 1900 : 0;
        std::snprintf(text, sizeof text, "{d '%04d-%02d-%02d'}", year, month, day);
    } else {
        if (count < 2)
            return fail(54, "Bad time constant");
        std::snprintf(text, sizeof text, "{t '%02d:%02d:%02d'}", nums[0], nums[1], count > 2 ? nums[2] : 0);
    }
    // The character that ended the constant has left src_line with it, so it is pushed behind the
    // closing brace to be read and recorded again.
    std::string pushed = text;
    if (c != 0)
        pushed.push_back(static_cast<char>(c));
    ScanSource::PushInternal(std::make_unique<ScanSource>(), pushed.data(), static_cast<int>(pushed.size()));
    // Reads the "{" just pushed, whose code is then replaced to mark the start of an escape. The
    // rest, the letter, the quoted value and "}", comes out as ordinary tokens of the next calls.
    int rc = scan_token(tok);
    if (rc == 0)
        tok.ival = T_ODBC_ESC_INITIATOR;
    return rc;
}

// Pushes the argument as input instead of returning it as one value: "$1" with the argument "a, b"
// yields a, "," and b over successive calls. The first is returned here; an empty argument yields
// whatever follows it.
int read_argument(ScanToken& tok) {
    int c = scan_getc();
    char msg[64];
    if (!std::isdigit(c)) {
        std::snprintf(msg, sizeof msg, "$%c: Bad $arg", c != 0 ? c : ' ');
        return fail(77, msg);
    }
    int idx = c - '0';
    if (idx == 0 || qsession == nullptr || idx > qsession->ArgCount()) {
        std::snprintf(msg, sizeof msg, "$%c: Referenced argument is not present", c);
        return fail(77, msg);
    }
    // An argument that contains its own reference, such as "$1" as the value of argument 1, would
    // otherwise push sources without end.
    if (internal_depth() >= kMaxArgNesting)
        return fail(1, "Statement too complex (recursion detected)");
    src_line_drop(2);
    const char* arg = qsession->Arg(idx - 1);
    ScanSource::PushInternal(std::make_unique<ScanSource>(), arg, static_cast<int>(std::strlen(arg)));
    return scan_token(tok);
}

// Two-character operators: second completes first into op2, else first alone is op1.
void read_operator(ScanToken& tok, int second, int op2, int second_b, int op2_b, int op1) {
    int c = scan_getc();
    if (c == second) {
        tok.ival = op2;
    } else if (second_b != 0 && c == second_b) {
        tok.ival = op2_b;
    } else {
        scan_ungetc();
        tok.ival = op1;
    }
}

} // namespace

// Chooses a reader by the first character and, where needed, a second. tok starts as a TOK_Token
// whose ival is the character itself, so punctuation without a branch of its own, such as "(",
// needs no more work. Arguments and date constants return through a nested scan_token, which has
// then set offset and length.
int scan_token(ScanToken& tok) {
    tok = ScanToken();
    std::string& line = src_line();
    int c = scan_getc();
    while (c == ' ' || c == '\t') {
        // Leading blanks vanish; a run of blanks between tokens becomes its first one.
        if (line.size() == 1 || line[line.size() - 2] == ' ' || line[line.size() - 2] == '\t')
            line.pop_back();
        c = scan_getc();
    }
    tok.type = TOK_Token;
    tok.ival = c;
    // src_line already holds c, hence the 1 taken off; the end of input adds no character, so its
    // token has length 0.
    tok.offset = static_cast<int>(line.size()) - (c != 0 ? 1 : 0);
    // Tested before the string quotes: in a session whose quote character is the double quote,
    // "name" is an identifier and not a string.
    int quote = qsession != nullptr ? qsession->quote_char : '|';
    int rc = 0;
    if (c == 0 || c == ';') {
        tok.ival = 0;
    } else if (c == quote) {
        rc = read_quoted_ident(quote, tok);
    } else if (std::isalpha(c)) {
        rc = read_word(c, tok.sval);
        tok.type = TOK_Word;
    } else if (c == '_') {
        // _order becomes the identifier ORDER, written |ORDER| in src_line; "_" without a letter
        // after it stays a one-character token.
        int next = scan_getc();
        if (std::isalpha(next)) {
            rc = read_word(next, tok.sval);
            if (rc == 0) {
                // An underscore makes any word, a keyword too, an identifier.
                src_line_drop(static_cast<int>(tok.sval.size()) + 1);
                std::string quoted = "|" + tok.sval + "|";
                src_line_append(quoted.data(), static_cast<int>(quoted.size()));
                tok.type = TOK_Ident;
            }
        } else {
            scan_ungetc();
        }
    } else if (std::isdigit(c)) {
        rc = read_number(c, tok);
    } else if (c == '.') {
        // Only a digit makes "." start a number, as in ".5"; otherwise it stays the token that
        // classify takes for a qualifier.
        int next = scan_getc();
        scan_ungetc();
        if (std::isdigit(next))
            rc = read_number(c, tok);
    } else if (c == '\'' || c == '"') {
        rc = read_string(c, tok);
    } else if (c == '$') {
        return read_argument(tok);
    } else if (c == '@') {
        int next = scan_getc();
        if (std::isalpha(next)) {
            std::string name = "@";
            name.push_back(static_cast<char>(next));
            int n;
            while (is_word_char(n = scan_getc()) && name.size() < static_cast<std::size_t>(kMaxAtName) + 1)
                name.push_back(static_cast<char>(n));
            scan_ungetc();
            tok.type = TOK_AtFN;
            tok.sval = upper(name);
        } else {
            return read_date_time(next, tok);
        }
    } else if (c == '!') {
        read_operator(tok, '=', T_NE, 0, 0, T_NOT);
    } else if (c == '<') {
        read_operator(tok, '=', T_LE, '>', T_NE, T_LT);
    } else if (c == '>') {
        read_operator(tok, '=', T_GE, 0, 0, T_GT);
    } else if (c == '=') {
        tok.ival = T_EQ;
    } else if (c == '?') {
        tok.type = TOK_Param;
        tok.ival = ++g_param_count;
    }
    if (rc != 0)
        return rc;
    // Measured last, so for strings with expansions and for _names it covers the rewritten text.
    tok.length = static_cast<int>(line.size()) - tok.offset;
    return 0;
}

void scan_reset_params() {
    g_param_count = 0;
}

} // namespace rpt
