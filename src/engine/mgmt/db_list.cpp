// DbList: the open databases, table numbering and name lookup.
#include "engine/mgmt/db_list.h"

#include <cctype>
#include <climits>
#include <cstring>

#include "engine/mgmt/mgmt.h"
#include "engine/mgmt/settings.h"
#include "engine/util/panic.h"
#include "engine/util/qfail.h"

// Holds the open databases by position and resolves table numbers, names and handles against them.
// Lookups by name produce handles, which the other methods take back to reach the right database.
// A handle with a -1 part is an ordinary "nothing" and answers -1, while any other handle that
// does not fit the list is a broken internal promise and panics. Column descriptions come from the
// database first and are then overlaid with the matching FIELD definition.
DbList::~DbList() = default;

// Appending keeps the indexes already given out valid, but it raises size(), the index MapTable
// gives for views, and shifts the global numbers of the views.
void DbList::Add(std::unique_ptr<VDb> db) {
    list_.push_back(std::move(db));
}

VDb* DbList::At(int db_idx) const {
    if (db_idx < 0 || db_idx >= size())
        return nullptr;
    return list_[static_cast<size_t>(db_idx)].get();
}

// Pointers obtained from At dangle after this.
void DbList::Clear() {
    list_.clear();
}

int DbList::MapTable(int n, int* db_idx, int* table_idx) const {
    if (n < 0)
        return QFAIL(Q_INVVAL, "dblist");
    // Each database's table count is taken off n until the rest falls inside one. With databases
    // of 3 and 2 tables, n = 4 becomes 1 and means table 1 of database 1; n = 5 is left as 0 and
    // means view 0.
    for (int d = 0; d < size(); ++d) {
        int count = list_[static_cast<size_t>(d)]->TableCount();
        if (n < count) {
            *db_idx = d;
            *table_idx = n;
            return 0;
        }
        n -= count;
    }
    int views = mgmt().ViewCount();
    if (n < views) {
        *db_idx = size();
        *table_idx = n;
        return 0;
    }
    // Being just past the last view is the normal end for a caller counting upward, so the status
    // is set without QFAIL.
    if (n == views) {
        q_status = Q_NOTFOUND;
        return -1;
    }
    return QFAIL(Q_INVVAL, "dblist");
}

// The caller passes its own condition as text, so the panic names the check that failed there.
VDb* DbList::CheckedDb(int db_idx, const char* assertion) const {
    VDb* db = At(db_idx);
    if (db == nullptr)
        panic(assertion, __FILE__, __LINE__);
    return db;
}

// Without a definition for the column, info stays as the database filled it.
void DbList::ApplyFieldDef(const FieldHdl& hdl, FieldInfo* info) const {
    if (const FieldDef* def = mgmt().FindFieldInfo(hdl))
        def->ApplyTo(info);
}

int DbList::GetFieldInfo(const FieldHdl& hdl, FieldInfo* info) const {
    if (hdl.db_idx == -1 || hdl.table_idx == -1 || hdl.field_idx == -1)
        return -1;
    VDb* db = CheckedDb(hdl.db_idx, "hdl.db_idx >= 0 && (unsigned)hdl.db_idx < list.size()");
    // The index must be checked before this call, since db comes from it.
    if (!db->valid(hdl))
        PANIC("list[hdl.db_idx]->valid(hdl)");
    if (db->GetFieldInfo(hdl, info) != 0)
        PANIC("DbList::GetFieldInfo() failed");
    ApplyFieldDef(hdl, info);
    return 0;
}

int DbList::LookupTable(const char* db_name, const char* table_name, TableHdl* out) const {
    *out = TableHdl{};
    if (db_name != nullptr && db_name[0] != '\0') {
        for (int d = 0; d < size(); ++d) {
            VDb* db = list_[static_cast<size_t>(d)].get();
            if (!db->MatchName(db_name))
                continue;
            // The first database matching the name decides: if it lacks the table, the search does
            // not go on to another match.
            int t = db->FindTable(table_name);
            if (t < 0)
                return -1;
            *out = TableHdl{d, t};
            return 0;
        }
        return -1;
    }
    // Without a database name the order of opening settles which of several equally named tables
    // is found.
    for (int d = 0; d < size(); ++d) {
        int t = list_[static_cast<size_t>(d)]->FindTable(table_name);
        if (t >= 0) {
            *out = TableHdl{d, t};
            return 0;
        }
    }
    return -1;
}

namespace {

// The element form NAME<sep><digits>: the item name's length and the 0-based element, or false.
// Digits that overflow an int name no element.
bool split_element(const char* name, const char* sep, size_t* item_len, int* element) {
    // With the separator "_", "QTY_12" has two digits and its separator at 6 - 2 - 1 = 3, giving
    // item length 3 and element 11.
    size_t len = std::strlen(name);
    size_t sep_len = std::strlen(sep);
    size_t digits = 0;
    while (digits < len && std::isdigit(static_cast<unsigned char>(name[len - 1 - digits])))
        ++digits;
    // The last test keeps the unsigned subtraction for sep_pos from wrapping, for instance when
    // the name is all digits.
    if (digits == 0 || len <= sep_len + 1 || len - digits < sep_len)
        return false;
    size_t sep_pos = len - digits - sep_len;
    if (std::strncmp(name + sep_pos, sep, sep_len) != 0)
        return false;
    // Wider than int, so the step that passes INT_MAX is still computed correctly before it is
    // tested.
    long long number = 0;
    for (size_t i = len - digits; i < len; ++i) {
        number = number * 10 + (name[i] - '0');
        if (number > INT_MAX)
            return false;
    }
    *item_len = sep_pos;
    *element = static_cast<int>(number) - 1;
    return true;
}

} // namespace

int DbList::LookupField(const TableHdl& tab, const char* name, FieldHdl* out, FieldInfo* info) const {
    *out = FieldHdl{};
    if (tab.db_idx == -1 || tab.table_idx == -1)
        return -1;
    VDb* db = CheckedDb(tab.db_idx, "tab.db_idx >= 0 && (unsigned)tab.db_idx < list.size()");
    if (!db->valid(tab))
        PANIC("list[tab.db_idx]->valid(tab)");
    int element = -1;
    // The whole name is tried first, so a field whose own name ends in the separator and digits is
    // not taken for an array element.
    int field = db->FindField(tab.table_idx, name, 0);
    if (field < 0) {
        size_t item_len = 0;
        if (!split_element(name, settings::arraysep(), &item_len, &element))
            return -1;
        // FindField takes a C string, and in name the separator follows the item name directly, so
        // a terminated copy is needed.
        std::string item(name, item_len);
        field = db->FindField(tab.table_idx, item.c_str(), 1);
        if (field < 0)
            return -1;
    }
    FieldHdl hdl{tab.db_idx, tab.table_idx, field, element};
    // out is assigned only after this succeeds; on failure it keeps the empty handle set at the
    // start.
    if (db->GetFieldInfo(hdl, info) != 0)
        return -1;
    *out = hdl;
    ApplyFieldDef(hdl, info);
    return 0;
}

int DbList::FieldCount(const TableHdl& tab) const {
    if (tab.db_idx == -1 || tab.table_idx == -1)
        return -1;
    VDb* db = CheckedDb(tab.db_idx, "tab.db_idx >= 0 && (unsigned)tab.db_idx < list.size()");
    if (!db->valid(tab))
        PANIC("list[tab.db_idx]->valid(tab)");
    return db->FieldCount(tab.table_idx);
}

int DbList::ElementCount(const TableHdl& tab, int field_idx) const {
    if (tab.db_idx == -1 || tab.table_idx == -1 || field_idx == -1)
        return -1;
    VDb* db = CheckedDb(tab.db_idx, "tab.db_idx >= 0 && (unsigned)tab.db_idx < list.size()");
    if (!db->valid(tab))
        PANIC("list[tab.db_idx]->valid(tab)");
    // valid(tab) covers only the table, so the field number needs its own range check.
    if (field_idx < 0 || field_idx >= db->FieldCount(tab.table_idx))
        PANIC("entry_idx >= 0 && entry_idx < list[hdl.db_idx]->FieldCount(hdl.table_idx)");
    return db->ElementCount(tab.table_idx, field_idx);
}

int DbList::SetFieldAlias(const FieldHdl& hdl, const char* alias) const {
    if (hdl.db_idx == -1 || hdl.table_idx == -1 || hdl.field_idx == -1)
        return -1;
    VDb* db = CheckedDb(hdl.db_idx, "hdl.db_idx >= 0 && (unsigned)hdl.db_idx < list.size()");
    if (!db->valid(hdl))
        PANIC("list[hdl.db_idx]->valid(hdl)");
    return db->SetItemAlias(hdl, alias);
}
