// The parser's life cycle: the one instance, the reset that empties every field before a
// statement, the expression stack, and the hand-over of the statement built.
#include <cstdio>

#include "common/gdebug.h"
#include "engine/parser/parser.h"
#include "engine/util/qstatus.h"

Parser::Parser() {
    Clear();
}

Parser::~Parser() = default;

Parser& parser_instance() {
    static Parser parser;
    return parser;
}

void Parser::Clear() {
    ResetState();
    escape_char = 0;
    max_param = 0;
    // Inside out: nodes before the queries whose subquery lists keep what the nodes point at.
    expr_list.clear();
    cur_spec.reset();
    while (!save_state.empty())
        save_state.pop_back();
    while (!union_heads.empty())
        union_heads.pop_back();
    unaryOp_stack.clear();
    name_qualifier.clear();
    name_owner.clear();
    name_table.clear();
    name_column.clear();
    cast_type = cast_length = cast_scale = 0;
    limit = 0;
    stmt.reset();
    last_subquery = nullptr;
    col_ref_list.clear();
    corr_ref_list.clear();
    cur_spec = std::make_unique<QuerySpec>();
    view_def.reset();
    field_def.reset();
    set_list.clear();
    insert_spec.reset();
    spliced_views.clear();
    used_views.clear();
    pending_status_ = 0;
}

void Parser::PushExpr(ExprPtr node) {
    gdebug_printf('Y', 3, "parser.PushExpr(%s)", EXPR::ExprTypeVerbose(node.get()));
    expr_list.push_back(std::move(node));
}

int Parser::Reset() {
    Clear();
    return 0;
}

int Parser::PendingStatus() {
    return pending_status_;
}

std::unique_ptr<SQLStmt> Parser::TakeStatement() {
    return std::move(stmt);
}
