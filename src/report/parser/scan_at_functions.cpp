// The scanner's @function pass: each call replaced by its SQL template, the arguments (themselves
// expanded) put in at the template's %1 to %9.
// Threads: single-threaded, like the scanner.

#include <algorithm>
#include <cctype>
#include <vector>

#include "report/mgmt/engine_state.h"
#include "report/parser/keywords.h"
#include "report/parser/scanner.h"
#include "report/parser/scanner_state.h"
#include "report/parser/tokens.h"
#include "report/util/debug.h"

namespace rpt::scan_detail {
namespace {

// The most tokens one argument may hold, so nested calls cannot grow the statement without bound.
constexpr std::size_t kMaxArgTokens = 10000;

// One template token from its text at p; advances p.
ScanToken template_token(const char*& p) {
    ScanToken tok;
    tok.type = TOK_Token;
    if (std::isalpha(static_cast<unsigned char>(*p))) {
        const char* start = p;
        while (std::isalnum(static_cast<unsigned char>(*p)) || *p == '_')
            ++p;
        tok.sval.assign(start, static_cast<std::size_t>(p - start));
        tok.ival = keyword_lookup(tok.sval.c_str());
        if (tok.ival == T_IDENT)
            tok.type = TOK_Ident;
    } else if (std::isdigit(static_cast<unsigned char>(*p))) {
        tok.type = TOK_Int;
        while (std::isdigit(static_cast<unsigned char>(*p)))
            tok.ival = tok.ival * 10 + (*p++ - '0');
    } else {
        tok.ival = static_cast<unsigned char>(*p++);
    }
    return tok;
}

int expand_list(const std::vector<ScanToken>& in, std::vector<ScanToken>& out);

// The arguments of the call at in[at] (split at its top-level commas), i moving past the closing
// parenthesis; a call without parentheses has none. 0, or the failure of an unclosed list.
int read_call_args(const std::vector<ScanToken>& in, std::size_t at, std::size_t& i,
                   std::vector<std::vector<ScanToken>>& args) {
    ++i;
    if (i < in.size() && is_token(in[i], '(')) {
        std::vector<ScanToken> arg;
        int depth = 0;
        bool closed = false;
        bool any = false;
        for (++i; i < in.size() && !is_token(in[i], 0); ++i) {
            const ScanToken& tok = in[i];
            if (is_token(tok, ')') && depth == 0) {
                closed = true;
                break;
            }
            depth += is_token(tok, '(') ? 1 : is_token(tok, ')') ? -1 : 0;
            if (is_token(tok, ',') && depth == 0) {
                args.push_back(std::move(arg));
                arg.clear();
            } else {
                arg.push_back(tok);
            }
            any = true;
        }
        if (!closed) {
            g_current = static_cast<int>(at);
            yyerror("Bad @function arguments");
            return q_status;
        }
        if (any)
            args.push_back(std::move(arg));
        ++i;
    }
    return 0;
}

// The call at in[i] (an @function) replaced by its template; i moves past the call.
int expand_call(const std::vector<ScanToken>& in, std::size_t& i, std::vector<ScanToken>& out) {
    const char* tmpl = nullptr;
    int argc = 0;
    std::size_t at = i;
    if (atfunc_lookup(in[at].sval.c_str(), tmpl, argc) != 0) {
        g_current = static_cast<int>(at);
        yyerror("Unknown @function");
        return q_status;
    }
    std::vector<std::vector<ScanToken>> args;
    if (int rc = read_call_args(in, at, i, args))
        return rc;
    debug_print('Y', 2, "arguments = %d", static_cast<int>(args.size()));
    int used = 0;
    for (const char* p = tmpl; *p != '\0'; ++p) {
        if (*p == '%' && p[1] >= '1' && p[1] <= '0' + MAX_AT_ARGS)
            used = std::max(used, p[1] - '0');
    }
    bool too_big = false;
    for (const auto& arg : args)
        too_big = too_big || arg.size() > kMaxArgTokens;
    if (static_cast<int>(args.size()) > argc || static_cast<int>(args.size()) < used || too_big) {
        g_current = static_cast<int>(at);
        yyerror("Bad @function arguments");
        return q_status;
    }
    for (const char* p = tmpl; *p != '\0';) {
        if (*p == '%' && p[1] >= '1' && p[1] <= '9') {
            std::vector<ScanToken> expanded;
            int rc = expand_list(args[static_cast<std::size_t>(p[1] - '1')], expanded);
            if (rc != 0)
                return rc;
            out.insert(out.end(), expanded.begin(), expanded.end());
            p += 2;
        } else {
            out.push_back(template_token(p));
        }
    }
    return 0;
}

int expand_list(const std::vector<ScanToken>& in, std::vector<ScanToken>& out) {
    for (std::size_t i = 0; i < in.size();) {
        if (in[i].type == TOK_AtFN) {
            int rc = expand_call(in, i, out);
            if (rc != 0)
                return rc;
        } else {
            out.push_back(in[i++]);
        }
    }
    return 0;
}

} // namespace

int pass_at_functions() {
    std::vector<ScanToken> out;
    int rc = expand_list(g_tokens, out);
    if (rc != 0)
        return rc;
    g_tokens = std::move(out);
    rebuild_spaced();
    return 0;
}

} // namespace rpt::scan_detail
