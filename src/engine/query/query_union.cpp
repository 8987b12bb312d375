// UNION chains: the segments run one after the other, streamed as they come (UNION ALL without
// ORDER BY) or collected into u_order_tmp, sorted and made distinct there.
//
// A sorted chain delivers its rows in values of its own (u_values, of the chain's unified types
// and widths), never in the first segment's expressions: a literal there would take the other
// segments' values for good.
//
// Rows of the segments up to the chain's last UNION without ALL are made distinct together; a
// later segment's rows carry a hidden row number in their records, so they never match another
// row and stay as they are (only their segment's own DISTINCT applies to them).
#include "common/gdebug.h"
#include "engine/query/query_tmp.h"
#include "engine/util/qfail.h"

QuerySpec* QuerySpec::LastDistinctSegment() {
    QuerySpec* last = nullptr;
    for (QuerySpec* k = u_sel_next.get(); k != nullptr; k = k->u_sel_next.get())
        if ((k->u_all_f & 1u) == 0)
            last = k;
    return last;
}

int QuerySpec::SetupUnion() {
    bool distinct = LastDistinctSegment() != nullptr;
    if (!Has(kUnionSel) || (order_cnt == 0 && !distinct))
        PANIC("unionsel && (order_cnt || !u_all_f)");
    if (u_sel_up != nullptr || u_sel_next == nullptr)
        PANIC("u_sel_up == NULL && u_sel_next");
    u_order_tmp = query_tmp_new();
    if (u_order_tmp == nullptr)
        return q_status;
    TmpTable& t = *u_order_tmp;
    int rc = 0;
    std::vector<int> sizes;
    u_values.resize(columns.size());
    for (size_t i = 0; i < columns.size(); i++) {
        const FieldInfo& info = columns[i]->info;
        if ((rc = VAL_ENTRY::SetupVAL(&u_values[i], &info)) != 0)
            break;
        VAL_ENTRY* v = u_values[i].get();
        int size = info.storage_length;
        if (info.type != FldType_String && (rc = TmpTable::DataSize(v, v, &size)) != 0)
            break;
        sizes.push_back(size);
        t.data_fields.push_back({v, size});
    }
    for (size_t j = 0; rc == 0 && j < orders.size(); j++) {
        int col = orders[j]->col_idx - 1;
        if (col < 0 || col >= col_cnt)
            PANIC("col_idx >= 0 && col_idx < col_cnt");
        VAL_ENTRY* v = u_values[static_cast<size_t>(col)].get();
        t.key_parts.push_back({v, sizes[static_cast<size_t>(col)], orders[j]->desc, v->ValType()});
    }
    if (rc == 0 && distinct) {
        if (u_row_no == nullptr)
            u_row_no = std::make_unique<INT_VAL_ENTRY>();
        u_row_no->value = 0;
        u_row_no->null_flag = 0;
        t.data_fields.push_back({u_row_no.get(), 4});
    }
    if (rc == 0)
        rc = t.SortInit(distinct ? 1 : 0);
    return rc != 0 ? query_tmp_setup_failed(t, rc) : 0;
}

void QuerySpec::BindUnionColumns(QuerySpec* seg) {
    if (!Has(kUnionSel) || u_order_tmp == nullptr)
        PANIC("unionsel && u_order_tmp");
    auto column = [&](size_t i) -> EXPR* {
        if (static_cast<int>(i) >= col_cnt)
            PANIC("idx < col_cnt");
        return seg != nullptr ? seg->columns[i]->expr.get() : u_values[i].get();
    };
    auto& fields = u_order_tmp->data_fields;
    for (size_t i = 0; i < fields.size(); i++)
        if (fields[i].expr != u_row_no.get())
            fields[i].expr = column(i);
    auto& keys = u_order_tmp->key_parts;
    for (size_t j = 0; j < keys.size(); j++) {
        if (static_cast<int>(j) >= order_cnt)
            PANIC("idx < order_cnt");
        int col = orders[j]->col_idx - 1;
        if (col < 0 || col >= col_cnt)
            PANIC("col_idx >= 0 && col_idx < col_cnt");
        keys[j].expr = column(static_cast<size_t>(col));
    }
}

VAL_ENTRY* QuerySpec::ColumnResult(int i) {
    if (i < 0 || i >= col_cnt)
        PANIC("idx < col_cnt");
    auto n = static_cast<size_t>(i);
    if (Has(kUnionSel) && u_order_tmp != nullptr && n < u_values.size())
        return u_values[n].get();
    QuerySpec& from = Has(kUnionSel) && u_cur_seg != nullptr ? *u_cur_seg : *this;
    return from.columns[n]->expr->Result();
}

int QuerySpec::Execute(SQLStmt* stmt) {
    if (!Has(kUnionSel) || u_sel_up != nullptr)
        PANIC("unionsel && !u_sel_up");
    u_order_tmp.reset();
    u_cur_seg = nullptr;
    u_seg_no = 0;
    if (Execute2(stmt) != 0)
        return -1;
    QuerySpec* dedup_end = LastDistinctSegment();
    if (order_cnt == 0 && dedup_end == nullptr) {
        // Streamed: how many rows the later segments give is not known before they run.
        number_result_rows = -1;
        return 0;
    }
    gdebug_printf('K', 2, "QuerySpec::Execute: union select order by ...");
    if (SetupUnion() != 0)
        return -1;
    BindUnionColumns(this);
    QuerySpec* seg = this;
    int seg_no = 1;
    bool apart = false; // rows of this segment are kept apart from every other row
    int32_t row_no = 0;
    for (;;) {
        if (!seg->Has(kEof)) {
            int cc = seg->Fetch2();
            gdebug_printf('K', 2, "QuerySpec::Execute: union fetch cc=%d, eof=%d, st=%d", cc,
                          seg->Has(kEof) ? 1 : 0, q_status);
            if (cc == 0) {
                if (apart)
                    u_row_no->value = ++row_no;
                if (u_order_tmp->SortRecord() != 0)
                    return -1;
                continue;
            }
            if (q_status != Q_NOTFOUND)
                return -1;
        }
        if (seg == dedup_end)
            apart = true;
        seg = seg->u_sel_next.get();
        if (seg == nullptr)
            break;
        seg_no++;
        gdebug_printf('K', 2, "QuerySpec::Execute: UNION SELECT seg# %d/%d", seg_no, u_seg_cnt);
        q_status = 0;
        int cc = seg->Execute2(nullptr);
        gdebug_printf('K', 2, "QuerySpec::Execute: union execute cc=%d", cc);
        if (cc != 0)
            return -1;
        BindUnionColumns(seg);
    }
    BindUnionColumns(nullptr);
    number_result_rows = dedup_end == nullptr ? static_cast<int>(u_order_tmp->count) : -1;
    gdebug_printf('K', 2, "number_result_rows=%d", number_result_rows);
    gdebug_printf('K', 2, "QuerySpec::Execute: union select order by ... done");
    q_status = 0;
    return 0;
}

int QuerySpec::FetchUnion() {
    if (!Has(kUnionSel) || u_sel_up != nullptr)
        PANIC("unionsel && !u_sel_up");
    if (order_cnt > 0 || LastDistinctSegment() != nullptr) {
        if (u_order_tmp == nullptr)
            PANIC("u_order_tmp");
        if (u_order_tmp->SortNext() != 0) {
            gdebug_printf('K', 2, "fetch: UNION SELECT EOF (order) [qrspec:%d]", __LINE__);
            return -1;
        }
        return query_tmp_load(*u_order_tmp);
    }
    if (u_cur_seg == nullptr)
        u_cur_seg = this;
    QuerySpec* seg = u_cur_seg;
    gdebug_printf('K', 2, "fetch: UNION SELECT seg# %d/%d, eof=%d [qrspec:%d]", u_seg_no + 1, u_seg_cnt,
                  seg->Has(kEof) ? 1 : 0, __LINE__);
    for (;;) {
        if (!seg->Has(kEof)) {
            int cc = seg->Fetch2();
            gdebug_printf('K', 2, "fetch: cc=%d, eof=%d, st=%d [qrspec:%d]", cc, seg->Has(kEof) ? 1 : 0,
                          q_status, __LINE__);
            if (cc == 0 || q_status != Q_NOTFOUND)
                return cc;
        }
        if (seg->u_sel_next == nullptr)
            break;
        u_seg_no += 1;
        seg = u_cur_seg = seg->u_sel_next.get();
        gdebug_printf('K', 2, "fetch: UNION SELECT seg# %d/%d [qrspec:%d]", u_seg_no + 1, u_seg_cnt,
                      __LINE__);
        q_status = 0;
        int cc = seg->Execute2(nullptr);
        gdebug_printf('K', 2, "fetch: Execute: cc=%d [qrspec:%d]", cc, __LINE__);
        if (cc != 0)
            return cc;
    }
    q_status = Q_NOTFOUND;
    return -1;
}
