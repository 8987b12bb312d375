// The statement actions of DELETE, UPDATE, INSERT and CREATE VIEW: their queries finished and
// checked for the shape each statement needs, and the statement object built.
#include <cstdio>

#include "common/gdebug.h"
#include "engine/mgmt/mgmt.h"
#include "engine/mgmt/settings.h"
#include "engine/parser/parser.h"
#include "engine/stmt/data_stmts.h"
#include "engine/stmt/define_stmts.h"
#include "engine/util/qstatus.h"

namespace {

// Puts the text in q_info and the status in q_status and returns that status, so a caller can fail
// in one return statement. Text too long for q_info is cut by snprintf.
int fail_text(int status, const char* name, int line, const char* text) {
    std::snprintf(q_info, Q_INFO_SIZE, "%s", text);
    return q_status = qerr(status, name, __FILE__, line);
}

// A macro, so that #status records the name as written, such as "Q_INVREL", and __LINE__ is the
// line of the failing check rather than one inside fail_text.
#define FAIL_TEXT(status, text) fail_text((status), #status, __LINE__, (text))

} // namespace

// Adds the record number as a select column, as if the statement had listed it. The name parts
// still hold whatever name was parsed last, so the three leading ones are cleared: without a table
// text, names_table_entry lets the reference match an entry whatever its name or alias.
int Parser::AddRowidColumn() {
    const char* rowid = settings::rowid_name() != nullptr ? settings::rowid_name() : "ROWID";
    name_qualifier.clear();
    name_owner.clear();
    name_table.clear();
    name_column = rowid;
    if (int rc = AddColumnValue(); rc != 0)
        return rc;
    return AddSelectColumn(rowid);
}

// DELETE and UPDATE read exactly one table; the statement then takes the query. Only a view
// brings in more than one: its rows are not those of one table the statement could change.
int Parser::FinishOneTableQuery(std::unique_ptr<QuerySpec>* slot, const char* verb) {
    // Has to come before FinishSelect, which resolves the column references and then moves the
    // query out of the parser.
    if (int rc = AddRowidColumn(); rc != 0)
        return rc;
    if (int rc = FinishSelect(slot, 0); rc != 0)
        return rc;
    // SpliceViews sets table_cnt to the length of the expanded list, so a view of two tables gives
    // 2 here and is refused, while a view of one table passes. The count is tested first, so
    // tables[0] is read only when it exists.
    if ((*slot)->table_cnt != 1 || (*slot)->tables[0]->subquery != nullptr) {
        std::snprintf(q_info, Q_INFO_SIZE, "%s through a view of %d tables not supported", verb,
                      (*slot)->table_cnt);
        return q_status = QERR(Q_INVREL);
    }
    return 0;
}

// The statement is built in a local and reaches stmt only at the end, so a failure frees the query
// with it and leaves stmt as it was.
int Parser::Delete() {
    auto s = std::make_unique<DeleteStmt>();
    if (int rc = FinishOneTableQuery(&s->select, "DELETE"); rc != 0)
        return rc;
    s->param_count = max_param;
    s->held_views = std::move(used_views);
    stmt = std::move(s);
    return 0;
}

int Parser::Update() {
    auto s = std::make_unique<UpdateStmt>();
    if (int rc = FinishOneTableQuery(&s->select, "UPDATE"); rc != 0)
        return rc;
    s->param_count = max_param;
    // For a view entry, splicing has put the view's table in its place, so this is that table's
    // handle and the SET names are looked up among its fields.
    const TableHdl& table = s->select->tables[0]->hdl;
    for (const SetColumn& item : set_list) {
        FieldHdl fh;
        FieldInfo info;
        // The lookup only proves that the column exists: the handle and description are dropped
        // and the statement keeps the name.
        if (mgmt().LookupField(table, item.name.c_str(), &fh, &info) != 0) {
            std::snprintf(q_info, Q_INFO_SIZE, "Unable to resolve %.40s", item.name.c_str());
            return q_status = QERR(Q_INVREL);
        }
        s->AddSetColumn(item.name.c_str());
    }
    s->held_views = std::move(used_views);
    stmt = std::move(s);
    return 0;
}

// Resolves the target table and the listed columns first, then takes its rows either from the
// VALUES expressions or from a finished query.
int Parser::Insert() {
    if (insert_spec == nullptr)
        return FAIL_TEXT(Q_FAILED, "Parser::Insert: no INSERT table");
    auto s = std::make_unique<InsertStmt>();
    s->param_count = max_param;
    s->qualifier = insert_spec->table.qualifier;
    s->owner = insert_spec->table.owner;
    s->table = insert_spec->table.table;
    // An owner that was not written is an empty string here and goes to the lookup as null.
    const char* owner = s->owner.empty() ? nullptr : s->owner.c_str();
    if (mgmt().LookupTable(owner, s->table.c_str(), &s->hdl) != 0) {
        gdebug_printf('Y', 2, "Parser::Insert(): Unable to resolve table");
        gdebug_printf('Y', 2, " owner=%s, table=%s", s->owner.c_str(), s->table.c_str());
        // A view has no rows of its own to add to: say so rather than that no such name exists.
        if (mgmt().FindViewRef(s->qualifier.c_str(), s->owner.c_str(), s->table.c_str()))
            std::snprintf(q_info, Q_INFO_SIZE, "%.40s: INSERT into a view not supported", s->table.c_str());
        else
            std::snprintf(q_info, Q_INFO_SIZE, "%.40s: Unable to resolve table", s->table.c_str());
        return q_status = QERR(Q_INVREL);
    }
    for (const std::string& name : insert_spec->columns) {
        InsertStmt::Column col;
        col.name = name;
        if (mgmt().LookupField(s->hdl, name.c_str(), &col.hdl, &col.info) != 0) {
            gdebug_printf('Y', 2, "Parser::Insert(): Unable to resolve column");
            gdebug_printf('Y', 2, " name=%s", name.c_str());
            std::snprintf(q_info, Q_INFO_SIZE, "%.40s: Unable to resolve column", name.c_str());
            return q_status = QERR(Q_INVREL);
        }
        s->columns.push_back(std::move(col));
    }
    // Zero means the statement gave no column list, and both count checks below are then skipped.
    // With two columns listed, three values or a query of three columns is refused.
    size_t listed = s->columns.size();
    if (!insert_spec->values.empty()) {
        for (ExprPtr& v : insert_spec->values)
            s->values.push_back({std::move(v), FieldInfo()});
        // The loop has moved the expressions out and left null pointers, so the emptied entries
        // are removed.
        insert_spec->values.clear();
        if (listed != 0 && listed != s->values.size())
            return FAIL_TEXT(Q_INVREL, "Number of columns do not match");
    } else {
        if (int rc = FinishSelect(&s->select, 1); rc != 0)
            return rc;
        if (listed != 0 && static_cast<int>(listed) != s->select->col_cnt)
            return FAIL_TEXT(Q_INVREL, "Number of columns do not match");
    }
    s->held_views = std::move(used_views);
    stmt = std::move(s);
    return 0;
}

namespace {

// Whether a query of the view reads a column of the view's own query.
bool has_correlated_subquery(const QuerySpec& q) {
    return !q.corr_list.empty();
}

// Looks at the FROM entries of this query alone; a subquery inside a condition or a column does
// not count.
bool has_from_subquery(const QuerySpec& q) {
    for (const auto& t : q.tables)
        if (t->subquery != nullptr)
            return true;
    return false;
}

} // namespace

// Finishes the view's query inside view_def, then refuses the shapes a view cannot have. No
// statement exists until every check has passed.
int Parser::CreateView() {
    if (view_def == nullptr)
        return FAIL_TEXT(Q_FAILED, "Parser::CreateView: no view name");
    if (int rc = FinishSelect(&view_def->select, 0); rc != 0)
        return rc;
    const QuerySpec& q = *view_def->select;
    // The name list is optional: without one, ExpandView takes the titles of the query's own
    // columns.
    if (!view_def->column_names.empty() && view_def->column_count() != q.col_cnt)
        return FAIL_TEXT(Q_INVREL, "Number of columns do not match");
    // BindViewEntry panics on a view without tables, so such a view must not get past this point.
    if (q.table_cnt == 0)
        return FAIL_TEXT(Q_INVREL, "VIEW with no FROM clause not supported");
    if (q.group_cnt != 0)
        return FAIL_TEXT(Q_INVREL, "GROUP BY clause in view not supported");
    // Splicing copies the view's tables and conditions into each query that names it: what
    // cannot be carried that way is refused here.
    if ((q.flags & QuerySpec::kDistinct) != 0)
        return FAIL_TEXT(Q_INVREL, "SELECT DISTINCT in view not supported");
    if ((q.flags & (QuerySpec::kAggFlag | QuerySpec::kCalcDist)) != 0 || !q.calc_list.empty())
        return FAIL_TEXT(Q_INVREL, "Aggregate function in view not supported");
    if (has_from_subquery(q))
        return FAIL_TEXT(Q_INVREL, "Derived table in view not supported");
    if (has_correlated_subquery(q))
        return FAIL_TEXT(Q_INVREL, "Correlated subquery in view not supported");
    // Needs the finished query, and like the next line it must run before view_def is moved into
    // the statement.
    MeasureView(view_def.get());
    // A view may itself name views; it keeps hold of those its query used.
    view_def->uses = std::move(used_views);
    stmt = std::make_unique<CreateViewStmt>(std::move(view_def));
    return 0;
}
