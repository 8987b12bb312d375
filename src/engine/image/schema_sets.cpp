// schema_sets: the tables of an open database with their columns, index entries, paths and
// column roles.
#include "engine/image/schema_sets.h"

#include <cstdlib>

#include "engine/image/db_call.h"
#include "engine/image/schema_names.h"
#include "engine/util/qstatus.h"

namespace {

// Entries a list answer may hold: the library writes without a length, so the buffer is sized
// for the largest count we accept, and a path list has two numbers per entry.
constexpr int32_t kMaxEntries = 65535;

// Builds the tables of a database from DBINFO answers, tying them to the items and indexes loaded
// before. Load first makes one table per listed set, then describes each with its columns and
// index entries, then resolves paths between tables, and last derives the column roles from all of
// that. The steps share one list buffer, with the count in word 0 and the entries behind it, so
// each list must be used up before the next is asked for. The caller's table list is replaced only
// when every step succeeded.
struct ListAnswer {
    DbInfoList words{2 * static_cast<size_t>(kMaxEntries) + 1};
    int32_t count() const { return words[0]; }
    int32_t at(int32_t i) const { return words[static_cast<size_t>(i) + 1]; }
};

// DBINFO mode for set setno into list; 0, or -1 (status filled).
int ask_list(uint32_t dbid, int32_t setno, int32_t mode, int32_t* status, ListAnswer* list) {
    list->words[0] = 0;
    // Mode 203 lists the sets of the whole database, so it takes no set number and the one passed
    // in is ignored.
    return image_dbinfo(dbid, mode == 203 ? nullptr : &setno, mode, status, list->words.data());
}

int set_type_of_letter(char letter) {
    switch (letter) {
    case 'M':
        return SetType_Manual;
    case 'D':
        return SetType_Detail;
    case 'A':
        return SetType_Automatic;
    default:
        return 0;
    }
}

// Lives for one load and keeps references to the caller's items and indexes; the tables it makes
// point into both, so these must outlive the tables.
class SetLoader {
  public:
    SetLoader(uint32_t dbid, const char* path, const SchemaItems& items,
              const std::vector<std::unique_ptr<IndexDesc>>& indexes)
        : dbid_(dbid), path_(path), items_(items), indexes_(indexes) {}

    int Load(TableList* out);

  private:
    int Describe(TableDesc* t);
    int Columns(TableDesc* t);
    int IndexEntries(TableDesc* t);
    int Paths(TableDesc* t, const TableList& tables);
    void Roles(TableDesc* t);
    IndexDesc* FindIndex(int32_t indexno) const;
    int Failed() { return REPORT_DB_ERROR(status_); }
    int Inconsistent(const char* check) { return inconsistent_schema(path_, check); }

    uint32_t dbid_;
    const char* path_;
    const SchemaItems& items_;
    const std::vector<std::unique_ptr<IndexDesc>>& indexes_;
    int32_t status_[10] = {};
    ListAnswer list_;
};

IndexDesc* SetLoader::FindIndex(int32_t indexno) const {
    for (const auto& index : indexes_)
        if (index->indexno == indexno)
            return index.get();
    return nullptr;
}

int SetLoader::Describe(TableDesc* t) {
    unsigned char answer[32] = {};
    int32_t setno = t->setno;
    if (image_dbinfo(dbid_, &setno, -202, status_, answer) != 0)
        return Failed();
    t->name = schema_name(reinterpret_cast<const char*>(answer), SchemaNameKind::Table, &t->prior_name);
    t->type = set_type_of_letter(static_cast<char>(answer[16]));
    if (t->type == 0)
        return Inconsistent("Bad SetType returned by info202");
    t->record_length = answer_int(answer, 20);
    t->cardinality = -1;
    return 0;
}

int SetLoader::Columns(TableDesc* t) {
    if (ask_list(dbid_, t->setno, 104, status_, &list_) != 0)
        return Failed();
    if (list_.count() <= 0 || list_.count() > kMaxEntries)
        return Inconsistent("info104.item_cnt != 0");
    int64_t offset = 0;
    for (int32_t i = 0; i < list_.count(); ++i) {
        ItemDesc* item = items_.Find(list_.at(i));
        if (item == nullptr)
            return Inconsistent("info104 item number");
        // The sum is kept in 64 bits, so a start that doesn't fit an int is caught before the
        // cast. Items of 4 and 10 bytes start at 0 and 4, and the next one at 14.
        if (offset > INT32_MAX)
            return Inconsistent("record length");
        t->columns.push_back(ColumnEntry{item, static_cast<int>(offset), 0, nullptr});
        offset += static_cast<int64_t>(item->size) * item->count;
    }
    // Offset -1 says the record number has no bytes in the record; ImageDb6::InsertRecord skips
    // such a column and AssignValues panics on it.
    t->columns.push_back(ColumnEntry{items_.Pseudo(), -1, ItemRole_RowId, nullptr});
    return 0;
}

int SetLoader::IndexEntries(TableDesc* t) {
    if (ask_list(dbid_, t->setno, 504, status_, &list_) != 0)
        return Failed();
    if (list_.count() < 0 || list_.count() > kMaxEntries)
        return Inconsistent("info504.index_cnt");
    for (int32_t i = 0; i < list_.count(); ++i) {
        IndexDesc* index = FindIndex(list_.at(i));
        if (index == nullptr)
            return Inconsistent("i < index_cnt");
        // Roles later takes addresses of these entries, so the vector must not grow after that.
        t->index_entries.push_back(SetIndexEntry{index, nullptr, -1});
    }
    return 0;
}

int SetLoader::Paths(TableDesc* t, const TableList& tables) {
    // Only sets that are not detail sets have a key item; Roles tests the type again before it
    // uses mitem.
    if (t->type != SetType_Detail) {
        int32_t key[2] = {};
        int32_t setno = t->setno;
        if (image_dbinfo(dbid_, &setno, 302, status_, key) != 0)
            return Failed();
        if (items_.Find(key[0]) == nullptr)
            return Inconsistent("info302 key item");
        t->mitem = key[0];
    }
    if (ask_list(dbid_, t->setno, 301, status_, &list_) != 0)
        return Failed();
    if (list_.count() < 0 || list_.count() > kMaxEntries)
        return Inconsistent("info301.path_cnt");
    for (int32_t i = 0; i < list_.count(); ++i) {
        // Each path takes two numbers, set and item: path 2 is at(4) and at(5), words 5 and 6. The
        // buffer's 2 * kMaxEntries + 1 words hold the largest accepted count.
        int32_t setno = list_.at(2 * i);
        int32_t ditem = list_.at(2 * i + 1);
        TableDesc* related = nullptr;
        for (const auto& other : tables)
            if (other->setno == setno)
                related = other.get();
        if (related == nullptr)
            continue; // a set this user cannot see
        if (items_.Find(ditem) == nullptr)
            return Inconsistent("info301 search item");
        t->path.push_back(SetPath{related, ditem});
    }
    return 0;
}

// Needs the finished results of IndexEntries and Paths, and the item lists filled by
// load_schema_indexes.
void SetLoader::Roles(TableDesc* t) {
    for (ColumnEntry& col : t->columns) {
        if (col.item->itemno < 0)
            continue;
        if (t->type != SetType_Detail && col.item->itemno == t->mitem)
            col.role |= ItemRole_Key;
        if (t->type == SetType_Detail)
            for (const SetPath& p : t->path)
                if (p.ditem == col.item->itemno)
                    col.role |= ItemRole_Search;
        // Chains the set's entries for this column through their next pointers, in the order of
        // the item's own list, so the preferred index comes first. An index of the item that this
        // set doesn't have adds nothing; without a match index_ref stays null.
        SetIndexEntry** tail = &col.index_ref;
        for (IndexDesc* index : col.item->indexes) {
            for (SetIndexEntry& entry : t->index_entries) {
                if (entry.index != index)
                    continue;
                *tail = &entry;
                tail = &entry.next;
                col.role |= ItemRole_Index;
                // One index that ignores case is enough to set this role, even when others on the
                // column respect case.
                if (index->no_case())
                    col.role |= ItemRole_KeyIgnoreCase;
                break;
            }
        }
    }
}

int SetLoader::Load(TableList* out) {
    if (ask_list(dbid_, 0, 203, status_, &list_) != 0)
        return Failed();
    if (list_.count() <= 0 || list_.count() > kMaxEntries)
        return Inconsistent("info203.set_cnt != 0");
    TableList tables;
    for (int32_t i = 0; i < list_.count(); ++i) {
        auto t = std::make_unique<TableDesc>();
        // The list may give a number with a minus sign; only its size names the set in the later
        // calls, and zero is refused.
        t->setno = std::abs(list_.at(i));
        if (t->setno == 0)
            return Inconsistent("info203 set number");
        tables.push_back(std::move(t));
    }
    for (auto& t : tables) {
        if (int rc = Describe(t.get()))
            return rc;
        if (int rc = Columns(t.get()))
            return rc;
        if (int rc = IndexEntries(t.get()))
            return rc;
    }
    // A separate pass, since a path may lead to a table further down the list. The related
    // pointers stay good when the list moves, because each table is its own heap object.
    for (auto& t : tables)
        if (int rc = Paths(t.get(), tables))
            return rc;
    for (auto& t : tables)
        Roles(t.get());
    *out = std::move(tables);
    return 0;
}

} // namespace

// Call it after load_schema_items and load_schema_indexes: column roles come from the index lists
// of the items, and an index number missing from indexes fails the load.
int load_schema_sets(uint32_t dbid, const char* path, const SchemaItems& items,
                     const std::vector<std::unique_ptr<IndexDesc>>& indexes, TableList* out) {
    SetLoader loader(dbid, path, items, indexes);
    return loader.Load(out);
}
