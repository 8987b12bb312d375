// A generated statement's text in two dialects at once: the engine's SQL and the oracle's (SQLite),
// with its literals kept apart as numbered marks, so that one statement can be written with the
// literals inline, with some of them as parameters, or with one of them NULL.
//
// Threads: plain values; one generator per thread.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace sql_random {

// One literal of a statement: how each side writes it, how it may be bound as a parameter
// (each form binds the same value: a type letter of the case files and a written value), which
// letters may bind it as NULL, and what the oracle writes when it is NULL.
struct Literal {
    std::string engine;
    std::string oracle;
    std::vector<std::pair<char, std::string>> binds; // empty: never a parameter
    std::string null_letters;                        // letters a NULL of it may be bound as
    std::string clash_letters; // of those, the ones the type rules refuse against its partner
    std::string oracle_null = "NULL";
    char kind = 0;           // what it stands beside: 'N' a number, 'T' a string, 'D' a date
    bool arithmetic = false; // an operand of arithmetic, whose type the result's may follow
};

// A piece of text on both sides. Literals stand in it as "\x01N\x02" (N their index).
struct Sql {
    std::string engine;
    std::string oracle;
};

Sql operator+(const Sql& a, const Sql& b);
Sql operator+(const Sql& a, const std::string& both);
Sql operator+(const std::string& both, const Sql& a);
Sql same(const std::string& both);
// Both sides joined with a separator.
Sql join(const std::vector<Sql>& parts, const std::string& separator);

// How one rendering treats literal i: inline, as a parameter (its bind form), or as NULL.
struct LiteralUse {
    enum Kind { Inline, Param, NullParam } kind = Inline;
    char letter = 0;
    std::string value;
};

// The engine's text with uses[i] applied to literal i (literals beyond uses stay inline), the
// parameters in the order of their marks appended to *types and *values.
std::string render_engine(const std::string& text, const std::vector<Literal>& literals,
                          const std::vector<LiteralUse>& uses, std::string* types,
                          std::vector<std::string>* values);
// The oracle's text: NullParam uses write the literal's NULL form.
std::string render_oracle(const std::string& text, const std::vector<Literal>& literals,
                          const std::vector<LiteralUse>& uses);
// The indexes of the literals that stand in a text, in order.
std::vector<int> literals_in(const std::string& text);

} // namespace sql_random
