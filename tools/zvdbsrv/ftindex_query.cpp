// zvdbsrv full-text query language: tokens, recursive descent and set algebra (see ftindex_query.h).
#include "zvdbsrv/ftindex_query.h"

#include <algorithm>
#include <iterator>
#include <strings.h>

#include "zvdbsrv/letters.h"

namespace {

// End is a real token that closes every list, so the parser can look at the current token without
// checking bounds.
enum class Tok { Word, And, Or, Not, Open, Close, End };

struct Token {
    Tok kind;
    std::string text;
};

// Counting the truncation mark as part of a word keeps "data@" in one token. It also keeps "a@b"
// together, which zv_ft_parse_term then rejects instead of it passing as two words.
bool word_char(unsigned char ch) {
    return ch == ZV_FT_TRUNCATION || zv_is_word_char(ch);
}

// Never fails: characters that belong to no token only separate words. An empty text yields just
// End, which the parser reports as a missing word.
std::vector<Token> tokenize(const std::string& s) {
    std::vector<Token> out;
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char ch = static_cast<unsigned char>(s[i]);
        if (ch == '(' || ch == ')') {
            out.push_back({ch == '(' ? Tok::Open : Tok::Close, std::string(1, static_cast<char>(ch))});
            ++i;
        } else if (word_char(ch)) {
            size_t j = i;
            while (j < s.size() && word_char(static_cast<unsigned char>(s[j])))
                ++j;
            std::string w = s.substr(i, j - i);
            Tok kind = Tok::Word;
            // The whole token must equal the keyword, so "ANDES" and "and@" remain search words.
            if (strcasecmp(w.c_str(), "AND") == 0)
                kind = Tok::And;
            else if (strcasecmp(w.c_str(), "OR") == 0)
                kind = Tok::Or;
            else if (strcasecmp(w.c_str(), "NOT") == 0)
                kind = Tok::Not;
            out.push_back({kind, std::move(w)});
            i = j;
        } else {
            ++i; // separators between words
        }
    }
    out.push_back({Tok::End, std::string()});
    return out;
}

using Recs = std::vector<uint32_t>;

// This and the two functions below merge in one pass and need both inputs ascending without
// duplicates. Their results have the same form, so they can be nested freely.
Recs set_and(const Recs& a, const Recs& b) {
    Recs r;
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(r));
    return r;
}
Recs set_or(const Recs& a, const Recs& b) {
    Recs r;
    std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(r));
    return r;
}
Recs set_minus(const Recs& a, const Recs& b) {
    Recs r;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(r));
    return r;
}

// Evaluates while it parses: each rule returns its matching records, not a tree. After an error
// the rules return quickly with results that mean nothing, so failed() must be checked before a
// result is used.
class Parser {
  public:
    Parser(const std::string& text, const ZvFtQueryEnv& env) : toks_(tokenize(text)), env_(env) {}

    Tok peek() const { return toks_[pos_].kind; }
    // Never moves past End, which keeps pos_ a valid index.
    void skip() {
        if (toks_[pos_].kind != Tok::End)
            ++pos_;
    }
    const std::string& error() const { return err_; }
    bool failed() const { return !err_.empty(); }
    // Fetched on the first NOT and then kept, so a text without NOT does not pay for listing the
    // whole set. If no callback is given the universe is empty, and so is every NOT.
    Recs universe() {
        if (!have_all_) {
            all_ = env_.universe ? env_.universe() : Recs();
            have_all_ = true;
        }
        return all_;
    }

    // OR binds weaker than AND because its operands are whole terms. For "a OR b c" with a = {1},
    // b = {2,3} and c = {3}, the result is {1,3}.
    Recs expr(int depth) {
        Recs r = term(depth);
        while (!failed() && peek() == Tok::Or) {
            skip();
            r = set_or(r, term(depth));
        }
        return r;
    }

  private:
    bool starts_factor() const { return peek() == Tok::Word || peek() == Tok::Not || peek() == Tok::Open; }

    Recs term(int depth) {
        Recs r = factor(depth);
        while (!failed()) {
            // AND is optional: without it the loop goes on only if the next token can begin a
            // factor. OR, ')' and End are left for the callers.
            if (peek() == Tok::And) {
                skip();
            } else if (!starts_factor()) {
                break;
            }
            Recs f = factor(depth);
            r = set_and(r, f);
        }
        return r;
    }

    // Depth rises by one for each NOT or parenthesis, the two ways the rules recurse. The limit
    // keeps a long run of "(" or NOT from exhausting the stack.
    Recs factor(int depth) {
        if (failed())
            return {};
        if (depth >= ZV_FT_MAX_DEPTH)
            return fail("nested too deeply");
        const Token& t = toks_[pos_];
        switch (t.kind) {
        case Tok::Not: {
            skip();
            Recs inner = factor(depth + 1);
            // NOT covers a single factor, so "NOT a b" means (NOT a) AND b.
            return failed() ? Recs() : set_minus(universe(), inner);
        }
        case Tok::Open: {
            skip();
            Recs inner = expr(depth + 1);
            if (failed())
                return {};
            if (peek() != Tok::Close)
                return fail("missing ')'");
            skip();
            return inner;
        }
        case Tok::Word: {
            ZvFtTerm term;
            if (!zv_ft_parse_term(t.text, term))
                return fail("invalid word \"" + t.text + "\"");
            skip();
            return env_.index ? env_.index->match(term) : Recs();
        }
        case Tok::End:
            return fail("word expected at the end");
        default:
            return fail("word expected before \"" + t.text + "\"");
        }
    }

    // Keeps the first message, the one closest to the cause, and returns an empty result so that
    // callers can return it directly.
    Recs fail(const std::string& why) {
        if (err_.empty())
            err_ = why;
        return {};
    }

    std::vector<Token> toks_;
    size_t pos_ = 0;
    const ZvFtQueryEnv& env_;
    std::string err_;
    Recs all_;
    bool have_all_ = false;
};

} // namespace

// acc is changed only after the whole text has parsed, so a malformed text leaves the earlier
// result as it was.
bool zv_ft_apply_query(const std::string& text, bool first, const ZvFtQueryEnv& env,
                       std::vector<uint32_t>& acc, std::string& err) {
    Parser p(text, env);
    Tok join = Tok::End;
    // A leading AND or OR must be taken off here because no factor can start with one. A NOT after
    // it stays, and expr reads it as part of the query.
    if (p.peek() == Tok::And || p.peek() == Tok::Or) {
        join = p.peek();
        p.skip();
    }
    Recs r = p.expr(0);
    // expr stops at a token it cannot use, such as the ')' in "a )", so anything but End here is
    // left over.
    if (!p.failed() && p.peek() != Tok::End) {
        err = "unexpected text after the query";
        return false;
    }
    if (p.failed()) {
        err = p.error();
        return false;
    }
    if (first || join == Tok::End) {
        // A text without a join word after the first is read as AND, as words side by side are.
        acc = first ? std::move(r) : set_and(acc, r);
    } else {
        // The text is evaluated as a whole before it is joined, so "OR a b" adds the records that
        // hold both words.
        acc = join == Tok::Or ? set_or(acc, r) : set_and(acc, r);
    }
    return true;
}
