// Test names from parameter descriptions (see param_name.h).
#include "support/param_name.h"

#include <cctype>

namespace vrex_test {

// Turns free text into a test name in one pass, so that "a = 1" becomes "a_1".
std::string test_name_chars(std::string_view text) {
    constexpr std::size_t kMaxChars = 48;
    std::string out;
    bool gap = false;
    for (char ch : text) {
        if (std::isalnum(static_cast<unsigned char>(ch)) == 0) {
            gap = true;
            continue;
        }
        // A gap is written only once a kept character follows, which drops leading and trailing
        // runs.
        if (gap && !out.empty())
            out += '_';
        gap = false;
        out += ch;
    }
    // Texts that differ only after this limit get the same name.
    if (out.size() > kMaxChars)
        out.resize(kMaxChars);
    return out.empty() ? "empty" : out;
}

} // namespace vrex_test
