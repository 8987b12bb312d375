/*
 * Turns a postfix text into an expression tree: each token pushes one node on a stack, and
 * EXPR::BuildExpr links the nodes once the text is used up. Computed columns go on the stack empty
 * and get their expression after the build, through a second call of occ_tree. The other two
 * functions serve finished trees: occ_text prints one, and load_columns fills its columns for a
 * row and so has to run before the tree is evaluated.
 */
#include "expr/optim/occ_tree.h"

#include <gtest/gtest.h>

#include <cctype>

#include "expr/field_value.h"
#include "expr/harness/case_file.h"
#include "expr/harness/literal.h"
#include "expr/harness/ops.h"
#include "expr/optim/occ_columns.h"
#include "expr/subquery/expr_query.h"
#include "expr/values/val_setup.h"

namespace expr_test {
namespace {

// t<occ>.<name>: the FROM entry and the column's name letter; false for other tokens.
bool column_token(const std::string& t, int* occ, char* name) {
    // One digit and one letter only, so t12.a and t1.ab are not column tokens.
    if (t.size() != 4 || t[0] != 't' || !std::isdigit(static_cast<unsigned char>(t[1])) || t[2] != '.')
        return false;
    *occ = t[1] - '0';
    *name = t[3];
    return true;
}

// The whole token becomes the column's name, which load_columns later matches. The letter's
// character code serves as field number, so t1.a and t1.b differ.
FIELD_VALUE* make_column(const std::string& token, int occ, char name) {
    FieldType type = name == 's' ? FldType_String : name == 'd' ? FldType_Date : FldType_Int;
    return occ_column(token.c_str(), type, occ, name);
}

} // namespace

ExprPtr occ_tree(const std::string& text, const std::vector<std::string>& params, QueryHooks* subquery) {
    std::vector<std::string> tokens;
    std::string err;
    if (!tokenize(text, &tokens, &err)) {
        ADD_FAILURE() << text << ": " << err;
        return nullptr;
    }
    ExprStack stack;
    std::vector<std::pair<FIELD_VALUE*, int>> computed;
    for (const std::string& t : tokens) {
        int occ = 0;
        char name = 0;
        if (column_token(t, &occ, &name) && name == 'c') {
            // Resolved to its expression once the tree is built, as the parser resolves names.
            auto* col = new FIELD_VALUE();
            computed.emplace_back(col, occ);
            stack.emplace_back(col);
        } else if (column_token(t, &occ, &name)) {
            stack.emplace_back(make_column(t, occ, name));
        } else if (t.size() > 1 && t[0] == '?') {
            ValPtr p;
            SetupPARAM_VAL(&p);
            auto* param = static_cast<PARAM_VAL_ENTRY*>(p.get());
            size_t n = std::stoul(t.substr(1));
            param->SetParamNo(static_cast<int>(n));
            // ?0 and numbers beyond the given values leave the placeholder unbound; with two
            // values, ?3 stays open.
            if (n >= 1 && n <= params.size())
                literal_value(params[n - 1])->AssignTo(&param->bound, FldType_Invalid);
            stack.push_back(std::move(p));
        } else if (t == "subq") {
            stack.push_back(std::make_unique<EXPR_QUERY>(subquery));
        } else if (looks_like_literal(t)) {
            stack.push_back(literal_value(t));
        } else {
            // Splits off an operator's argument: IN:3 looks up IN and passes "3" to its maker.
            size_t colon = t.find(':');
            const OpEntry* op = find_op(t.substr(0, colon));
            if (op == nullptr || op->make == nullptr) {
                ADD_FAILURE() << text << ": unknown token " << t;
                return nullptr;
            }
            stack.push_back(op->make(*op, colon == std::string::npos ? "" : t.substr(colon + 1)));
        }
    }
    ExprPtr root = EXPR::BuildExpr(stack);
    // t1.c gets the tree of "t1.a 1 +". That text holds no computed column, so the recursion ends
    // after one level.
    for (auto [col, occ] : computed)
        col->SetExpr(occ_tree("t" + std::to_string(occ) + ".a 1 +").release(), false);
    return root;
}

std::string occ_text(EXPR* node) {
    int measured = 0;
    // The first pass has no buffer and only measures; the second must write the same length.
    node->Dump(nullptr, &measured);
    std::string buf(static_cast<size_t>(measured) + 1, '\0');
    int written = 0;
    node->Dump(buf.data(), &written);
    EXPECT_EQ(measured, written);
    return buf.substr(0, static_cast<size_t>(written));
}

void load_columns(EXPR* root, const std::vector<std::pair<std::string, std::string>>& values) {
    std::vector<FIELD_VALUE*> cols;
    root->SetupFieldList(cols);
    for (FIELD_VALUE* col : cols) {
        const char* name = col->FldInfo().name;
        VAL_ENTRY* r = col->PrepareResult();
        // Clears the previous row's value, so a column that isn't named in values reads as NULL.
        r->SetNull();
        for (const auto& [token, literal] : values) {
            if (name != nullptr && token == name)
                VAL_ENTRY::SetResult(&col->result, col->FldInfo().type, literal_value(literal).get());
        }
        col->value_loaded = true;
    }
}

} // namespace expr_test
