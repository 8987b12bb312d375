// Old CREATE VIEW ... PATH: the path of occurrences and joins collected while the statement is
// parsed, turned into one SQL CREATE VIEW with outer joins and executed on its own statement.

#include "report/mgmt/act_engine.h"
#include "report/mgmt/engine_state.h"
#include "report/odbc/session.h"
#include "report/odbc/stmt.h"

namespace rpt {
namespace {

// [qualifier.]|table|[ correlation]
void append_table_ref(std::string& sql, const CviewElement& element) {
    // Qualifier dba, table emp and correlation e give dba.|emp| e.
    if (element.has_qualifier)
        sql += element.qualifier + ".";
    sql += "|" + element.table + "|";
    if (element.has_correlation)
        sql += " " + element.correlation;
}

} // namespace

// Lists the tables in path order, then puts the join conditions into one ON. Path a, b with b
// joined on item id to a.id gives CREATE VIEW v AS SELECT * FROM {oj |a| LEFT OUTER JOIN |b| ON
// (b.id = a.id)}; and a second condition would follow after ") AND (".
bool cview_build_sql(const Cview& view, std::string& sql) {
    sql = "CREATE VIEW " + view.name + " AS SELECT * FROM {oj ";
    for (std::size_t i = 0; i < view.path.size(); ++i) {
        if (i > 0)
            sql += " LEFT OUTER JOIN ";
        append_table_ref(sql, view.path[i]);
    }
    sql += " ON (";
    bool first = true;
    for (const CviewElement& element : view.path) {
        if (!element.has_join)
            continue;
        if (!first)
            sql += ") AND (";
        first = false;
        sql += (element.has_correlation ? element.correlation : element.table) + "." + element.item + " = " +
               element.expression;
    }
    sql += ")};";
    // sql is filled even when the answer is false; a text of exactly kCviewTextSize is already too
    // long.
    return sql.size() < kCviewTextSize;
}

void EngineActions::cview_begin(const char* name) {
    cview_ = std::make_unique<Cview>();
    cview_->name = name != nullptr ? name : "";
}

// Starts an unnamed view when none was begun. The index returned is what cview_set_join expects
// for this element.
int EngineActions::cview_add_table(const char* table, const char* qualifier, const char* correlation) {
    if (cview_ == nullptr)
        cview_begin("");
    CviewElement element;
    element.table = table != nullptr ? table : "";
    element.has_qualifier = qualifier != nullptr;
    element.qualifier = qualifier != nullptr ? qualifier : "";
    element.has_correlation = correlation != nullptr;
    element.correlation = correlation != nullptr ? correlation : "";
    cview_->path.push_back(std::move(element));
    return static_cast<int>(cview_->path.size()) - 1;
}

// A bad index or a missing view is ignored without a failure; a second call for an index replaces
// its condition.
void EngineActions::cview_set_join(int index, const char* item, const char* expression) {
    if (cview_ == nullptr || index < 0 || static_cast<std::size_t>(index) >= cview_->path.size())
        return;
    CviewElement& element = cview_->path[static_cast<std::size_t>(index)];
    element.item = item != nullptr ? item : "";
    element.expression = expression != nullptr ? expression : "";
    element.has_join = true;
}

void EngineActions::cview_set_desc(const char* text) {
    if (cview_ != nullptr)
        cview_->description = text != nullptr ? text : "";
}

int EngineActions::cview_exec() {
    // Taking the view out of cview_ first means it is gone on every return, so a failed statement
    // leaves nothing for the next one.
    std::unique_ptr<Cview> view = std::move(cview_);
    if (view == nullptr)
        return q_status;
    std::string sql;
    if (!cview_build_sql(*view, sql))
        return record_failure(54, __FILE__, __LINE__, "View definition too long");
    // A separate statement, so qstmt is not replaced; it ends with this function.
    auto tmp = std::make_unique<DbStmt>(qsession);
    if (!tmp->Valid())
        return q_status;
    return tmp->Exec(sql.c_str()) != 0 ? q_status : 0;
}

} // namespace rpt
