// The full-text conditions of a WHERE: one search text answers them all, so they must all name
// full-text fields of one FROM entry, and that entry is read first.
#include <cstdio>
#include <string>

#include "common/gdebug.h"
#include "engine/mgmt/db_list.h"
#include "engine/query/optimize_steps.h"
#include "engine/util/panic.h"
#include "engine/util/qstatus.h"
#include "expr/expr.h"
#include "expr/fts/expr_fts.h"
#include "expr/fts_setup.h"
#include "expr/values/val_entry.h"

namespace {

// The FROM entry (from want on: only want) whose table has the condition's field; -1 when none.
int QualifyingEntry(const OptimQuery& q, EXPR_FTS* f, const TableHdl* named, int want) {
    const std::vector<OptimTable>& tables = *q.tables;
    for (size_t i = 0; i < tables.size(); i++) {
        const OptimTable& t = tables[i];
        if (t.db == nullptr || (named != nullptr && !(t.hdl == *named)))
            continue;
        if (want >= 0 && static_cast<int>(i) != want)
            continue;
        const int fldno = t.db->FindFtsField(t.hdl.table_idx, f->FldName());
        if (fldno < 0)
            continue;
        f->SetField(EXPR_FTS::FieldHandle{t.hdl.db_idx, t.hdl.table_idx, fldno});
        return static_cast<int>(i);
    }
    return -1;
}

// Resolves one condition's owner and table names; 0, or -1 when they name no table.
int NamedTable(const OptimQuery& q, EXPR_FTS* f, TableHdl* out, bool* named) {
    if (f->FldName() == nullptr)
        PANIC("fts->FldName()");
    *named = f->Table() != nullptr;
    if (!*named)
        return 0;
    if (q.dbs->LookupTable(f->Owner(), f->Table(), out) != 0)
        return OPTIM_FAIL(Q_INVREL, "%.16s: Unable to resolve FTS field", f->FldName());
    return 0;
}

// Resolves every condition with list[start] first; the chosen entry, or -1 (or -2 on a failure
// already reported).
int TryStart(const OptimQuery& q, const FtsExprList& list, size_t start, const char** last) {
    std::vector<EXPR_FTS*> order{list.conditions[start]};
    for (size_t i = 0; i < list.conditions.size(); i++)
        if (i != start)
            order.push_back(list.conditions[i]);
    int entry = -1;
    for (EXPR_FTS* f : order) {
        TableHdl hdl;
        bool named = false;
        if (NamedTable(q, f, &hdl, &named) != 0)
            return -2;
        *last = f->FldName();
        int found = QualifyingEntry(q, f, named ? &hdl : nullptr, entry);
        if (found < 0)
            return -1;
        entry = found;
    }
    return entry;
}

// The search text of every condition whose argument is known now (a placeholder is bound only when
// the statement runs, and its path checks it then); 0, or -1 with Q_INVEXPR when one is refused.
int CheckTexts(const FtsExprList& list) {
    for (EXPR_FTS* f : list.conditions) {
        if (f->Argument() == nullptr || f->Argument()->ValType() == FldType_Param)
            continue;
        q_info[0] = '\0';
        if (f->BuildCondText() != nullptr)
            continue;
        if (q_info[0] == '\0')
            std::snprintf(q_info, Q_INFO_SIZE, "MATCHES argument of %.16s is not a string", f->FldName());
        return OPTIM_FAIL(Q_INVEXPR, "%s", std::string(q_info).c_str());
    }
    return 0;
}

} // namespace

int ResolveFts(OptimQuery* q, FtsExprList* list, int* fts_table_idx) {
    *fts_table_idx = -1;
    if (q->where == nullptr)
        return 0;
    FtsList found;
    FtsSetupState state;
    if (!q->where->SetupFtsList(found, &state))
        return OPTIM_FAIL(Q_INVEXPR, "Invalid FTS expression [%d]", state.context);
    if (found.empty())
        return 0;
    // Only MATCHES nodes list themselves.
    for (FtsCondition* c : found)
        list->conditions.push_back(static_cast<EXPR_FTS*>(c));
    const char* last = "";
    for (size_t start = 0; start < list->conditions.size(); start++) {
        int entry = TryStart(*q, *list, start, &last);
        if (entry == -2)
            return -1;
        if (entry >= 0) {
            *fts_table_idx = entry;
            return CheckTexts(*list);
        }
    }
    return OPTIM_FAIL(Q_INVREL, "%.16s: Unable to resolve FTS field", last);
}
