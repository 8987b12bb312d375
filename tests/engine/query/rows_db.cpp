// RowsDb: serial paths over rows held in memory, with the outer-join protocol of the real paths:
// an outer-joined path that no row matched ends with one NULL row.
#include "engine/query/rows_db.h"

#include <strings.h>

#include "expr/field_value.h"

namespace query_test {

Cell I(int v) {
    return Cell{Cell::kInt, v, {}};
}

Cell S(const char* text) {
    return Cell{Cell::kText, 0, text};
}

Cell N() {
    return Cell{};
}

namespace {

// Holds where one path stands in its table's rows: pos is the next row to deliver, done ends the
// scan, and matched tells whether an outer join is still owed its NULL row. done begins true, so a
// fetch before the first start reports the end.
class RowsAccess : public VAccess {
  public:
    RowsAccess(int table, IdxHdl occ, bool outer) : table(table), outer(outer) { ctx.occ = occ; }
    int Start() override {
        pos = 0;
        done = false;
        matched = false;
        ctx.null_row = false;
        return 0;
    }
    int Execute() override { return 0; }
    VAccessContext* Context() override { return &ctx; }

    int table;
    bool outer;
    VAccessContext ctx;
    size_t pos = 0;
    bool done = true;
    bool matched = false;
    bool ready = false; // InitAccess was called
};

bool is_int_column(const std::string& name) {
    return !name.empty() && name.back() == '#';
}

// A null cell pointer stands for the NULL row of an outer join. A NULL takes its type from the
// column; other values take theirs from the cell, whatever the column's name says.
void load(FIELD_VALUE* f, const Cell* cell, bool int_column) {
    f->PrepareResult();
    if (cell == nullptr || cell->kind == Cell::kNull)
        f->SetValue(NullVal{int_column ? FldType_Int : FldType_String});
    else if (cell->kind == Cell::kInt)
        f->SetValue(cell->i);
    else
        f->SetValue(cell->s.c_str());
    f->value_loaded = true;
}

} // namespace

RowsTable& RowsDb::Table(const char* name) {
    return tables[static_cast<size_t>(FindTable(name))];
}

bool RowsDb::valid(const TableHdl& hdl) {
    return hdl.table_idx >= 0 && hdl.table_idx < TableCount();
}

bool RowsDb::valid(const FieldHdl& hdl) {
    return hdl.table_idx >= 0 && hdl.table_idx < TableCount() && hdl.field_idx >= 0 &&
           hdl.field_idx < FieldCount(hdl.table_idx);
}

int RowsDb::FieldCount(int table_idx) {
    return static_cast<int>(tables[static_cast<size_t>(table_idx)].columns.size());
}

int RowsDb::FindTable(const char* name) {
    for (size_t i = 0; i < tables.size(); i++)
        if (strcasecmp(tables[i].name.c_str(), name) == 0)
            return static_cast<int>(i);
    return -1;
}

int RowsDb::FindField(int table_idx, const char* name, int) {
    const auto& cols = tables[static_cast<size_t>(table_idx)].columns;
    for (size_t i = 0; i < cols.size(); i++)
        if (strcasecmp(cols[i].c_str(), name) == 0)
            return static_cast<int>(i);
    return -1;
}

bool RowsDb::MatchName(const char* name) {
    return strcasecmp(name, GetName()) == 0;
}

int RowsDb::GetFieldInfo(const FieldHdl& hdl, FieldInfo* info) {
    const std::string& col =
        tables[static_cast<size_t>(hdl.table_idx)].columns[static_cast<size_t>(hdl.field_idx)];
    *info = FieldInfo();
    info->name = col.c_str();
    if (is_int_column(col)) {
        info->type = FldType_Int;
        info->display_width = 11;
        info->storage_length = 4;
    } else {
        info->type = FldType_String;
        info->display_width = 10;
        info->storage_length = 11;
    }
    return 0;
}

VAccess* RowsDb::AddSeqAccess(const TableHdl& hdl, const IdxHdl& occ, int outer) {
    return new RowsAccess(hdl.table_idx, occ, outer != 0);
}

// inits counts over all tables, so fail_init = 2 hits the second call, whichever table it is for.
// A failing call is logged and counted but does not make the path ready.
int RowsDb::InitAccess(VAccess* access, FieldList*) {
    auto* a = static_cast<RowsAccess*>(access);
    log.push_back("init " + tables[static_cast<size_t>(a->table)].name);
    if (++inits == fail_init)
        return -1;
    a->ready = true;
    return 0;
}

void RowsDb::ResetAccess(VAccess* access) {
    auto* a = static_cast<RowsAccess*>(access);
    log.push_back("reset " + tables[static_cast<size_t>(a->table)].name);
    resets++;
    a->ready = false;
}

int RowsDb::StartAccess(VAccess* access) {
    auto* a = static_cast<RowsAccess*>(access);
    RowsTable& t = tables[static_cast<size_t>(a->table)];
    log.push_back("start " + t.name);
    // A path that is not ready fails before the count moves. With fail_start = 2 the first start
    // works, the second fails without rewinding the path, and the third works again.
    if (!a->ready || ++t.starts == t.fail_start)
        return -1;
    return a->Start();
}

int RowsDb::FetchAccess(VAccess* access, FieldList* fields) {
    auto* a = static_cast<RowsAccess*>(access);
    RowsTable& t = tables[static_cast<size_t>(a->table)];
    if (a->done)
        return 1;
    // The call is counted before it is known whether a row is left, so with three rows and
    // fail_fetch = 4 the first scan fails on the call that would have found the end.
    if (++t.fetches == t.fail_fetch)
        return -1;
    const std::vector<Cell>* row = nullptr;
    if (a->pos < t.rows.size()) {
        row = &t.rows[a->pos++];
        a->ctx.null_row = false;
    } else {
        // Set before the outer check so that the NULL row is also the last one: an outer path over
        // an empty table returns 0 once with null_row set, then 1.
        a->done = true;
        if (!a->outer || a->matched) {
            t.fetches--;
            return 1;
        }
        a->ctx.null_row = true;
    }
    for (FIELD_VALUE* f : *fields) {
        // Several paths may read the same table, so a path fills only the fields of its own
        // occurrence.
        if (!(f->OccIdx() == a->ctx.occ))
            continue;
        size_t col = static_cast<size_t>(f->FieldId().field_idx);
        load(f, row != nullptr ? &(*row)[col] : nullptr, is_int_column(t.columns[col]));
    }
    return 0;
}

// Marks the current scan as matched, which holds back the NULL row at its end until StartAccess
// clears the mark.
void* RowsDb::GetAccess(VAccess* access) {
    auto* a = static_cast<RowsAccess*>(access);
    a->matched = true;
    return a;
}

} // namespace query_test
