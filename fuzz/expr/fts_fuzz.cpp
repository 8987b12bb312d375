// Fuzz entry of EXPR_FTS::BuildCondText over arbitrary argument bytes.
#include "fuzz/expr/fts_fuzz.h"

#include <cstring>
#include <string>

#include "engine/util/qstatus.h"
#include "expr/fts/expr_fts.h"
#include "expr/values/val_setup.h"
#include "fuzz/fuzz_check.h"

namespace {

// The depth of the parentheses after each character of text, starting at start.
std::string::size_type first_return_to(const std::string& text, long start, long level) {
    long depth = start;
    for (std::string::size_type i = 0; i < text.size(); i++) {
        depth += text[i] == '(' ? 1 : (text[i] == ')' ? -1 : 0);
        if (depth == level)
            return i;
    }
    return std::string::npos;
}

} // namespace

int fuzz_fts_argument(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    static const uint32_t joins[] = {Expr_NONE, Expr_COND_AND, Expr_COND_OR};
    static const char* const prefixes[] = {"", "NOT ", "AND ", "AND NOT ", "OR ", "OR NOT "};
    const unsigned choice = data[0] % 6;
    std::string argument(reinterpret_cast<const char*>(data + 1), size - 1);
    argument = argument.substr(0, argument.find('\0'));

    ValPtr value;
    FUZZ_CHECK(SetupSTRING_VAL(&value, argument.c_str()) == 0);
    EXPR_FTS node;
    node.SetArgument(std::move(value));
    node.condition = joins[choice / 2];
    node.negated = choice % 2 == 1;
    q_info[0] = '\0';
    const char* built = node.BuildCondText();

    // Balanced: the depth never goes below 0 (never returns to -1) and ends at 0.
    long final_depth = 0;
    for (char c : argument)
        final_depth += c == '(' ? 1 : (c == ')' ? -1 : 0);
    const bool balanced = first_return_to(argument, 0, -1) == std::string::npos && final_depth == 0;
    if (!balanced) {
        FUZZ_CHECK(built == nullptr);
        FUZZ_CHECK(std::strcmp(q_info, "MATCHES argument has unbalanced parentheses") == 0);
        return 0;
    }
    FUZZ_CHECK(built != nullptr);
    const std::string want = std::string(prefixes[choice]) + "(" + argument + ")";
    FUZZ_CHECK(want == built);
    // The parenthesis opened around the argument closes only at the very end.
    const std::string inner = std::string(built).substr(std::strlen(prefixes[choice]));
    FUZZ_CHECK(first_return_to(inner, 0, 0) == inner.size() - 1);
    return 0;
}
