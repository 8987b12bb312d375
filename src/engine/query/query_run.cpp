// Running a query: an execution binds the parameters, settles the constant conditions, readies
// and starts the access paths and runs the pass the result needs; Close abandons the result.
#include <cstdio>
#include <numeric>

#include "common/gdebug.h"
#include "engine/mgmt/vdb.h"
#include "engine/query/query_tmp.h"
#include "engine/util/qfail.h"

int QuerySpec::Run(SQLStmt* stmt) {
    return Has(kUnionSel) ? Execute(stmt) : Execute2(stmt);
}

namespace {

// A condition is settled before any row only when it is constant: one over columns would read the
// values a previous execution left behind.
int settle(QuerySpec& q, EXPR* cond, int (QuerySpec::*value)(int*), int* cached) {
    *cached = -1;
    if (cond != nullptr && !cond->IsConstExpr())
        return 0;
    int v = -1;
    if ((q.*value)(&v) != 0)
        return -1;
    *cached = v;
    return 0;
}

} // namespace

int QuerySpec::Execute2(SQLStmt* stmt) {
    q_status = 0;
    gdebug_printf('K', 2, "QuerySpec::Execute2: q=%p stmt=%p [qrspec:%d]", static_cast<void*>(this),
                  static_cast<void*>(stmt), __LINE__);
    if (InitExprTree(stmt) != 0)
        return -1;
    if (settle(*this, where.get(), &QuerySpec::WhereValue, &where_val) != 0)
        return -1;
    // An aggregate without GROUP BY gives its row also when the WHERE is constantly false.
    bool whole_result_aggregate = Has(kAggFlag) && group_cnt == 0;
    if (where_val == 0 && !whole_result_aggregate) {
        Set(kEof);
        number_result_rows = 0;
        q_status = 0;
        return 0;
    }
    if (settle(*this, having.get(), &QuerySpec::HavingValue, &having_val) != 0)
        return -1;
    Clear(kEof);
    number_result_rows = -1;
    // A constant-false WHERE leaves the paths unstarted: the passes see no row.
    if (where_val != 0 && InitiateAccess() != 0)
        return -1;
    if (group_cnt > 0 || Has(kCalcDist)) {
        if (GroupPass() != 0)
            return -1;
    } else if ((!Has(kUnionSel) && order_cnt > 0) || Has(kDistinct)) {
        if (SortPass() != 0)
            return -1;
    } else if (Has(kAggFlag)) {
        number_result_rows = 1;
    }
    gdebug_printf('K', 2, " number_result_rows = %d [qrspec:%d]", number_result_rows, __LINE__);
    return 0;
}

int QuerySpec::SerialPaths() {
    for (auto& t : tables) {
        if (t->access != nullptr)
            PANIC("access_order != 0");
        if (t->db == nullptr)
            return QFAIL(Q_FAILED, "qrspec");
        VAccess* path = t->db->AddSeqAccess(t->hdl, IdxHdl{t->from_idx}, t->oj_dep != 0 ? 1 : 0);
        if (path == nullptr)
            return QFAIL(Q_FAILED, "qrspec");
        t->SetAccess(std::unique_ptr<VAccess>(path));
    }
    access_order.resize(static_cast<size_t>(table_cnt));
    std::iota(access_order.begin(), access_order.end(), 0);
    gdebug_printf('K', 2, "InitiateAccess serial paths in FROM order [qrspec:%d]", __LINE__);
    return 0;
}

int QuerySpec::InitiateAccess() {
    lone_path_ = false;
    if (table_cnt == 0) {
        gdebug_printf('K', 2, "InitiateAccess no FROM clause [qrspec:%d]", __LINE__);
        Set(kSingleRowPending);
        return 0;
    }
    if (QuerySpec* sub = FromSubquery()) {
        gdebug_printf('K', 2, "InitiateAccess FROM subquery [qrspec:%d]", __LINE__);
        // The outer columns read the first segment's expressions, which a chain's rows from the
        // other segments or from its sorted table never pass through.
        if (sub->Has(kUnionSel)) {
            std::snprintf(q_info, Q_INFO_SIZE, "UNION in a FROM subquery is not supported");
            return QFAIL(Q_SORRY, "qrspec");
        }
        return sub->Run(nullptr) != 0 ? -1 : 0;
    }
    for (auto& t : tables) {
        if (t->subquery != nullptr) {
            std::snprintf(q_info, Q_INFO_SIZE, "a FROM subquery joined with other entries is not supported");
            return QFAIL(Q_SORRY, "qrspec");
        }
    }
    // Until an optimiser has chosen paths and an order, every entry is read serially.
    if (access_order.empty() && SerialPaths() != 0)
        return -1;
    if (access_order.size() != static_cast<size_t>(table_cnt))
        PANIC("access_order != 0");
    // Columns still marked loaded from a previous execution would pass for this one's.
    for (FIELD_VALUE* f : field_list)
        f->value_loaded = false;
    PlanConditions();
    for (auto& t : tables)
        if (t->db->InitAccess(t->access, &field_list) != 0)
            return QFAIL(Q_FAILED, "qrspec");
    TableRef& first = EntryAt(0);
    // A path that states why it cannot start (a refused search text) keeps its status.
    q_status = 0;
    if (first.db->StartAccess(first.access) != 0)
        return q_status > 0 ? -1 : QFAIL(Q_FAILED, "qrspec");
    return 0;
}

void QuerySpec::CloseOne() {
    number_result_rows = -1;
    for (QueryTmpPtr* t : {&group_tmp, &order_tmp, &first_tmp, &u_order_tmp})
        if (*t != nullptr)
            (*t)->Close();
    if (u_sel_next != nullptr)
        u_sel_next->Close();
    u_cur_seg = nullptr;
    u_seg_no = 0;
}

void QuerySpec::Close() {
    CloseOne();
    for (auto& t : tables)
        if (t->access != nullptr && t->db != nullptr)
            t->db->ResetAccess(t->access);
    QuerySpec* from = FromSubquery();
    if (from != nullptr)
        from->Close();
    for (auto& sub : subqueries)
        if (sub.get() != from)
            sub->Close();
}
