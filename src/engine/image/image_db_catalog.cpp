// ImageDb6: names, lookups, renaming and the catalog answers.
#include <cstring>

#include "common/gdebug.h"
#include "engine/image/image_db.h"
#include "engine/image/item_field_info.h"
#include "engine/mgmt/engine_type.h"
#include "engine/mgmt/host_records.h"
#include "engine/util/panic.h"
#include "engine/util/qstatus.h"

namespace {

// Answers catalog questions from the schema that Open loaded. Callers turn names into positions
// with FindTable and FindField, then put these into handles for the methods that describe, rename
// or weight a column or table. Table and valid do the range checks for the rest: a bad table index
// usually comes back as -1, while a handle that fails valid is a panic in the methods that take
// one. Renames change the loaded descriptions themselves, so later lookups and answers use the new
// name.
bool has_name(const std::string& name, const std::string& prior, const char* wanted) {
    return name == wanted || (!prior.empty() && prior == wanted);
}

// A rename keeps the name the object had first, so both the original and the newest name find it.
void rename(std::string* name, std::string* prior, const char* alias, const char* what) {
    // Only the first rename fills prior. CUST renamed to A and then to B leaves prior CUST and
    // name B, so A no longer finds the object.
    if (prior->empty())
        *prior = *name;
    *name = alias;
    gdebug_printf('S', 2, "Alias: %s %s as %s", what, prior->c_str(), name->c_str());
}

// A column's FieldInfo as the index entry reports it: type code, precision, scale, length.
void fill_index_type(const ItemDesc& item, IndexInfo* info) {
    FieldInfo fi;
    item_field_info(item, &fi);
    // A negative code means the item's type has no engine value type, which an index column must
    // have. The precision reported below is the display width, not a count of stored digits.
    info->type = engine_value_type(fi);
    if (info->type < 0)
        PANIC("ImageDb6::GetIndexInfo(): unexpected finfo.type");
    info->precision = fi.display_width;
    info->scale = fi.scale;
    info->length = fi.storage_length;
}

} // namespace

// Without an alias the pointer leads into base_name_, so it must not be kept past Close, which
// clears that string.
const char* ImageDb6::GetName() {
    return Alias() != nullptr ? Alias() : base_name_.c_str();
}

const char* ImageDb6::Owner() {
    return GetName();
}

// An alias does not hide the base name; either one matches. The comparison is exact, and Open
// stored the base name in upper case, so a lower-case spelling of it does not match.
bool ImageDb6::MatchName(const char* name) {
    return (Alias() != nullptr && std::strcmp(name, Alias()) == 0) || base_name_ == name;
}

// Null for a negative or too large index, which is what the callers test before they use the
// table.
TableDesc* ImageDb6::Table(int table_idx) const {
    if (table_idx < 0 || table_idx >= static_cast<int>(tables_.size()))
        return nullptr;
    return tables_[static_cast<size_t>(table_idx)].get();
}

bool ImageDb6::valid(const TableHdl& hdl) {
    return Table(hdl.table_idx) != nullptr;
}

bool ImageDb6::valid(const FieldHdl& hdl) {
    const TableDesc* t = Table(hdl.table_idx);
    return t != nullptr && hdl.field_idx >= 0 && hdl.field_idx < static_cast<int>(t->columns.size());
}

// Does no check of its own: a bad table index would dereference null, so callers run valid on the
// handle first.
const ColumnEntry& ImageDb6::Column(const FieldHdl& hdl) const {
    return Table(hdl.table_idx)->columns[static_cast<size_t>(hdl.field_idx)];
}

int ImageDb6::FieldCount(int table_idx) {
    const TableDesc* t = Table(table_idx);
    return t ? static_cast<int>(t->columns.size()) : -1;
}

int ImageDb6::ElementCount(int table_idx, int field_idx) {
    // The database and element numbers can stay -1 because valid looks only at the table and field
    // indexes.
    FieldHdl hdl{-1, table_idx, field_idx, -1};
    return valid(hdl) ? Column(hdl).item->count : -1;
}

int ImageDb6::FindTable(const char* name) {
    for (size_t i = 0; i < tables_.size(); ++i)
        if (has_name(tables_[i]->name, tables_[i]->prior_name, name))
            return static_cast<int>(i);
    return -1;
}

int ImageDb6::FindField(int table_idx, const char* name, int kind) {
    const TableDesc* t = Table(table_idx);
    if (t == nullptr)
        return -1;
    for (size_t i = 0; i < t->columns.size(); ++i) {
        const ItemDesc& item = *t->columns[i].item;
        // Kind 0 considers only single items, any other kind only array items. An array item is
        // therefore not found with kind 0 even when its name matches.
        if ((kind == 0) != (item.count == 1))
            continue;
        if (has_name(item.name, item.prior_name, name))
            return static_cast<int>(i);
    }
    return -1;
}

int ImageDb6::SetItemAlias(const FieldHdl& hdl, const char* alias) {
    if (!valid(hdl))
        PANIC("valid(hdl)");
    // The name is kept in the item description, not in the column, so every column or index
    // segment that points at the same description shows the alias.
    ItemDesc* item = Column(hdl).item;
    rename(&item->name, &item->prior_name, alias, "Item");
    return 0;
}

int ImageDb6::SetTableAlias(const TableHdl& hdl, const char* alias) {
    if (!valid(hdl))
        PANIC("valid(thdl)");
    TableDesc* t = Table(hdl.table_idx);
    rename(&t->name, &t->prior_name, alias, "Table");
    return 0;
}

int ImageDb6::GetFieldInfo(const FieldHdl& hdl, FieldInfo* info) {
    // A handle with an unset part is an ordinary -1; one that is fully set but out of range is a
    // panic below.
    if (hdl.db_idx == -1 || hdl.table_idx == -1 || hdl.field_idx == -1)
        return -1;
    if (!valid(hdl))
        PANIC("valid(hdl)");
    const ItemDesc& item = *Column(hdl).item;
    // Without an element number the item must be single; with one, it must lie within the item.
    // For a count of 3, elements 0 to 2 are accepted, while -1 and 3 give -1.
    if (hdl.element_idx == -1 ? item.count != 1 : hdl.element_idx < 0 || hdl.element_idx >= item.count)
        return -1;
    item_field_info(item, info);
    return 0;
}

int ImageDb6::GetTableInfo(int table_idx, TableInfo* info) {
    const TableDesc* t = Table(table_idx);
    if (t == nullptr)
        return -1;
    *info = TableInfo{};
    info->kind = VREX_TABLE;
    info->owner = Owner();
    info->name = t->name.c_str();
    info->remarks = nullptr;
    info->cardinality = t->cardinality;
    return 0;
}

int ImageDb6::GetIndexInfo(int table_idx, int index_no, IndexInfo* info) {
    const TableDesc* t = Table(table_idx);
    if (t == nullptr)
        return -1;
    // A master lists its key item, then the record number; a detail only the record number.
    int fixed = t->type == SetType_Detail ? 1 : 2;
    // For a master with three index entries, 0 is the key item, 1 the record number, 2 to 4 the
    // entries, and 5 gives -1. For a detail, 0 is the record number and 1 the first entry.
    if (index_no < 0 || index_no >= fixed + static_cast<int>(t->index_entries.size()))
        return -1;
    *info = IndexInfo{};
    info->ordinal = 1;
    info->part_count = 1;
    if (index_no == fixed - 1) {
        const ItemDesc* rowid = items_.Pseudo();
        info->kind = 1;
        info->non_unique = 0;
        info->index_name = rowid->name.c_str();
        info->column_name = rowid->name.c_str();
        info->type = VREX_INTEGER;
        info->precision = 11;
        info->scale = 0;
        info->length = 4;
        return 0;
    }
    // Only a master gets here with 0, since for a detail that position is the record number
    // answered above.
    if (index_no == 0) {
        if (t->type == SetType_Detail)
            PANIC("tab->type != SetType_Detail");
        const ItemDesc* key = items_.Find(t->mitem);
        info->kind = 2;
        info->non_unique = 0;
        info->index_name = key->name.c_str();
        info->column_name = key->name.c_str();
        fill_index_type(*key, info);
        return 0;
    }
    // Subtracting the fixed positions gives the entry's place: number 4 of a master is
    // index_entries[2]. Only the first segment's column and type are reported, with the segment
    // count as part_count.
    const IndexDesc& index = *t->index_entries[static_cast<size_t>(index_no - fixed)].index;
    info->kind = 2;
    info->non_unique = 1;
    info->index_name = index.name.c_str();
    info->part_count = index.seg_cnt;
    info->column_name = index.segments[0].item->name.c_str();
    fill_index_type(*index.segments[0].item, info);
    return 0;
}

int ImageDb6::GetForeignKeyInfo(int table_idx, int path_no, ForeignKeyInfo* info) {
    const TableDesc* t = Table(table_idx);
    // The position just past the last path is let through on purpose: it answers 1, the end of the
    // list, while anything beyond it is -1. A detail answers 1 for each position in range, as
    // foreign keys are listed from the master's side.
    if (t == nullptr || path_no < 0 || path_no > static_cast<int>(t->path.size()))
        return -1;
    if (path_no == static_cast<int>(t->path.size()) || t->type == SetType_Detail)
        return 1;
    const SetPath& p = t->path[static_cast<size_t>(path_no)];
    if (p.ditem == 0 || t->mitem == 0)
        PANIC("table[tidx].path[idx].ditem && table[tidx].mitem");
    *info = ForeignKeyInfo{};
    info->database = Owner();
    info->master_table = t->name.c_str();
    info->master_column = items_.Find(t->mitem)->name.c_str();
    info->detail_table = p.set->name.c_str();
    info->detail_column = items_.Find(p.ditem)->name.c_str();
    return 0;
}

int ImageDb6::SetFieldMark(const FieldHdl& hdl, int value) {
    if (hdl.db_idx == -1 || hdl.table_idx == -1 || hdl.field_idx == -1)
        return -1;
    if (!valid(hdl))
        PANIC("valid(hdl)");
    // A column can belong to several indexes, chained through next, and the value goes to each
    // entry of the chain. A column with no entry answers 1, so the caller can tell that nothing
    // was marked.
    SetIndexEntry* entry = Column(hdl).index_ref;
    if (entry == nullptr)
        return 1;
    for (; entry != nullptr; entry = entry->next)
        entry->weight = value;
    return 0;
}

int ImageDb6::GetFtsField(const FieldHdl& hdl, int* max_len, int* min_len) {
    if (!valid(hdl))
        PANIC("valid(fhdl)");
    const ItemDesc* item = Column(hdl).item;
    for (const FtsFieldDesc& f : Table(hdl.table_idx)->fts) {
        for (int i = 0; i < f.seg_cnt; ++i) {
            const IndexSegment& seg = f.segments[i];
            // The segment must cover the item from its first byte to its full size. A full-text
            // field built on part of an item does not count as that column's field.
            if (seg.item == item && seg.offset == 0 && seg.length == item->size) {
                if (max_len)
                    *max_len = f.max_len;
                if (min_len)
                    *min_len = f.min_len;
                return f.fldno;
            }
        }
    }
    // The lengths are set to 0 when no field matches, so the caller's variables are defined in
    // both cases. Either pointer may be null.
    if (max_len)
        *max_len = 0;
    if (min_len)
        *min_len = 0;
    return -1;
}

int ImageDb6::FindFtsField(int table_idx, const char* name) {
    const TableDesc* t = Table(table_idx);
    if (t == nullptr)
        return -1;
    for (const FtsFieldDesc& f : t->fts) {
        size_t n = f.name.size();
        // Equal lengths are required first, which keeps name[i] within the text in the loop below.
        if (std::strlen(name) != n)
            continue;
        bool same = true;
        for (size_t i = 0; i < n && same; ++i) {
            char a = f.name[i], b = name[i];
            // Only a to z are folded, independent of the locale, so "Title" finds "TITLE". Table
            // and item names, by contrast, are compared exactly.
            if (a >= 'a' && a <= 'z')
                a = static_cast<char>(a - 'a' + 'A');
            if (b >= 'a' && b <= 'z')
                b = static_cast<char>(b - 'a' + 'A');
            same = a == b;
        }
        if (same)
            return f.fldno;
    }
    return -1;
}
