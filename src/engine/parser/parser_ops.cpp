// The parser's operator and predicate actions: arithmetic, signs, comparisons, AND/OR/XOR and
// NOT, BETWEEN, LIKE with its escape character, IS NULL, IN lists, the comparisons with a
// subquery (IN, ANY, ALL, EXISTS, a scalar subquery) and full-text MATCHES. Operands are already
// on the expression stack; each action pushes its operator after them.
#include <cstdio>
#include <cstring>

#include "common/gdebug.h"
#include "engine/parser/parser.h"
#include "engine/parser/sql_grammar.h"
#include "engine/util/qstatus.h"
#include "expr/expr_arith.h"
#include "expr/expr_logical.h"
#include "expr/fts/expr_fts.h"
#include "expr/predicates/between_in.h"
#include "expr/predicates/compare.h"
#include "expr/predicates/isnull.h"
#include "expr/predicates/like.h"
#include "expr/subquery/expr_query.h"
#include "expr/values/val_setup.h"

namespace {

// An operator code the grammar never passes: a broken grammar, refused rather than guessed.
int bad_operator(const char* action, int op) {
    std::snprintf(q_info, Q_INFO_SIZE, "%s: unknown operator %d", action, op);
    return q_status = QERR(Q_FAILED);
}

// The comparison kind of a subquery comparison (1 '<' .. 6 '>'), 0 for another token.
int set_comparison_kind(int op) {
    // This numbering is separate from the Expr_REL codes and follows another order than the table
    // in AddComparisonOperator, so the two cannot be exchanged.
    switch (op) {
    case TOK_LT:
        return 1;
    case TOK_LE:
        return 2;
    case TOK_EQ:
        return 3;
    case TOK_NE:
        return 4;
    case TOK_GE:
        return 5;
    case TOK_GT:
        return 6;
    default:
        return 0;
    }
}

} // namespace

// The operators arrive as plain characters, and '&' builds concatenation. As with the other
// pushes, the status returned may be PushExpr's refusal of a statement with too many nodes.
int Parser::AddBinaryOperator(int op) {
    ExprPtr node;
    switch (op) {
    case '+':
        node = std::make_unique<EXPR_BINARY_ADD>();
        break;
    case '-':
        node = std::make_unique<EXPR_BINARY_SUB>();
        break;
    case '*':
        node = std::make_unique<EXPR_BINARY_MUL>();
        break;
    case '/':
        node = std::make_unique<EXPR_BINARY_DIV>();
        break;
    case '&':
        node = std::make_unique<EXPR_BINARY_CAT>();
        break;
    default:
        return bad_operator("AddBinaryOperator", op);
    }
    return PushExpr(std::move(node));
}

// A plus is pushed too, as 0, so that each ApplyUnarySign pops exactly the sign that belongs to
// its operand. A stack is needed because signs nest: for -(+a) it holds 1, 0, and the inner 0 is
// popped first.
int Parser::SetUnaryMinusFlag(int minus) {
    gdebug_printf('Y', 2, "Parser::SetUnaryMinusFlag: %d", minus);
    unaryOp_stack.push_back(minus != 0 ? 1 : 0);
    return 0;
}

// Runs once the operand is on the expression stack, since the negation must follow it there. A
// plus is consumed without adding a node.
int Parser::ApplyUnarySign() {
    if (unaryOp_stack.empty()) {
        // Only a broken grammar applies a sign it never read.
        std::snprintf(q_info, Q_INFO_SIZE, "ApplyUnarySign: no sign pending");
        return q_status = QERR(Q_FAILED);
    }
    int minus = unaryOp_stack.back();
    unaryOp_stack.pop_back();
    return minus != 0 ? PushExpr(std::make_unique<EXPR_UNARY_NEG>()) : 0;
}

int Parser::AddComparisonOperator(int op) {
    // Indexed by distance from TOK_LT, so the order must match the grammar's consecutive tokens:
    // the token three past TOK_LT takes Expr_REL_GE. The range check below keeps the index within
    // 0 to 5.
    static constexpr uint16_t codes[] = {Expr_REL_LT, Expr_REL_GT, Expr_REL_LE,
                                         Expr_REL_GE, Expr_REL_EQ, Expr_REL_NE};
    if (op < TOK_LT || op > TOK_NE)
        return bad_operator("AddComparisonOperator", op);
    ExprPtr node = new_rel_node(codes[op - TOK_LT]);
    if (node == nullptr)
        return q_status = QERR(Q_NOMEMORY);
    return PushExpr(std::move(node));
}

int Parser::AddLogicalOperator(int op) {
    switch (op) {
    case TOK_AND:
        return PushExpr(std::make_unique<EXPR_COND_AND>());
    case TOK_OR:
        return PushExpr(std::make_unique<EXPR_COND_OR>());
    case TOK_XOR:
        return PushExpr(std::make_unique<EXPR_COND_XOR>());
    default:
        return bad_operator("AddLogicalOperator", op);
    }
}

// Negates a whole condition with a node of its own, unlike SetNotFlag, whose NOT is absorbed into
// the predicate that follows.
int Parser::AddNot() {
    return PushExpr(std::make_unique<EXPR_UNARY_NOT>());
}

int Parser::SetNotFlag() {
    state_flags |= PS_NOT_PENDING;
    return 0;
}

// Reads and clears the flag in one step, so a NOT applies to one predicate and cannot leak into
// the next.
bool Parser::TakeNotFlag() {
    bool pending = (state_flags & PS_NOT_PENDING) != 0;
    state_flags &= ~PS_NOT_PENDING;
    return pending;
}

int Parser::AddBetween() {
    return PushExpr(std::make_unique<EXPR_REL_BETWEEN>(TakeNotFlag()));
}

int Parser::AddIsNull() {
    return PushExpr(std::make_unique<EXPR_UNARY_ISNULL>(TakeNotFlag()));
}

// Accepts exactly one byte; an empty text or a multi-byte character is refused. The message is
// emptied so that an older one is not reported with this status.
int Parser::SetEscape(const char* text) {
    if (text == nullptr || std::strlen(text) != 1) {
        q_info[0] = '\0';
        return q_status = QERR(Q_INVVAL);
    }
    // Going through unsigned char keeps bytes above 127 from turning negative. The value cannot be
    // 0, which AddLike reads as no escape given.
    escape_char = static_cast<unsigned char>(text[0]);
    return 0;
}

int Parser::AddLike() {
    // Backslash is the default. The stored character is cleared afterwards, so an ESCAPE serves a
    // single LIKE and the next one starts from the default again.
    char escape = escape_char != 0 ? static_cast<char>(escape_char) : '\\';
    escape_char = 0;
    return PushExpr(std::make_unique<EXPR_REL_LIKE>(TakeNotFlag(), escape));
}

// Hands over the subquery closed last, provided it has one column; *out is written only on
// success.
int Parser::TakeSingleColumnSubquery(QuerySpec** out) {
    QuerySpec* q = last_subquery;
    if (q == nullptr) {
        // Only a broken grammar closes no subquery before these actions.
        std::snprintf(q_info, Q_INFO_SIZE, "no subquery to take");
        return q_status = QERR(Q_FAILED);
    }
    // Cleared before the column check, so even a refused subquery cannot be picked up by a later
    // action.
    last_subquery = nullptr;
    if (q->col_cnt != 1) {
        gdebug_printf('Y', 2, "Subquery must return single column (%d) [act:%d]", q->col_cnt, __LINE__);
        std::snprintf(q_info, Q_INFO_SIZE, "Subquery must return single column");
        return q_status = QERR(Q_INVSTMT);
    }
    *out = q;
    return 0;
}

int Parser::AddSetComparison(int op, int quantifier) {
    // Taken before the two forms part, so the flag is consumed whichever is built, and also when
    // the operator is refused.
    bool not_flag = TakeNotFlag();
    // A nonzero count means a list of values: the node is told how many there are, and op and
    // quantifier are not looked at.
    if (arg_count != 0) {
        return PushExpr(std::make_unique<EXPR_REL_IN>(arg_count, not_flag));
    }
    int kind = set_comparison_kind(op);
    // The message names the operator if that is the unknown one, otherwise the quantifier.
    if (kind == 0 || (quantifier != TOK_ALL && quantifier != TOK_ANY))
        return bad_operator("AddSetComparison", kind == 0 ? op : quantifier);
    QuerySpec* q = nullptr;
    if (int rc = TakeSingleColumnSubquery(&q); rc != 0)
        return rc;
    auto node = std::make_unique<EXPR_QUERY_SET>(q);
    // For example, > ALL gives cmp_type 6 with all_flag true, and < ANY gives 1 with all_flag
    // false.
    node->not_flag = not_flag;
    node->cmp_type = kind;
    node->all_flag = quantifier == TOK_ALL;
    return PushExpr(std::move(node));
}

// The one-column rule applies here as well. No NOT flag is taken, so a negation has to come from a
// node of its own through AddNot.
int Parser::AddExists() {
    QuerySpec* q = nullptr;
    if (int rc = TakeSingleColumnSubquery(&q); rc != 0)
        return rc;
    return PushExpr(std::make_unique<EXPR_QUERY_EXISTS>(q));
}

int Parser::AddSubqueryValue() {
    QuerySpec* q = nullptr;
    if (int rc = TakeSingleColumnSubquery(&q); rc != 0)
        return rc;
    return PushExpr(std::make_unique<EXPR_QUERY>(q));
}

namespace {

// The full-text condition on the column named last, searching for argument.
std::unique_ptr<EXPR_FTS> fts_node(const Parser& p, ValPtr argument) {
    // The column is read from the parser's name fields, not from the expression stack, so the node
    // must be built before another name is recorded. Empty parts are left unset.
    auto node = std::make_unique<EXPR_FTS>();
    if (!p.name_owner.empty())
        node->SetOwner(p.name_owner.c_str());
    if (!p.name_table.empty())
        node->SetTable(p.name_table.c_str());
    if (!p.name_column.empty())
        node->SetName(p.name_column.c_str());
    node->SetArgument(std::move(argument));
    return node;
}

} // namespace

// The search text becomes a string value held by the node. If that value cannot be set up, its
// status is returned and nothing is pushed.
int Parser::AddFtsMatches(const char* text) {
    gdebug_printf('Y', 3, "parser.AddFtsMatches(%s)", text != nullptr ? text : "");
    ValPtr argument;
    if (int rc = SetupSTRING_VAL(&argument, text); rc != 0)
        return q_status = rc;
    return PushExpr(fts_node(*this, std::move(argument)));
}

// Same condition with parameter n as the argument, in place of a text known while parsing.
int Parser::AddFtsMatchesParam(int n) {
    gdebug_printf('Y', 3, "parser.AddFtsMatchesParam(%d)", n);
    ValPtr param = NewParam(n);
    if (param == nullptr)
        return q_status = QERR(Q_NOMEMORY);
    return PushExpr(fts_node(*this, std::move(param)));
}
