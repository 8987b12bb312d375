// Passwords in the scanner's traces: OPEN DATABASE and CONNECT TO carry them in every string after
// the first, so the traces of those statements show such strings as "********".

#include <algorithm>

#include "report/parser/keywords.h"
#include "report/parser/scanner_state.h"
#include "report/parser/tokens.h"

namespace rpt::scan_detail {
namespace {

constexpr char kMask[] = "********";

int head_keyword() {
    if (g_tokens.empty())
        return 0;
    const ScanToken& head = g_tokens[0];
    if (head.type == TOK_Token)
        return head.ival;
    if (head.type == TOK_Word)
        return keyword_lookup(head.sval.c_str());
    return 0;
}

} // namespace

bool masked_string(std::size_t index) {
    int head = head_keyword();
    if ((head != T_OPEN && head != T_CONNECT) || index >= g_tokens.size() ||
        g_tokens[index].type != TOK_String)
        return false;
    return std::any_of(g_tokens.begin(), g_tokens.begin() + static_cast<std::ptrdiff_t>(index),
                       [](const ScanToken& tok) { return tok.type == TOK_String; });
}

std::string traced_token_text(std::size_t index) {
    return masked_string(index) ? std::string(kMask) : g_tokens[index].Text();
}

std::string traced_line() {
    std::string line = src_line();
    // From the back, so the offsets of earlier tokens stay right.
    for (std::size_t i = g_tokens.size(); i-- > 0;) {
        const ScanToken& tok = g_tokens[i];
        if (!masked_string(i) || tok.offset < 0 || static_cast<std::size_t>(tok.offset) > line.size())
            continue;
        std::size_t length = std::min(static_cast<std::size_t>(tok.length),
                                      line.size() - static_cast<std::size_t>(tok.offset));
        line.replace(static_cast<std::size_t>(tok.offset), length, kMask);
    }
    return line;
}

} // namespace rpt::scan_detail
