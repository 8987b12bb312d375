// The parser's statement actions: each finishes the queries the clause actions collected, checks
// the statement's shape and leaves the statement object for the parse entry point.
#include <cstdio>

#include "common/gdebug.h"
#include "engine/parser/parser.h"
#include "engine/stmt/define_stmts.h"
#include "engine/stmt/select_stmt.h"
#include "engine/stmt/work_stmts.h"
#include "engine/util/qstatus.h"

std::unique_ptr<QuerySpec> Parser::TakeQuery() {
    if (cur_spec != nullptr)
        return std::move(cur_spec);
    std::unique_ptr<QuerySpec> head = std::move(union_heads.back());
    union_heads.pop_back();
    return head;
}

int Parser::FinishSelect(std::unique_ptr<QuerySpec>* slot, int star_mode) {
    slot->reset();
    if (int rc = ResolveSelect(cur_spec.get(), star_mode); rc != 0)
        return rc;
    *slot = TakeQuery();
    if (int rc = ResolveCorrList(); rc != 0)
        return rc;
    return FinishQuery(slot->get());
}

int Parser::Select() {
    auto s = std::make_unique<SelectStmt>();
    // On failure the statement goes with what it took; a query still in the parser goes at the
    // next reset.
    if (int rc = FinishSelect(&s->select, 0); rc != 0)
        return rc;
    s->param_count = max_param;
    s->limit = limit;
    s->held_views = std::move(used_views);
    stmt = std::move(s);
    return 0;
}

int Parser::DropView() {
    stmt = std::make_unique<DropViewStmt>(name_qualifier.c_str(), name_owner.c_str(), name_table.c_str());
    return 0;
}

int Parser::BeginWork() {
    stmt = std::make_unique<BeginWorkStmt>();
    return 0;
}

int Parser::CommitWork() {
    stmt = std::make_unique<CommitWorkStmt>();
    return 0;
}

int Parser::RollbackWork() {
    stmt = std::make_unique<RollbackWorkStmt>();
    return 0;
}

int Parser::Sorry(const char* message) {
    gdebug_printf('Y', 2, "Parser::Sorry: %s", message);
    std::snprintf(q_info, Q_INFO_SIZE, "%.255s", message);
    return q_status = QERR(Q_SORRY);
}
