// Two-sided statement text (see text.h).
#include "random/text.h"

#include <cstdlib>

namespace sql_random {

// The sides are joined separately and never mixed. Marks are plain text here, so they pass through
// unchanged and keep their literal's index.
Sql operator+(const Sql& a, const Sql& b) {
    return {a.engine + b.engine, a.oracle + b.oracle};
}

Sql operator+(const Sql& a, const std::string& both) {
    return {a.engine + both, a.oracle + both};
}

Sql operator+(const std::string& both, const Sql& a) {
    return {both + a.engine, both + a.oracle};
}

Sql same(const std::string& both) {
    return {both, both};
}

// No parts give two empty sides, and one part comes back without a separator.
Sql join(const std::vector<Sql>& parts, const std::string& separator) {
    Sql out;
    for (size_t i = 0; i < parts.size(); ++i)
        out = i == 0 ? parts[i] : out + separator + parts[i];
    return out;
}

namespace {

// Calls emit(text before, index) for each mark and emit(rest, -1) at the end.
template <typename Emit> void walk(const std::string& text, Emit emit) {
    // With [3] for the mark of literal 3, "qty > [3] AND x" gives emit("qty > ", 3) and then
    // emit(" AND x", -1). The last call comes even when the rest is empty.
    size_t at = 0;
    while (true) {
        size_t open = text.find('\x01', at);
        if (open == std::string::npos) {
            emit(text.substr(at), -1);
            return;
        }
        // Every opening byte needs a closing one after it, since the search goes on right behind
        // that. atoi stops at the closing byte by itself.
        size_t close = text.find('\x02', open);
        emit(text.substr(at, open - at), std::atoi(text.c_str() + open + 1));
        at = close + 1;
    }
}

} // namespace

// *types and *values are appended to, not cleared. A literal that stands twice in the text gives
// two question marks, two letters and two values, so the three stay in step.
std::string render_engine(const std::string& text, const std::vector<Literal>& literals,
                          const std::vector<LiteralUse>& uses, std::string* types,
                          std::vector<std::string>* values) {
    std::string out;
    walk(text, [&](const std::string& before, int i) {
        out += before;
        if (i < 0)
            return;
        LiteralUse use = static_cast<size_t>(i) < uses.size() ? uses[i] : LiteralUse{};
        if (use.kind == LiteralUse::Inline) {
            out += literals[i].engine;
            return;
        }
        out += "?";
        *types += use.letter;
        // A NULL still needs its letter, since the parameter is typed even without a value.
        values->push_back(use.kind == LiteralUse::NullParam ? "NULL" : use.value);
    });
    return out;
}

std::string render_oracle(const std::string& text, const std::vector<Literal>& literals,
                          const std::vector<LiteralUse>& uses) {
    std::string out;
    walk(text, [&](const std::string& before, int i) {
        out += before;
        if (i < 0)
            return;
        // A literal the engine gets as a parameter is written inline here, as it is the same
        // value; only a NULL changes the oracle's text.
        bool null = static_cast<size_t>(i) < uses.size() && uses[i].kind == LiteralUse::NullParam;
        out += null ? literals[i].oracle_null : literals[i].oracle;
    });
    return out;
}

// An index is listed once for each place where its literal stands, so it can repeat.
std::vector<int> literals_in(const std::string& text) {
    std::vector<int> out;
    walk(text, [&](const std::string&, int i) {
        if (i >= 0)
            out.push_back(i);
    });
    return out;
}

} // namespace sql_random
