// The optimiser's full-text step, as the tests drive it: walk the WHERE tree with a fresh
// set-up state, then ask every listed MATCHES condition for its search text in list order.
//
// Threads: test-only, one thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "expr/expr_logical.h"
#include "expr/fts/expr_fts.h"
#include "expr/fts_setup.h"
#include "expr/values/val_setup.h"

namespace expr_test {

struct FtsStep {
    bool served = false;            // the walk answered true
    int32_t context = 0;            // the state's context after the walk
    bool text_refused = false;      // a condition gave no text (the caller reports Q_INVEXPR)
    std::vector<std::string> texts; // the texts in list order, up to a refused one
};

// A WHERE tree from postfix tokens: 'word' a MATCHES condition with that argument (no quotes
// inside), AND, OR and NOT the logical operators, anything else an Int literal.
inline ExprPtr fts_tree(const std::vector<std::string>& tokens) {
    ExprStack stack;
    for (const std::string& t : tokens) {
        if (t == "AND") {
            stack.push_back(std::make_unique<EXPR_COND_AND>());
        } else if (t == "OR") {
            stack.push_back(std::make_unique<EXPR_COND_OR>());
        } else if (t == "NOT") {
            stack.push_back(std::make_unique<EXPR_UNARY_NOT>());
        } else if (t.size() >= 2 && t.front() == '\'' && t.back() == '\'') {
            ValPtr text;
            SetupSTRING_VAL(&text, t.substr(1, t.size() - 2).c_str());
            auto node = std::make_unique<EXPR_FTS>();
            node->SetArgument(std::move(text));
            stack.push_back(std::move(node));
        } else {
            ValPtr number;
            SetupINT_VAL(&number, std::stoi(t));
            stack.push_back(std::move(number));
        }
    }
    return EXPR::BuildExpr(stack);
}

inline FtsStep fts_step(EXPR* where) {
    FtsStep step;
    FtsList list;
    FtsSetupState state;
    step.served = where->SetupFtsList(list, &state);
    step.context = state.context;
    if (!step.served)
        return step;
    for (FtsCondition* c : list) {
        const char* text = static_cast<EXPR_FTS*>(c)->BuildCondText();
        if (text == nullptr) {
            step.text_refused = true;
            break;
        }
        step.texts.push_back(text);
    }
    return step;
}

} // namespace expr_test
