// Views in queries: a FROM entry that names a view is expanded in the query. Its columns are full
// copies of the view's column trees, its tables join the query's FROM list (the first in the
// entry's place, the others after the query's own tables) and its conditions are added to the
// query's. Every copied field is moved to the position its table takes in the query. The stored
// view is copied, never changed; the statement holds it while it lives.
#include <algorithm>
#include <cstdio>

#include "common/gdebug.h"
#include "engine/mgmt/mgmt.h"
#include "engine/parser/parser.h"
#include "engine/parser/resolve_util.h"
#include "engine/util/panic.h"
#include "engine/util/qstatus.h"
#include "expr/expr_logical.h"
#include "expr/field_value.h"

FIELD_VALUE* single_field(EXPR* e) {
    if (e == nullptr || e->ExprType() != Expr_FIELD_LINK)
        return nullptr;
    FIELD_VALUE* target = FIELD_LINK::Target(static_cast<FIELD_LINK*>(e));
    return target->expr == nullptr ? target : nullptr;
}

int copy_view_tree(EXPR* src, const TableRef& entry, ExprPtr* out) {
    // Every copy gets fields of its own: the copies an earlier expansion made may be gone with
    // their statement, and one view named twice needs its fields at two positions.
    ExprPtr none;
    if (int rc = src->Copy(&none, COPY_PREPARE); rc != 0)
        return q_status = rc;
    if (int rc = src->Copy(out, COPY_FULL); rc != 0)
        return q_status = rc;
    std::vector<FIELD_VALUE*> fields;
    (*out)->SetupFieldList(fields);
    for (FIELD_VALUE* fv : fields) {
        FieldInfo info;
        if (mgmt().GetFieldInfo(fv->fld_hdl, &info) != 0) {
            q_info[0] = '\0';
            return q_status = QERR(Q_INVREL);
        }
        bind_field(fv, fv->fld_hdl, info, view_position(entry, fv->occ_idx.occ));
    }
    return 0;
}

namespace {

// The ON condition of the outer join that brings in the entry at from_idx (a new, empty one when
// the join has none).
ExprPtr& entry_on(QuerySpec* q, int from_idx) {
    for (JoinOn& on : q->joins)
        if (on.from_idx == from_idx)
            return on.cond;
    q->joins.push_back({from_idx, nullptr});
    return q->joins.back().cond;
}

// cond becomes the AND of itself and more (more alone when cond is empty).
void and_into(ExprPtr* cond, ExprPtr more) {
    if (*cond == nullptr) {
        *cond = std::move(more);
        return;
    }
    auto both = std::make_unique<EXPR_COND_AND>();
    both->SetLeft(std::move(*cond));
    both->SetRight(std::move(more));
    *cond = std::move(both);
}

} // namespace

int Parser::BindViewEntry(TableRef* t, const ViewRef& view, int pos, int* running) {
    QuerySpec* vq = view->select.get();
    // CREATE VIEW refuses a query without FROM.
    if (vq == nullptr || vq->table_cnt == 0)
        PANIC("view query without tables");
    t->view = view.get();
    t->view_from_idx = pos;
    t->view_occ_offset = *running - 1;
    *running += vq->table_cnt - 1;
    for (auto& c : vq->columns)
        c->PrepareFullExprCopy();
    ExprPtr none;
    for (const JoinOn& on : vq->joins)
        (void)on.cond->Copy(&none, COPY_PREPARE);
    if (vq->where != nullptr)
        (void)vq->where->Copy(&none, COPY_PREPARE);
    gdebug_printf('Y', 2, "Parser::ResolveTableList: view = %s (%d tables)", view->name.c_str(),
                  vq->table_cnt);
    // The view's subqueries come with its copied trees, and a walk from a copy goes on into them.
    if (view->subquery_depth > depth_.sub)
        depth_.sub = view->subquery_depth;
    if (int rc = CheckDepth(); rc != 0)
        return rc;
    for (const ViewRef& held : used_views)
        if (held == view)
            return 0;
    used_views.push_back(view);
    return 0;
}

int Parser::ExpandView(QuerySpec* q, const TableRef& t, int* at) {
    const View& view = *t.view;
    const QuerySpec& vq = *view.select;
    bool listed = !view.column_names.empty() && view.column_count() == vq.col_cnt;
    for (int i = 0; i < vq.col_cnt; i++) {
        const QueryColumn& c = *vq.columns[static_cast<size_t>(i)];
        auto col = std::make_unique<QueryColumn>();
        col->title = listed ? view.column_names[static_cast<size_t>(i)] : c.title;
        col->info = c.info;
        if (int rc = TakeViewTree(view.column_sizes[static_cast<size_t>(i)], 0); rc != 0)
            return rc;
        if (int rc = copy_view_tree(c.expr.get(), t, &col->expr); rc != 0)
            return rc;
        if (FIELD_VALUE* fv = single_field(col->expr.get()); fv != nullptr)
            col->info = fv->fld_info;
        q->InsertColumn((*at)++, std::move(col));
    }
    return 0;
}

int Parser::SpliceViews(QuerySpec* q) {
    size_t own = q->tables.size();
    // How deep the query's WHERE goes as each view's WHERE is ANDed to it; measured when the first
    // one is, so that a query without a view's WHERE walks nothing.
    int where_depth = -1;
    for (size_t i = 0; i < own; i++) {
        const TableRef& t = *q->tables[i];
        if (t.view == nullptr)
            continue;
        const QuerySpec& vq = *t.view->select;
        if (!vq.joins.empty()) {
            if (!q->joins.empty()) {
                gdebug_printf('Y', 2, "Parser::ResolveSelList: Multiple join conditions not implemented");
                gdebug_printf('Y', 2, " view = %s", t.view->name.c_str());
                std::snprintf(q_info, Q_INFO_SIZE, "Multiple join conditions not implemented");
                return q_status = QERR(Q_INVREL);
            }
            for (size_t k = 0; k < vq.joins.size(); k++) {
                const JoinOn& on = vq.joins[k];
                JoinOn copy{view_position(t, on.from_idx), nullptr};
                if (int rc = TakeViewTree(t.view->join_sizes[k], 0); rc != 0)
                    return rc;
                if (int rc = copy_view_tree(on.cond.get(), t, &copy.cond); rc != 0)
                    return rc;
                q->joins.push_back(std::move(copy));
            }
        }
        // On the outer side of an outer join the view's rows are those its WHERE lets through, so
        // its WHERE joins the entry's ON condition: in the query's WHERE it would drop the rows
        // the outer join keeps. Its tables would be joined among themselves inside the outer
        // join, which the nested loop cannot do.
        bool outer = t.oj_dep != 0;
        if (outer && vq.table_cnt > 1) {
            std::snprintf(q_info, Q_INFO_SIZE, "Outer join to a view of more than one table not supported");
            return q_status = QERR(Q_INVREL);
        }
        if (vq.where != nullptr) {
            ExprPtr* into = outer ? &entry_on(q, t.view_from_idx) : &q->where;
            // ANDed to a condition, the copy goes one level below the new AND, and the condition
            // there with it.
            if (!outer && where_depth < 0)
                where_depth = expr_copy_size(q->where.get()).depth;
            int below = outer ? expr_copy_size(into->get()).depth : where_depth;
            ExprSize size = t.view->where_size;
            if (*into != nullptr) {
                size.nodes += 1;
                size.depth = std::max(size.depth, below) + 1;
            }
            if (int rc = TakeViewTree(size, 0); rc != 0)
                return rc;
            if (!outer)
                where_depth = size.depth;
            ExprPtr where;
            if (int rc = copy_view_tree(vq.where.get(), t, &where); rc != 0)
                return rc;
            and_into(into, std::move(where));
        }
        std::vector<std::unique_ptr<TableRef>> copies;
        for (int k = 0; k < vq.table_cnt; k++) {
            auto c = std::make_unique<TableRef>(*vq.tables[static_cast<size_t>(k)]);
            // The query's optimiser gives the copy an access path of its own.
            c->access = nullptr;
            c->owns_access = 1;
            c->db = mgmt().Dbs().At(c->hdl.db_idx);
            c->view = nullptr;
            c->from_idx = view_position(t, k);
            if (k == 0)
                c->oj_dep = t.oj_dep;
            else if (c->oj_dep != 0)
                c->oj_dep = 1 + view_position(t, c->oj_dep - 1);
            copies.push_back(std::move(c));
        }
        spliced_views.push_back({q, std::make_unique<TableRef>(t)});
        q->tables[i] = std::move(copies[0]); // the view entry goes
        for (size_t k = 1; k < copies.size(); k++)
            q->tables.push_back(std::move(copies[k]));
        q->table_cnt = static_cast<int>(q->tables.size());
    }
    return 0;
}
