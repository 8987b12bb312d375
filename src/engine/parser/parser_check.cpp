// The last steps of resolution, once every query of the statement is resolved: references bound
// to enclosing queries, each query's expressions prepared and its GROUP BY, ORDER BY and DISTINCT
// aggregates checked, and the columns of a UNION chain brought to one type each.
#include <algorithm>
#include <cstdio>

#include "common/gdebug.h"
#include "engine/mgmt/mgmt.h"
#include "engine/mgmt/value_conv.h"
#include "engine/parser/parser.h"
#include "engine/parser/resolve_util.h"
#include "engine/query/optimize_where.h"
#include "engine/util/panic.h"
#include "engine/util/qstatus.h"
#include "expr/field_value.h"

void Parser::LinkOutward(FIELD_VALUE* node, QuerySpec* from, QuerySpec* up) {
    // The subquery holds the outer column from now on; the enclosing query loads it. Every query
    // between them depends on it too: a query whose subquery reads an outer row must be run again
    // for each of those rows, never served from the rows of its first run.
    for (QuerySpec* q = from; q != up; q = q->query_up) {
        node->WeakenLinks();
        q->link_list.push_back(node);
        // A later segment of a UNION runs with its chain's first, which is the query asked
        // whether it must run again: the whole chain depends on the row.
        if (QuerySpec* first = q->u_sel_up; first != nullptr) {
            node->WeakenLinks();
            first->link_list.push_back(node);
        }
    }
    up->corr_list.push_back(node);
}

int Parser::BindOutward(DelayedRef& d, bool strict, bool* bound) {
    *bound = false;
    for (QuerySpec* up = d.query->query_up; up != nullptr; up = up->query_up) {
        if (up->table_cnt == 0 || (up->table_cnt == 1 && up->tables[0]->subquery != nullptr))
            continue;
        FieldHdl fh;
        FieldInfo info;
        int occ = -1;
        for (auto& t : up->tables) {
            if (t->subquery != nullptr || !names_table_entry(d.name, *t))
                continue;
            if (strict && names_aliased_by_table(d.name, *t))
                continue;
            if (mgmt().LookupField(t->hdl, d.name.column.c_str(), &fh, &info) == 0) {
                occ = t->from_idx;
                break;
            }
        }
        // The views the query named: their names and the columns that show a field.
        for (size_t v = 0; occ < 0 && v < spliced_views.size(); v++) {
            const TableRef& entry = *spliced_views[v].entry;
            if (spliced_views[v].query != up || (strict && names_view_past_alias(d.name, entry)))
                continue;
            if (view_field_named(entry, d.name, &fh, &info, &occ))
                break;
            occ = -1;
            // A column computed from the view's fields: the reference reads a copy of it whose
            // fields are those of the enclosing row.
            if (int i = view_computed_column(entry, d.name); i >= 0) {
                if (int rc = ReadViewColumn(entry, i, d.node); rc != 0)
                    return rc;
                std::vector<FIELD_VALUE*> fields;
                d.node->expr->SetupFieldList(fields);
                for (FIELD_VALUE* fv : fields)
                    LinkOutward(fv, d.query, up);
                *bound = true;
                return 0;
            }
        }
        if (occ < 0)
            continue;
        bind_field(d.node, fh, info, occ);
        LinkOutward(d.node, d.query, up);
        *bound = true;
        return 0;
    }
    return 0;
}

int Parser::ResolveCorrList() {
    gdebug_printf('Y', 2, "=== ResolveCorrList [act:%d]", __LINE__);
    for (size_t i = 0; i < corr_ref_list.size(); i++) {
        DelayedRef& d = corr_ref_list[i];
        gdebug_printf('Y', 2, " [%d] qs=%p q=%s o=%s t=%s name=%s", static_cast<int>(i),
                      static_cast<void*>(d.query), d.name.qualifier.c_str(), d.name.owner.c_str(),
                      d.name.table.c_str(), d.name.column.c_str());
        // An entry known by the reference's name wins, the nearest first; only where no query
        // knows one does the table text of an aliased entry count, its own query's first.
        bool bound = false;
        if (int rc = BindOutward(d, true, &bound); rc != 0 || bound) {
            if (rc != 0)
                return rc;
            continue;
        }
        if (d.aliased.occ >= 0) {
            bind_field(d.node, d.aliased.fh, d.aliased.info, d.aliased.occ);
            continue;
        }
        if (d.aliased.view_column >= 0) {
            const TableRef* entry = nullptr;
            for (const SplicedView& s : spliced_views)
                if (s.query == d.query && s.entry->view_from_idx == d.aliased.view_at)
                    entry = s.entry.get();
            if (entry == nullptr)
                PANIC("aliased view entry");
            if (int rc = ReadViewColumn(*entry, d.aliased.view_column, d.node); rc != 0)
                return rc;
            continue;
        }
        if (int rc = BindOutward(d, false, &bound); rc != 0 || bound) {
            if (rc != 0)
                return rc;
            continue;
        }
        gdebug_printf('Y', 2, "  --> Unable to resolve");
        return Unresolved(d.name);
    }
    corr_ref_list.clear();
    return 0;
}

int Parser::FinishQuery(QuerySpec* q) {
    for (auto& sub : q->subqueries)
        if (int rc = FinishQuery(sub.get()); rc != 0)
            return rc;
    bool chain = (q->flags & QuerySpec::kUnionSel) != 0;
    if (chain)
        for (QuerySpec* s = q->u_sel_next.get(); s != nullptr; s = s->u_sel_next.get())
            if (int rc = FinishQuery(s); rc != 0)
                return rc;
    if (int rc = CheckQuery(q); rc != 0)
        return rc;
    if (OptimizeWhere(q) != 0)
        return q_status;
    return chain ? CheckUnion(q) : 0;
}

namespace {

// Rewrites the tree, derives its result description and registers its fields and aggregates
// with q.
int prepare(QuerySpec* q, ExprPtr* e, FieldInfo* info) {
    EXPR::RewriteRoot(e);
    if (int rc = (*e)->Info(info); rc != 0)
        return q_status = rc;
    (*e)->SetupFieldList(q->field_list);
    (*e)->SetupCalcList(q->calc_list);
    return 0;
}

// Whether two DISTINCT aggregate arguments read the same field. A column of an enclosing query is
// reached through a weak link, which has no alias chain to follow: it is its stored column itself,
// and never the same as a column of the subquery's own.
bool same_distinct(EXPR* a, EXPR* b) {
    if (a == b)
        return true;
    if (a->ExprType() != Expr_FIELD_LINK || b->ExprType() != Expr_FIELD_LINK)
        return false;
    auto* la = static_cast<FIELD_LINK*>(a);
    auto* lb = static_cast<FIELD_LINK*>(b);
    if (la->weak_link || lb->weak_link)
        return la->weak_link && lb->weak_link && FIELD_VALUE::SameField(la->link, lb->link);
    return FIELD_VALUE::SameField(FIELD_LINK::Target(la), FIELD_LINK::Target(lb));
}

// True when a DISTINCT aggregate in e's tree has an argument other than *dist; *dist takes the first
// one found when it has none yet. A grouping keeps one DISTINCT argument, so two different ones in
// one column or in HAVING (COUNT(DISTINCT a) + COUNT(DISTINCT b)) conflict as they do in two
// columns. An aggregate, a column link and a leaf answer for their whole tree; any other node asks
// each of its operands.
bool distinct_conflict(EXPR& e, EXPR*& dist) {
    EXPR* d = e.DistinctCalcExpr();
    if (d == nullptr)
        return false;
    const uint16_t type = e.ExprType();
    const bool whole = (type >= Expr_CALC_AVG && type <= Expr_CALC_COUNT) || type == Expr_FIELD ||
                       type == Expr_FIELD_LINK || e.ChildCount() == 0;
    if (!whole)
        return e.AnyChild([&dist](EXPR& child) { return distinct_conflict(child, dist); });
    if (dist != nullptr && !same_distinct(dist, d))
        return true;
    if (dist == nullptr)
        dist = d;
    return false;
}

// A GROUP BY or ORDER BY entry: its own expression prepared, or its column number checked.
template <class Item> int check_item(QuerySpec* q, Item& item, const char* clause) {
    if (item.expr != nullptr)
        return prepare(q, &item.expr, &item.info);
    if (item.col_idx < 1 || item.col_idx > q->col_cnt) {
        gdebug_printf('Y', 2, "Bad column reference %d in %s clause [act:%d]", item.col_idx, clause,
                      __LINE__);
        std::snprintf(q_info, Q_INFO_SIZE, "Bad column reference %d in %s clause", item.col_idx, clause);
        return q_status = QERR(Q_COLREF);
    }
    item.info = q->columns[static_cast<size_t>(item.col_idx - 1)]->info;
    return 0;
}

// A GROUP BY entry never stands for an aggregate: a select column titled as the name of a
// table's column may be one, and a group keyed by the values the grouping itself computes has no
// meaning.
int check_group_key(QuerySpec* q, const GroupItem& g) {
    EXPR* key = g.expr != nullptr ? g.expr.get() : q->columns[static_cast<size_t>(g.col_idx - 1)]->expr.get();
    std::vector<EXPR_UNARY_CALC*> aggregates;
    key->SetupCalcList(aggregates);
    if (aggregates.empty())
        return 0;
    gdebug_printf('Y', 2, "Aggregate in GROUP BY clause [act:%d]", __LINE__);
    std::snprintf(q_info, Q_INFO_SIZE, "Aggregate function in GROUP BY clause");
    return q_status = QERR(Q_INVEXPR);
}

} // namespace

int Parser::CheckQuery(QuerySpec* q) {
    bool calcdist = (q->flags & QuerySpec::kCalcDist) != 0;
    EXPR* dist = nullptr;
    for (int i = 0; i < q->col_cnt; i++) {
        QueryColumn& c = *q->columns[static_cast<size_t>(i)];
        if (c.expr == nullptr) {
            q_info[0] = '\0';
            return q_status = QERR(Q_INVEXPR);
        }
        if (int rc = prepare(q, &c.expr, &c.info); rc != 0)
            return rc;
        if (c.title.empty())
            c.SetDefaultTitle(i);
        if (calcdist && distinct_conflict(*c.expr, dist)) {
            std::snprintf(q_info, Q_INFO_SIZE, "Conflicting use of DISTINCT aggregate function in column %d",
                          i + 1);
            return q_status = QERR(Q_DISTINCT);
        }
    }
    FieldInfo scratch;
    for (JoinOn& on : q->joins)
        if (int rc = prepare(q, &on.cond, &scratch); rc != 0)
            return rc;
    if (q->where != nullptr)
        if (int rc = prepare(q, &q->where, &scratch); rc != 0)
            return rc;
    for (auto& g : q->groups) {
        if (int rc = check_item(q, *g, "group by"); rc != 0)
            return rc;
        if (int rc = check_group_key(q, *g); rc != 0)
            return rc;
    }
    if (q->having != nullptr) {
        if (int rc = prepare(q, &q->having, &scratch); rc != 0)
            return rc;
        if (calcdist && distinct_conflict(*q->having, dist)) {
            std::snprintf(q_info, Q_INFO_SIZE,
                          "Conflicting use of DISTINCT aggregate function in HAVING clause");
            return q_status = QERR(Q_DISTINCT);
        }
    }
    for (auto& o : q->orders)
        if (int rc = check_item(q, *o, "order by"); rc != 0)
            return rc;
    // The fields that correlated subqueries read are loaded with this query's rows.
    for (FIELD_VALUE* f : q->corr_list)
        if (std::find(q->field_list.begin(), q->field_list.end(), f) == q->field_list.end())
            q->field_list.push_back(f);
    gdebug_printf('Y', 3, "== FieldList %p", static_cast<void*>(q));
    for (size_t i = 0; i < q->field_list.size(); i++) {
        FIELD_VALUE* f = q->field_list[i];
        const char* name = f->fld_info.name != nullptr ? f->fld_info.name : "";
        gdebug_printf('Y', 3, " [%d] %.*s (%d/%d/%d/%d,%d)", static_cast<int>(i), 40, name, f->fld_hdl.db_idx,
                      f->fld_hdl.table_idx, f->fld_hdl.field_idx, f->fld_hdl.element_idx, f->occ_idx.occ);
    }
    return 0;
}

namespace {

int union_failure(int column) {
    std::snprintf(q_info, Q_INFO_SIZE, "select statements have incompatible types for column %d", column);
    return q_status = QERR(Q_UNION);
}

// The text length a column counts with in a string union: its own for a string.
int string_size(const FieldInfo& info) {
    return info.type == FldType_String ? info.storage_length : conv_string_len(info.type);
}

} // namespace

int Parser::CheckUnion(QuerySpec* s) {
    gdebug_printf('Y', 2, "== UNION SELECT with %d segments %p", s->u_seg_cnt, static_cast<void*>(s));
    // Duplicates go over the segments up to the last UNION without ALL; only there does the
    // chain's removal stand in for a segment's own DISTINCT.
    QuerySpec* dedup_end = nullptr;
    for (QuerySpec* k = s->u_sel_next.get(); k != nullptr; k = k->u_sel_next.get())
        if ((k->u_all_f & 1u) == 0)
            dedup_end = k;
    bool had_distinct = false;
    bool covered = dedup_end != nullptr;
    for (QuerySpec* k = s; k != nullptr; k = k->u_sel_next.get()) {
        gdebug_printf('Y', 2, " %p up=%p next=%p", static_cast<void*>(k), static_cast<void*>(k->u_sel_up),
                      static_cast<void*>(k->u_sel_next.get()));
        if (covered && (k->flags & QuerySpec::kDistinct) != 0) {
            had_distinct = true;
            k->flags &= ~QuerySpec::kDistinct;
        }
        if (k == dedup_end)
            covered = false;
    }
    if (had_distinct)
        gdebug_printf('Y', 1, "Union select does not allow select distinct clause ... ignored");
    struct Unified {
        FieldType type;
        int size;
    };
    std::vector<Unified> cols;
    for (auto& c : s->columns)
        cols.push_back({c->info.type, c->info.type == FldType_String ? c->info.storage_length : 0});
    int seg = 2;
    for (QuerySpec* k = s->u_sel_next.get(); k != nullptr; k = k->u_sel_next.get(), seg++) {
        if (k->col_cnt != s->col_cnt) {
            gdebug_printf('Y', 2, " column count does not match: [%d] %d/%d", seg, k->col_cnt, s->col_cnt);
            std::snprintf(q_info, Q_INFO_SIZE, "select statements have a different number of columns");
            return q_status = QERR(Q_UNION);
        }
        for (size_t i = 0; i < cols.size(); i++) {
            const FieldInfo& info = k->columns[i]->info;
            Unified& u = cols[i];
            if (info.type == u.type) {
                if (u.type == FldType_String)
                    u.size = std::max(u.size, info.storage_length);
                continue;
            }
            FieldType common = common_field_type(u.type, info.type);
            if (common == FldType_Invalid) {
                gdebug_printf('Y', 2, " column type mismatch: [%d:%d] type %d/%d", seg,
                              static_cast<int>(i) + 1, u.type, info.type);
                return union_failure(static_cast<int>(i) + 1);
            }
            if (common == FldType_String) {
                FieldInfo mine;
                mine.type = u.type;
                mine.storage_length = u.size;
                u.size = std::max(string_size(mine), string_size(info));
            } else {
                u.size = 0;
            }
            u.type = common;
        }
    }
    bool forced = false;
    seg = 1;
    for (QuerySpec* k = s; k != nullptr; k = k->u_sel_next.get(), seg++) {
        for (size_t i = 0; i < cols.size(); i++) {
            QueryColumn& c = *k->columns[i];
            const Unified& u = cols[i];
            if (c.info.type == u.type && (u.type != FldType_String || c.info.storage_length == u.size))
                continue;
            if (!c.expr->SetInfo(u.type, u.size, &c.info)) {
                gdebug_printf('Y', 2, " column type conversion not supported: [%d:%d] type %d/%d", seg,
                              static_cast<int>(i) + 1, c.info.type, u.type);
                return union_failure(static_cast<int>(i) + 1);
            }
            forced = true;
        }
    }
    for (int i = 0; i < s->order_cnt; i++) {
        if (s->orders[static_cast<size_t>(i)]->expr != nullptr) {
            gdebug_printf('Y', 1, " order by element %d does not refer to column", i + 1);
            std::snprintf(q_info, Q_INFO_SIZE, "order by element %d does not refer to a column", i + 1);
            return q_status = QERR(Q_COLREF);
        }
    }
    if (forced && gdebug_enabled('Y', 2)) {
        gdebug_printf('Y', 2, " #columns %d", static_cast<int>(cols.size()));
        for (size_t i = 0; i < cols.size(); i++)
            gdebug_printf('Y', 2, " [%d] type %d size %d", static_cast<int>(i), cols[i].type, cols[i].size);
        gdebug_printf('Y', 2, " #order %d", s->order_cnt);
        for (int i = 0; i < s->order_cnt; i++)
            gdebug_printf('Y', 2, " [%d] idx %d desc %d", i, s->orders[static_cast<size_t>(i)]->col_idx,
                          s->orders[static_cast<size_t>(i)]->desc);
    }
    return 0;
}
