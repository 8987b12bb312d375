// The parser's life cycle: the one instance, the reset that empties every field before a
// statement, the expression stack, and the hand-over of the statement built.
#include <cstdio>

#include "common/gdebug.h"
#include "engine/parser/parser.h"
#include "engine/parser/statement_limits.h"
#include "engine/util/qstatus.h"
#include "expr/expr_size.h"
#include "expr/field_value.h"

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
    node_count_ = 0;
    depth_ = ExprDepth{};
    derived_read_.clear();
}

int Parser::PushExpr(ExprPtr node) {
    gdebug_printf('Y', 3, "parser.PushExpr(%s)", EXPR::ExprTypeVerbose(node.get()));
    expr_list.push_back(std::move(node));
    ++node_count_;
    return CheckNodes();
}

int Parser::CheckNodes() {
    if (node_count_ <= SQL_MAX_NODES)
        return 0;
    std::snprintf(q_info, Q_INFO_SIZE, "Statement has more than %d expression nodes", SQL_MAX_NODES);
    return q_status = QERR(Q_INVSTMT);
}

int Parser::TakeViewTree(const ExprSize& size, int level) {
    // The sizes saturate far below what the sum can hold.
    node_count_ += size.nodes;
    if (int rc = CheckNodes(); rc != 0)
        return rc;
    if (level + size.depth > depth_.own)
        depth_.own = level + size.depth;
    return CheckDepth();
}

int Parser::ReadDerivedColumn(const TableRef& t, int n, FIELD_VALUE* fv) {
    const QueryColumn& c = *t.subquery->columns.at(static_cast<size_t>(n));
    // Each reader after a column's first counts the column's tree, as a copy of a view column
    // does: the bound on nesting stays where statements have met it.
    if (!derived_read_.insert(c.expr.get()).second) {
        node_count_ += expr_copy_size(c.expr.get()).nodes;
        if (int rc = CheckNodes(); rc != 0)
            return rc;
    }
    // The field number is the column's: the entry's columns are told apart as a table's fields.
    fv->ReadFrom(c.expr.get(), FieldHdl{-1, -1, n, -1}, IdxHdl{t.from_idx});
    return 0;
}

void Parser::MeasureView(View* view) {
    const QuerySpec& q = *view->select;
    view->column_sizes.clear();
    for (const auto& c : q.columns)
        view->column_sizes.push_back(expr_copy_size(c->expr.get()));
    view->where_size = expr_copy_size(q.where.get());
    view->join_sizes.clear();
    for (const JoinOn& on : q.joins)
        view->join_sizes.push_back(expr_copy_size(on.cond.get()));
    view->subquery_depth = depth_.sub;
}

int Parser::CheckDepth() {
    if (depth_.Total() <= SQL_MAX_DEPTH)
        return 0;
    std::snprintf(q_info, Q_INFO_SIZE, "Expressions nested more than %d deep", SQL_MAX_DEPTH);
    return q_status = QERR(Q_INVSTMT);
}

int Parser::BuildClauseTree(const char* action, ExprPtr* out) {
    int depth = 0;
    *out = EXPR::BuildExpr(expr_list, SQL_MAX_DEPTH - depth_.sub, &depth);
    if (depth > depth_.own)
        depth_.own = depth;
    if (int rc = CheckDepth(); rc != 0)
        return rc;
    if (*out == nullptr) {
        // A stack that builds nothing is a broken grammar order.
        std::snprintf(q_info, Q_INFO_SIZE, "Parser::%s: no expression", action);
        return q_status = QERR(Q_FAILED);
    }
    return 0;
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
