// Name resolution of one query: FROM entries bound to tables or views, '*' items expanded into
// columns, and the column references of the select list, GROUP BY and ORDER BY bound to table
// fields or to the columns of FROM subqueries and views. A reference that no FROM entry binds waits for the
// enclosing queries.
#include <strings.h>

#include <cstdio>
#include <string>

#include "common/gdebug.h"
#include "engine/mgmt/mgmt.h"
#include "engine/mgmt/settings.h"
#include "engine/parser/parser.h"
#include "engine/parser/resolve_util.h"
#include "engine/util/qstatus.h"
#include "expr/field_value.h"

// The order of steps matters: '*' expansion needs the table handles that ResolveTableList fills
// in, and it shifts the column indexes that ResolveSelList then uses. A failing step returns at
// once.
int Parser::ResolveSelect(QuerySpec* spec, int star_mode) {
    gdebug_printf('Y', 2, "=== ResolveSelect: %p [act:%d]", static_cast<void*>(spec), __LINE__);
    if (int rc = ResolveTableList(spec); rc != 0)
        return rc;
    if ((state_flags & PS_STAR_ITEM) != 0) {
        if (int rc = ExpandSelList(spec, star_mode); rc != 0)
            return rc;
        state_flags &= ~PS_STAR_ITEM;
    }
    if (int rc = ResolveSelList(spec); rc != 0)
        return rc;
    // A further segment of a union is appended to the chain that starts at its first select, and
    // that select counts it. With one segment already chained, the walk stops there and the new
    // one goes behind it. cur_spec is null afterwards, while spec still points to the query, now
    // owned by the chain.
    if (spec->u_sel_up != nullptr && spec == cur_spec.get()) {
        QuerySpec* first = spec->u_sel_up;
        first->u_seg_cnt++;
        QuerySpec* last = first;
        while (last->u_sel_next != nullptr)
            last = last->u_sel_next.get();
        last->u_sel_next = std::move(cur_spec);
    }
    return 0;
}

// Binds FROM entries in list order and stops at the first name that is neither table nor view.
// Tables are looked up first, so a table hides a view of the same name.
int Parser::ResolveTableList(QuerySpec* q) {
    int running = q->table_cnt; // the table count once the views met so far are spliced
    for (size_t pos = 0; pos < q->tables.size(); pos++) {
        TableRef* t = q->tables[pos].get();
        if (t->subquery != nullptr)
            continue;
        const char* owner = t->owner.empty() ? nullptr : t->owner.c_str();
        if (mgmt().LookupTable(owner, t->table.c_str(), &t->hdl) == 0) {
            t->db = mgmt().Dbs().At(t->hdl.db_idx);
            // An entry written without an owner takes the name of the database it was found in.
            if (t->owner.empty() && t->db != nullptr)
                t->owner = t->db->GetName();
            continue;
        }
        if (ViewRef view = mgmt().FindViewRef(t->qualifier.c_str(), t->owner.c_str(), t->table.c_str())) {
            if (int rc = BindViewEntry(t, view, static_cast<int>(pos), &running); rc != 0)
                return rc;
            continue;
        }
        gdebug_printf('Y', 2, "Parser::ResolveTableList: Unable to resolve table [act:%d]", __LINE__);
        gdebug_printf('Y', 2, " owner=%s, table=%s", t->owner.c_str(), t->table.c_str());
        std::snprintf(q_info, Q_INFO_SIZE, "%.40s: Unable to resolve table", t->table.c_str());
        return q_status = QERR(Q_INVREL);
    }
    return 0;
}

namespace {

// A result column whose expression links to fv (the column takes the link over).
std::unique_ptr<QueryColumn> linked_column(const std::string& title, FIELD_VALUE* fv, uint16_t kind) {
    auto col = std::make_unique<QueryColumn>();
    col->title = title;
    col->expr = std::make_unique<FIELD_LINK>(fv, kind);
    return col;
}

bool is_rowid(const FieldInfo& info) {
    const char* rowid = settings::rowid_name();
    return info.name != nullptr && rowid != nullptr && std::string(info.name) == rowid;
}

} // namespace

// A '*' item is a column without an expression, and its title holds the qualifier: empty for a
// plain *, T for T.*. Each pass replaces the first such item with the columns of the matching FROM
// entries. The new columns have expressions, so the search moves on and ends when no '*' is left.
int Parser::ExpandSelList(QuerySpec* q, int star_mode) {
    for (;;) {
        int h = 0;
        while (h < q->col_cnt && q->columns[static_cast<size_t>(h)]->expr != nullptr)
            h++;
        if (h == q->col_cnt)
            return 0;
        if (q->table_cnt == 0) {
            gdebug_printf('Y', 2, "=> no FROM clause --> cannot use * [act:%d]", __LINE__);
            std::snprintf(q_info, Q_INFO_SIZE, "Improper use of * when no tables used");
            return q_status = QERR(Q_NOFIELD);
        }
        // The title is copied because the erase destroys the column that holds it.
        std::string title = q->columns[static_cast<size_t>(h)]->title;
        q->columns.erase(q->columns.begin() + h);
        q->col_cnt--;
        gdebug_printf('Y', 2, "=> expanding * at %d [act:%d]", h, __LINE__);
        int at = h;
        bool matched = false;
        for (auto& t : q->tables) {
            if (t->subquery != nullptr) {
                if (!title.empty() && !t->alias.empty() && title != t->alias)
                    continue;
                matched = true;
                for (size_t n = 0; n < t->subquery->columns.size(); n++) {
                    auto* fv = new FIELD_VALUE();
                    // The column takes fv in before ReadDerivedColumn fills it, so on a failed
                    // read the query already holds it.
                    q->InsertColumn(at++, linked_column(t->subquery->columns[n]->title, fv, Expr_FIELD_LINK));
                    if (int rc = ReadDerivedColumn(*t, static_cast<int>(n), fv); rc != 0)
                        return rc;
                }
                continue;
            }
            if (!title.empty() && title != t->table && title != t->alias)
                continue;
            matched = true;
            if (t->view != nullptr) {
                if (int rc = ExpandView(q, *t, &at); rc != 0)
                    return rc;
                continue;
            }
            int n = mgmt().FieldCount(t->hdl);
            if (n < 0) {
                // No message is composed for this failure, so the text of an earlier one is wiped.
                q_info[0] = '\0';
                return q_status = QERR(Q_INVVAL);
            }
            for (int j = 0; j < n; j++) {
                // An array item has no information as a whole: its first element's stands for it
                // until each element is read below.
                int elements = mgmt().ElementCount(t->hdl, j);
                FieldHdl fh{t->hdl.db_idx, t->hdl.table_idx, j, elements > 1 ? 0 : -1};
                FieldInfo info;
                if (mgmt().GetFieldInfo(fh, &info) != 0) {
                    q_info[0] = '\0';
                    return q_status = QERR(Q_INVREL);
                }
                // Only the last field is tested as the record number. Star mode 1 drops it.
                // Otherwise it stays only when no select item follows the insertion point: SELECT
                // * shows it, SELECT *, A does not. The break leaves the field loop alone, so the
                // next FROM entry is still expanded.
                if (j == n - 1 && is_rowid(info)) {
                    if (star_mode == 1)
                        break;
                    if (at < q->col_cnt) {
                        gdebug_printf('Y', 2, " => skip ROWID %d/%d [act:%d]", at, q->col_cnt, __LINE__);
                        break;
                    }
                }
                std::string name = info.name != nullptr ? info.name : "";
                // A plain field runs through once with its own name. An array of 3 gives three
                // columns, with handles numbered 0 to 2 and titles ending in 1 to 3 after the
                // separator.
                for (int e = 0; e < (elements > 1 ? elements : 1); e++) {
                    std::string col_title = name;
                    if (elements > 1) {
                        fh.element_idx = e;
                        if (mgmt().GetFieldInfo(fh, &info) != 0) {
                            q_info[0] = '\0';
                            return q_status = QERR(Q_INVREL);
                        }
                        col_title += settings::arraysep();
                        col_title += std::to_string(e + 1);
                    }
                    auto* fv = new FIELD_VALUE();
                    bind_field(fv, fh, info, t->from_idx);
                    q->InsertColumn(at++, linked_column(col_title, fv, Expr_FIELD_LINK));
                }
            }
        }
        if (!matched) {
            std::snprintf(q_info, Q_INFO_SIZE, "Unable to resolve %.40s.*", title.c_str());
            return q_status = QERR(Q_INVREL);
        }
        // One item gave way to at - h columns, so later ones moved by one less than that. With '*'
        // at 1 expanded into 3 columns, at is 4 and shift is 2, and a reference in column 2 now
        // belongs to column 4. GROUP BY and ORDER BY references are left out because their index
        // counts entries of their own lists.
        int shift = at - h - 1;
        if (shift > 0) {
            for (ColumnRef& r : col_ref_list) {
                if (r.kind != COLREF_EXPR || r.index < h)
                    continue;
                gdebug_printf('Y', 3, " => fixing column idx %d %d [act:%d]", r.index, shift, __LINE__);
                r.index += shift;
                gdebug_printf('Y', 3, "  sel => %d %d [act:%d]", r.index, h, __LINE__);
            }
        }
    }
}

// Tries each collected reference against this query. What stays unbound is either an error or is
// queued for the enclosing queries.
int Parser::ResolveSelList(QuerySpec* q) {
    if (q->table_cnt == 0)
        gdebug_printf('Y', 2, "no FROM clause ... [act:%d]", __LINE__);
    else if (q->table_cnt == 1 && q->tables[0]->subquery != nullptr)
        gdebug_printf('Y', 2, "FROM subquery ... [act:%d]", __LINE__);
    else
        gdebug_printf('Y', 2, "FROM table(s) ... [act:%d]", __LINE__);
    for (size_t i = 0; i < col_ref_list.size(); i++) {
        ColumnRef& ref = col_ref_list[i];
        gdebug_printf('Y', 2, " sel_list[%d] q=%s o=%s t=%s name=%s type=%d idx=%d", static_cast<int>(i),
                      ref.name.qualifier.c_str(), ref.name.owner.c_str(), ref.name.table.c_str(),
                      ref.name.column.c_str(), ref.kind, ref.index);
        // ORDER BY in a later segment of a union is resolved against the first select, which
        // u_sel_up points to.
        QuerySpec* rq = ref.kind == COLREF_ORDER && q->u_sel_up != nullptr ? q->u_sel_up : q;
        bool bound = false;
        if (int rc = ResolveRef(rq, ref, &bound); rc != 0)
            return rc;
        if (bound)
            continue;
        if (ref.node == nullptr)
            // A GROUP BY or ORDER BY name that its own query does not know has no node an
            // enclosing query could bind.
            return Unresolved(ref.name);
        if (ref.name.table.empty())
            gdebug_printf('Y', 2, " [%d] delayed resolving %s ... [act:%d]", static_cast<int>(i),
                          ref.name.column.c_str(), __LINE__);
        else
            gdebug_printf('Y', 2, " [%d] delayed resolving %.40s.%s ... [act:%d]", static_cast<int>(i),
                          ref.name.table.c_str(), ref.name.column.c_str(), __LINE__);
        // The entry keeps the node to fill in and any match found past an alias, so an enclosing
        // query can go on from there.
        corr_ref_list.push_back({q, ref.name, ref.node, ref.aliased});
    }
    // Views are spliced only now, because ResolveRef works on the view entries of the FROM list.
    // The reference list is emptied first, as each entry is bound or queued.
    col_ref_list.clear();
    return SpliceViews(q);
}

// Sets the message and the status and returns the status, so callers can return the result
// directly. Each name part is cut to 40 characters.
int Parser::Unresolved(const NameParts& name) {
    if (name.table.empty())
        std::snprintf(q_info, Q_INFO_SIZE, "Unable to resolve %.40s", name.column.c_str());
    else
        std::snprintf(q_info, Q_INFO_SIZE, "Unable to resolve %.40s.%.40s", name.table.c_str(),
                      name.column.c_str());
    return q_status = QERR(Q_INVFLD);
}
