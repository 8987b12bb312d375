// Trees, parser stacks and texts of the expression tests.
#include "expr/harness/tree_text.h"

#include <gtest/gtest.h>

#include "engine/trace_capture.h"
#include "engine/util/qstatus.h"
#include "expr/harness/case_file.h"
#include "expr/harness/literal.h"
#include "expr/harness/ops.h"

namespace expr_test {

// Turns postfix texts into expression trees or parser stacks, and reads values and SQL texts back
// for comparison. tree() goes through parse_postfix, while built_tree() and expect_built() hand
// the output of stack_of() to EXPR::BuildExpr. Bad input is reported through EXPECT checks that do
// not stop the function, so a caller may still receive a null tree or a short stack and should
// test for it.
ExprPtr tree(const std::string& text, const std::vector<std::string>& params) {
    std::vector<ValPtr> bound;
    std::string err;
    for (const std::string& p : params) {
        ValPtr v;
        EXPECT_TRUE(parse_literal(p, &v, &err)) << err;
        bound.push_back(std::move(v));
    }
    std::vector<std::string> tokens;
    ExprPtr root;
    std::vector<TestColumn*> columns;
    EXPECT_TRUE(tokenize(text, &tokens, &err) && parse_postfix(tokens, bound, &root, &columns, &err))
        << text << ": " << err;
    return root;
}

ExprStack stack_of(const std::string& text) {
    std::vector<std::string> tokens;
    std::string err;
    EXPECT_TRUE(tokenize(text, &tokens, &err)) << err;
    ExprStack stack;
    for (const std::string& t : tokens) {
        if (looks_like_literal(t)) {
            ValPtr v;
            EXPECT_TRUE(parse_literal(t, &v, &err)) << err;
            stack.push_back(std::move(v));
            continue;
        }
        // "LIKE:#" looks up "LIKE" with the argument "#". Without a colon the whole token is the
        // name and the argument is empty.
        size_t colon = t.find(':');
        std::string arg = colon == std::string::npos ? "" : t.substr(colon + 1);
        const OpEntry* op = find_op(t.substr(0, colon));
        // Only operators with a factory can stand in a parser stack. A token such as "cmp", whose
        // row has just a function, fails here and pushes nothing.
        EXPECT_TRUE(op != nullptr && op->make != nullptr) << t;
        if (op != nullptr && op->make != nullptr)
            stack.push_back(op->make(*op, arg));
    }
    return stack;
}

void expect_built(const std::string& stack_text, const std::string& text, const char* trace) {
    SCOPED_TRACE(stack_text);
    ExprStack stack = stack_of(stack_text);
    // Capturing starts after stack_of(), so the expected trace covers BuildExpr alone.
    engine_test::TraceCapture capture("Y3");
    ExprPtr root = EXPR::BuildExpr(stack);
    std::string lines = capture.text();
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(stack.empty());
    EXPECT_EQ(text_of(root.get()), text);
    if (trace != nullptr) {
        std::string want;
        // Each "|" starts a new headed line: "a|b" becomes "Y3: a", then "Y3: b", each ended by a
        // newline.
        for (const char* p = trace; *p != '\0'; p++)
            want += *p == '|' ? std::string("\nY3: ") : std::string(1, *p);
        EXPECT_EQ(lines, "Y3: " + want + "\n");
    }
}

ExprPtr built_tree(const std::string& text) {
    ExprStack stack = stack_of(text);
    ExprPtr root = EXPR::BuildExpr(stack);
    EXPECT_TRUE(stack.empty()) << text;
    return root;
}

std::string eval_fresh(EXPR* root) {
    root->Reset(nullptr);
    // Clears text left by an earlier failure, so that a status is not reported with a stale
    // message.
    q_info[0] = '\0';
    int rc = root->Eval();
    return rc == 0 ? canonical(root->Result()) : "status " + std::to_string(rc) + " " + q_info;
}

int dump_length(EXPR* node) {
    int measured = 0;
    node->Dump(nullptr, &measured);
    return measured;
}

std::string text_of(EXPR* node) {
    int measured = dump_length(node);
    // The filler is not zero, so the terminator check below passes only if Dump wrote the
    // terminator itself.
    std::string buf(static_cast<size_t>(measured) + 1, '\x7f');
    int written = 0;
    node->Dump(buf.data(), &written);
    EXPECT_EQ(measured, written);
    EXPECT_EQ(buf[static_cast<size_t>(written)], '\0');
    return buf.substr(0, static_cast<size_t>(written));
}

} // namespace expr_test
