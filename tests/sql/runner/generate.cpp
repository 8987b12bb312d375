// Generated data files (see generate.h).
#include "runner/generate.h"

#include <cstdlib>
#include <vector>

#include "support/sql_case_file.h"

namespace sql_runner {

namespace {

enum class Kind { Seq, Mod, Div, Const, Blank };

// One parsed column of the pattern. The defaults matter: a bare "seq" counts from 1, and a
// blank_every of 0 means no row is blanked.
struct Column {
    Kind kind = Kind::Seq;
    long number = 1;  // START of seq, N of mod and div
    std::string text; // const: the value; others: the prefix
    long blank_every = 0;
};

// Text after the digits is refused, as in "12x", and so is an empty word, which strtol alone would
// read as 0. *out is written even when the result is false.
bool positive(const std::string& word, long* out) {
    char* end = nullptr;
    *out = std::strtol(word.c_str(), &end, 10);
    return !word.empty() && *end == '\0' && *out > 0;
}

// A data file takes '|', ',' and '\' only escaped.
std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '|' || c == ',' || c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

bool parse_column(const std::string& spec, Column* c, std::string* error) {
    std::vector<std::string> w = vrex_test::split_words(spec);
    if (w.empty()) {
        *error = "empty column in pattern";
        return false;
    }
    size_t i = 1;
    if (w[0] == "const") {
        // The value is cut from the raw spec, not from the split words, so spaces inside it
        // survive; those around it are dropped. Nothing after "const" gives an empty value.
        size_t at = spec.find("const") + 5;
        size_t start = spec.find_first_not_of(' ', at);
        size_t end = spec.find_last_not_of(' ');
        c->kind = Kind::Const;
        c->text = start == std::string::npos ? "" : spec.substr(start, end + 1 - start);
        return true;
    }
    if (w[0] == "blank") {
        c->kind = Kind::Blank;
    } else if (w[0] == "seq") {
        c->kind = Kind::Seq;
        // The start is optional, so an option name in its place must not be read as a number.
        // Unlike a count, a start may be zero or negative.
        if (w.size() > 1 && w[1] != "prefix" && w[1] != "blank-every") {
            char* end = nullptr;
            c->number = std::strtol(w[1].c_str(), &end, 10);
            if (*end != '\0') {
                *error = "seq start \"" + w[1] + "\" is not a number";
                return false;
            }
            i = 2;
        }
    } else if (w[0] == "mod" || w[0] == "div") {
        c->kind = w[0] == "mod" ? Kind::Mod : Kind::Div;
        // A count of 0 has to be refused here, because value_of divides by it.
        if (w.size() < 2 || !positive(w[1], &c->number)) {
            *error = w[0] + " needs a positive count";
            return false;
        }
        i = 2;
    } else {
        *error = "unknown column kind \"" + w[0] + "\"";
        return false;
    }
    // Options come as name and value pairs, with i on the name; a repeated option keeps its last
    // value.
    for (; i < w.size(); i += 2) {
        if (i + 1 >= w.size()) {
            *error = "\"" + w[i] + "\" needs a value";
            return false;
        }
        if (w[i] == "prefix") {
            c->text = w[i + 1];
        } else if (w[i] == "blank-every") {
            if (!positive(w[i + 1], &c->blank_every)) {
                *error = "blank-every needs a positive count";
                return false;
            }
        } else {
            *error = "unknown column option \"" + w[i] + "\"";
            return false;
        }
    }
    return true;
}

// The value of column c on row r (counting from 1).
std::string value_of(const Column& c, long r) {
    if (c.kind == Kind::Const)
        return escaped(c.text);
    // A blanked row loses its prefix too, but the count goes on: seq with blank-every 3 gives 1,
    // 2, empty, 4. The test for > 0 must come first, or r % 0 would be evaluated.
    if (c.kind == Kind::Blank || (c.blank_every > 0 && r % c.blank_every == 0))
        return "";
    // Over rows 1 to 6, mod 3 gives 1, 2, 3, 1, 2, 3 and div 3 gives 1, 1, 1, 2, 2, 2; seq 10
    // starts 10, 11, 12.
    long n = c.kind == Kind::Seq   ? c.number + r - 1
             : c.kind == Kind::Mod ? (r - 1) % c.number + 1
                                   : (r - 1) / c.number + 1;
    return escaped(c.text) + std::to_string(n);
}

} // namespace

bool generate_rows(long rows, const std::string& pattern, std::string* text, std::string* error) {
    std::vector<Column> columns;
    for (const std::string& spec : vrex_test::split_values(pattern)) {
        Column c;
        if (!parse_column(spec, &c, error))
            return false;
        columns.push_back(c);
    }
    text->clear();
    for (long r = 1; r <= rows; ++r) {
        for (size_t i = 0; i < columns.size(); ++i) {
            if (i > 0)
                *text += '|';
            *text += value_of(columns[i], r);
        }
        *text += '\n';
    }
    return true;
}

} // namespace sql_runner
