// The parser's life cycle, its expression stack and the actions whose part of the statement is
// assembled by the statement and clause builders: until those exist here, such an action ends
// the parse with Q_SORRY, so no half-built statement ever reaches the caller.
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
    pending_status_ = 0;
}

void Parser::PushExpr(ExprPtr node) {
    gdebug_printf('Y', 3, "parser.PushExpr(%s)", EXPR::ExprTypeVerbose(node.get()));
    expr_list.push_back(std::move(node));
}

int Parser::NotBuilt(const char* action) {
    std::snprintf(q_info, Q_INFO_SIZE, "Parser::%s not implemented", action);
    return q_status = QERR(Q_SORRY);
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

// clang-format off
int Parser::Field() { return NotBuilt("Field"); }
int Parser::SetFieldColumn() { return NotBuilt("SetFieldColumn"); }
int Parser::SetFieldAlias(const char*) { return NotBuilt("SetFieldAlias"); }
int Parser::SetFieldLength(int) { return NotBuilt("SetFieldLength"); }
int Parser::SetFieldPrecision(int, int) { return NotBuilt("SetFieldPrecision"); }
int Parser::SetDateFormat(const char*, int) { return NotBuilt("SetDateFormat"); }
int Parser::SetTimeFormat(const char*) { return NotBuilt("SetTimeFormat"); }
int Parser::SetFieldType(int) { return NotBuilt("SetFieldType"); }
int Parser::SetFieldHeading(const char*) { return NotBuilt("SetFieldHeading"); }
// clang-format on
