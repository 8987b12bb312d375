// DbList's catalog answers: tables, columns (one per array element), indexes and paths by global
// table number.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/mgmt/db_list.h"
#include "engine/mgmt/engine_type.h"
#include "engine/mgmt/host_records.h"
#include "engine/mgmt/mgmt.h"
#include "engine/mgmt/settings.h"
#include "engine/util/panic.h"
#include "engine/util/qfail.h"

// Answers catalog questions by global number: each method first has MapTable turn the table number
// into a database and table, then passes the question to that database or, for a view, to Mgmt or
// a fixed answer. Columns need a second mapping, because each element of an array field counts as
// a column of its own. Callers can count upward from 0 until Q_NOTFOUND marks the end, while
// numbers that make no sense give Q_INVVAL.
int DbList::GetTableInfo(int n, TableInfo* info) const {
    int db_idx = -1;
    int table_idx = -1;
    if (MapTable(n, &db_idx, &table_idx) != 0)
        return -1;
    if (db_idx == size())
        return mgmt().GetViewTableInfo(table_idx, info);
    return list_[static_cast<size_t>(db_idx)]->GetTableInfo(table_idx, info);
}

// For an array element, info->name points into element_name_ and lasts only until the next call,
// even if that call fails; a caller that needs it longer must copy it.
int DbList::GetColumnInfo(int n, int c, ColumnInfo* info) {
    if (element_name_) {
        // Spoil the old text before it goes, so a caller that kept it shows up at once.
        std::memcpy(element_name_.get(), "???", std::min<size_t>(3, std::strlen(element_name_.get())));
        element_name_.reset();
    }
    int db_idx = -1;
    int table_idx = -1;
    if (MapTable(n, &db_idx, &table_idx) != 0)
        return -1;
    if (c < 0)
        return QFAIL(Q_INVVAL, "dblist");
    if (db_idx == size())
        return mgmt().GetViewColumnInfo(table_idx, c, info);

    VDb* db = list_[static_cast<size_t>(db_idx)].get();
    int fields = db->FieldCount(table_idx);
    int field = 0;
    int elements = 1;
    // Takes each field's column count off c until the rest falls inside one. With fields of 1, 3
    // and 1 elements, c = 2 becomes 1 and stops at the second field, whose element 1 is named with
    // the suffix 2.
    for (; field < fields; ++field) {
        elements = db->ElementCount(table_idx, field);
        int numbers = elements >= 2 ? elements : 1;
        if (c < numbers)
            break;
        c -= numbers;
    }
    if (field == fields) {
        // c now holds the distance past the last column, so 0 is the first number after the end.
        if (c == 0) {
            q_status = Q_NOTFOUND;
            return -1;
        }
        return QFAIL(Q_INVVAL, "dblist");
    }
    // Only an array field gets an element index; -1 stands for a plain field and also keeps its
    // name unchanged below.
    FieldHdl hdl{db_idx, table_idx, field, elements >= 2 ? c : -1};
    FieldInfo fi;
    if (db->GetFieldInfo(hdl, &fi) != 0)
        PANIC("DbList::GetColumnInfo() failed");

    const char* name = fi.name;
    if (hdl.element_idx >= 0) {
        const char* base = fi.name ? fi.name : "";
        const char* sep = settings::arraysep();
        // Twelve bytes hold the longest int, 11 characters with its sign, and the NUL.
        size_t room = std::strlen(base) + std::strlen(sep) + 12;
        element_name_ = std::make_unique<char[]>(room);
        std::snprintf(element_name_.get(), room, "%s%s%d", base, sep, hdl.element_idx + 1);
        name = element_name_.get();
    }
    // The definition replaces type and sizes but not the name, and must come before
    // engine_value_type so that the reported type follows it.
    if (const FieldDef* def = mgmt().FindFieldInfo(hdl)) {
        fi.type = def->type;
        fi.display_width = def->display_width;
        fi.scale = def->scale;
        fi.storage_length = def->storage_length;
    }
    int type = engine_value_type(fi);
    if (type < 0)
        PANIC("DbList::GetColumnInfo(): unexpected info.type");
    *info = ColumnInfo{};
    info->name = name;
    info->type = type;
    info->length = fi.storage_length;
    info->display = fi.display_width;
    info->scale = fi.scale;
    info->remarks = nullptr;
    info->nullable = 1;
    return 0;
}

int DbList::GetIndexInfo(int n, int i, IndexInfo* info) const {
    int db_idx = -1;
    int table_idx = -1;
    if (MapTable(n, &db_idx, &table_idx) != 0)
        return -1;
    // A view has no indexes, so any index number is already past the end.
    if (db_idx == size()) {
        q_status = Q_NOTFOUND;
        return -1;
    }
    return list_[static_cast<size_t>(db_idx)]->GetIndexInfo(table_idx, i, info);
}

int DbList::GetForeignKeyInfo(int n, int p, ForeignKeyInfo* info) const {
    int db_idx = -1;
    int table_idx = -1;
    if (MapTable(n, &db_idx, &table_idx) != 0)
        return -1;
    // Tested before the view case, so a negative path number is Q_INVVAL for views too.
    if (p < 0)
        return QFAIL(Q_INVVAL, "dblist");
    if (db_idx == size())
        return -1;
    int rc = list_[static_cast<size_t>(db_idx)]->GetForeignKeyInfo(table_idx, p, info);
    if (rc == 0)
        return 0;
    // The database answers 1 for a path number past its last one, which becomes the normal end;
    // other nonzero results are reported as invalid.
    if (rc == 1) {
        q_status = Q_NOTFOUND;
        return -1;
    }
    return QFAIL(Q_INVVAL, "dblist");
}
