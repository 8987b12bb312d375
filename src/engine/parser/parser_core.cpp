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

int Parser::Sorry(const char* message) {
    std::snprintf(q_info, Q_INFO_SIZE, "%s", message);
    return q_status = QERR(Q_SORRY);
}

int Parser::PendingStatus() {
    return pending_status_;
}

std::unique_ptr<SQLStmt> Parser::TakeStatement() {
    return std::move(stmt);
}

void Parser::StartOuterJoin() {
    StartOuterJoinContext();
    if (pending_status_ == 0)
        pending_status_ = NotBuilt("StartOuterJoin");
}

void Parser::EndOuterJoin() {
    EndOuterJoinContext();
    if (pending_status_ == 0)
        pending_status_ = NotBuilt("EndOuterJoin");
}

// clang-format off
int Parser::Select() { return NotBuilt("Select"); }
int Parser::Delete() { return NotBuilt("Delete"); }
int Parser::Insert() { return NotBuilt("Insert"); }
int Parser::Update() { return NotBuilt("Update"); }
int Parser::CreateView() { return NotBuilt("CreateView"); }
int Parser::DropView() { return NotBuilt("DropView"); }
int Parser::Field() { return NotBuilt("Field"); }
int Parser::BeginWork() { return NotBuilt("BeginWork"); }
int Parser::CommitWork() { return NotBuilt("CommitWork"); }
int Parser::RollbackWork() { return NotBuilt("RollbackWork"); }
int Parser::SetDistinct() { return NotBuilt("SetDistinct"); }
int Parser::AddStar(bool) { return NotBuilt("AddStar"); }
int Parser::AddSelectColumn(const char*) { return NotBuilt("AddSelectColumn"); }
int Parser::SelectUnion(int) { return NotBuilt("SelectUnion"); }
int Parser::SetLimit(int) { return NotBuilt("SetLimit"); }
int Parser::AddTable() { return NotBuilt("AddTable"); }
int Parser::SetCorrelationName(const char*) { return NotBuilt("SetCorrelationName"); }
int Parser::AddDerivedTable() { return NotBuilt("AddDerivedTable"); }
int Parser::AddJoinCondition() { return NotBuilt("AddJoinCondition"); }
int Parser::SetWhere() { return NotBuilt("SetWhere"); }
int Parser::AddGroupByNumber(int) { return NotBuilt("AddGroupByNumber"); }
int Parser::AddGroupByColumn() { return NotBuilt("AddGroupByColumn"); }
int Parser::SetHaving() { return NotBuilt("SetHaving"); }
int Parser::AddOrderByNumber(int) { return NotBuilt("AddOrderByNumber"); }
int Parser::AddOrderByColumn() { return NotBuilt("AddOrderByColumn"); }
int Parser::SetDescending() { return NotBuilt("SetDescending"); }
int Parser::SetInsertTable() { return NotBuilt("SetInsertTable"); }
int Parser::AddInsertColumn(const char*) { return NotBuilt("AddInsertColumn"); }
int Parser::AddInsertValue() { return NotBuilt("AddInsertValue"); }
int Parser::StartSetItem(const char*) { return NotBuilt("StartSetItem"); }
int Parser::SetViewName() { return NotBuilt("SetViewName"); }
int Parser::AddViewColumn(const char*) { return NotBuilt("AddViewColumn"); }
int Parser::SetFieldColumn() { return NotBuilt("SetFieldColumn"); }
int Parser::SetFieldAlias(const char*) { return NotBuilt("SetFieldAlias"); }
int Parser::SetFieldLength(int) { return NotBuilt("SetFieldLength"); }
int Parser::SetFieldPrecision(int, int) { return NotBuilt("SetFieldPrecision"); }
int Parser::SetDateFormat(const char*, int) { return NotBuilt("SetDateFormat"); }
int Parser::SetTimeFormat(const char*) { return NotBuilt("SetTimeFormat"); }
int Parser::SetFieldType(int) { return NotBuilt("SetFieldType"); }
int Parser::SetFieldHeading(const char*) { return NotBuilt("SetFieldHeading"); }
// clang-format on
