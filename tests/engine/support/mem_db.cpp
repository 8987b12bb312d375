// MemDb: the in-memory IMAGE-shaped database of the engine tests.
#include "engine/support/mem_db.h"

#include <cstdio>
#include <cstring>

#include "engine/mgmt/engine_type.h"
#include "engine/mgmt/mgmt.h"
#include "engine/mgmt/settings.h"
#include "engine/util/qstatus.h"
#include "engine/vrex.h"

namespace engine_test {

// Builds field descriptions and answers the engine's database calls from plain structs. Open
// copies one schema out of the shared catalog, and lookups, renames and info calls then work on
// that private copy, so a rename never reaches the catalog or another database. The record-number
// column is not in a table's field list; it appears at the index just past the last declared
// field. Begin, commit and rollback all run through TxCall, which counts, logs and injects
// failures.
MemField str_field(const char* name, int width, int elements) {
    return MemField{name, FldType_String, width, width + 1, 0, elements, {}};
}

MemField int_field(const char* name, int elements) {
    return MemField{name, FldType_Int, 11, 4, 0, elements, {}};
}

MemField dbl_field(const char* name) {
    return MemField{name, FldType_Double, 17, 8, 0, 1, {}};
}

MemField date_field(const char* name) {
    return MemField{name, FldType_Date, 10, 8, 0, 1, {}};
}

MemDb::MemDb(const Catalog* catalog, TxLog* log) : catalog_(catalog), log_(log) {}

MemDb::~MemDb() = default;

void MemDb::Install(const Catalog* catalog, TxLog* log) {
    mgmt().SetImage6Maker([catalog, log] { return std::make_unique<MemDb>(catalog, log); });
}

// The alias wins over the schema's own name, and log lines use this result: the sales database
// logs as SALES although its schema is called SALESDB.
const char* MemDb::GetName() {
    return Alias() ? Alias() : schema_.name.c_str();
}

bool MemDb::valid(const TableHdl& hdl) {
    return hdl.table_idx >= 0 && hdl.table_idx < TableCount();
}

// The index equal to the declared field count is valid and means the record-number column:
// CUSTOMERS declares three fields, so 0 to 3 pass. The table is checked first because FieldCount
// indexes the table list unchecked.
bool MemDb::valid(const FieldHdl& hdl) {
    return hdl.table_idx >= 0 && hdl.table_idx < TableCount() && hdl.field_idx >= 0 &&
           hdl.field_idx < FieldCount(hdl.table_idx);
}

int MemDb::Open(const char* path, const char* login, const char* /*password*/, int /*rw_mode*/) {
    auto it = catalog_->find(path ? path : "");
    if (it == catalog_->end()) {
        std::snprintf(q_info, Q_INFO_SIZE, "no database at %s", path ? path : "");
        return q_status = qerr(Q_DBNOTOPEN, "Q_DBNOTOPEN", "memdb", __LINE__);
    }
    schema_ = it->second;
    opened_path = path;
    opened_login = login ? login : "";
    const char* rowid = settings::rowid_name();
    rowid_ = MemField{rowid ? rowid : "ROWID", FldType_Int, 11, 4, 0, 1, {}};
    return 0;
}

// Never returns null: the index past the declared fields yields rowid_. Neither index is
// range-checked, so callers validate first.
const MemField* MemDb::Field(int table_idx, int field_idx) const {
    const MemTable& t = schema_.tables[static_cast<size_t>(table_idx)];
    if (field_idx == static_cast<int>(t.fields.size()))
        return &rowid_;
    return &t.fields[static_cast<size_t>(field_idx)];
}

int MemDb::SetItemAlias(const FieldHdl& hdl, const char* alias) {
    if (!valid(hdl) || hdl.field_idx == static_cast<int>(Table(hdl.table_idx).fields.size()))
        return q_status = qerr(Q_INVVAL, "Q_INVVAL", "memdb", __LINE__);
    MemField& f = Table(hdl.table_idx).fields[static_cast<size_t>(hdl.field_idx)];
    // Only the first rename records the former name. After A becomes B and then C, both A and C
    // are found, but B is not.
    if (f.former.empty())
        f.former = f.name;
    f.name = alias;
    return 0;
}

int MemDb::SetTableAlias(const TableHdl& hdl, const char* alias) {
    if (!valid(hdl))
        return q_status = qerr(Q_INVVAL, "Q_INVVAL", "memdb", __LINE__);
    MemTable& t = Table(hdl.table_idx);
    if (t.former.empty())
        t.former = t.name;
    t.name = alias;
    return 0;
}

int MemDb::FieldCount(int table_idx) {
    return static_cast<int>(schema_.tables[static_cast<size_t>(table_idx)].fields.size()) + 1;
}

int MemDb::TableCount() {
    return static_cast<int>(schema_.tables.size());
}

int MemDb::ElementCount(int table_idx, int field_idx) {
    return Field(table_idx, field_idx)->elements;
}

int MemDb::FindTable(const char* name) {
    for (int t = 0; t < TableCount(); ++t) {
        const MemTable& table = schema_.tables[static_cast<size_t>(t)];
        if (table.name == name || (!table.former.empty() && table.former == name))
            return t;
    }
    return -1;
}

// Kind 1 finds array fields and any other kind finds single ones, so PHONE in CUSTOMERS is index 2
// for kind 1 and -1 for kind 0. The record-number column counts as single.
int MemDb::FindField(int table_idx, const char* name, int kind) {
    for (int f = 0; f < FieldCount(table_idx); ++f) {
        const MemField* field = Field(table_idx, f);
        bool array = field->elements >= 2;
        if (array != (kind == 1))
            continue;
        if (field->name == name || (!field->former.empty() && field->former == name))
            return f;
    }
    return -1;
}

bool MemDb::MatchName(const char* name) {
    return (Alias() && std::strcmp(Alias(), name) == 0) || schema_.name == name;
}

int MemDb::GetFieldInfo(const FieldHdl& hdl, FieldInfo* info) {
    if (!valid(hdl))
        return -1;
    const MemField* f = Field(hdl.table_idx, hdl.field_idx);
    // Element -1 stands for the field as a whole. PHONE with three elements takes -1 to 2, while a
    // field with one element takes only -1.
    if (hdl.element_idx >= f->elements || (hdl.element_idx >= 0 && f->elements < 2) || hdl.element_idx < -1)
        return -1;
    info->SetOwner(0);
    info->type = f->type;
    info->name = f->name.c_str();
    info->display_width = f->display_width;
    info->storage_length = f->storage_length;
    info->scale = f->scale;
    info->heading = nullptr;
    info->date_format = 0;
    info->date_base_year = 0;
    return 0;
}

int MemDb::GetTableInfo(int table_idx, TableInfo* info) {
    if (table_idx < 0 || table_idx >= TableCount())
        return -1;
    const MemTable& t = Table(table_idx);
    *info = TableInfo{};
    info->kind = VREX_TABLE;
    info->owner = GetName();
    info->name = t.name.c_str();
    info->cardinality = t.rows;
    return 0;
}

int MemDb::GetIndexInfo(int table_idx, int index_no, IndexInfo* info) {
    if (table_idx < 0 || table_idx >= TableCount() || index_no < 0)
        return -1;
    const MemTable& t = Table(table_idx);
    *info = IndexInfo{};
    if (index_no == 0) {
        info->kind = 1;
        info->non_unique = 0;
        info->index_name = rowid_.name.c_str();
        info->column_name = rowid_.name.c_str();
        info->type = VREX_INTEGER;
        info->precision = 11;
        info->length = 4;
        return 0;
    }
    // Index 0 is the record number, so n counts the rest. In a master with a key, n 0 is that key
    // and the declared indexes shift by one; ORDERS is a detail, so its index 1 is ORD_IDX
    // directly, while index 2 of PARTS runs past the end and gives -1.
    int n = index_no - 1;
    const char* index_name = nullptr;
    const char* column = nullptr;
    if (t.master && !t.key.empty()) {
        if (n == 0) {
            index_name = column = t.key.c_str();
            info->non_unique = 0;
        }
        --n;
    }
    if (column == nullptr) {
        if (n < 0 || n >= static_cast<int>(t.indexes.size()))
            return -1;
        index_name = t.indexes[static_cast<size_t>(n)].name.c_str();
        column = t.indexes[static_cast<size_t>(n)].column.c_str();
        info->non_unique = 1;
    }
    // Looking the column up by name lets an index follow a rename: the declared name still matches
    // as the former one, and the current name is reported below. An array column is not found with
    // kind 0 and ends in -1.
    int f = FindField(table_idx, column, 0);
    if (f < 0)
        return -1;
    const MemField* field = Field(table_idx, f);
    FieldInfo fi;
    GetFieldInfo(FieldHdl{-1, table_idx, f, -1}, &fi);
    info->kind = 2;
    info->index_name = index_name;
    info->column_name = field->name.c_str();
    info->type = fi.type == FldType_String ? VREX_VARCHAR
                 : fi.type == FldType_Int  ? VREX_INTEGER
                                           : VREX_DOUBLE;
    info->precision = field->display_width;
    info->scale = field->scale;
    info->length = field->storage_length;
    return 0;
}

int MemDb::GetForeignKeyInfo(int table_idx, int path_no, ForeignKeyInfo* info) {
    if (table_idx < 0 || table_idx >= TableCount() || path_no < 0)
        return -1;
    const MemTable& t = Table(table_idx);
    // A positive 1 ends the enumeration, while -1 means bad arguments. For CUSTOMERS path 0 leads
    // to ORDERS and path 1 returns 1; a detail returns 1 at once.
    if (!t.master || path_no >= static_cast<int>(t.paths.size()))
        return 1;
    const MemPath& p = t.paths[static_cast<size_t>(path_no)];
    *info = ForeignKeyInfo{};
    info->database = GetName();
    info->master_table = t.name.c_str();
    info->master_column = p.master_column.c_str();
    info->detail_table = p.detail_table.c_str();
    info->detail_column = p.detail_column.c_str();
    return 0;
}

int MemDb::TxCall(const char* what, unsigned id, int* count, int fail_at) {
    ++*count;
    // Exactly one call fails, since the count moves on past fail_at; 0 never matches because the
    // count is already at least 1. The log entry is written before the failure return, so failed
    // calls show up too.
    bool fails = *count == fail_at;
    if (log_)
        log_->push_back(std::string(GetName()) + " " + what + " " + std::to_string(id) +
                        (fails ? " failed" : ""));
    if (fails) {
        std::snprintf(q_info, Q_INFO_SIZE, "%s %s failed", GetName(), what);
        return q_status = qerr(Q_FAILED, "Q_FAILED", "memdb", __LINE__);
    }
    return 0;
}

int MemDb::TxBegin(unsigned id) {
    return TxCall("begin", id, &begins, faults.begin);
}

int MemDb::TxCommit(unsigned id) {
    return TxCall("commit", id, &commits, faults.commit);
}

int MemDb::TxRollback(unsigned id) {
    return TxCall("rollback", id, &rollbacks, faults.rollback);
}

} // namespace engine_test
