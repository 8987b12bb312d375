// The nested-loop join: one access path per FROM entry in join order, the innermost entry moving
// fastest. An outer level rejects a row early by the WHERE conjuncts whose columns are all loaded;
// the innermost level judges the whole WHERE for every combination.
#include "common/gdebug.h"
#include "engine/mgmt/vdb.h"
#include "engine/query/query_spec.h"
#include "engine/util/qstatus.h"

QuerySpec* QuerySpec::FromSubquery() const {
    return table_cnt == 1 ? tables[0]->subquery : nullptr;
}

int QuerySpec::GetVRow() {
    if (table_cnt == 0) {
        bool pending = Has(kSingleRowPending);
        gdebug_printf('K', 2, "GetVRow no FROM clause .. %s [qrspec:%d]", pending ? "OK" : "EOF", __LINE__);
        Clear(kSingleRowPending);
        return pending ? 0 : 1;
    }
    if (QuerySpec* sub = FromSubquery()) {
        if (Has(kSingleRowPending))
            gdebug_printf('K', 2, "GetVRow FROM subquery [qrspec:%d]", __LINE__);
        Clear(kSingleRowPending);
        int cc = sub->Fetch();
        if (cc == 0) {
            // The subquery's columns are this query's fields: each takes the value the subquery
            // delivered for the row (computed, or read back from its DISTINCT, sorted or grouped
            // table), as a table's path loads a record.
            for (FIELD_VALUE* f : field_list)
                if (f->source != nullptr && f->LoadFromSource() != 0) {
                    if (q_status == 0)
                        q_status = QERR(Q_FAILED);
                    return -1;
                }
            return 0;
        }
        gdebug_printf('K', 2, " subquery fetch, cc=%d st=%d eof=%d [%d]", cc, q_status,
                      sub->Has(kEof) ? 1 : 0, __LINE__);
        if (q_status != Q_NOTFOUND)
            return -1;
        gdebug_printf('K', 2, " subquery fetch: EOF [%d]", __LINE__);
        q_status = 0;
        return 1;
    }
    TableRef& entry = EntryAt(cur_occ);
    int r = entry.db->FetchAccess(entry.access, &field_list);
    return r == 0 || r == 1 ? r : -1;
}

void QuerySpec::UnloadEntry(const IdxHdl& occ) {
    for (FIELD_VALUE* f : field_list) {
        if (!(f->OccIdx() == occ))
            continue;
        if (f->result != nullptr)
            f->result->evaluated = false;
        f->value_loaded = false;
    }
}

int QuerySpec::NextLoneRow() {
    TableRef& entry = *tables[0];
    for (;;) {
        int r = entry.db->FetchAccess(entry.access, &field_list);
        if (r == 1) {
            q_status = Q_NOTFOUND;
            return Q_NOTFOUND;
        }
        if (r != 0) {
            q_status = QERR(Q_FAILED);
            return -1;
        }
        for (FIELD_VALUE* f : corr_list)
            if (f->Eval() != 0)
                return -1;
        int w = -1;
        if (WhereValue(&w) != 0)
            return -1;
        if (w == 1) {
            q_status = 0;
            return 0;
        }
    }
}

int QuerySpec::NextRow() {
    if (lone_path_)
        return NextLoneRow();
    for (;;) {
        int r = GetVRow();
        if (r != 0 && r != 1) {
            // A FROM subquery has said why; a path's failure is the database's.
            if (FromSubquery() == nullptr || q_status == 0)
                q_status = QERR(Q_FAILED);
            return -1;
        }
        if (r == 1) {
            if (cur_occ == 0) {
                q_status = Q_NOTFOUND;
                return Q_NOTFOUND;
            }
            if (access_order.empty())
                PANIC("access_order != 0");
            UnloadEntry(EntryAt(cur_occ).access->Context()->occ);
            cur_occ -= 1;
            continue;
        }
        for (FIELD_VALUE* f : corr_list)
            if (f->Eval() != 0)
                return -1;
        bool paths = table_cnt > 0 && FromSubquery() == nullptr;
        if (paths) {
            TableRef& entry = EntryAt(cur_occ);
            // The NULL row of an unmatched outer-joined entry is never rejected by ON.
            if (entry.oj_dep == 0 || !entry.access->Context()->null_row) {
                bool pass = true;
                if (OnTest(cur_occ, &pass) != 0)
                    return -1;
                if (!pass)
                    continue;
                if (entry.oj_dep != 0)
                    entry.db->GetAccess(entry.access);
            }
        }
        if (paths && cur_occ + 1 < table_cnt) {
            bool pass = true;
            if (OuterLevelTest(&pass) != 0)
                return -1;
            if (!pass)
                continue;
            cur_occ += 1;
            TableRef& inner = EntryAt(cur_occ);
            // As at the first level: a path that states why it cannot start (its key failed to
            // compute) keeps its status.
            q_status = 0;
            if (inner.db->StartAccess(inner.access) != 0) {
                if (q_status <= 0)
                    q_status = QERR(Q_FAILED);
                return -1;
            }
            continue;
        }
        int w = -1;
        if (WhereValue(&w) != 0)
            return -1;
        if (w == 1) {
            q_status = 0;
            return 0;
        }
    }
}
