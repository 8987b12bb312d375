// The parser's clause actions: the select list, FROM with its outer-join group and derived
// tables, WHERE, GROUP BY, HAVING, ORDER BY, LIMIT, UNION segments, and the collection of INSERT
// columns and values, UPDATE SET items and CREATE VIEW names. Names are only recorded here;
// resolution binds them.
#include <cstdio>

#include "common/gdebug.h"
#include "engine/parser/parser.h"
#include "engine/util/qstatus.h"
#include "expr/expr_logical.h"

namespace {

// An outer-join refusal: traced and left for the grammar, which stops the parse with it.
int outer_join_refusal(const char* message, int line) {
    gdebug_printf('Y', 2, "%s [act:%d]", message, line);
    std::snprintf(q_info, Q_INFO_SIZE, "%s", message);
    return QERR(Q_INVREL);
}

} // namespace

// --- Select list. ---

int Parser::SetDistinct() {
    cur_spec->flags |= QuerySpec::kDistinct;
    return 0;
}

int Parser::AddStar(bool with_table) {
    auto col = std::make_unique<QueryColumn>();
    if (with_table)
        col->title = name_table;
    cur_spec->AddColumn(std::move(col));
    state_flags |= PS_STAR_ITEM;
    return 0;
}

int Parser::AddSelectColumn(const char* title) {
    auto col = std::make_unique<QueryColumn>();
    if (int rc = BuildClauseTree("AddSelectColumn", &col->expr); rc != 0)
        return rc;
    col->title = title != nullptr ? title : "";
    cur_spec->AddColumn(std::move(col));
    state_flags &= ~PS_AGGREGATE;
    return 0;
}

int Parser::SetLimit(int n) {
    limit = n;
    return 0;
}

// --- FROM. ---

int Parser::AddTable() {
    auto ref = std::make_unique<TableRef>();
    ref->qualifier = name_qualifier;
    ref->owner = name_owner;
    ref->table = name_table;
    ref->oj_dep = (state_flags & PS_CTX_JOIN) != 0 ? cur_spec->table_cnt : 0;
    cur_spec->AddTable(std::move(ref));
    return 0;
}

int Parser::SetCorrelationName(const char* name) {
    if (cur_spec->tables.empty()) {
        std::snprintf(q_info, Q_INFO_SIZE, "Parser::SetCorrelationName: no FROM entry");
        return q_status = QERR(Q_FAILED);
    }
    cur_spec->tables.back()->alias = name != nullptr ? name : "";
    return 0;
}

int Parser::AddDerivedTable() {
    if (last_subquery == nullptr) {
        std::snprintf(q_info, Q_INFO_SIZE, "Parser::AddDerivedTable: no subquery");
        return q_status = QERR(Q_FAILED);
    }
    auto ref = std::make_unique<TableRef>();
    ref->subquery = last_subquery;
    last_subquery = nullptr;
    cur_spec->AddTable(std::move(ref));
    return 0;
}

void Parser::StartOuterJoin() {
    if (!cur_spec->joins.empty() && pending_status_ == 0)
        pending_status_ = outer_join_refusal("Only single JOIN element is allowed", __LINE__);
    StartOuterJoinContext();
}

int Parser::AddJoinCondition() {
    ExprPtr on;
    if (int rc = BuildClauseTree("AddJoinCondition", &on); rc != 0)
        return rc;
    // The condition belongs to the join of the entry just named: it decides whether that
    // entry's rows join, and nothing about the entries before it.
    cur_spec->joins.push_back({cur_spec->table_cnt - 1, std::move(on)});
    return 0;
}

void Parser::EndOuterJoin() {
    if (cur_spec->joins.empty() && pending_status_ == 0)
        pending_status_ = outer_join_refusal("Missing JOIN condition", __LINE__);
    state_flags &= ~(PS_CTX_JOIN | PS_AGGREGATE);
}

// --- WHERE, GROUP BY, HAVING, ORDER BY. ---

int Parser::SetWhere() {
    if (int rc = BuildClauseTree("SetWhere", &cur_spec->where); rc != 0)
        return rc;
    state_flags &= ~(PS_CTX_WHERE | PS_AGGREGATE);
    return 0;
}

int Parser::AddGroupByNumber(int n) {
    auto item = std::make_unique<GroupItem>();
    item->col_idx = n;
    cur_spec->AddGroup(std::move(item));
    return 0;
}

int Parser::AddGroupByColumn() {
    ColumnRef ref;
    ref.name = {name_qualifier, name_owner, name_table, name_column};
    ref.kind = COLREF_GROUP;
    ref.index = cur_spec->group_cnt;
    col_ref_list.push_back(std::move(ref));
    cur_spec->AddGroup(std::make_unique<GroupItem>());
    return 0;
}

int Parser::SetHaving() {
    if (int rc = BuildClauseTree("SetHaving", &cur_spec->having); rc != 0)
        return rc;
    state_flags &= ~(PS_CTX_HAVING | PS_AGGREGATE);
    return 0;
}

namespace {

// ORDER BY belongs to the first segment of a UNION chain.
QuerySpec* order_query(QuerySpec* q) {
    return q->u_sel_up != nullptr ? q->u_sel_up : q;
}

} // namespace

int Parser::AddOrderByNumber(int n) {
    auto item = std::make_unique<OrderItem>();
    item->col_idx = n;
    order_query(cur_spec.get())->AddOrder(std::move(item));
    return 0;
}

int Parser::AddOrderByColumn() {
    QuerySpec* q = order_query(cur_spec.get());
    ColumnRef ref;
    ref.name = {name_qualifier, name_owner, name_table, name_column};
    ref.kind = COLREF_ORDER;
    ref.index = q->order_cnt;
    col_ref_list.push_back(std::move(ref));
    q->AddOrder(std::make_unique<OrderItem>());
    return 0;
}

int Parser::SetDescending() {
    QuerySpec* q = order_query(cur_spec.get());
    if (q->orders.empty()) {
        std::snprintf(q_info, Q_INFO_SIZE, "Parser::SetDescending: no ORDER BY entry");
        return q_status = QERR(Q_FAILED);
    }
    q->orders.back()->desc = 1;
    return 0;
}

// --- UNION. ---

int Parser::SelectUnion(int all) {
    gdebug_printf('Y', 2, "Parser::SelectUnion(all=%d)", all);
    bool first_segment = cur_spec->u_sel_up == nullptr;
    if (int rc = ResolveSelect(cur_spec.get(), 0); rc != 0)
        return rc;
    if (first_segment) {
        cur_spec->flags |= QuerySpec::kUnionSel;
        cur_spec->u_seg_cnt = 1;
        union_heads.push_back(std::move(cur_spec));
    }
    QuerySpec* head = union_heads.back().get();
    // Each segment keeps the kind of UNION that joined it; bit 0 of the head says the last one.
    head->u_all_f = (head->u_all_f & ~1u) | (all != 0 ? 1u : 0u);
    cur_spec = std::make_unique<QuerySpec>();
    cur_spec->u_sel_up = head;
    cur_spec->u_all_f = all != 0 ? 1u : 0u;
    cur_spec->query_up = head->query_up;
    col_ref_list.clear();
    state_flags &= ~PS_STAR_ITEM;
    return 0;
}

// --- INSERT, UPDATE and CREATE VIEW collection. ---

int Parser::SetInsertTable() {
    insert_spec = std::make_unique<InsertDef>();
    insert_spec->table = {name_qualifier, name_owner, name_table, ""};
    return 0;
}

int Parser::AddInsertColumn(const char* name) {
    if (insert_spec == nullptr) {
        std::snprintf(q_info, Q_INFO_SIZE, "Parser::AddInsertColumn: no INSERT table");
        return q_status = QERR(Q_FAILED);
    }
    insert_spec->columns.emplace_back(name != nullptr ? name : "");
    return 0;
}

int Parser::AddInsertValue() {
    if (insert_spec == nullptr) {
        std::snprintf(q_info, Q_INFO_SIZE, "Parser::AddInsertValue: no INSERT table");
        return q_status = QERR(Q_FAILED);
    }
    ExprPtr value;
    if (int rc = BuildClauseTree("AddInsertValue", &value); rc != 0)
        return rc;
    insert_spec->values.push_back(std::move(value));
    return 0;
}

int Parser::StartSetItem(const char* name) {
    set_list.push_back({name != nullptr ? name : "", cur_spec->col_cnt});
    return 0;
}

int Parser::SetViewName() {
    if (view_def == nullptr)
        view_def = std::make_shared<View>();
    view_def->qualifier = name_qualifier;
    view_def->owner = name_owner;
    view_def->name = name_table;
    return 0;
}

int Parser::AddViewColumn(const char* name) {
    if (view_def == nullptr)
        view_def = std::make_shared<View>();
    view_def->column_names.emplace_back(name != nullptr ? name : "");
    return 0;
}
