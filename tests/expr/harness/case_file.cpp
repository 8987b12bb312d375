// Reading and running the case tables.
#include "expr/harness/case_file.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <utility>

#include "engine/util/qstatus.h"
#include "expr/harness/literal.h"
#include "expr/harness/ops.h"
#include "expr/values/val_setup.h"

namespace expr_test {
namespace {

// With error set, status and info are both compared and value stays null; otherwise only value
// counts.
struct Want {
    bool error = false;
    int status = 0;
    std::string info;
    ValPtr value;
};

// One case line taken apart. Without rows the expression runs once and may use no columns; params
// hold for all rows, and wants has one entry per run. The case owns the literals, so it must
// outlive the run that loads them.
struct Case {
    std::vector<std::string> expr;
    std::vector<std::vector<ValPtr>> rows;
    std::vector<ValPtr> params;
    std::vector<Want> wants;
};

// Stops at the first bad literal with the earlier ones already in out; the caller then drops the
// case.
bool parse_literals(const std::vector<std::string>& tokens, std::vector<ValPtr>* out, std::string* err) {
    for (const std::string& t : tokens) {
        ValPtr v;
        if (!parse_literal(t, &v, err))
            return false;
        out->push_back(std::move(v));
    }
    return true;
}

// Splits tokens at "|".
std::vector<std::vector<std::string>> split_bars(const std::vector<std::string>& tokens) {
    // Starts with one part, so n bars give n + 1 parts, some perhaps empty. "1 2 | 3 4" gives two
    // rows of two values, and an empty list gives one empty part.
    std::vector<std::vector<std::string>> parts(1);
    for (const std::string& t : tokens) {
        if (t == "|")
            parts.emplace_back();
        else
            parts.back().push_back(t);
    }
    return parts;
}

bool parse_want(const std::vector<std::string>& tokens, Want* want, std::string* err) {
    if (tokens.size() == 3 && tokens[0] == "error") {
        want->error = true;
        want->status = std::stoi(tokens[1]);
        ValPtr text;
        if (!parse_literal(tokens[2], &text, err) || text->ValType() != FldType_String)
            return false;
        // Copied into a std::string, because the parsed literal is destroyed on return.
        want->info = static_cast<STRING_VAL_ENTRY*>(text.get())->Text();
        return true;
    }
    if (tokens.size() != 1) {
        *err = "a wanted result is one literal or: error STATUS 'text'";
        return false;
    }
    return parse_literal(tokens[0], &want->value, err);
}

bool parse_case(const std::vector<std::string>& tokens, Case* c, std::string* err) {
    std::vector<std::string> expr, rows, params, wants;
    // Points at the list that takes the next token. A separator only redirects it, so "@" and "?"
    // sections may come in either order.
    std::vector<std::string>* section = &expr;
    bool have_arrow = false;
    for (const std::string& t : tokens) {
        if (t == "@")
            section = &rows;
        else if (t == "?")
            section = &params;
        else if (t == "=>") {
            section = &wants;
            have_arrow = true;
        } else
            section->push_back(t);
    }
    if (!have_arrow || expr.empty()) {
        *err = "a case is: EXPR [@ ROWS] [? PARAMS] => WANT";
        return false;
    }
    c->expr = expr;
    if (!rows.empty()) {
        for (const auto& row : split_bars(rows)) {
            c->rows.emplace_back();
            if (!parse_literals(row, &c->rows.back(), err))
                return false;
        }
    }
    if (!parse_literals(params, &c->params, err))
        return false;
    for (const auto& w : split_bars(wants)) {
        c->wants.emplace_back();
        if (!parse_want(w, &c->wants.back(), err))
            return false;
    }
    // "$1 $2 add @ 1 2 | 3 4 => 3 | 7" has two rows and two wanted results. run_case indexes wants
    // by row without a check and depends on this one.
    size_t runs = c->rows.empty() ? 1 : c->rows.size();
    if (c->wants.size() != runs) {
        *err = "one wanted result per row is needed";
        return false;
    }
    return true;
}

// Evaluates the case once per row; the first difference is returned in *err.
bool run_case(Case& c, std::string* err) {
    ExprPtr root;
    std::vector<TestColumn*> columns;
    if (!parse_postfix(c.expr, c.params, &root, &columns, err))
        return false;
    // Done once, before the first row. The rows then share one tree, so a node that wrongly keeps
    // a value from an earlier row shows up as a difference in a later one.
    root->Reset(nullptr);
    size_t runs = c.rows.empty() ? 1 : c.rows.size();
    for (size_t r = 0; r < runs; r++) {
        for (TestColumn* col : columns) {
            // number counts from 1. A case without rows that uses a column ends here too.
            if (c.rows.empty() || col->number < 1 || static_cast<size_t>(col->number) > c.rows[r].size()) {
                *err = "column $" + std::to_string(col->number) + " has no value in row " +
                       std::to_string(r + 1);
                return false;
            }
            col->Load(c.rows[r][col->number - 1].get());
        }
        q_info[0] = '\0';
        int rc = root->Eval();
        const Want& want = c.wants[r];
        std::string where = runs > 1 ? " (row " + std::to_string(r + 1) + ")" : "";
        if (want.error) {
            // Status and text must both match. The value is added to the message only when Eval
            // succeeded, since otherwise there is no result to show.
            if (rc != want.status || want.info != q_info) {
                *err = "wanted error " + std::to_string(want.status) + " '" + want.info + "', got status " +
                       std::to_string(rc) + " '" + q_info + "'" +
                       (rc == 0 ? " with " + canonical(root->Result()) : "") + where;
                return false;
            }
            continue;
        }
        if (rc != 0) {
            *err = "wanted " + canonical(want.value.get()) + ", got status " + std::to_string(rc) + " '" +
                   q_info + "'" + where;
            return false;
        }
        // Both sides pass through canonical(), so texts are compared, and the message shows
        // exactly what differed.
        std::string got = canonical(root->Result());
        if (got != canonical(want.value.get())) {
            *err = "wanted " + canonical(want.value.get()) + ", got " + got + where;
            return false;
        }
    }
    return true;
}

} // namespace

// Splits at blanks and tabs, except inside quotes. The quotes stay in the token for parse_literal:
// 'it''s me'/4 is one token, suffix included. An empty line gives no tokens and succeeds.
bool tokenize(const std::string& line, std::vector<std::string>* tokens, std::string* err) {
    size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t') {
            i++;
            continue;
        }
        size_t start = i;
        if (line[i] == '\'') {
            i++;
            for (;;) {
                if (i >= line.size()) {
                    *err = "unterminated quote";
                    return false;
                }
                // A quote followed by another stands for a quote in the text, and the step below
                // skips the pair. Any other quote, including one at the end of the line, closes
                // the literal.
                if (line[i] == '\'' && (i + 1 >= line.size() || line[i + 1] != '\''))
                    break;
                i += line[i] == '\'' ? 2 : 1;
            }
            i++;
            while (i < line.size() && line[i] != ' ' && line[i] != '\t') // a suffix such as /4
                i++;
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t')
                i++;
        }
        tokens->push_back(line.substr(start, i - start));
    }
    return true;
}

// Returns true only with a single tree in *root. The entries of columns point at nodes that the
// tree owns, so they are usable only after success and while the tree lives.
bool parse_postfix(const std::vector<std::string>& tokens, const std::vector<ValPtr>& params, ExprPtr* root,
                   std::vector<TestColumn*>* columns, std::string* err) {
    // The parser's node stack, built as a statement's tree is built. A string literal's build
    // sets its declared width to its length, as for SQL text; a case's literal is the value it
    // writes, so its declared width (/N, or none) is put back afterwards.
    ExprStack stack;
    // The pointers stay good while the stack grows, because moving a ValPtr moves the ownership
    // and not the value it points to.
    std::vector<std::pair<STRING_VAL_ENTRY*, uint64_t>> widths;
    size_t depth = 0; // the operands the tree would have so far, to refuse a malformed case
    for (const std::string& t : tokens) {
        // The digit is what makes a placeholder; other tokens go on to the literal and operator
        // tests. Repeating $1 makes a second column node, and both are loaded from the same
        // number.
        if (t.size() > 1 && (t[0] == '$' || t[0] == '?') && std::isdigit(static_cast<unsigned char>(t[1]))) {
            int n = std::stoi(t.substr(1));
            depth++;
            if (t[0] == '$') {
                auto* col = new TestColumn(n);
                columns->push_back(col);
                stack.emplace_back(col);
                continue;
            }
            ValPtr p;
            SetupPARAM_VAL(&p);
            auto* param = static_cast<PARAM_VAL_ENTRY*>(p.get());
            param->SetParamNo(n);
            // A number without a matching value leaves the parameter unbound and is no error, so
            // cases can test that state.
            if (n >= 1 && static_cast<size_t>(n) <= params.size())
                params[n - 1]->AssignTo(&param->bound, FldType_Invalid);
            stack.push_back(std::move(p));
            continue;
        }
        if (looks_like_literal(t)) {
            ValPtr v;
            if (!parse_literal(t, &v, err))
                return false;
            // The width has to be saved now, since building the tree overwrites it.
            if (auto* sv = dynamic_cast<STRING_VAL_ENTRY*>(v.get()); sv != nullptr)
                widths.emplace_back(sv, sv->width);
            depth++;
            stack.push_back(std::move(v));
            continue;
        }
        // "add:string" splits into the name add and the argument string. Without a colon find
        // gives npos, and substr then takes the whole token as the name.
        size_t colon = t.find(':');
        std::string name = t.substr(0, colon);
        std::string arg = colon == std::string::npos ? "" : t.substr(colon + 1);
        const OpEntry* op = find_op(name);
        if (op == nullptr) {
            *err = "unknown token " + t;
            return false;
        }
        // The argument is passed along because some operators take their operand count from it; a
        // negative result means that it is missing.
        int arity = op_arity(*op, arg);
        if (arity < 0) {
            *err = "operator " + t + " needs the number of its list values";
            return false;
        }
        if (depth < static_cast<size_t>(arity)) {
            *err = "operator " + t + " lacks operands";
            return false;
        }
        // The operands give way to one result: "1 2 add" takes depth through 1, 2 and back to 1.
        // The test above must come first, as the unsigned subtraction would wrap.
        depth = depth - static_cast<size_t>(arity) + 1;
        stack.push_back(make_op(*op, arg));
    }
    // Refuses both an empty expression, which leaves 0, and one with operands left over: "1 2"
    // leaves 2.
    if (depth != 1) {
        *err = "the expression leaves " + std::to_string(depth) + " items, not one";
        return false;
    }
    *root = EXPR::BuildExpr(stack);
    // Only possible after the build, which sets the widths, and it relies on the literal nodes
    // still being alive in the tree.
    for (auto& [sv, width] : widths)
        sv->width = width;
    return true;
}

// Dumps twice: with a null buffer to learn the length, then into a buffer one byte larger. Both
// passes must count the same, or the measured size could not be relied on.
std::string dump_text_of(EXPR* e) {
    int n = 0;
    e->Dump(nullptr, &n);
    std::string s(static_cast<size_t>(n) + 1, '\0');
    int w = 0;
    e->Dump(s.data(), &w);
    EXPECT_EQ(n, w);
    return s.substr(0, static_cast<size_t>(w));
}

void run_case_file(const std::string& name) {
    std::string path = std::string(VREX_SOURCE_DIR) + "/tests/expr/cases/" + name;
    std::ifstream in(path);
    ASSERT_TRUE(in.is_open()) << "cannot read " << path;
    std::string line;
    int number = 0;
    int cases = 0;
    while (std::getline(in, line)) {
        // Counts comments and blank lines too, so that a failure points at the real line of the
        // case file.
        number++;
        size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#')
            continue;
        cases++;
        std::vector<std::string> tokens;
        std::string err;
        Case c;
        // The steps stop at the first that fails, and err holds its message. The failure is
        // recorded without leaving the loop, so one bad case does not hide those after it.
        if (!tokenize(line, &tokens, &err) || !parse_case(tokens, &c, &err) || !run_case(c, &err))
            ADD_FAILURE_AT(path.c_str(), number)
                << name << ":" << number << ": " << err << "\n  case: " << line;
    }
    // Without this, a file holding only comments would pass having tested nothing.
    EXPECT_GT(cases, 0) << path << " holds no case";
}

} // namespace expr_test
